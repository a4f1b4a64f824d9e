#include "gui/views/stepper.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

Stepper::Stepper(QWidget* parent) : QSpinBox(parent) {
    // The number is shown by the field beside it; here only the arrows count.
    lineEdit()->setVisible(false);
    lineEdit()->setFocusPolicy(Qt::NoFocus);
    // The arrows themselves take the focus (and the Up and Down keys), since
    // the hidden text part cannot.
    setFocusProxy(nullptr);
    setFocusPolicy(Qt::StrongFocus);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Stepper::sizeHint() const {
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    QSize full = QSpinBox::sizeHint();
    QRect up = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this);
    int frame = style()->pixelMetric(QStyle::PM_SpinBoxFrameWidth, &option, this);
    return {up.width() + 2 * frame + 2, full.height()};
}
