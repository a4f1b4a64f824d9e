#pragma once

#include "platform/bluetooth/companion_phone_profile.h"

// Identifiers of the companion phone app's BLE service and characteristics,
// as 36-character UUID texts, under the names the core uses.

// The companion app's primary GATT service.
inline constexpr const auto& SERVICE_UUID = platform::CompanionPhoneProfile::service;
// The phone's name.
inline constexpr const auto& NAME_CHAR_UUID = platform::CompanionPhoneProfile::name_characteristic;
// The phone app's own unique identifier of the phone.
inline constexpr const auto& ID_CHAR_UUID = platform::CompanionPhoneProfile::id_characteristic;
// The battery charge.
inline constexpr const auto& BATTERY_CHAR = platform::CompanionPhoneProfile::battery_characteristic;
