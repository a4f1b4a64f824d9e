#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/ios_device.h"

// The rows of the device table: a list of phone records read from a source
// when the list is reloaded and kept until the next reload, and each row's
// values in the columns of the identifiers the interface file names. A
// record's values are read again when it says that it changed, and only the
// cells whose text changed are announced, so a report of one phone redraws
// at most its own cells and a list of a thousand phones is not read again
// for every cell drawn.
class DeviceTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using DeviceList = std::vector<std::shared_ptr<IOSDevice>>;
    using ListSource = std::function<DeviceList()>;
    // A record's value in the column of that identifier; invalid for none.
    using ValueOf = std::function<QVariant(const QString& column_identifier, const IOSDevice& device)>;

    DeviceTableModel(QStringList column_identifiers, QStringList column_titles, ListSource list, ValueOf value,
                     QObject* parent = nullptr);

    const QStringList& column_identifiers() const { return column_identifiers_; }
    // The list as last read.
    const DeviceList& devices() const { return devices_; }

    // Reads the list anew; every view of the model asks again.
    void reload_data();
    // Reads the list anew: a list with other rows (a phone added, gone or
    // moved) is reloaded as above; the same rows announce only the cells
    // whose value changed, so the views keep their selection.
    void update_data();
    // Reads the record's values again, if it is listed, and announces the
    // cells whose value changed.
    void device_changed(const std::shared_ptr<IOSDevice>& device);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<QVariant> values_of(const IOSDevice& device) const;
    void update_row(int row);

    QStringList column_identifiers_;
    QStringList column_titles_;
    ListSource list_;
    ValueOf value_;
    DeviceList devices_;
    // Row by row, the values shown in each column.
    std::vector<std::vector<QVariant>> values_;
    // The row of each listed record.
    std::unordered_map<const IOSDevice*, int> rows_;
};
