#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <string>

#include "platform/system/display_waker.h"

namespace platform {

// Wakes the display before the password is typed: SimulateUserActivity of
// org.freedesktop.ScreenSaver on the session bus where a desktop offers it
// (GNOME, KDE, Xfce), and the X11 wake (screen saver reset, DPMS on) where
// there is an X display. A desktop that does not offer the service is no
// error; any other failure is logged when the answer comes.
class ScreenSaverDisplayWaker : public QObject, public DisplayWaker {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.ScreenSaver";
    static constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
    static constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

    // Resets the X screen saver and turns DPMS on; empty when there is no X
    // display.
    using X11Wake = std::function<Status()>;

    explicit ScreenSaverDisplayWaker(QDBusConnection session_bus, X11Wake x11_wake = {});

    // Asks the screen saver for the wake and returns at once, without
    // waiting for its answer. Fails only when the X11 wake failed (also
    // logged).
    Status wake_display() override;

signals:
    // The screen saver service answered (or was found missing).
    void answered(bool offered);

private:
    QDBusConnection bus_;
    X11Wake x11_wake_;
};

}  // namespace platform
