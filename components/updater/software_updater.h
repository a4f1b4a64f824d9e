#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "components/updater/update_dialog.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace components {

// Answers the user's request to check for updates: fetches the release feed
// named in Info.plist, compares its newest version with ours and shows the
// outcome in its own dialog. The fetch runs in the background; the event loop
// never waits for it. A check ends within kDeadlineSeconds on the project's
// clock, whatever the server does: a feed that comes too slowly, too large or
// through too many redirects ends it with a dialog that says which.
class SoftwareUpdater : public QObject {
    Q_OBJECT

public:
    // The Info.plist key of the release feed's address.
    static constexpr char kFeedInfoKey[] = "TWReleaseFeedURL";
    // A feed larger than this is not a release feed: ours lists a few
    // releases in some kilobytes.
    static constexpr qint64 kMaximumFeedSize = 1024 * 1024;
    // More redirects than a move to https and to a mirror need.
    static constexpr int kMaximumRedirects = 5;
    // The longest a user waits for the answer to one check. Each pause of
    // the transfer is also bounded, by kStallSeconds.
    static constexpr double kDeadlineSeconds = 60;
    static constexpr int kStallSeconds = 30;

    explicit SoftwareUpdater(QObject* parent = nullptr);
    ~SoftwareUpdater() override;

    static SoftwareUpdater& shared();

    // The dialog of the last check while it is open.
    UpdateDialog* dialog() const { return dialog_; }

    // Whether a check is under way.
    bool checking() const { return !running_.isNull(); }

public slots:
    // The user-started check. While one runs, another request starts none:
    // a dialog says that the check is under way, and the check's answer
    // takes its place when it comes.
    void checkForUpdates();

signals:
    // The check ended and its dialog is shown.
    void checkFinished();

private:
    // Why a check was cut short by us rather than by the network.
    enum class Stopped { no, too_large, deadline };

    void finish(QNetworkReply* reply);
    void stop(Stopped why);
    void show(UpdateDialog* dialog);
    void replace_dialog(UpdateDialog* dialog);

    std::unique_ptr<QNetworkAccessManager> network_;
    QPointer<QNetworkReply> running_;
    QPointer<UpdateDialog> dialog_;
    Stopped stopped_ = Stopped::no;
    std::optional<std::uint64_t> deadline_;
};

}  // namespace components
