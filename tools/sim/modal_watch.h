#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>
#include <string>

// Notices a dialog that the application runs in a loop of its own, waiting
// for an answer (an alert run application-modal). The scenario's commands
// run one after the other, so no later command could answer it and the run
// would wait for ever: the dialog is closed as soon as its loop runs, and
// its text kept for the simulator to report.
class ModalWatch : public QObject {
public:
    ModalWatch();
    ~ModalWatch() override;

    // The text of the dialog closed since the last call, if any.
    std::optional<std::string> take() { return std::exchange(closed_, std::nullopt); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void close_if_waiting();

    QTimer timer_;
    QPointer<QDialog> dialog_;
    std::optional<std::string> closed_;
};
