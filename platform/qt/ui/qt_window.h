#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/ui/window.h"

namespace platform {

// A window of the Qt window system: a top-level widget loaded from a Designer
// interface file. Closing it takes clicks away at once; a fade that is running
// goes on to its end on screen, and the widget then deletes itself.
class QtWindow : public Window {
public:
    // Takes ownership of a top-level widget.
    explicit QtWindow(QWidget* widget);
    ~QtWindow() override;
    QtWindow(const QtWindow&) = delete;
    QtWindow& operator=(const QtWindow&) = delete;

    Size frame_size() const override;
    Point frame_origin() const override;
    void set_frame_origin(Point origin) override;
    void set_floating_level() override;
    bool floating() const override;
    void set_clear_background() override;
    bool clear_background() const override;
    void set_outlet_text(const std::string& outlet, const std::string& text) override;
    std::string outlet_text(const std::string& outlet) const override;
    void set_mouse_down_handler(std::function<void()> handler) override;
    void show() override;
    void order_out() override;
    bool visible() const override;
    double alpha() const override;
    void set_alpha(double alpha) override;
    void animate_alpha(double target, double seconds, std::function<void()> completion) override;
    void close() override;
    bool closed() const override { return state_->closed; }

    // The widget while it exists (for tests and screenshots).
    QWidget* widget() const { return widget_; }

private:
    class ClickFilter;
    // Shared with the widget's fade, which may end after this object is gone.
    struct State {
        int fades_running = 0;
        bool closed = false;
        bool owner_alive = true;
    };

    void install_click_filter(QWidget* widget);

    QPointer<QWidget> widget_;
    QPointer<ClickFilter> click_filter_;
    std::shared_ptr<std::function<void()>> mouse_down_;
    std::shared_ptr<State> state_;
};

}  // namespace platform
