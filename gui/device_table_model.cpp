#include "gui/device_table_model.h"

DeviceTableModel::DeviceTableModel(QStringList column_identifiers, QStringList column_titles, RowCount rows,
                                   ValueAt value, QObject* parent)
    : QAbstractTableModel(parent),
      column_identifiers_(std::move(column_identifiers)),
      column_titles_(std::move(column_titles)),
      rows_(std::move(rows)),
      value_(std::move(value)) {}

void DeviceTableModel::reload_data() {
    beginResetModel();
    endResetModel();
}

int DeviceTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_();
}

int DeviceTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(column_identifiers_.size());
}

QVariant DeviceTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= column_identifiers_.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return value_(column_identifiers_.at(index.column()), index.row());
    return {};
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= column_titles_.size()) return {};
    return column_titles_.at(section);
}
