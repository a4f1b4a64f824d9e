#pragma once

#include <QProgressBar>
#include <memory>

namespace platform {
class RunLoopTimer;
}

// A bar that shows that work without an end goes on (scanning for phones,
// seeking the linked one) at a few frames a second: a busy bar of the
// desktop's style redraws sixty times a second for as long as it is shown,
// and the program scans for as long as it runs. While busy and shown, the
// bar fills by one step at each tick and starts again when full; hidden
// (its window closed) it does not tick at all. Its ticks come from the
// project's clock.
class ScanIndicator : public QProgressBar {
    Q_OBJECT

public:
    static constexpr int kSteps = 8;
    static constexpr double kTickSeconds = 0.25;

    explicit ScanIndicator(QWidget* parent = nullptr);
    ~ScanIndicator() override;

    // Busy from now on: the bar moves while it is shown.
    void start();
    // Still: the bar stands empty.
    void stop();
    bool busy() const { return busy_; }
    // Whether the bar moves now: busy and shown.
    bool ticking() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();
    void tick();

    bool busy_ = false;
    std::shared_ptr<platform::RunLoopTimer> timer_;
};
