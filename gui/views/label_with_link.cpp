#include "gui/views/label_with_link.h"

#include <QKeyEvent>

#include "gui/url_opener.h"

LabelWithLink::LabelWithLink(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    // A link takes the keyboard focus, so it can be reached without a mouse.
    setFocusPolicy(Qt::StrongFocus);
}

void LabelWithLink::set_underlined(bool underlined) {
    // Only the underline changes; weight, style and size stay as they are.
    QFont changed = font();
    changed.setUnderline(underlined);
    setFont(changed);
}

void LabelWithLink::enterEvent(QEnterEvent* event) {
    set_underlined(true);
    QLabel::enterEvent(event);
}

void LabelWithLink::leaveEvent(QEvent* event) {
    set_underlined(false);
    QLabel::leaveEvent(event);
}

void LabelWithLink::open_link() const {
    URLOpener::open_url(link_.toStdString());
}

void LabelWithLink::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) open_link();
    QLabel::mousePressEvent(event);
}

void LabelWithLink::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        open_link();
        return;
    }
    QLabel::keyPressEvent(event);
}
