#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "gui/views/scan_indicator.h"

class QWidget;

// The view that covers the device tab while the stored phone is sought at
// start: the phone's name, a spinner, and Cancel. The controller owns its view.
class WorkingController : public QObject {
    Q_OBJECT

public:
    static constexpr const char* NibName = "WorkingView";

    // A controller for the phone named `name`, its view loaded (hidden).
    static std::unique_ptr<WorkingController> show(std::string name, std::function<void()> cancel_block);
    ~WorkingController() override;

    const std::string& name() const { return name_; }
    QWidget* view() const { return view_; }
    QLabel* device_name() const { return device_name_; }
    ScanIndicator* indicator() const { return indicator_; }

    // Fades the view out; whoever shows it need not wait for the fade.
    void animate_out();

public slots:
    void cancel(QObject* sender);

private:
    WorkingController(std::string name, std::function<void()> cancel_block);
    void awake_from_nib();

    std::string name_;
    std::function<void()> cancel_block_;
    QPointer<QWidget> view_;
    QPointer<QLabel> device_name_;
    QPointer<ScanIndicator> indicator_;
};
