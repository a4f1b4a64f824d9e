/*
 * Parses an RSS document with a streaming reader, walking rss, then channel, then item, and
 * skipping every other element with its children. Each item becomes a Release from its version and
 * link, with the enclosure's attributes as fallbacks. Items missing either a version or a web
 * address are dropped. The remaining one with the highest version by VersionComparison is kept,
 * and on a tie the earlier one wins.
 */
#include "components/updater/release_feed.h"

#include <QXmlStreamReader>

#include "components/updater/version_comparison.h"

namespace components {
namespace {

bool is_web_address(const QUrl& url) {
    // The host check refuses something like "https:foo", which parses but names no host.
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
           !url.host().isEmpty();
}

// Reads one <item>, the reader on its start; leaves it on the item's end.
ReleaseFeed::Release read_item(QXmlStreamReader& xml) {
    ReleaseFeed::Release release;
    QUrl enclosure_url;
    QString enclosure_version;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("version")) {
            release.version = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (name == QLatin1String("link") && xml.namespaceUri().isEmpty()) {
            release.download_page = QUrl(xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed());
        } else if (name == QLatin1String("enclosure")) {
            for (const auto& attribute : xml.attributes()) {
                if (attribute.name() == QLatin1String("url")) enclosure_url = QUrl(attribute.value().toString());
                if (attribute.name() == QLatin1String("version")) enclosure_version = attribute.value().toString();
            }
            // Leaves the reader on the enclosure's end, so the loop goes on with the next sibling.
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    // The element wins over the attribute; a blank <version> trims to empty, so an enclosure
    // version of 2.0 is used instead.
    if (release.version.isEmpty()) release.version = enclosure_version.trimmed();
    // A link that is not http or https is replaced by the enclosure url, which read() checks
    // again.
    if (!is_web_address(release.download_page)) release.download_page = enclosure_url;
    return release;
}

}  // namespace

ReleaseFeed::Reading ReleaseFeed::read(const QByteArray& document) {
    QXmlStreamReader xml(document);
    // Only the root element's name is checked, not its namespace or attributes.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("rss")) {
        return {std::nullopt, xml.hasError() ? xml.errorString() : QStringLiteral("it is not an RSS feed")};
    }
    std::optional<Release> newest;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("channel")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("item")) {
                xml.skipCurrentElement();
                continue;
            }
            Release release = read_item(xml);
            if (release.version.isEmpty() || !is_web_address(release.download_page)) continue;
            if (!newest ||
                VersionComparison::compare(release.version.toStdString(), newest->version.toStdString()) > 0) {
                newest = release;
            }
        }
    }
    // A parse error anywhere fails the whole feed, even when good items were read before it.
    if (xml.hasError()) {
        return {std::nullopt, QStringLiteral("%1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber())};
    }
    if (!newest) return {std::nullopt, QStringLiteral("it lists no release")};
    return {newest, QString()};
}

}  // namespace components
