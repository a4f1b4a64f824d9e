#include "core/device_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/bluetooth/peripheral.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const std::string kRssiName = "BluetoothDidUpdateRSSIForDeviceNotification";

std::string identifier(int index) {
    char text[40];
    std::snprintf(text, sizeof text, "6A1F0000-0000-4000-8000-%012X", index);
    return text;
}

// A list of `count` records, each added right after it was given its
// identifier, as the central adds them.
struct Filled {
    explicit Filled(int count) {
        for (int i = 0; i < count; ++i) add(identifier(i));
    }
    std::shared_ptr<IOSDevice> add(const std::string& id) {
        auto device = std::make_shared<IOSDevice>();
        device->set_identifier(id);
        records.add(device);
        made.push_back(device);
        return device;
    }
    std::shared_ptr<IOSDevice> found(const std::string& id) {
        auto entry = records.find(id);
        return entry ? entry->device : nullptr;
    }
    DeviceRecords records{kRssiName};
    std::vector<std::shared_ptr<IOSDevice>> made;
};

// Every case runs on a list short enough to be scanned and on one long
// enough to be indexed: both must find what a scan in list order finds.
const int kSizes[] = {4, static_cast<int>(DeviceRecords::kScanLimit) + 15};

TEST(DeviceRecords, FindsEachRecordByItsIdentifierAndNothingForOthers) {
    for (int size : kSizes) {
        SCOPED_TRACE(size);
        Filled list(size);
        EXPECT_THAT(list.records.devices(), ElementsAreArray(list.made));
        for (int i = 0; i < size; ++i) EXPECT_EQ(list.found(identifier(i)), list.made[i]) << i;
        EXPECT_EQ(list.found(identifier(size)), nullptr);
        EXPECT_EQ(list.found(""), nullptr);
        EXPECT_EQ(list.found(identifier(1).substr(0, 35)), nullptr) << "a prefix is not the identifier";
    }
}

TEST(DeviceRecords, EachEntryCarriesItsRecordsRssiNotification) {
    for (int size : kSizes) {
        SCOPED_TRACE(size);
        Filled list(size);
        for (int i = 0; i < size; ++i) {
            auto entry = list.records.find(identifier(i));
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->rssi_notification.name, kRssiName);
            const auto* object = std::any_cast<std::shared_ptr<IOSDevice>>(&entry->rssi_notification.object);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(*object, list.made[i]);
            EXPECT_THAT(entry->rssi_notification.user_info, IsEmpty());
        }
    }
}

TEST(DeviceRecords, FollowsIdentifierChangesMadeAfterTheRecordWasAdded) {
    for (int size : kSizes) {
        SCOPED_TRACE(size);
        Filled list(size);
        ASSERT_EQ(list.found(identifier(2)), list.made[2]);  // the index, if any, is built

        list.made[2]->set_identifier(identifier(100));
        EXPECT_EQ(list.found(identifier(2)), nullptr) << "the old identifier finds nothing";
        EXPECT_EQ(list.found(identifier(100)), list.made[2]);

        list.made[3]->set_identifier(std::nullopt);
        EXPECT_EQ(list.found(identifier(3)), nullptr) << "a record without identifier is never found";

        // Two records with one identifier: the first in list order wins,
        // whichever of them took it last.
        list.made[size - 1]->set_identifier(identifier(0));
        EXPECT_EQ(list.found(identifier(0)), list.made[0]);
        list.made[0]->set_identifier(identifier(1));
        EXPECT_EQ(list.found(identifier(1)), list.made[0]);
        EXPECT_EQ(list.found(identifier(0)), list.made[size - 1]);
    }
}

TEST(DeviceRecords, ARecordAddedAfterAnotherChangedIdentifierFindsBoth) {
    for (int size : kSizes) {
        SCOPED_TRACE(size);
        Filled list(size);
        ASSERT_EQ(list.found(identifier(0)), list.made[0]);
        list.made[0]->set_identifier(identifier(500));
        auto added = list.add(identifier(0));
        EXPECT_EQ(list.found(identifier(0)), added);
        EXPECT_EQ(list.found(identifier(500)), list.made[0]);

        // A record given its identifier before the latest look-up, and
        // another record's identifier changed since: one change in all
        // since that look-up, but not the added record's.
        auto early = std::make_shared<IOSDevice>();
        early->set_identifier(identifier(600));
        ASSERT_EQ(list.found(identifier(2)), list.made[2]);
        list.made[1]->set_identifier(identifier(601));
        list.records.add(early);
        EXPECT_EQ(list.found(identifier(600)), early);
        EXPECT_EQ(list.found(identifier(601)), list.made[1]);
        EXPECT_EQ(list.found(identifier(1)), nullptr);
    }
}

TEST(DeviceRecords, RemovedRecordsAreNotFoundAndTheOthersKeepTheirOrder) {
    for (int size : kSizes) {
        SCOPED_TRACE(size);
        Filled list(size);
        ASSERT_EQ(list.found(identifier(0)), list.made[0]);
        list.records.remove_if(
            [&](const std::shared_ptr<IOSDevice>& d) { return d == list.made[0] || d == list.made[2]; });
        std::vector<std::shared_ptr<IOSDevice>> kept;
        for (int i = 0; i < size; ++i)
            if (i != 0 && i != 2) kept.push_back(list.made[i]);
        EXPECT_THAT(list.records.devices(), ElementsAreArray(kept));
        EXPECT_EQ(list.found(identifier(0)), nullptr);
        EXPECT_EQ(list.found(identifier(2)), nullptr);
        for (int i = 3; i < size; ++i) EXPECT_EQ(list.found(identifier(i)), list.made[i]) << i;

        // The identifier of a removed record is free for a new one.
        auto again = list.add(identifier(2));
        EXPECT_EQ(list.found(identifier(2)), again);
        EXPECT_EQ(list.records.devices().back(), again);
    }
}

