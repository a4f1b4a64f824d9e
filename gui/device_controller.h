#pragma once

#include <string>

// The tab of the linked phone. It announces the program's state on the
// default notification centre, with no object, under these names; the status
// menu moves on them.
class DeviceController {
public:
    static inline const std::string DidPairWithDeviceNotification = "DeviceControllerDidPairWithDeviceNotification";
    static inline const std::string DidUnlinkNotification = "DeviceControllerDidUnlinkNotification";
    static inline const std::string DidStartWorkingNotification = "DeviceControllerDidStartWorkingNotification";
    // Named without the class prefix, unlike the others; observers use the
    // constant.
    static inline const std::string DidStopWorkingNotification = "DidStopWorkingNotification";
    static inline const std::string DidStartWaitingForDeviceNotification =
        "DeviceControllerDidStartWaitingForDeviceNotification";
    static inline const std::string DidUpdateIndicatorsNotification = "DeviceControllerDidUpdateIndicatorsNotification";
    static inline const std::string DidStartCalibrationNotification = "DeviceControllerDidStartCalibrationNotification";
    static inline const std::string DidStopCalibrationNotification = "DeviceControllerDidStopCalibrationNotification";
};
