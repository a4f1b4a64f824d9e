#pragma once

namespace platform {

// The GATT service that the companion phone app serves (the phone's side of
// the contract), as 36-character UUID texts: the one definition that the
// central and the simulated radio's phones both use.
struct CompanionPhoneProfile {
    static constexpr char service[] = "B4D730BF-BF76-490F-B6E3-67907981AF8D";
    static constexpr char name_characteristic[] = "BA97D8D6-4F6D-4615-9E78-D49C293EF701";
    static constexpr char id_characteristic[] = "17645AB6-AB8A-4EF0-B52D-A104CF09233D";
    static constexpr char battery_characteristic[] = "D7C72EE8-FED7-497F-B418-5601C799D19B";
};

}  // namespace platform
