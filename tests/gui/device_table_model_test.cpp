#include "gui/device_table_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "gui/main_window_controller.h"

namespace {

const QStringList kColumns = {"SIGNAL_COLUMN_IDENTIFER", "NAME_COLUMN_IDENTIFIER", "CHARGE_COLUMN_IDENTIFIER"};

std::shared_ptr<IOSDevice> phone(const char* name, int rssi, int charge) {
    auto device = std::make_shared<IOSDevice>();
    device->set_name(std::string(name));
    device->set_unique_id(std::string("uid-") + name);
    device->set_rssi(rssi);
    device->set_charge(charge);
    return device;
}

// A model over a list that counts how often it is read.
struct CountedList {
    DeviceTableModel::DeviceList devices;
    int reads = 0;

    DeviceTableModel make() {
        return DeviceTableModel(
            kColumns, {"Signal", "Name", "Charge"},
            [this] {
                ++reads;
                return devices;
            },
            &MainWindowController::cell_value);
    }
};

TEST(DeviceTableModel, TheListIsReadAtEachReloadAndNotForEachCell) {
    CountedList list{{phone("Ann", -40, 80), phone("Bob", -70, -1), phone("Carol", -55, 9)}};
    DeviceTableModel model = list.make();
    EXPECT_EQ(list.reads, 1);
    for (int pass = 0; pass < 3; ++pass)
        for (int row = 0; row < model.rowCount(); ++row)
            for (int column = 0; column < model.columnCount(); ++column)
                for (int role : {Qt::DisplayRole, Qt::AccessibleTextRole}) model.index(row, column).data(role);
    EXPECT_EQ(list.reads, 1);
    EXPECT_EQ(model.index(1, 0).data(), QVariant(30));
    EXPECT_EQ(model.index(1, 2).data(), QVariant("n/a"));
    EXPECT_EQ(model.index(2, 1).data(), QVariant("Carol"));

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    list.devices.pop_back();
    EXPECT_EQ(model.rowCount(), 3) << "the list as last read, until the next reload";
    model.reload_data();
    EXPECT_EQ(list.reads, 2);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 2);
}

// A record that changed announces exactly the cells whose text it changed,
// each once; a record that is not listed announces nothing.
TEST(DeviceTableModel, AChangedRecordAnnouncesOnlyTheCellsItChanged) {
    struct Case {
        const char* label;
        int rssi;
        int charge;
        bool listed;
        std::set<int> columns;
    };
    const Case cases[] = {
        {"a new signal", -45, 80, true, {0}},
        {"a new charge", -40, 42, true, {2}},
        {"both", -41, 41, true, {0, 2}},
        {"the same values again", -40, 80, true, {}},
        {"a record not listed", -45, 42, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CountedList list{{phone("Ann", -70, 50), phone("Bob", -40, 80)}};
        auto stranger = phone("Bob", -40, 80);
        DeviceTableModel model = list.make();
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        auto& device = c.listed ? list.devices[1] : stranger;
        device->set_rssi(c.rssi);
        device->set_charge(c.charge);
        model.device_changed(device);

        std::set<int> announced;
        for (const auto& arguments : changed) {
            const auto top_left = arguments.at(0).value<QModelIndex>();
            EXPECT_EQ(top_left, arguments.at(1).value<QModelIndex>()) << "one cell at a time";
            EXPECT_EQ(top_left.row(), 1);
            EXPECT_TRUE(announced.insert(top_left.column()).second) << "each cell once";
        }
        EXPECT_EQ(announced, c.columns);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(list.reads, 1);
        EXPECT_EQ(model.index(1, 0).data(), QVariant(c.listed ? c.rssi + 100 : 60));
        EXPECT_EQ(model.index(0, 0).data(), QVariant(30)) << "the other row stays";
    }
}

// Read again after a notification that may change the rows: the same rows
// keep the views as they are and announce only what changed; other rows
// (one more, one fewer, another order) reload the list.
TEST(DeviceTableModel, ReadAgainTheSameRowsAnnounceTheirChangesAndOtherRowsReload) {
    struct Case {
        const char* label;
        void (*change)(DeviceTableModel::DeviceList& devices);
        bool reloads;
        int cells;
    };
    const Case cases[] = {
        {"nothing changed", [](DeviceTableModel::DeviceList&) {}, false, 0},
        {"a new name", [](DeviceTableModel::DeviceList& d) { d[0]->set_name(std::string("Annie")); }, false, 1},
        {"a phone more", [](DeviceTableModel::DeviceList& d) { d.push_back(phone("Carol", -50, 50)); }, true, 0},
        {"a phone gone", [](DeviceTableModel::DeviceList& d) { d.pop_back(); }, true, 0},
        {"another order", [](DeviceTableModel::DeviceList& d) { std::swap(d[0], d[1]); }, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CountedList list{{phone("Ann", -70, 50), phone("Bob", -40, 80)}};
        DeviceTableModel model = list.make();
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        c.change(list.devices);
        model.update_data();
        EXPECT_EQ(resets.count(), c.reloads ? 1 : 0);
        EXPECT_EQ(changed.count(), c.cells);
        EXPECT_EQ(model.rowCount(), static_cast<int>(list.devices.size()));
        EXPECT_EQ(model.index(0, 1).data(), QVariant(QString::fromStdString(*list.devices[0]->name())));
    }
}

}  // namespace
