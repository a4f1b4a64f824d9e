/*
 * Tests BluetoothUUID parsing and ordering, and the log descriptions of Bluetooth errors,
 * characteristics and services. UUIDWithString accepts 4-, 8- and 36-character hexadecimal forms
 * and keeps them upper-case. It throws invalid_argument quoting the text for anything else.
 * Equality treats short forms as placed on the base UUID, and ordering compares the full value
 * from the left.
 */
#include "platform/bluetooth/bluetooth_uuid.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/bluetooth/bluetooth_error.h"
#include "platform/bluetooth/bluetooth_types.h"
#include "platform/bluetooth/characteristic.h"
#include "platform/bluetooth/service.h"

namespace {

using platform::BluetoothUUID;

TEST(BluetoothUUID, KeepsTheUpperCaseFormOfEveryAcceptedLength) {
    const std::pair<const char*, const char*> cases[] = {
        {"180f", "180F"},
        {"0000180f", "0000180F"},
        {"b4d730bf-bf76-490f-b6e3-67907981af8d", "B4D730BF-BF76-490F-B6E3-67907981AF8D"},
        {"B4D730BF-BF76-490F-B6E3-67907981AF8D", "B4D730BF-BF76-490F-B6E3-67907981AF8D"},
    };
    // Lower-case input keeps its length but is upper-cased, so equality ignores case.
    for (const auto& [given, kept] : cases) {
        EXPECT_EQ(BluetoothUUID::UUIDWithString(given).UUIDString(), kept);
    }
    EXPECT_EQ(BluetoothUUID::UUIDWithString("abcd"), BluetoothUUID::UUIDWithString("ABCD"));
}

TEST(BluetoothUUID, ComparesByValueWithShortFormsOnTheBaseUUID) {
    const auto battery = BluetoothUUID::UUIDWithString("180F");
    // 180F, 0000180F and the full form on the base UUID are equal, and changing the last digit
    // makes them differ.
    EXPECT_EQ(battery, BluetoothUUID::UUIDWithString("0000180F"));
    EXPECT_EQ(battery, BluetoothUUID::UUIDWithString("0000180f-0000-1000-8000-00805f9b34fb"));
    EXPECT_NE(battery, BluetoothUUID::UUIDWithString("0000180F-0000-1000-8000-00805F9B34FC"));
    EXPECT_NE(battery, BluetoothUUID::UUIDWithString("2A19"));
    const auto low = BluetoothUUID::UUIDWithString("00000000-0000-0000-0000-00000000000F");
    const auto high = BluetoothUUID::UUIDWithString("10000000-0000-0000-0000-000000000000");
    // A digit set at the front outranks one at the end. In the next check, a 1 in the fourth group
    // outranks all-F in the fifth, so the whole value is compared as one number.
    EXPECT_LT(low, high);
    EXPECT_LT(BluetoothUUID::UUIDWithString("00000000-0000-0000-0000-FFFFFFFFFFFF"),
              BluetoothUUID::UUIDWithString("00000000-0000-0001-0000-000000000000"));
}

TEST(BluetoothUUID, RefusesTextThatIsNotAUUID) {
    // The refused texts are empty, three digits, a non-hex digit, one digit short, a wrong
    // separator, one character too many and plain text.
    for (const char* text :
         {"", "180", "180G", "B4D730BF-BF76-490F-B6E3-67907981AF8", "B4D730BFXBF76-490F-B6E3-67907981AF8D",
          "B4D730BF-BF76-490F-B6E3-67907981AF8DX", "phone-1"}) {
        SCOPED_TRACE(text);
        try {
            BluetoothUUID::UUIDWithString(text);
            FAIL() << "accepted";
        } catch (const std::invalid_argument& e) {
            // The message is a fixed prefix followed by the text exactly as given.
            EXPECT_EQ(std::string(e.what()), std::string("Invalid UUID string: ") + text);
        }
    }
}

TEST(BluetoothDescriptions, ShowWhatLogsNeed) {
    platform::BluetoothError error(platform::BluetoothError::Code::connection_failed, "Peer removed pairing");
    EXPECT_EQ(error.localizedDescription(), "Peer removed pairing");
    EXPECT_EQ(error.description(), "BluetoothError(connection failed): Peer removed pairing");

    auto characteristic = std::make_shared<platform::Characteristic>(BluetoothUUID::UUIDWithString("2a19"));
    // Before a value is set, the description shows "(none)" and "notifying=no". Once set, the
    // value appears in angle brackets.
    EXPECT_EQ(characteristic->description(), "<Characteristic UUID=2A19, value=(none), notifying=no>");
    characteristic->set_value(platform::bluetooth_data("85"));
    characteristic->set_notifying(true);
    // The list form joins item descriptions with ", " inside brackets, and an item given twice is
    // shown twice.
    EXPECT_EQ(platform::Characteristic::description({characteristic, characteristic}),
              "[<Characteristic UUID=2A19, value=<3835>, notifying=yes>, "
              "<Characteristic UUID=2A19, value=<3835>, notifying=yes>]");

    auto service = std::make_shared<platform::Service>(BluetoothUUID::UUIDWithString("180F"));
    EXPECT_EQ(platform::Service::description({service}), "[<Service UUID=180F>]");
    service->set_characteristics(platform::Service::CharacteristicList{characteristic});
    // Once characteristics are set, the single-service description adds their count. The earlier
    // list form showed only the UUID, and an empty list prints "[]".
    EXPECT_EQ(service->description(), "<Service UUID=180F, characteristics=1>");
    EXPECT_EQ(platform::Service::description({}), "[]");
}

}  // namespace
