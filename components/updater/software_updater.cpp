/*
 * Runs one update check at a time. checkForUpdates sends a GET for the feed address from the
 * bundle info, watches its size through headers and progress, and sets a clock deadline; stop
 * aborts the reply and records why in stopped_. Every path ends in finish, on the reply's finished
 * signal, which picks a message from stopped_, the network error, the size or the parsed feed. The
 * result goes through show, which replaces any open dialog and emits checkFinished. running_ marks
 * the check in progress, and each reply is compared with it so that a stale one is ignored.
 */
#include "components/updater/software_updater.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <exception>
#include <utility>

#include "components/updater/release_feed.h"
#include "components/updater/update_dialog.h"
#include "components/updater/version_comparison.h"
#include "platform/bundle/bundle.h"
#include "platform/runtime/clock.h"
#include "platform/system/system_log.h"

namespace components {
namespace {

QString localized(const char* text) {
    return QString::fromStdString(platform::Bundle::main().localized_string(text));
}

QString info_text(const char* key) {
    const auto value = platform::Bundle::main().info_value(key);
    return value.is_none() ? QString() : QString::fromStdString(value.to_s());
}

}  // namespace

// network_ is owned by the unique_ptr and gets no QObject parent.
SoftwareUpdater::SoftwareUpdater(QObject* parent) : QObject(parent), network_(new QNetworkAccessManager) {}

SoftwareUpdater::~SoftwareUpdater() {
    // Cancels a pending deadline so its callback does not run for an updater being destroyed.
    if (deadline_) platform::Clock::shared().cancel(*deadline_);
    if (dialog_) dialog_->close();
}

SoftwareUpdater& SoftwareUpdater::shared() {
    // Lives as long as the application object, which deletes it.
    static QPointer<SoftwareUpdater> updater;
    // The QPointer turns null once the application deletes the child, so a later call builds a new
    // updater.
    if (!updater) updater = new SoftwareUpdater(QCoreApplication::instance());
    return *updater;
}

void SoftwareUpdater::checkForUpdates() {
    if (running_) {
        // Asked again while waiting: say so, rather than seem to ignore the click.
        replace_dialog(UpdateDialog::checking());
        return;
    }
    const QUrl feed(info_text(kFeedInfoKey));
    // Only http and https addresses start a request; a missing key gives an empty address, which
    // fails the scheme test.
    if (!feed.isValid() || (feed.scheme() != QLatin1String("https") && feed.scheme() != QLatin1String("http"))) {
        show(UpdateDialog::failed(localized("This copy of Tarnwick names no release feed to check.")));
        return;
    }
    QNetworkRequest request(feed);
    request.setTransferTimeout(kStallSeconds * 1000);
    request.setMaximumRedirectsAllowed(kMaximumRedirects);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Tarnwick/%1").arg(info_text("CFBundleShortVersionString")));
    // Reset before the request, so no leftover reason colours this check's outcome.
    stopped_ = Stopped::no;
    running_ = network_->get(request);
    QNetworkReply* reply = running_.data();
    // A server that announces more than a feed can be is not waited for.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A Content-Length above 1048576 aborts before any body arrives; the reply == running_
        // test ignores signals from a reply that is no longer current.
        if (reply == running_ && length.isValid() && length.toLongLong() > kMaximumFeedSize) stop(Stopped::too_large);
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        // received counts body bytes so far, so a server that announced no length is still cut off
        // past the limit.
        if (reply == running_ && received > kMaximumFeedSize) stop(Stopped::too_large);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        try {
            // An exception from finish is only logged; it does not leave the slot.
            finish(reply);
        } catch (const std::exception& e) {
            platform::SystemLog::shared().write(std::string("Update check failed: ") + e.what());
        }
    });
    // The transfer's own timeout starts again with every byte, so a server
    // that sends one now and then would hold the check for ever.
    auto& clock = platform::Clock::shared();
    QPointer<SoftwareUpdater> self(this);
    // Captures a QPointer rather than this, since the clock may run the callback after the updater
    // is gone; the 60 seconds count from the request.
    deadline_ = clock.schedule_at(clock.now() + kDeadlineSeconds, [self] {
        if (!self) return;
        self->deadline_.reset();
        self->stop(Stopped::deadline);
    });
}