TEST(DeviceRecords, ClearForgetsEveryRecordAndTheListFillsAgain) {
    for (int size : kSizes) {
        SCOPED_TRACE(size);
        Filled list(size);
        ASSERT_EQ(list.found(identifier(1)), list.made[1]);
        auto kept = list.records.find(identifier(1));
        list.records.clear();
        EXPECT_THAT(list.records.devices(), IsEmpty());
        for (int i = 0; i < size; ++i) EXPECT_EQ(list.found(identifier(i)), nullptr) << i;
        EXPECT_EQ(kept->device, list.made[1]) << "an entry a caller holds stays whole";

        std::vector<std::shared_ptr<IOSDevice>> refilled;
        for (int i = 0; i < size; ++i) refilled.push_back(list.add(identifier(i)));
        for (int i = 0; i < size; ++i) EXPECT_EQ(list.found(identifier(i)), refilled[i]) << i;
    }
}

// A peripheral as a central hands it out; only its identifier and its tag matter here.
class TaggedPeripheral : public platform::Peripheral {
public:
    explicit TaggedPeripheral(const std::string& id)
        : Peripheral(platform::BluetoothUUID::UUIDWithString(id), std::nullopt) {}
    void discoverServices(std::optional<UUIDList>) override {}
    void discoverCharacteristics_forService(std::optional<UUIDList>,
                                            const std::shared_ptr<platform::Service>&) override {}
    void readValueForCharacteristic(const std::shared_ptr<platform::Characteristic>&) override {}
    void setNotifyValue_forCharacteristic(bool, const std::shared_ptr<platform::Characteristic>&) override {}
};

std::shared_ptr<IOSDevice> found_for(const DeviceRecords& records, platform::Peripheral& peripheral) {
    auto entry = records.find(peripheral);
    return entry ? entry->device : nullptr;
}

// A peripheral's look-up keeps the entry with it and takes it from there
// while nothing changed; after any change that may move the answer it finds
// what a look-up by identifier finds.
TEST(DeviceRecords, APeripheralKeepsItsRecordUntilALookUpMayAnswerOtherwise) {
    struct Case {
        const char* change;
        void (*apply)(Filled& list);
        // The record the peripheral (of identifier 2) finds afterwards; -1: none.
        int finds;
    };
    const Case cases[] = {
        {"nothing", [](Filled&) {}, 2},
        {"its record takes another identifier", [](Filled& list) { list.made[2]->set_identifier(identifier(100)); },
         -1},
        {"another record takes its identifier first in the list",
         [](Filled& list) { list.made[0]->set_identifier(identifier(2)); }, 0},
        {"its record is removed",
         [](Filled& list) {
             list.records.remove_if([&](const std::shared_ptr<IOSDevice>& d) { return d == list.made[2]; });
         },
         -1},
        {"its record is removed and a new one takes the identifier",
         [](Filled& list) {
             list.records.remove_if([&](const std::shared_ptr<IOSDevice>& d) { return d == list.made[2]; });
             list.add(identifier(2));
         },
         -2},
        {"the list is cleared", [](Filled& list) { list.records.clear(); }, -1},
        {"a later record with the same identifier is added", [](Filled& list) { list.add(identifier(2)); }, 2},
    };
    for (int size : kSizes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(size) + ": " + c.change);
            Filled list(size);
            TaggedPeripheral peripheral(identifier(2));
            ASSERT_EQ(found_for(list.records, peripheral), list.made[2]);
            EXPECT_EQ(peripheral.tag().stamp, list.records.stamp());
            // Held, as a caller may hold an entry: what the peripheral keeps
            // stays alive through every change.
            const auto held = list.records.find(identifier(2));
            c.apply(list);
            const auto expected = c.finds >= 0 ? list.made[c.finds] : c.finds == -2 ? list.made.back() : nullptr;
            EXPECT_EQ(found_for(list.records, peripheral), expected);
            EXPECT_EQ(found_for(list.records, peripheral), list.found(identifier(2))) << "as by identifier";
        }
    }
}

// While the stamp holds, what the peripheral keeps is the answer, with no
// look-up: a tag planted with the current stamp is taken as it is. A tag
// from another list never matches this one's stamp.
TEST(DeviceRecords, AKeptRecordIsTakenWithoutALookUpAndOnlyByItsOwnList) {
    Filled list(static_cast<int>(DeviceRecords::kScanLimit) + 5);
    Filled other(3);
    EXPECT_NE(list.records.stamp(), other.records.stamp());
    TaggedPeripheral peripheral(identifier(1));
    auto planted = list.records.find(identifier(4));
    peripheral.set_tag({planted, list.records.stamp()});
    EXPECT_EQ(found_for(list.records, peripheral), list.made[4]);

    EXPECT_EQ(found_for(other.records, peripheral), other.made[1]);
    EXPECT_EQ(found_for(list.records, peripheral), list.made[1]);
    EXPECT_EQ(found_for(other.records, peripheral), other.made[1]);
}

}  // namespace
