// BlueZ may refuse StartDiscovery (the adapter not ready yet, the controller
// busy, a discovery of this program's still being set up): the central asks
// again, later and later, until it is granted or the adapter goes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/linux/bluetooth/bluez_central_manager.h"
#include "tests/platform/linux/bluetooth/bluez_fixture.h"

namespace bluez_testing {
namespace {

using platform::BluezCentralManager;
using ::testing::HasSubstr;

const QString kAdapter = QStringLiteral("/org/bluez/hci0");

TEST_F(BluezTest, ARefusedDiscoveryIsAskedForAgainUntilItIsGranted) {
    const struct {
        const char* name;
        const char* text;
    } refusals[] = {
        {"NotReady", "Resource Not Ready"},
        {"Failed", "Device or resource busy"},
        // Not running, so not this program's: it is asked for again too.
        {"InProgress", "Operation already in progress"},
    };
    fake.adapter_appears();
    for (const auto& refusal : refusals) fake.discovery_refused(refusal.name, refusal.text);
    start();
    // Asked at once, then after 1, 2 and 4 seconds.
    ASSERT_TRUE(wait_until([&] { return fake.calls(kAdapter, "StartDiscovery") == 1; })) << transcript();
    const double delays[] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(refusals[i].name);
        const std::string refused =
            std::string("StartDiscovery failed: ") + refusals[i].text + " (org.bluez.Error." + refusals[i].name + ")";
        ASSERT_TRUE(wait_until([&] { return backend_lines().find(refused) != std::string::npos; })) << transcript();
        advance(delays[i] - 0.01);
        wait_until([] { return false; }, 20);
        EXPECT_EQ(fake.calls(kAdapter, "StartDiscovery"), i + 1) << "not before its delay";
        advance(0.01);
        ASSERT_TRUE(wait_until([&] { return fake.calls(kAdapter, "StartDiscovery") == i + 2; })) << transcript();
    }
    // Granted: the phones around are reported.
    fake.phone_appears(kPhone, "Ann", "uid-1", "80");
    ASSERT_TRUE(wait_until([&] { return record(kPhone) != nullptr; })) << transcript();
    advance(60);
    wait_until([] { return false; }, 50);
    EXPECT_EQ(fake.calls(kAdapter, "StartDiscovery"), 4) << "nothing more once granted";
}

TEST_F(BluezTest, ARefusedDiscoveryIsNoLongerAskedForOnceTheAdapterIsGone) {
    fake.adapter_appears();
    fake.discovery_refused("Failed", "Device or resource busy");
    start();
    ASSERT_TRUE(wait_until([&] { return fake.calls(kAdapter, "StartDiscovery") == 1; })) << transcript();
    ASSERT_TRUE(wait_until([&] { return backend_lines().find("StartDiscovery failed") != std::string::npos; }));
    fake.adapter_absent();
    ASSERT_TRUE(wait_until([&] { return bluez_central().adapter_path().isEmpty(); }));
    advance(BluezCentralManager::kDiscoveryRetryDelays.back());
    // An adapter registered again starts afresh with its own discovery.
    fake.adapter_appears();
    ASSERT_TRUE(wait_for_posted(Bluetooth::DidStartScanningNotification, 2)) << transcript();
    ASSERT_TRUE(wait_until([&] { return fake.calls(kAdapter, "StartDiscovery") == 1; })) << transcript();
}

}  // namespace
}  // namespace bluez_testing
