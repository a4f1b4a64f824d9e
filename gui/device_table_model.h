#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ios_device.h"

namespace platform {
class RunLoopTimer;
}

// The rows of the device table: a list of phone records read from a source
// when the list is reloaded and kept until the next reload, and each row's
// values in the columns of the identifiers the interface file names.
//
// A phone reports several times a second, and a crowd of them thousands of
// times: a record that says it changed is read again, and the cells whose
// value changed are announced (so the views redraw those cells only), at
// once when nothing changed in the last kRefreshSeconds, else at the next
// refresh, which reads every row and shows every change made since. The table follows the
// phones at the rate a person reads it, whatever their number.
class DeviceTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using DeviceList = std::vector<std::shared_ptr<IOSDevice>>;
    using ListSource = std::function<DeviceList()>;
    // What a column shows of a record.
    enum class Shows { signal, name, charge, nothing };
    using ShowsOf = std::function<Shows(const QString& column_identifier)>;

    static constexpr double kRefreshSeconds = 0.2;

    DeviceTableModel(QStringList column_identifiers, QStringList column_titles, ListSource list, ShowsOf shows,
                     QObject* parent = nullptr);
    ~DeviceTableModel() override;

    // A record's value in a column that shows `shows`: its signal (a
    // number), its name, its charge as text ("n/a" until known); invalid for
    // nothing.
    static QVariant value(Shows shows, const IOSDevice& device);

    const QStringList& column_identifiers() const { return column_identifiers_; }
    // The list as last read.
    const DeviceList& devices() const { return devices_; }

    // Reads the list anew; every view of the model asks again.
    void reload_data();
    // Reads the list anew: a list with other rows (a phone added, gone or
    // moved) is reloaded as above; the same rows announce only the cells
    // whose value changed, so the views keep their selection.
    void update_data();
    // The record changed: if it is listed, its row is read again, at once or
    // at the next refresh.
    void device_changed(const std::shared_ptr<IOSDevice>& device);
    // Rows wait for the next refresh.
    bool refresh_pending() const { return sweep_due_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // A row as shown: the values of its cells, and the fields of the record
    // they were made from, so that a report makes again only the cells of
    // the fields it changed.
    struct Row {
        int signal = 0;
        int charge = 0;
        std::optional<std::string> name;
        std::vector<QVariant> values;
    };

    Row row_of(const IOSDevice& device) const;
    void update_row(int row);
    void start_refresh_timer();
    void cancel_refresh();
    // Reads every row if a record changed since the last refresh; then the
    // next change waits for the refresh after this one.
    void refresh();

    QStringList column_identifiers_;
    QStringList column_titles_;
    ListSource list_;
    std::vector<Shows> shows_;
    DeviceList devices_;
    std::vector<Row> rows_;
    // The row of each listed record.
    std::unordered_map<const IOSDevice*, int> row_of_device_;
    // A listed record may have changed since the last refresh.
    bool sweep_due_ = false;
    // Runs from a change shown until the next refresh.
    std::shared_ptr<platform::RunLoopTimer> refresh_timer_;
    // Counts the reloads, which make every row anew.
    std::uint64_t reloads_ = 0;
};
