#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>
#include <functional>

// The rows of the device table, asked anew of a data source at every call:
// the number of rows, and the value of a row in the column of a given
// identifier (an invalid value for none). The columns are those the
// interface file names.
class DeviceTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using RowCount = std::function<int()>;
    using ValueAt = std::function<QVariant(const QString& column_identifier, int row)>;

    DeviceTableModel(QStringList column_identifiers, QStringList column_titles, RowCount rows, ValueAt value,
                     QObject* parent = nullptr);

    const QStringList& column_identifiers() const { return column_identifiers_; }
    // Every view of the model asks again.
    void reload_data();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList column_identifiers_;
    QStringList column_titles_;
    RowCount rows_;
    ValueAt value_;
};
