#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <functional>

namespace testing_support {

// Runs the event loop until `done` answers true or `timeout_ms` has passed;
// answers `done()`. Waits on events (D-Bus replies and signals), not on time:
// the short ticker only makes sure `done` is looked at again.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000) {
    QDeadlineTimer deadline(timeout_ms);
    QTimer ticker;
    ticker.start(20);
    while (!done()) {
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace testing_support
