#include "components/updater/software_updater.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <exception>

#include "components/updater/release_feed.h"
#include "components/updater/update_dialog.h"
#include "components/updater/version_comparison.h"
#include "platform/bundle/bundle.h"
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

SoftwareUpdater::SoftwareUpdater(QObject* parent) : QObject(parent), network_(new QNetworkAccessManager) {}

SoftwareUpdater::~SoftwareUpdater() {
    if (dialog_) dialog_->close();
}

SoftwareUpdater& SoftwareUpdater::shared() {
    // Lives as long as the application object, which deletes it.
    static QPointer<SoftwareUpdater> updater;
    if (!updater) updater = new SoftwareUpdater(QCoreApplication::instance());
    return *updater;
}

void SoftwareUpdater::checkForUpdates() {
    if (running_) return;
    const QUrl feed(info_text(kFeedInfoKey));
    if (!feed.isValid() || (feed.scheme() != QLatin1String("https") && feed.scheme() != QLatin1String("http"))) {
        show(UpdateDialog::failed(localized("This copy of Tarnwick names no release feed to check.")));
        return;
    }
    QNetworkRequest request(feed);
    request.setTransferTimeout(30000);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Tarnwick/%1").arg(info_text("CFBundleShortVersionString")));
    running_ = network_->get(request);
    connect(running_, &QNetworkReply::downloadProgress, running_, [reply = running_.data()](qint64 received, qint64) {
        if (received > kMaximumFeedSize) reply->abort();
    });
    connect(running_, &QNetworkReply::finished, this, [this, reply = running_.data()] {
        try {
            finish(reply);
        } catch (const std::exception& e) {
            platform::SystemLog::shared().write(std::string("Update check failed: ") + e.what());
        }
    });
}

void SoftwareUpdater::finish(QNetworkReply* reply) {
    reply->deleteLater();  // it is still delivering this signal
    running_ = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QString why = status.isValid()
                                ? localized("The server answered %1 %2.")
                                      .arg(status.toInt())
                                      .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                                : reply->errorString();
        show(UpdateDialog::failed(localized("The release feed could not be fetched: %1").arg(why)));
        return;
    }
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
    if (VersionComparison::compare(reading.newest->version.toStdString(), current.toStdString()) > 0) {
        show(UpdateDialog::available(reading.newest->version, current, reading.newest->download_page));
    } else {
        show(UpdateDialog::up_to_date(current));
    }
}

void SoftwareUpdater::show(UpdateDialog* dialog) {
    if (dialog_) dialog_->close();
    dialog_ = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    emit checkFinished();
}

}  // namespace components
