#pragma once

#include <QProcess>
#include <QString>

struct _XDisplay;

namespace testing_support {

// An Xvfb server of the test's own (-displayfd), and a look at the windows
// that programs show on it. Throws std::runtime_error when it does not come up.
class XvfbWindows {
public:
    XvfbWindows();
    ~XvfbWindows();
    XvfbWindows(const XvfbWindows&) = delete;
    XvfbWindows& operator=(const XvfbWindows&) = delete;

    const QString& name() const { return name_; }

    // The top-level windows of that process (by _NET_WM_PID) that are shown
    // (viewable), menus and other pop-ups left out.
    int viewable_windows_of(qint64 pid);

private:
    QProcess server_;
    QString name_;
    _XDisplay* display_ = nullptr;
};

}  // namespace testing_support
