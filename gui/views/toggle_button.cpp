/*
 * Draws an on/off switch in the desktop palette's colours and makes it the button's icon. An icon
 * engine paints the switch at whatever size is asked, so the checkable button shows its checked
 * state through the icon's On/Off state. switch_image renders the same drawing into a pixmap at a
 * given scale. The icon size follows the style's button icon size and is set again when the style
 * or font changes.
 */
#include "gui/views/toggle_button.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <algorithm>

namespace {

// Width of the switch for a height of 1.
constexpr qreal kAspect = 1.75;

void paint_switch(QPainter* painter, const QRectF& rect, bool on, bool enabled) {
    // The switch keeps its 1.75:1 shape inside any rectangle, centred in it. For a 40x20 rectangle
    // the height is min(20, 22.9) = 20; for 28x20 it is 16.
    const qreal height = std::min(rect.height(), rect.width() / kAspect);
    const QRectF track(rect.center().x() - height * kAspect / 2, rect.center().y() - height / 2, height * kAspect,
                       height);
    const QPalette palette = QGuiApplication::palette();
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A disabled switch uses the Disabled colour group and is also faded.
    if (!enabled) painter->setOpacity(0.45);
    // Off: a grey track with an outline that holds on light and dark
    // desktops; on: the desktop's highlight colour.
    painter->setPen(on ? Qt::NoPen : QPen(palette.color(group, QPalette::Dark), height / 12));
    painter->setBrush(on ? palette.color(group, QPalette::Highlight) : palette.color(group, QPalette::Mid));
    // The off track is inset by half its outline width (height/12), so the pen stays inside the
    // rectangle.
    const qreal inset = on ? 0 : height / 24;
    painter->drawRoundedRect(track.adjusted(inset, inset, -inset, -inset), height / 2, height / 2);
    const qreal knob = height * 0.7;
    // The knob is 70 % of the height: a 20-pixel switch has a 14-pixel knob with a 3-pixel gap
    // around it, at the right end when on and the left when off.
    const qreal gap = (height - knob) / 2;
    const QRectF knob_rect(on ? track.right() - gap - knob : track.left() + gap, track.top() + gap, knob, knob);
    painter->setPen(on ? Qt::NoPen : QPen(palette.color(group, QPalette::Dark), height / 16));
    painter->setBrush(on ? palette.color(group, QPalette::HighlightedText) : palette.color(group, QPalette::Base));
    painter->drawEllipse(knob_rect);
    painter->restore();
}

// Draws the switch at whatever size and scale the button asks for, so it
// stays sharp at 200 %.
class SwitchIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        paint_switch(painter, rect, state == QIcon::On, mode != QIcon::Disabled);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // The pixmap is cleared to transparent, so only the switch itself is opaque.
        QPixmap image(size);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return image;
    }
    QIconEngine* clone() const override { return new SwitchIconEngine; }
    QString key() const override { return QStringLiteral("TarnwickSwitch"); }
};

}  // namespace

ToggleButton::ToggleButton(QWidget* parent) : QPushButton(parent) {
    setCheckable(true);
    setIcon(QIcon(new SwitchIconEngine));
    update_switch_size();
}

QPixmap ToggleButton::switch_image(bool on, bool enabled, const QSize& size, qreal scale) {
    // The pixmap has size times scale device pixels but is painted in logical units, so at scale 2
    // a 35x20 switch fills 70x40 pixels.
    QPixmap image(size * scale);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint_switch(&painter, QRectF(QPointF(0, 0), QSizeF(size)), on, enabled);
    return image;
}

void ToggleButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) update_switch_size();
}

void ToggleButton::update_switch_size() {
    // As tall as the style's button icons, wide enough to read as a switch.
    const int height = style()->pixelMetric(QStyle::PM_ButtonIconSize, nullptr, this);
    // For an icon height of 16 the icon size becomes 28x16.
    setIconSize(QSize(qRound(height * kAspect), height));
}
