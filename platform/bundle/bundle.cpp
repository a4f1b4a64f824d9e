/*
 * Finds the program's bundle on disk, reads its Info.plist, and looks up resources and localized
 * strings in its folders. Bundle::main builds the main bundle lazily under a global mutex, and
 * set_main retires it. Each bundle caches its localizations and string tables under its own mutex.
 */
#include "platform/bundle/bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

bool exists(const std::string& path) {
    return QFileInfo::exists(QString::fromStdString(path));
}

std::string executable_file() {
    // Without a Qt application object the path comes from /proc/self/exe, which only Linux
    // provides.
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath().toStdString();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
}

std::string discover_main_path() {
    // A non-empty TARNWICK_BUNDLE wins; an empty value is ignored like an unset one.
    if (const char* env = std::getenv("TARNWICK_BUNDLE"); env && *env) return env;
    auto executable = executable_file();
    if (auto bundle = Bundle::bundle_path_containing(executable)) return *bundle;
    return QFileInfo(QString::fromStdString(executable)).absolutePath().toStdString();
}

struct MainState {
    std::mutex mutex;
    std::optional<std::string> override_path;
    std::unique_ptr<Bundle> current;
    // Bundles that were main once: callers may still hold references to them.
    std::vector<std::unique_ptr<Bundle>> retired;
};

MainState& main_state() {
    static auto* state = new MainState();
    return *state;
}

// "de-DE" -> "de-DE", "de_DE", "de".
std::vector<std::string> folder_names_for(const QString& language) {
    // For "en" with no region all three names are "en"; preferred_localizations skips the repeats.
    std::vector<std::string> names{language.toStdString()};
    QString underscored = language;
    underscored.replace(QLatin1Char('-'), QLatin1Char('_'));
    names.push_back(underscored.toStdString());
    names.push_back(language.section(QLatin1Char('-'), 0, 0).toStdString());
    return names;
}

}  // namespace

Bundle::Bundle(std::string path) : path_(QDir::cleanPath(QString::fromStdString(path)).toStdString()) {
    auto plist = contents_path() + "/Info.plist";
    // A missing plist is not an error; a malformed one is reported on stderr and the bundle goes
    // on without its info.
    if (!exists(plist)) return;
    try {
        info_ = PropertyList::read_dictionary(plist);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
}

const Bundle& Bundle::main() {
    auto& state = main_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Built on the first call and after each set_main; the lock makes concurrent first calls build
    // only one.
    if (!state.current) {
        state.current = std::make_unique<Bundle>(state.override_path ? *state.override_path : discover_main_path());
    }
    return *state.current;
}

void Bundle::set_main(std::optional<std::string> path) {
    auto& state = main_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.override_path = std::move(path);
    // The next call to main then builds from the new path, or discovers one again when path is
    // none.
    if (state.current) state.retired.push_back(std::move(state.current));
}

std::optional<std::string> Bundle::bundle_path_containing(const std::string& executable) {
    QFileInfo info(QString::fromStdString(executable));
    QDir dir = info.absoluteDir();
    // Accepts only …/Contents/MacOS/<executable>: "/A.app/Contents/MacOS/a" yields "/A.app",
    // provided Contents holds an Info.plist.
    if (dir.dirName() != QLatin1String("MacOS") || !dir.cdUp() || dir.dirName() != QLatin1String("Contents")) {
        return std::nullopt;
    }
    if (!dir.exists(QStringLiteral("Info.plist")) || !dir.cdUp()) return std::nullopt;
    return dir.absolutePath().toStdString();
}

std::optional<std::string> Bundle::bundle_identifier() const {
    auto value = info_value("CFBundleIdentifier");
    if (!value.is_text()) return std::nullopt;
    return value.as_text();
}

Value Bundle::info_value(const std::string& key) const {
    auto it = info_.find(key);
    return it == info_.end() ? Value() : it->second;
}

std::optional<std::string> Bundle::executable_path() const {
    auto name = info_value("CFBundleExecutable");
    if (!name.is_text() || name.as_text().empty()) return std::nullopt;
    return contents_path() + "/MacOS/" + name.as_text();
}

std::optional<std::string> Bundle::resource_path(const std::string& name, const std::string& extension) const {
    if (name.empty()) return std::nullopt;
    auto file = extension.empty() ? name : name + "." + extension;
    // The unlocalized Resources folder is searched first, then each localization in order of
    // preference; the first file that exists wins.
    std::vector<std::string> folders{resources_path()};
    for (const auto& localization : preferred_localizations()) {
        folders.push_back(resources_path() + "/" + localization + ".lproj");
    }
    for (const auto& folder : folders) {
        auto candidate = folder + "/" + file;
        if (exists(candidate)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> Bundle::preferred_localizations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Computed once per bundle, so later changes of the system languages are not seen.
    if (localizations_) return *localizations_;
    std::vector<std::string> wanted;
    for (const auto& language : QLocale::system().uiLanguages()) {
        for (auto& name : folder_names_for(language)) wanted.push_back(std::move(name));
    }
    auto region = info_value("CFBundleDevelopmentRegion");
    if (region.is_text()) wanted.push_back(region.as_text());
    std::vector<std::string> found;
    for (const auto& name : wanted) {
        if (std::find(found.begin(), found.end(), name) != found.end()) continue;
        if (QFileInfo(QString::fromStdString(resources_path() + "/" + name + ".lproj")).isDir()) found.push_back(name);
    }
    localizations_ = found;
    return found;
}

const StringTable* Bundle::string_table(const std::string& table) const {
    // Called before locking, because preferred_localizations takes the same std::mutex, which is
    // not recursive.
    auto localizations = preferred_localizations();
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tables_.find(table);
    if (it == tables_.end()) {
        std::optional<StringTable> loaded;
        for (const auto& localization : localizations) {
            auto file = resources_path() + "/" + localization + ".lproj/" + table + ".json";
            // Only the first localization that has the table's file is used; keys missing from it
            // do not fall back to later ones.
            if (!exists(file)) continue;
            try {
                loaded = StringTable::read(file);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
            }
            // The break also follows a failed read, so a broken file is not replaced by the file
            // of a later localization.
            break;
        }
        // A table that was not found is cached as none, so its files are not searched for again.
        it = tables_.emplace(table, std::move(loaded)).first;
    }
    return it->second ? &*it->second : nullptr;
}

std::string Bundle::localized_string(const std::string& key, const std::string& table) const {
    if (const auto* strings = string_table(table)) {
        if (auto text = strings->find(key)) return *text;
    }
    // A missing table or key yields the key itself, so untranslated text still shows something.
    return key;
}

}  // namespace platform
