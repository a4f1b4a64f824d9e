/*
 * A table model over a phone list. reload_data takes the list from the source function, caches
 * each phone's raw signal, charge and name with the formatted value of every column, and indexes
 * rows by device pointer; data() reads only that cache. device_changed shows the first change at
 * once and starts a refresh timer; later changes only mark a sweep, and each refresh compares
 * every row with its cache and emits dataChanged for each cell whose shown value changed. A reload
 * counter stops any row loop once a reload has replaced the rows under it.
 */
#include "gui/device_table_model.h"

#include "platform/timers/run_loop_timer.h"

namespace {

// The roles a cell's announcement names: made once, not for every cell.
const QList<int> kCellRoles = {Qt::DisplayRole, Qt::AccessibleTextRole};

}  // namespace

DeviceTableModel::DeviceTableModel(QStringList column_identifiers, QStringList column_titles, ListSource list,
                                   ShowsOf shows, QObject* parent)
    : QAbstractTableModel(parent),
      column_identifiers_(std::move(column_identifiers)),
      column_titles_(std::move(column_titles)),
      list_(std::move(list)) {
    // Each column's kind is resolved once here, so value() switches on an enum instead of a
    // string.
    for (const QString& column : column_identifiers_) shows_.push_back(shows(column));
    reload_data();
}

DeviceTableModel::~DeviceTableModel() {
    // The pending timer captures this, so it is invalidated before the model goes.
    cancel_refresh();
}

void DeviceTableModel::cancel_refresh() {
    if (auto timer = std::exchange(refresh_timer_, nullptr)) timer->invalidate();
}

QVariant DeviceTableModel::value(Shows shows, const IOSDevice& device) {
    switch (shows) {
        case Shows::signal:
            return device.signal();
        case Shows::name:
            return QString::fromStdString(device.name().value_or(""));
        case Shows::charge:
            return QString::fromStdString(device.formatted_charge());
        case Shows::nothing:
            break;
    }
    return {};
}

DeviceTableModel::Row DeviceTableModel::row_of(const IOSDevice& device) const {
    // Keeping the raw readings beside the shown values lets update_row tell cheaply which columns
    // may have changed.
    Row row{device.signal(), device.charge(), device.name(), {}};
    row.values.reserve(shows_.size());
    for (Shows shows : shows_) row.values.push_back(value(shows, device));
    return row;
}

void DeviceTableModel::reload_data() {
    // Bumped first, so a row loop in update_data or refresh that set off this reload stops at its
    // next check.
    ++reloads_;
    // A full reload reads every row, so a pending sweep and its timer are dropped.
    cancel_refresh();
    beginResetModel();
    devices_ = list_();
    rows_.clear();
    row_of_device_.clear();
    sweep_due_ = false;
    rows_.reserve(devices_.size());
    for (std::size_t row = 0; row < devices_.size(); ++row) {
        rows_.push_back(row_of(*devices_[row]));
        // Keyed by raw pointer; the shared pointers in devices_ keep each key valid until the next
        // reload.
        row_of_device_.emplace(devices_[row].get(), static_cast<int>(row));
    }
    endResetModel();
}

void DeviceTableModel::update_data() {
    // Compares the shared pointers in order: any addition, removal or reordering means a full
    // reset instead of per-cell updates.
    if (list_() != devices_) {
        reload_data();
        return;
    }
    cancel_refresh();
    sweep_due_ = false;
    const auto reloads = reloads_;
    // Stops early when a dataChanged listener reloaded the model, since rows_ and devices_ were
    // replaced.
    for (int row = 0; row < static_cast<int>(devices_.size()) && reloads == reloads_; ++row) update_row(row);
}

void DeviceTableModel::device_changed(const std::shared_ptr<IOSDevice>& device) {
    if (!device) return;
    if (refresh_timer_) {
        // Shown at the next refresh, which reads every row: no look-up for
        // each of the thousands of reports a crowd sends meanwhile.
        sweep_due_ = true;
        return;
    }
    auto found = row_of_device_.find(device.get());
    // A phone not in the shown list is ignored.
    if (found == row_of_device_.end()) return;
    // The first change after a quiet spell shows at once; those that follow
    // it closely wait for the refresh.
    start_refresh_timer();
    update_row(found->second);
}

void DeviceTableModel::start_refresh_timer() {
    refresh_timer_ =
        platform::RunLoopTimer::scheduled_timer(kRefreshSeconds, false, [this](platform::RunLoopTimer&) { refresh(); });
}

void DeviceTableModel::refresh() {
    cancel_refresh();
    // A refresh with nothing marked ends the busy spell. With changes at 0 and 0.1 s, the first
    // shows at once, the second at the first refresh; if none follows, the second refresh finds
    // nothing due and stops, so the next change shows at once again.
    if (!std::exchange(sweep_due_, false)) return;
    // Changes keep coming: the next ones wait for the next refresh.
    start_refresh_timer();
    // A reload meanwhile has read every row.
    const auto reloads = reloads_;
    for (int row = 0; row < static_cast<int>(devices_.size()) && reloads == reloads_; ++row) update_row(row);
}

void DeviceTableModel::update_row(int row) {
    // Precondition: row is within devices_, and reload_data keeps rows_ the same length.
    const IOSDevice& device = *devices_[row];
    Row& shown = rows_[row];
    const bool signal = device.signal() != shown.signal;
    const bool charge = device.charge() != shown.charge;
    const bool name = device.name() != shown.name;
    if (!signal && !charge && !name) return;
    shown.signal = device.signal();
    shown.charge = device.charge();
    if (name) shown.name = device.name();
    for (std::size_t column = 0; column < shows_.size(); ++column) {
        const Shows shows = shows_[column];
        // Only columns whose reading changed are formatted again; a column showing nothing never
        // is.
        if (!(shows == Shows::signal ? signal : shows == Shows::charge ? charge : shows == Shows::name && name))
            continue;
        QVariant now = value(shows, device);
        // A change that formats to the same text emits nothing.
        if (now == shown.values[column]) continue;
        shown.values[column] = std::move(now);
        const QModelIndex cell = index(row, static_cast<int>(column));
        emit dataChanged(cell, cell, kCellRoles);
    }
}

int DeviceTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(devices_.size());
}

int DeviceTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(column_identifiers_.size());
}

QVariant DeviceTableModel::data(const QModelIndex& index, int role) const {
    // An index outside the cache gives an empty variant instead of reading past it.
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()) ||
        index.column() >= column_identifiers_.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return rows_[index.row()].values[index.column()];
    return {};
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display titles; a section past the titles gives none.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= column_titles_.size()) return {};
    return column_titles_.at(section);
}
