/*
 * Builds the view shown while a phone is searched for. show() constructs the controller, loads the
 * interface file into a view the controller owns, picks out the label and spinner outlets by name,
 * then fills the label and starts the spinner. animate_out fades that view, and cancel forwards a
 * press to the stored callback. The view is deleted when the controller is.
 */
#include "gui/working_controller.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>

#include "gui/interface_loader.h"
#include "gui/outside_text.h"
#include "gui/views/scan_indicator.h"
#include "lib/localizer.h"

std::unique_ptr<WorkingController> WorkingController::show(std::string name, std::function<void()> cancel_block) {
    // The name is set before the view loads, since loading fills the label.
    std::unique_ptr<WorkingController> controller(new WorkingController(std::move(name), std::move(cancel_block)));
    controller->view_ = InterfaceLoader::load(NibName, controller.get());
    // awake_from_nib uses both outlets without checking them, so the interface file must provide a
    // label and a spinner under these names.
    controller->device_name_ = InterfaceLoader::outlet<QLabel>(controller->view_, "device_name");
    controller->indicator_ = InterfaceLoader::outlet<ScanIndicator>(controller->view_, "indicator");
    controller->awake_from_nib();
    return controller;
}

WorkingController::WorkingController(std::string name, std::function<void()> cancel_block)
    : name_(std::move(name)), cancel_block_(std::move(cancel_block)) {}

WorkingController::~WorkingController() {
    // view_ is a QPointer, so data() is null if the view was already destroyed elsewhere, and
    // deleting null does nothing.
    delete view_.data();
}

void WorkingController::awake_from_nib() {
    // The name is the phone's own: shown as it is, never as markup.
    device_name_->setTextFormat(Qt::PlainText);
    const std::string shown = OutsideText::name(name_, device_name_->font()).toStdString();
    device_name_->setText(QString::fromStdString(_("Trying to find %{device_name}...", {{"device_name", shown}})));
    // The accessible name copies the finished sentence, so assistive tools read the same text that
    // is shown.
    device_name_->setAccessibleName(device_name_->text());
    indicator_->start();
}

void WorkingController::animate_out() {
    // The effect is parented to the view and handed to it, and the animation is parented to the
    // effect, so both go with the view; DeleteWhenStopped also frees the animation when the fade
    // ends.
    auto* effect = new QGraphicsOpacityEffect(view_);
    view_->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // No duration is set, so Qt's default of 250 ms applies.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void WorkingController::cancel(QObject*) {
    // An empty callback makes Cancel do nothing; the sender argument is ignored.
    if (cancel_block_) cancel_block_();
}
