/*
 * Runs a horizontal shake on a window by animating its "pos" property through key values that
 * alternate left and right of where it stood, then puts it back. The animation is a child of the
 * window named AnimationKey, so a later call finds it, returns the window to the start it recorded
 * and replaces it.
 */
#include "gui/shakable.h"

#include <QPropertyAnimation>
#include <QWidget>
#include <cmath>

namespace {

const char* const kStart = "shakeStart";

}  // namespace

QPropertyAnimation* Shakable::shake(QWidget* window) {
    if (!window) return nullptr;
    // A shake that is still running is stopped where it began, so that
    // shakes in quick succession do not move the window away.
    if (auto* running = window->findChild<QPropertyAnimation*>(AnimationKey, Qt::FindDirectChildrenOnly)) {
        QPoint start = running->property(kStart).toPoint();
        running->stop();
        delete running;
        window->move(start);
    }
    const QPoint origin = window->pos();
    // A 400-pixel-wide window with VigourOfShake 0.05 swings 20 pixels each way.
    const int swing = static_cast<int>(std::lround(window->width() * VigourOfShake));
    auto* animation = new QPropertyAnimation(window, "pos", window);
    animation->setObjectName(AnimationKey);
    animation->setProperty(kStart, origin);
    // 0.4 seconds becomes a 400 millisecond duration.
    animation->setDuration(static_cast<int>(std::lround(DurationOfShake * 1000)));
    // With 3 shakes there are 6 segments: keys 1/6, 3/6 and 5/6 sit left by swing, keys 2/6, 4/6
    // and 6/6 right by it. The last key is therefore off origin, which the finished handler below
    // undoes.
    const int segments = 2 * NumberOfShakes;
    animation->setKeyValueAt(0.0, origin);
    for (int i = 1; i <= segments; ++i) {
        int dx = (i % 2 == 1) ? -swing : swing;
        animation->setKeyValueAt(static_cast<double>(i) / segments, origin + QPoint(dx, 0));
    }
    QObject::connect(animation, &QPropertyAnimation::finished, window, [window, origin] { window->move(origin); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}
