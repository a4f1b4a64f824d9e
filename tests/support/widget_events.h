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

// Lets the layouts catch up with widgets shown, hidden or resized, as the
// event loop would: a layout request climbs one level of nested layouts per
// pass, since what a pass posts waits for the next one.
inline void settle_layouts() {
    for (int pass = 0; pass < 16; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// A left-button press near the top-left corner of `target`.
inline void press(QWidget* target) {
    QPointF inside(5, 5);
    QMouseEvent event(QEvent::MouseButtonPress, inside, target->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace testing_support
