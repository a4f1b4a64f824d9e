#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QWidget>

namespace testing_support {

// Deletes the objects whose deleteLater() has run, without an event loop.
inline void flush_deferred_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A left-button press near the top-left corner of `target`.
inline void press(QWidget* target) {
    QPointF inside(5, 5);
    QMouseEvent event(QEvent::MouseButtonPress, inside, target->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace testing_support
