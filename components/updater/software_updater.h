#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "components/updater/update_dialog.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace components {

// Answers the user's request to check for updates: fetches the release feed
// named in Info.plist, compares its newest version with ours and shows the
// outcome in its own dialog. The fetch runs in the background; the event loop
// never waits for it.
class SoftwareUpdater : public QObject {
    Q_OBJECT

public:
    // The Info.plist key of the release feed's address.
    static constexpr char kFeedInfoKey[] = "TWReleaseFeedURL";
    // A feed larger than this is not a release feed.
    static constexpr qint64 kMaximumFeedSize = 1024 * 1024;

    explicit SoftwareUpdater(QObject* parent = nullptr);
    ~SoftwareUpdater() override;

    static SoftwareUpdater& shared();

    // The dialog of the last check while it is open.
    UpdateDialog* dialog() const { return dialog_; }

public slots:
    // The user-started check. While one runs, another request only waits for it.
    void checkForUpdates();

signals:
    // The check ended and its dialog is shown.
    void checkFinished();

private:
    void finish(QNetworkReply* reply);
    void show(UpdateDialog* dialog);

    std::unique_ptr<QNetworkAccessManager> network_;
    QPointer<QNetworkReply> running_;
    QPointer<UpdateDialog> dialog_;
};

}  // namespace components
