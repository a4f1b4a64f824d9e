#pragma once

// Identifiers of the companion phone app's BLE service and characteristics,
// as 36-character UUID texts.

// The companion app's primary GATT service.
inline constexpr char SERVICE_UUID[] = "B4D730BF-BF76-490F-B6E3-67907981AF8D";
// The phone's name.
inline constexpr char NAME_CHAR_UUID[] = "BA97D8D6-4F6D-4615-9E78-D49C293EF701";
// The phone app's own unique identifier of the phone.
inline constexpr char ID_CHAR_UUID[] = "17645AB6-AB8A-4EF0-B52D-A104CF09233D";
// The battery charge.
inline constexpr char BATTERY_CHAR[] = "D7C72EE8-FED7-497F-B418-5601C799D19B";
