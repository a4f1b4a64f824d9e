#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace components {

// The release feed: RSS 2.0 whose items each name a version (an element
// called "version" in any namespace, or a "version" attribute of the
// enclosure) and a download page (<link>, else the enclosure's url).
class ReleaseFeed {
public:
    struct Release {
        QString version;
        QUrl download_page;
    };
    struct Reading {
        std::optional<Release> newest;  // none when the feed could not be read
        QString error;                  // why, when it could not
    };

    ReleaseFeed() = delete;

    // The newest release the feed lists. Items without a version or a web
    // address (http or https) are passed over; a feed with none left, or that
    // is not an RSS document, cannot be read.
    static Reading read(const QByteArray& document);
};

}  // namespace components
