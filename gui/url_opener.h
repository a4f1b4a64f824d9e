#pragma once

#include <string>

// Opens web pages with the desktop's default handler: the support forum,
// whose base address is the Info.plist entry TWSupportForumURL, and any
// address given as text.
class URLOpener {
public:
    URLOpener() = delete;

    static constexpr const char* SupportForumKey = "TWSupportForumURL";

    // The start page of the support forum.
    static bool open_ideas_and_support();
    // The forum's knowledge base: the base address followed by "/knowledgebase".
    static bool open_knowledge_base();
    // Opens `url` when it is a valid absolute address; answers whether the
    // desktop took it. Text that is no such address opens nothing.
    static bool open_url(const std::string& url);

    // The forum's base address from the main bundle; empty when it has none.
    static std::string support_forum_address();
};
