/*
 * Wraps one top-level QWidget as a platform window. The widget is held through a QPointer, so each
 * method first checks that it still exists and does nothing, or returns an empty value, once it is
 * gone. Frame origins are measured from the primary screen's bottom-left corner and are converted
 * to and from Qt's top-down coordinates. Clicks go through a filter that shares the handler with
 * the window, so close and the destructor can silence it at once. A small shared state counts
 * running fades, so that deleting the widget waits until the last fade ends.
 */
#include "platform/qt/ui/qt_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScreen>
#include <cmath>

#include "platform/runtime/clock.h"

namespace platform {

// Takes every mouse press in the window (and its children) to the window's
// own click handler instead of the default handling.
class QtWindow::ClickFilter : public QObject {
public:
    // The handler is shared with the window, which sets it to nullptr on close or destruction
    // while this filter stays installed.
    ClickFilter(QObject* parent, std::shared_ptr<std::function<void()>> handler)
        : QObject(parent), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            // Returning true consumes the press, so the widget under the cursor never gets it.
            run_click_handler(*handler_);
            return true;
        }
        // Releases and double-clicks are swallowed too, so no child ever gets the rest of a click
        // whose press it never saw.
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick) return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::shared_ptr<std::function<void()>> handler_;
};

namespace {

// The primary screen's frame in Qt's desktop coordinates. Frame origins
// count from its bottom-left corner, wherever it lies on the desktop.
QRect main_screen_frame() {
    auto* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

}  // namespace

QtWindow::QtWindow(QWidget* widget)
    : widget_(widget), mouse_down_(std::make_shared<std::function<void()>>()), state_(std::make_shared<State>()) {}

QtWindow::~QtWindow() {
    // Fade handlers read these flags to decide whether to delete the widget. Clearing the handler
    // stops clicks even while the widget stays on screen.
    state_->owner_alive = false;
    *mouse_down_ = nullptr;
    if (!widget_ || state_->fades_running > 0) return;  // a running fade deletes the widget at its end
    widget_->hide();
    // Not deleted at once: this may run inside the widget's own event handling.
    widget_->deleteLater();
}

Size QtWindow::frame_size() const {
    if (!widget_) return {};
    return {static_cast<double>(widget_->width()), static_cast<double>(widget_->height())};
}

Point QtWindow::frame_origin() const {
    if (!widget_) return {};
    QRect screen = main_screen_frame();
    double bottom = widget_->y() + widget_->height();
    // Example: screen (0,0,1920,1080), widget at y 100 with height 200: its bottom is 300, so the
    // origin's y is 1080 - 300 = 780.
    return {static_cast<double>(widget_->x() - screen.x()), screen.y() + screen.height() - bottom};
}

void QtWindow::set_frame_origin(Point origin) {
    if (!widget_) return;
    // Qt counts y downwards from the top; the origin is the bottom-left corner.
    QRect screen = main_screen_frame();
    // The inverse of frame_origin. An origin y of 780 with height 200 gives a top of 1080 - 980 =
    // 100.
    double top = screen.y() + screen.height() - (origin.y + widget_->height());
    widget_->move(static_cast<int>(std::lround(screen.x() + origin.x)), static_cast<int>(std::lround(top)));
}

void QtWindow::set_floating_level() {
    if (!widget_) return;
    // A tool window stays out of the task bar; it floats above normal windows.
    widget_->setWindowFlags(widget_->windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
    widget_->setAttribute(Qt::WA_ShowWithoutActivating);
}

bool QtWindow::floating() const {
    return widget_ && widget_->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void QtWindow::set_clear_background() {
    if (!widget_) return;
    widget_->setAttribute(Qt::WA_TranslucentBackground);
    widget_->setAttribute(Qt::WA_NoSystemBackground);
    widget_->setAutoFillBackground(false);
}

bool QtWindow::clear_background() const {
    return widget_ && widget_->testAttribute(Qt::WA_TranslucentBackground);
}

void QtWindow::set_outlet_text(const std::string& outlet, const std::string& text) {
    if (!widget_) return;
    // findChild searches every descendant by object name. A missing name, or a widget that is
    // neither a label nor a line edit, changes nothing.
    auto* field = widget_->findChild<QWidget*>(QString::fromStdString(outlet));
    if (auto* label = qobject_cast<QLabel*>(field)) {
        label->setText(QString::fromStdString(text));
    } else if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->setText(QString::fromStdString(text));
    }
}

std::string QtWindow::outlet_text(const std::string& outlet) const {
    if (!widget_) return {};
    auto* field = widget_->findChild<QWidget*>(QString::fromStdString(outlet));
    if (auto* label = qobject_cast<QLabel*>(field)) return label->text().toStdString();
    if (auto* line = qobject_cast<QLineEdit*>(field)) return line->text().toStdString();
    return {};
}

void QtWindow::install_click_filter(QWidget* widget) {
    // Covers the window and every descendant that exists now; children added later get no filter.
    widget->installEventFilter(click_filter_);
    for (auto* child : widget->findChildren<QWidget*>()) child->installEventFilter(click_filter_);
}

void QtWindow::set_mouse_down_handler(std::function<void()> handler) {
    *mouse_down_ = std::move(handler);
    // The filter is made only once. Later calls just replace the shared handler, which the filter
    // reads at each press. Without a widget the handler is kept, but no filter is made.
    if (!widget_ || click_filter_) return;
    click_filter_ = new ClickFilter(widget_, mouse_down_);
    install_click_filter(widget_);
}

void QtWindow::show() {
    // A closed window never shows again, even while its fade is still running.
    if (!widget_ || state_->closed) return;
    widget_->show();
    widget_->raise();
}

void QtWindow::order_out() {
    if (widget_) widget_->hide();
}

bool QtWindow::visible() const {
    return widget_ && widget_->isVisible();
}

double QtWindow::alpha() const {
    return widget_ ? widget_->windowOpacity() : 0.0;
}

void QtWindow::set_alpha(double alpha) {
    if (widget_) widget_->setWindowOpacity(alpha);
}

void QtWindow::animate_alpha(double target, double seconds, std::function<void()> completion) {
    if (!widget_) return;
    // The animation is a child of the widget and deletes itself when stopped. With no start value
    // it begins from the current opacity.
    auto* animation = new QPropertyAnimation(widget_, "windowOpacity", widget_);
    animation->setDuration(static_cast<int>(std::lround(seconds * 1000.0)));
    animation->setEndValue(target);
    // Counted before the animation starts, so close and the destructor leave deletion to the
    // finished handler.
    ++state_->fades_running;
    QObject::connect(animation, &QPropertyAnimation::finished, widget_,
                     [completion = std::move(completion), widget = widget_, state = state_] {
                         try {
                             if (completion) completion();
                         } catch (...) {
                             report_current_exception("window fade");
                         }
                         // Example: two fades running, then close. The first to end leaves the
                         // count at 1 and deletes nothing; the second brings it to 0 and deletes
                         // the widget.
                         --state->fades_running;
                         // A window closed or dropped while fading goes now.
                         if (state->fades_running == 0 && widget && (state->closed || !state->owner_alive)) {
                             widget->close();
                             widget->deleteLater();
                         }
                     });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void QtWindow::close() {
    // Repeated closes do nothing.
    if (state_->closed) return;
    state_->closed = true;
    *mouse_down_ = nullptr;
    if (!widget_ || state_->fades_running > 0) return;  // the widget goes when its fade ends
    widget_->close();
}

}  // namespace platform
