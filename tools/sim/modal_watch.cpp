#include "tools/sim/modal_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QThread>

ModalWatch::ModalWatch() {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { close_if_waiting(); });
    QCoreApplication::instance()->installEventFilter(this);
}

ModalWatch::~ModalWatch() {
    if (auto* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool ModalWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow() && dialog->windowModality() == Qt::ApplicationModal) {
            dialog_ = dialog;
            // A timer fires only inside an event loop; the simulator runs
            // none of its own, so it fires when the dialog's loop runs.
            timer_.start();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ModalWatch::close_if_waiting() {
    if (!dialog_ || !dialog_->isVisible() || QThread::currentThread()->loopLevel() == 0) return;
    auto* box = qobject_cast<QMessageBox*>(dialog_.data());
    closed_ = (box ? box->text() : dialog_->windowTitle()).toStdString();
    dialog_->reject();
}