void SoftwareUpdater::stop(Stopped why) {
    // Without a running check there is nothing to abort, and stopped_ stays as it is.
    if (!running_) return;
    stopped_ = why;
    // Ends in finished(), which shows why.
    running_->abort();
}

void SoftwareUpdater::finish(QNetworkReply* reply) {
    reply->deleteLater();  // it is still delivering this signal
    // A reply that is no longer current is only disposed of.
    if (reply != running_) return;
    running_ = nullptr;
    if (deadline_) platform::Clock::shared().cancel(*deadline_);
    deadline_.reset();
    // Reads and clears the reason in one step, so the next check starts from no.
    const Stopped stopped = std::exchange(stopped_, Stopped::no);
    const QString fetch_failed = localized("The release feed could not be fetched: %1");
    // Our own reasons come first, because an aborted reply reports OperationCanceledError, which
    // would otherwise hide them.
    if (stopped == Stopped::too_large) {
        show(UpdateDialog::failed(localized("The release feed could not be read: %1")
                                      .arg(localized("it is larger than a release feed can be"))));
        return;
    }
    if (stopped == Stopped::deadline) {
        show(UpdateDialog::failed(
            fetch_failed.arg(localized("the server did not send it within %1 seconds").arg(kDeadlineSeconds))));
        return;
    }
    if (reply->error() == QNetworkReply::TooManyRedirectsError) {
        show(UpdateDialog::failed(fetch_failed.arg(
            localized("the server redirected the request more than %1 times").arg(kMaximumRedirects))));
        return;
    }
    if (reply->error() == QNetworkReply::InsecureRedirectError) {
        show(UpdateDialog::failed(
            fetch_failed.arg(localized("the server redirected it to an address that is not secure"))));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // The status line says why only when the server refused the feed.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A 404 gives "The server answered 404 Not Found."; a failure without an HTTP status, such
        // as an unknown host, uses errorString.
        const QString why = status.isValid() && status.toInt() >= 400
                                ? localized("The server answered %1 %2.")
                                      .arg(status.toInt())
                                      .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                                : reply->errorString();
        show(UpdateDialog::failed(fetch_failed.arg(why)));
        return;
    }
    // One byte past the limit is read, so a feed of exactly 1048576 bytes passes and a larger one
    // is caught even if the earlier checks missed it.
    const QByteArray document = reply->read(kMaximumFeedSize + 1);
    if (document.size() > kMaximumFeedSize) {
        show(UpdateDialog::failed(localized("The release feed could not be read: %1")
                                      .arg(localized("it is larger than a release feed can be"))));
        return;
    }
    const auto reading = ReleaseFeed::read(document);
    if (!reading.newest) {
        show(UpdateDialog::failed(localized("The release feed could not be read: %1").arg(reading.error)));
        return;
    }
    const QString current = info_text("CFBundleShortVersionString");
    // A release is offered only when the feed's version is strictly newer; an equal or older one
    // shows as up to date.
    if (VersionComparison::compare(reading.newest->version.toStdString(), current.toStdString()) > 0) {
        show(UpdateDialog::available(reading.newest->version, current, reading.newest->download_page));
    } else {
        show(UpdateDialog::up_to_date(current));
    }
}

void SoftwareUpdater::replace_dialog(UpdateDialog* dialog) {
    // The previous dialog is closed, not deleted; dialog_ is a QPointer, so it reads null once a
    // dialog is deleted elsewhere.
    if (dialog_) dialog_->close();
    dialog_ = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void SoftwareUpdater::show(UpdateDialog* dialog) {
    // Every outcome passes through here, so checkFinished is emitted once the result's dialog is
    // visible.
    replace_dialog(dialog);
    emit checkFinished();
}

}  // namespace components
