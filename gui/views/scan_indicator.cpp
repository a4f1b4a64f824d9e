/*
 * Drives the bar from a repeating run-loop timer that exists only while the bar is busy and
 * visible. Start, stop, show and hide each call follow, which makes or drops the timer to match.
 */
#include "gui/views/scan_indicator.h"

#include "platform/timers/run_loop_timer.h"

ScanIndicator::ScanIndicator(QWidget* parent) : QProgressBar(parent) {
    setRange(0, kSteps);
    setValue(0);
    setTextVisible(false);
}

ScanIndicator::~ScanIndicator() {
    // Invalidating the timer keeps its callback, which captures this, from running once the bar is
    // gone.
    if (timer_) timer_->invalidate();
}

void ScanIndicator::start() {
    busy_ = true;
    follow();
}

void ScanIndicator::stop() {
    busy_ = false;
    setValue(0);
    follow();
}

bool ScanIndicator::ticking() const {
    return timer_ && timer_->valid();
}

void ScanIndicator::showEvent(QShowEvent* event) {
    QProgressBar::showEvent(event);
    follow();
}

void ScanIndicator::hideEvent(QHideEvent* event) {
    QProgressBar::hideEvent(event);
    follow();
}

// Ticks exactly while busy and shown.
void ScanIndicator::follow() {
    const bool wanted = busy_ && isVisible();
    if (wanted == ticking()) return;
    if (!wanted) {
        timer_->invalidate();
        timer_.reset();
        return;
    }
    timer_ = platform::RunLoopTimer::scheduled_timer(kTickSeconds, true, [this](platform::RunLoopTimer&) { tick(); });
}

void ScanIndicator::tick() {
    // With kSteps 8 the value runs 0, 1, … 8 and then back to 0: nine frames, about two and a
    // quarter seconds at 0.25 s a tick.
    setValue(value() >= maximum() ? 0 : value() + 1);
}
