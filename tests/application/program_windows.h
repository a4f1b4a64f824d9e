#pragma once

#include <QtGlobal>
#include <string>
#include <vector>

struct _XDisplay;

namespace testing_support {

// Looks at an X display as a window manager would, from a connection of the
// test's own.
class ProgramWindows {
public:
    // Throws std::runtime_error when the display cannot be opened.
    explicit ProgramWindows(const std::string& display_name);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // The titles of the process's top-level windows that are on the screen
    // (mapped and viewable) and belong to no other window (no dialogs).
    std::vector<std::string> shown_main_windows(qint64 pid);

private:
    _XDisplay* display_;
};

}  // namespace testing_support
