/*
 * Manages a login item as a desktop entry file <identifier>.desktop in an autostart folder.
 * file_path validates the identifier and turns it into that file's path, and every operation
 * starts there. register_item writes the entry through write_entry, and unregister_item deletes it
 * through remove_entry. Both pass through logged, which sends any failure text to the log callable
 * and returns it as a Status. is_registered only reads the file and looks for Hidden=true in its
 * main group.
 */
#include "platform/linux/autostart/xdg_autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include "platform/system/system_log.h"

namespace platform {

namespace {

// Characters an identifier may hold: nothing that could leave the folder.
bool valid_identifier(const QString& identifier) {
    // The first character may not be '.' or '-', so names such as ".." or "-x" fail; '/' is never
    // allowed, so "../x" fails too.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
    return pattern.match(identifier).hasMatch();
}

// True when the entry's main group says Hidden=true.
bool hidden_entry(QFile& file) {
    QTextStream in(&file);
    bool in_main_group = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            // Any later group header ends the main group, so a Hidden key in another group is
            // ignored.
            in_main_group = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!in_main_group) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) continue;
        // The first Hidden key in the main group decides; only the exact value "true" hides the
        // entry, so "True" or "1" does not.
        if (line.left(equals).trimmed() == QStringLiteral("Hidden"))
            return line.mid(equals + 1).trimmed() == QStringLiteral("true");
    }
    return false;
}

}  // namespace

XdgAutostartEntry::XdgAutostartEntry(QString autostart_dir, QString launcher_path, LogLine log)
    : autostart_dir_(std::move(autostart_dir)), launcher_path_(std::move(launcher_path)), log_(std::move(log)) {
    // Calling an empty std::function throws, so an empty callable is replaced with one that writes
    // to the system log.
    if (!log_) log_ = [](const std::string& line) { SystemLog::shared().write(line); };
}

QString XdgAutostartEntry::default_autostart_dir() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is treated as if it were unset.
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString XdgAutostartEntry::file_path(const std::string& identifier) const {
    const QString name = QString::fromStdString(identifier);
    // The empty path tells every caller that the identifier was refused.
    if (!valid_identifier(name)) return {};
    return QDir(autostart_dir_).filePath(name + QStringLiteral(".desktop"));
}

bool XdgAutostartEntry::is_registered(const std::string& identifier) {
    const QString path = file_path(identifier);
    if (path.isEmpty()) return false;
    QFile file(path);
    // A file that exists but cannot be opened counts as not registered.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    return !hidden_entry(file);
}

std::optional<QString> XdgAutostartEntry::exec_value(const QString& program) {
    if (!QDir::isAbsolutePath(program)) return std::nullopt;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        // Control characters and DEL cannot be carried in the one-line value (a newline would end
        // the Exec line), so such a path yields none.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
        // Inside double quotes these four need a backslash.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        // A lone percent sign would start a field code.
        if (c == u'%') quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    // The value is a string first: its own escape doubles every backslash.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return quoted;
}

Status XdgAutostartEntry::register_item(const std::string& identifier) {
    return logged(write_entry(identifier));
}

Status XdgAutostartEntry::unregister_item(const std::string& identifier) {
    return logged(remove_entry(identifier));
}

Status XdgAutostartEntry::logged(std::optional<std::string> failure) const {
    if (!failure) return Status::success();
    // Each failure is logged once here and then returned with the same text.
    log_(*failure);
    return Status::failure(std::move(*failure));
}

std::optional<std::string> XdgAutostartEntry::write_entry(const std::string& identifier) const {
    const QString path = file_path(identifier);
    // All checks run before anything touches the disk, in this order: name, Exec quoting,
    // installed launcher, folder.
    if (path.isEmpty()) return "The login item's name \"" + identifier + "\" cannot name an autostart entry.";
    const std::optional<QString> exec = exec_value(launcher_path_);
    if (!exec) return "The launcher's path \"" + launcher_path_.toStdString() + "\" cannot start an autostart entry.";
    // An entry that starts nothing would only fail at the next login, unseen.
    const QFileInfo launcher(launcher_path_);
    if (!launcher.isFile() || !launcher.isExecutable())
        return "The launcher \"" + launcher_path_.toStdString() + "\" is not installed as a program.";
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    if (!QDir().mkpath(autostart_dir_))
        return "Could not create the autostart folder \"" + autostart_dir_.toStdString() + "\".";

    // Written as plain text: a settings writer would mangle the group name and the quotes.
    QSaveFile file(path);
    // QSaveFile writes beside the target and replaces it only on commit, so a failure leaves any
    // earlier entry untouched.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return "Could not write the autostart entry \"" + path.toStdString() +
               "\": " + file.errorString().toStdString();
    QTextStream out(&file);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Tarnwick\n"
        << "Comment=Locks and unlocks the session as your phone leaves and returns\n"
        << "Exec=" << *exec << "\n"
        << "Terminal=false\n"
        << "NoDisplay=true\n"
        << "X-GNOME-Autostart-enabled=true\n";
    // QTextStream buffers its output; without this flush, commit would save an incomplete file.
    out.flush();
    // commit moves the finished file over the old entry; when it fails, the old entry stays.
    if (!file.commit())
        return "Could not write the autostart entry \"" + path.toStdString() +
               "\": " + file.errorString().toStdString();
    return std::nullopt;
}

std::optional<std::string> XdgAutostartEntry::remove_entry(const std::string& identifier) const {
    const QString path = file_path(identifier);
    if (path.isEmpty()) return "The login item's name \"" + identifier + "\" cannot name an autostart entry.";
    QFile file(path);
    // A missing file counts as success, so unregistering twice is harmless.
    if (!file.exists() || file.remove()) return std::nullopt;
    return "Could not remove the autostart entry \"" + path.toStdString() + "\": " + file.errorString().toStdString();
}

}  // namespace platform
