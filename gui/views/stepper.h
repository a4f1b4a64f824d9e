#pragma once

#include <QSpinBox>

// Up and down arrows that step a whole number beside a field of its own: a
// spin box that shows only its arrows. Its value follows what the
// controller shows; a step sends its action with the new value.
class Stepper : public QSpinBox {
    Q_OBJECT

public:
    explicit Stepper(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
};
