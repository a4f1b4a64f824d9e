#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/value.h"

// One command of a simulator scenario, one a line:
//   wait SECONDS | bluetooth on|off|unsupported | phone ID NAME UID CHARGE |
//   device ID | report ID RSSI | battery ID TEXT | set KEY VALUE |
//   password TEXT|none | keychain TEXT|none | screen lock|unlock|ignore|obey |
//   watch UID | unwatch | click | state
// and the commands that drive the application's windows:
//   launch [ARG...] | menu | choose TITLE | window | rows | double-click N |
//   toggle lock_unlock|calibrate | panel | field threshold|max_timeout VALUE | sheet | type TEXT |
//   press TITLE | confirm | cancel | screenshot NAME
// TEXT and TITLE are the rest of the line, spaces included.
// Blank lines and text after "#" are ignored.
struct ScenarioCommand {
    enum class Kind {
        wait,
        bluetooth,
        phone,
        device,
        report,
        battery,
        set,
        password,
        keychain,
        screen,
        watch,
        unwatch,
        click,
        state,
        launch,
        menu,
        choose,
        window,
        rows,
        double_click,
        toggle,
        panel,
        field,
        sheet,
        type,
        press,
        confirm,
        cancel,
        screenshot
    };

    Kind kind = Kind::state;
    int line = 0;
    // The words after the command's name; for a command taking the rest of
    // the line, that text as one argument.
    std::vector<std::string> arguments;
    // wait: the seconds.
    double seconds = 0;
    // report: the RSSI in dBm.
    int rssi = 0;
    // double-click: the row, counted from 0.
    int row = 0;
    // set: the value for the setting named by arguments[0]; password and
    // keychain: the text, or none.
    platform::Value value;

    // Virtual seconds one wait may advance: a wait runs everything that falls
    // due, so a bound keeps a mistyped number from running for ever.
    static constexpr double kLongestWait = 86400;

    // The command of one line; none for a blank or comment line. An unknown
    // command or a bad argument is refused with ScenarioError.
    static std::optional<ScenarioCommand> parse(std::string_view text, int line);
    // The name a command of that kind is written with.
    static const char* name_of(Kind kind);
};
