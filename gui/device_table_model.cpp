#include "gui/device_table_model.h"

DeviceTableModel::DeviceTableModel(QStringList column_identifiers, QStringList column_titles, ListSource list,
                                   ValueOf value, QObject* parent)
    : QAbstractTableModel(parent),
      column_identifiers_(std::move(column_identifiers)),
      column_titles_(std::move(column_titles)),
      list_(std::move(list)),
      value_(std::move(value)) {
    reload_data();
}

std::vector<QVariant> DeviceTableModel::values_of(const IOSDevice& device) const {
    std::vector<QVariant> values;
    values.reserve(column_identifiers_.size());
    for (const QString& column : column_identifiers_) values.push_back(value_(column, device));
    return values;
}

void DeviceTableModel::reload_data() {
    beginResetModel();
    devices_ = list_();
    values_.clear();
    rows_.clear();
    values_.reserve(devices_.size());
    for (std::size_t row = 0; row < devices_.size(); ++row) {
        values_.push_back(values_of(*devices_[row]));
        rows_.emplace(devices_[row].get(), static_cast<int>(row));
    }
    endResetModel();
}

void DeviceTableModel::update_data() {
    if (list_() != devices_) {
        reload_data();
        return;
    }
    for (int row = 0; row < static_cast<int>(devices_.size()); ++row) update_row(row);
}

void DeviceTableModel::device_changed(const std::shared_ptr<IOSDevice>& device) {
    auto found = device ? rows_.find(device.get()) : rows_.end();
    if (found != rows_.end()) update_row(found->second);
}

void DeviceTableModel::update_row(int row) {
    std::vector<QVariant> now = values_of(*devices_[row]);
    std::vector<QVariant>& shown = values_[row];
    for (std::size_t column = 0; column < now.size(); ++column) {
        if (now[column] == shown[column]) continue;
        shown[column] = std::move(now[column]);
        const QModelIndex cell = index(row, static_cast<int>(column));
        emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::AccessibleTextRole});
    }
}

int DeviceTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(devices_.size());
}

int DeviceTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(column_identifiers_.size());
}

QVariant DeviceTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(values_.size()) ||
        index.column() >= column_identifiers_.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return values_[index.row()][index.column()];
    return {};
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= column_titles_.size()) return {};
    return column_titles_.at(section);
}
