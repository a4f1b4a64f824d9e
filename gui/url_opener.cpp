/*
 * Reads the forum's base address from the main bundle and opens it, or a page under it, through
 * QDesktopServices once the text checks out as a valid absolute URL.
 */
#include "gui/url_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/bundle/bundle.h"

std::string URLOpener::support_forum_address() {
    platform::Value value = platform::Bundle::main().info_value(SupportForumKey);
    return value.is_text() ? value.as_text() : std::string();
}

bool URLOpener::open_ideas_and_support() {
    return open_url(support_forum_address());
}

bool URLOpener::open_knowledge_base() {
    std::string base = support_forum_address();
    // An absent address stays absent rather than becoming a relative path.
    if (base.empty()) return false;
    return open_url(base + "/knowledgebase");
}

bool URLOpener::open_url(const std::string& url) {
    QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    // StrictMode refuses malformed text instead of repairing it, and a relative result such as a
    // bare path opens nothing.
    if (url.empty() || !address.isValid() || address.isRelative()) return false;
    return QDesktopServices::openUrl(address);
}
