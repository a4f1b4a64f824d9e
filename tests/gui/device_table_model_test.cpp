#include "gui/device_table_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "gui/main_window_controller.h"
#include "tests/support/test_support.h"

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
            &MainWindowController::column_shows);
    }
};

// On virtual time: a changed record shows at the model's next refresh.
using DeviceTableModelTest = testing_support::VirtualTimeTest;

TEST_F(DeviceTableModelTest, TheListIsReadAtEachReloadAndNotForEachCell) {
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
TEST_F(DeviceTableModelTest, AChangedRecordAnnouncesOnlyTheCellsItChanged) {
    struct Case {
        const char* label;
        int rssi;
        int charge;
        const char* name;
        bool listed;
        std::set<int> columns;
    };
    const Case cases[] = {
        {"a new signal", -45, 80, "Bob", true, {0}},         {"a new charge", -40, 42, "Bob", true, {2}},
        {"a new name", -40, 80, "Bobby", true, {1}},         {"all three", -41, 41, "Bobby", true, {0, 1, 2}},
        {"the same values again", -40, 80, "Bob", true, {}}, {"a record not listed", -45, 42, "Bobby", false, {}},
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
        device->set_name(std::string(c.name));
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
        EXPECT_FALSE(model.refresh_pending());
        EXPECT_EQ(model.index(1, 0).data(), QVariant(c.listed ? c.rssi + 100 : 60));
        EXPECT_EQ(model.index(1, 1).data(), QVariant(c.listed ? c.name : "Bob"));
        EXPECT_EQ(model.index(1, 2).data(),
                  QVariant(QString::fromStdString(c.listed ? device->formatted_charge() : "80%")));
        EXPECT_EQ(model.index(0, 0).data(), QVariant(30)) << "the other row stays";
    }
}

// A change after a quiet spell shows at once; the changes that follow it
// within kRefreshSeconds (a crowd reports thousands of times a second) are
// announced at the next refresh, each changed cell once with its latest
// value; changes go on showing at that rate, and once they stop, the next
// one shows at once again.
TEST_F(DeviceTableModelTest, ChangesThatComeCloseTogetherShowAtTheNextRefresh) {
    CountedList list{{phone("Ann", -70, 50), phone("Bob", -40, 80), phone("Carol", -55, 9)}};
    DeviceTableModel model = list.make();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    auto cell_of = [&](int n) { return changed.at(n).at(0).value<QModelIndex>(); };
    for (int report = 0; report < 30; ++report) {
        auto& device = list.devices[report % 2 == 0 ? 0 : 2];
        device->set_rssi(-60 - report);
        model.device_changed(device);
    }
    ASSERT_EQ(changed.count(), 1) << "the first change at once";
    EXPECT_EQ(cell_of(0), model.index(0, 0));
    EXPECT_TRUE(model.refresh_pending());
    advance(DeviceTableModel::kRefreshSeconds / 2);
    EXPECT_EQ(changed.count(), 1);
    advance(DeviceTableModel::kRefreshSeconds);
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ((std::set<QModelIndex>{cell_of(1), cell_of(2)}),
              (std::set<QModelIndex>{model.index(0, 0), model.index(2, 0)}));
    EXPECT_EQ(model.index(0, 0).data(), QVariant(100 - 60 - 28));
    EXPECT_EQ(model.index(2, 0).data(), QVariant(100 - 60 - 29));
    EXPECT_EQ(model.index(1, 0).data(), QVariant(60)) << "Bob did not report";
    EXPECT_FALSE(model.refresh_pending());

    // Still close to that refresh: Ann's next change waits for the next one.
    // That refresh reads every row, and so also shows Bob's change, made
    // while a view hears of hers; the refresh after it finds nothing new.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& cell) {
        if (cell.row() != 0) return;
        list.devices[1]->set_rssi(-33);
        model.device_changed(list.devices[1]);
    });
    list.devices[0]->set_rssi(-20);
    model.device_changed(list.devices[0]);
    EXPECT_EQ(changed.count(), 3);
    advance(DeviceTableModel::kRefreshSeconds);
    ASSERT_EQ(changed.count(), 5);
    EXPECT_EQ(cell_of(3), model.index(0, 0));
    EXPECT_EQ(cell_of(4), model.index(1, 0));
    EXPECT_EQ(model.index(0, 0).data(), QVariant(80));
    EXPECT_EQ(model.index(1, 0).data(), QVariant(67));
    EXPECT_TRUE(model.refresh_pending());
    advance(DeviceTableModel::kRefreshSeconds);
    EXPECT_EQ(changed.count(), 5);
    EXPECT_FALSE(model.refresh_pending());

    // Quiet for a refresh: the next change shows at once.
    advance(DeviceTableModel::kRefreshSeconds);
    list.devices[2]->set_rssi(-90);
    model.device_changed(list.devices[2]);
    ASSERT_EQ(changed.count(), 6);
    EXPECT_EQ(model.index(2, 0).data(), QVariant(10));

    // A reload reads every row: nothing is left for a refresh, and the next change shows at once.
    list.devices[2]->set_rssi(-91);
    model.device_changed(list.devices[2]);
    EXPECT_TRUE(model.refresh_pending());
    model.reload_data();
    EXPECT_FALSE(model.refresh_pending());
    EXPECT_EQ(model.index(2, 0).data(), QVariant(9));
    list.devices[2]->set_rssi(-92);
    model.device_changed(list.devices[2]);
    EXPECT_EQ(changed.count(), 7);
    EXPECT_EQ(model.index(2, 0).data(), QVariant(8));
}

// Read again after a notification that may change the rows: the same rows
// keep the views as they are and announce only what changed; other rows
// (one more, one fewer, another order) reload the list.
TEST_F(DeviceTableModelTest, ReadAgainTheSameRowsAnnounceTheirChangesAndOtherRowsReload) {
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
