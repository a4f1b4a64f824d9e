#pragma once

#include <QPushButton>

// A two-state button whose state shows at a glance: beside its title it
// draws a switch, off (grey, knob on the left) or on (the desktop's
// highlight colour, knob on the right), drawn afresh at every size and
// scale. Checkable from the start.
class ToggleButton : public QPushButton {
    Q_OBJECT

public:
    explicit ToggleButton(QWidget* parent = nullptr);

    // The switch drawn for `on`, at `size` in device-independent pixels and
    // `scale` device pixels to each, enabled or not.
    static QPixmap switch_image(bool on, bool enabled, const QSize& size, qreal scale = 1.0);

protected:
    void changeEvent(QEvent* event) override;

private:
    void update_switch_size();
};
