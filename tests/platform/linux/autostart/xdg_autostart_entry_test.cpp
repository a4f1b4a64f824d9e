/*
 * Tests XdgAutostartEntry, which writes, checks and removes a desktop entry named after an
 * identifier in an autostart folder. The entry's Exec line quotes the launcher path. Each test
 * gets its own temporary root that holds the autostart folder and an executable launcher script.
 * Each written file is run through desktop-file-validate and read back with GLib's
 * GDesktopAppInfo, so the quoting is judged the way a desktop session parses it. Further cases
 * cover entries the user hid, refused identifiers and launcher paths with their log lines, an
 * unwritable folder, and the default folder taken from XDG_CONFIG_HOME.
 */
#include "platform/linux/autostart/xdg_autostart_entry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <string>
#include <vector>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

using platform::XdgAutostartEntry;

// Every test uses this identifier, and the entry file's name is this identifier plus ".desktop".
const std::string kIdentifier = "com.velmora.Tarnwick-app-launcher";

// An autostart folder and an installed launcher of the test's own.
class XdgAutostartEntryTest : public ::testing::Test {
protected:
    // Nothing creates this folder beforehand, so register_item has to make it itself.
    QString autostart_dir() const { return root_.filePath(QStringLiteral("config/autostart")); }

    // Creates an executable file at `relative` below the test's folder.
    QString install_launcher(const QString& relative) {
        const QString path = root_.filePath(relative);
        // Creates parent folders so nested relative paths such as "My Apps/Tarnwick launcher" can
        // be installed.
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        // Owner read, write and execute bits, so the launcher counts as an installed executable.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Fails the test if no file exists at the entry's path, and returns the file's text.
    QString read_entry(const XdgAutostartEntry& entry) {
        QFile file(entry.file_path(kIdentifier));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }

    void write_entry(const XdgAutostartEntry& entry, const QByteArray& text) {
        // Creates the folder because a test may write an entry before anything has been
        // registered.
        ASSERT_TRUE(QDir().mkpath(autostart_dir()));
        QFile file(entry.file_path(kIdentifier));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir root_;
};

// What desktop-file-validate says about the file; empty when it accepts it.
QString validation_errors(const QString& path) {
    QProcess validate;
    // Merges stderr into the output, so every warning the tool prints is captured.
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    // Gives up after 30 seconds and returns a text, so a hung tool fails the test instead of
    // blocking it.
    if (!validate.waitForFinished(30000)) return QStringLiteral("desktop-file-validate did not finish");
    const QString output = QString::fromUtf8(validate.readAll());
    // Any output counts as a failure even when the exit code is 0, so warnings fail the test too;
    // a failure with no output still gets a text.
    if (validate.exitStatus() != QProcess::NormalExit || validate.exitCode() != 0 || !output.isEmpty())
        return output.isEmpty() ? QStringLiteral("desktop-file-validate failed") : output;
    return {};
}

// The program the entry starts, read back the way a GLib desktop session does.
std::string program_started_by(const QString& path) {
    // A null result means GLib could not load the file as a desktop entry.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.toLocal8Bit().constData());
    if (info == nullptr) return "<unreadable entry>";
    const char* command_line = g_app_info_get_commandline(G_APP_INFO(info));
    std::string program = "<no command line>";
    gchar** argv = nullptr;
    // Splits the Exec command line the way a shell would, which removes the quoting; argv[0] is
    // then the program path. argv and info are both freed before returning.
    if (command_line != nullptr && g_shell_parse_argv(command_line, nullptr, &argv, nullptr)) {
        program = argv[0];
        g_strfreev(argv);
    }
    g_object_unref(info);
    return program;
}

TEST_F(XdgAutostartEntryTest, RegisteringWritesAValidEntryThatStartsTheLauncher) {
    const QString launcher = install_launcher(QStringLiteral("bin/Tarnwick-app-launcher"));
    XdgAutostartEntry entry(autostart_dir(), launcher);
    // No file exists yet, so the entry is not registered.
    EXPECT_FALSE(entry.is_registered(kIdentifier));

    EXPECT_TRUE(entry.register_item(kIdentifier).ok());

    const QString path = autostart_dir() + QStringLiteral("/com.velmora.Tarnwick-app-launcher.desktop");
    EXPECT_EQ(entry.file_path(kIdentifier), path);
    EXPECT_TRUE(entry.is_registered(kIdentifier));
    const QString text = read_entry(entry);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n"))) << text.toStdString();
    // The Exec value is the launcher path wrapped in double quotes.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + launcher + QStringLiteral("\"\n"))) << text.toStdString();
    EXPECT_EQ(validation_errors(path), QString());
    // The path GLib recovers must equal the launcher exactly.
    EXPECT_EQ(program_started_by(path), launcher.toStdString());
}

TEST_F(XdgAutostartEntryTest, UnregisteringRemovesTheEntryAndToleratesAMissingOne) {
    XdgAutostartEntry entry(autostart_dir(), install_launcher(QStringLiteral("bin/launcher")));
    ASSERT_TRUE(entry.register_item(kIdentifier).ok());

    EXPECT_TRUE(entry.unregister_item(kIdentifier).ok());
    EXPECT_FALSE(QFile::exists(entry.file_path(kIdentifier)));
    EXPECT_FALSE(entry.is_registered(kIdentifier));
    EXPECT_TRUE(entry.unregister_item(kIdentifier).ok());
}

TEST_F(XdgAutostartEntryTest, AnEntryTheUserHidIsNotRegisteredUntilRegisteredAgain) {
    XdgAutostartEntry entry(autostart_dir(), install_launcher(QStringLiteral("bin/launcher")));
    struct Case {
        const char* text;
        bool registered;
    };
    // Hidden=true in the [Desktop Entry] group hides the entry, even with spaces around the equals
    // sign. Hidden=false does not hide it, and neither does a Hidden key under another group.
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=/bin/true\nHidden=true\n", false},
        {"[Desktop Entry]\nType=Application\nHidden = true\nExec=/bin/true\n", false},
        {"[Desktop Entry]\nType=Application\nExec=/bin/true\nHidden=false\n", true},
        {"[Desktop Entry]\nType=Application\nExec=/bin/true\n[Desktop Action x]\nHidden=true\n", true},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file before it is checked.
        write_entry(entry, c.text);
        EXPECT_EQ(entry.is_registered(kIdentifier), c.registered) << c.text;
    }

    // Registering over a hidden entry rewrites the file without any Hidden key.
    write_entry(entry, cases[0].text);
    ASSERT_TRUE(entry.register_item(kIdentifier).ok());
    EXPECT_TRUE(entry.is_registered(kIdentifier));
    EXPECT_FALSE(read_entry(entry).contains(QStringLiteral("Hidden")));
}

TEST_F(XdgAutostartEntryTest, LauncherPathsWithSpecialCharactersAreQuotedSoTheSessionStartsThem) {
    struct Case {
        const char* relative;
        const char* exec_tail;  // the Exec value after the test folder's own path
    };
    // Written as C++ literals. In the file, a double quote, backslash, dollar sign or backtick
    // gets a backslash in front, and that backslash is itself doubled by the file's string
    // escaping; a quote therefore appears as \\" and one backslash as four. Single quotes and é
    // stay as they are.
    const Case cases[] = {
        {"My Apps/Tarnwick launcher", "/My Apps/Tarnwick launcher\""},
        {"it's \"quoted\"/launcher", "/it's \\\\\"quoted\\\\\"/launcher\""},
        {"back\\slash/$HOME/`x`/launcher", "/back\\\\\\\\slash/\\\\$HOME/\\\\`x\\\\`/launcher\""},
        {"caf\u00e9/launcher", "/caf\u00e9/launcher\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        const QString launcher = install_launcher(QString::fromUtf8(c.relative));
        XdgAutostartEntry entry(autostart_dir(), launcher);
        ASSERT_TRUE(entry.register_item(kIdentifier).ok());

        // The test folder's path is taken as it is, so it must contain no character that needs
        // escaping.
        const QString exec = QStringLiteral("\"") + root_.path() + QString::fromUtf8(c.exec_tail);
        EXPECT_EQ(XdgAutostartEntry::exec_value(launcher), exec);
        EXPECT_TRUE(read_entry(entry).contains(QStringLiteral("\nExec=") + exec + QStringLiteral("\n")));
        EXPECT_EQ(validation_errors(entry.file_path(kIdentifier)), QString());
        EXPECT_EQ(program_started_by(entry.file_path(kIdentifier)), launcher.toStdString());
    }
}

TEST_F(XdgAutostartEntryTest, APercentSignIsDoubledSoItIsNoFieldCode) {
    // A lone % would begin a field code such as %f, so it is doubled to stay a literal percent
    // sign.
    EXPECT_EQ(XdgAutostartEntry::exec_value(QStringLiteral("/opt/100%/launcher")),
              QStringLiteral("\"/opt/100%%/launcher\""));
}

TEST_F(XdgAutostartEntryTest, NamesAndPathsThatCannotMakeAnEntryAreRefusedWithoutWriting) {
    std::vector<std::string> lines;
    const auto log = [&lines](const std::string& line) { lines.push_back(line); };
    XdgAutostartEntry good_path(autostart_dir(), install_launcher(QStringLiteral("bin/launcher")), log);
    // These are an empty identifier, names with a slash or "..", a leading dot and a newline, and
    // each is refused; file_path gives an empty string for them.
    for (const std::string identifier : {"", "../escape", "a/b", ".hidden", "new\nline"}) {
        SCOPED_TRACE(identifier);
        lines.clear();
        EXPECT_EQ(good_path.file_path(identifier), QString());
        EXPECT_FALSE(good_path.is_registered(identifier));
        const platform::Status registered = good_path.register_item(identifier);
        const platform::Status unregistered = good_path.unregister_item(identifier);
        // Both calls fail, and each writes exactly one log line equal to its status description.
        ASSERT_FALSE(registered.ok());
        ASSERT_FALSE(unregistered.ok());
        // One line each, saying what the status says.
        EXPECT_EQ(lines,
                  (std::vector<std::string>{registered.error()->description, unregistered.error()->description}));
    }
    // A relative path or a path with a newline cannot become an Exec value, so exec_value gives
    // nullopt and registration fails.
    for (const QString& launcher : {QStringLiteral("relative/launcher"), QStringLiteral("/opt/new\nline")}) {
        XdgAutostartEntry entry(autostart_dir(), launcher, log);
        EXPECT_FALSE(entry.register_item(kIdentifier).ok());
        EXPECT_EQ(XdgAutostartEntry::exec_value(launcher), std::nullopt);
    }
    // A path that could be quoted, but where nothing is installed.
    const QString missing = root_.filePath(QStringLiteral("bin/not-installed"));
    const platform::Status status = XdgAutostartEntry(autostart_dir(), missing, log).register_item(kIdentifier);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error()->description.find("is not installed"), std::string::npos) << status.error()->description;
    // A refused registration leaves the autostart folder absent or empty.
    EXPECT_FALSE(QDir(autostart_dir()).exists() && !QDir(autostart_dir()).isEmpty());
}

TEST_F(XdgAutostartEntryTest, AnUnwritableFolderGivesAFailureText) {
    // A plain file stands where a folder is needed, so the autostart folder under it cannot be
    // created.
    const QString blocker = root_.filePath(QStringLiteral("file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    std::vector<std::string> lines;
    XdgAutostartEntry entry(blocker + QStringLiteral("/autostart"), install_launcher(QStringLiteral("bin/launcher")),
                            [&lines](const std::string& line) { lines.push_back(line); });
    const platform::Status status = entry.register_item(kIdentifier);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error()->description.find("autostart folder"), std::string::npos) << status.error()->description;
    // The failure is logged once, with the same text as the status.
    EXPECT_EQ(lines, std::vector<std::string>{status.error()->description});
}

TEST_F(XdgAutostartEntryTest, TheDefaultFolderFollowsXdgConfigHome) {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(XdgAutostartEntry::default_autostart_dir(), QStringLiteral("/somewhere/config/autostart"));
    // A relative XDG_CONFIG_HOME is ignored and the folder falls back to ~/.config/autostart, the
    // same as when the variable is unset.
    qputenv("XDG_CONFIG_HOME", "not/absolute");
    EXPECT_EQ(XdgAutostartEntry::default_autostart_dir(), QDir::homePath() + QStringLiteral("/.config/autostart"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(XdgAutostartEntry::default_autostart_dir(), QDir::homePath() + QStringLiteral("/.config/autostart"));
    // Restores the caller's value only if it had one; if it was unset, it stays unset.
    if (!saved.isNull()) qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace
