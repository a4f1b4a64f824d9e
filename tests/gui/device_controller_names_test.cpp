/*
 * Checks the text under which each DeviceController notification constant is posted, since
 * observers match these exact strings, and that no two constants share a text.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gui/device_controller.h"

namespace {

struct Name {
    // A reference, so the check reads the constant itself rather than a copy.
    const std::string& constant;
    const char* posted;
};

// The status menu and the main window observe these exact texts.
TEST(DeviceControllerNames, EachNotificationIsPostedUnderItsOwnText) {
    const Name names[] = {
        {DeviceController::DidPairWithDeviceNotification, "DeviceControllerDidPairWithDeviceNotification"},
        {DeviceController::DidUnlinkNotification, "DeviceControllerDidUnlinkNotification"},
        {DeviceController::DidStartWorkingNotification, "DeviceControllerDidStartWorkingNotification"},
        {DeviceController::DidStopWorkingNotification, "DidStopWorkingNotification"},
        {DeviceController::DidStartWaitingForDeviceNotification,
         "DeviceControllerDidStartWaitingForDeviceNotification"},
        {DeviceController::DidUpdateIndicatorsNotification, "DeviceControllerDidUpdateIndicatorsNotification"},
        {DeviceController::DidStartCalibrationNotification, "DeviceControllerDidStartCalibrationNotification"},
        {DeviceController::DidStopCalibrationNotification, "DeviceControllerDidStopCalibrationNotification"},
    };
    std::set<std::string> distinct;
    for (const Name& name : names) {
        EXPECT_EQ(name.constant, name.posted);
        distinct.insert(name.constant);
    }
    // The table has eight rows, so a size of 8 means every text is distinct.
    EXPECT_EQ(distinct.size(), 8u);
}

}  // namespace
