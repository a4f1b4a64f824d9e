// The real program, started as a desktop session starts it (the linux
// platform on Qt's xcb platform, under an Xvfb of the test's own, on a session
// bus of its own and with no system bus), in a home of the test's own where a
// file it reads at start is broken or hostile. Each case starts it to its main
// window, or to the log line that says why there is none, and looks at what
// it did with the file (or with a service's answer). Its system log records
// reach the test through
// TARNWICK_LOG_STDERR, as syslog copies them: "Tarnwick[PID]: RECORD".
// Every wait is on a condition, with a deadline.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/application/program_windows.h"
#include "tests/platform/linux/x11/xvfb_server.h"
#include "tests/support/event_wait.h"
#include "tests/support/private_bus.h"

namespace {

const QString kProgram = QStringLiteral(TARNWICK_PROGRAM);
// The sanitizer build starts several times slower.
constexpr int kDeadlineMs = 90000;
const std::string kPrefix = "com.velmora.Tarnwick_";

// The application bundle the program was built into.
QString built_bundle() {
    return QFileInfo(kProgram).dir().absoluteFilePath(QStringLiteral("../.."));
}

// The home of one run: its XDG folders and what the program keeps there.
struct Home {
    QTemporaryDir dir;
    std::string path() const { return dir.path().toStdString(); }
    std::string config() const { return path() + "/config"; }
    std::string settings() const { return config() + "/com.velmora.Tarnwick.conf"; }
    std::string crashes() const { return path() + "/state/Tarnwick/crashes"; }
    // Where the program finds its bundle, when not beside itself.
    QString bundle;
};

std::string read_all(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

void write_bytes(const std::string& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path;
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray random_bytes(qsizetype size) {
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(21);
    for (auto& byte : bytes) byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// A linked phone, so that the start-up opens its tab, plus `extra` lines.
QByteArray linked_phone_settings(const QByteArray& extra) {
    return "[General]\ncom.velmora.Tarnwick_linked_device_id=6B1E0C4A-3F2D-4E5B-9A7C-1D2E3F4A5B6C\n"
           "com.velmora.Tarnwick_linked_device_name=Anna\ncom.velmora.Tarnwick_linked_device_uid=phone-uid-1\n" +
           extra;
}

const QByteArray kReport =
    "Crash report of Tarnwick\nidentifier: com.velmora.Tarnwick.crash-reports\nversion: 0.1.0\nprocess: 7\n"
    "signal: 11 (SIGSEGV)\nbacktrace:\n./Tarnwick(+0xd5d7)[0x55e5acb555d7]\n";

struct StartCase {
    const char* name;
    // Puts the broken files in place.
    std::function<void(Home&)> prepare;
    // Records the system log must show (each whole); "{HOME}" is the home's path.
    std::vector<std::string> records;
    // Looks at the files, and the records, afterwards.
    std::function<void(const Home&, const std::vector<std::string>& records)> check;
    // Whether the start-up gets to write first_start.
    bool saves_settings = true;
    // Whether the main window comes up.
    bool window = true;
    // A service of the system bus (the test's private bus then serves as
    // the system bus too); none: there is no system bus.
    std::function<std::unique_ptr<testing_support::BusService>(testing_support::PrivateBus&)> system_service = {};
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

std::string with_home(std::string text, const Home& home) {
    for (auto at = text.find("{HOME}"); at != std::string::npos; at = text.find("{HOME}"))
        text.replace(at, 6, home.path());
    return text;
}

class StartUpWithBadFilesTest : public ::testing::TestWithParam<StartCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.dir.isValid());
        for (const char* folder : {"config", "state", "data", "cache", "runtime"})
            ASSERT_TRUE(QDir(home_.dir.path()).mkpath(QString::fromLatin1(folder)));
        ::chmod((home_.path() + "/runtime").c_str(), 0700);
        xvfb_ = std::make_unique<testing_support::XvfbServer>();
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment extra;
        const QString home = home_.dir.path();
        extra.insert("HOME", home);
        extra.insert("XDG_CONFIG_HOME", home + "/config");
        extra.insert("XDG_STATE_HOME", home + "/state");
        extra.insert("XDG_DATA_HOME", home + "/data");
        extra.insert("XDG_CACHE_HOME", home + "/cache");
        extra.insert("XDG_RUNTIME_DIR", home + "/runtime");
        extra.insert("DISPLAY", QString::fromStdString(xvfb_->display_name()));
        extra.insert("WAYLAND_DISPLAY", "");
        extra.insert("QT_QPA_PLATFORM", "xcb");
        extra.insert("TARNWICK_PLATFORM", "linux");
        extra.insert("TARNWICK_LOG_STDERR", "1");
        // No system bus, as in a session without BlueZ and logind.
        if (!GetParam().system_service) extra.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + home + "/no-system-bus");
        extra.insert("XDG_SESSION_ID", "");
        if (!home_.bundle.isEmpty()) extra.insert("TARNWICK_BUNDLE", home_.bundle);
        // Qt's xcb platform reads X atom names through libxkbcommon-x11, which
        // copies them with strndup from reply buffers that hold no NUL: in
        // bounds, but flagged by ASan's strict string checks. Everything else
        // stays checked; Qt's libraries keep no frame pointers, so the slow
        // unwinder lets the leak suppressions see who allocated.
        const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
        if (!sanitizer.isEmpty())
            extra.insert("ASAN_OPTIONS", sanitizer + ":strict_string_checks=0:fast_unwind_on_malloc=0");
        return extra;
    }

    // The program's system log records so far.
    std::vector<std::string> records() {
        std::vector<std::string> found;
        const std::string prefix = "Tarnwick[" + std::to_string(program_->pid()) + "]: ";
        for (const auto& line : program_->output().split(QLatin1Char('\n'))) {
            const std::string text = line.toStdString();
            if (text.starts_with(prefix)) found.push_back(text.substr(prefix.size()));
        }
        return found;
    }

    // A record equal to `record`, or starting with it when it ends in "...".
    bool has_record(const std::string& record) {
        const auto all = records();
        if (record.ends_with("...")) {
            const std::string start = record.substr(0, record.size() - 3);
            return std::any_of(all.begin(), all.end(), [&](const std::string& r) { return r.starts_with(start); });
        }
        return std::find(all.begin(), all.end(), record) != all.end();
    }

    std::string all_output() { return program_->output().toStdString(); }

    Home home_;
    std::unique_ptr<testing_support::XvfbServer> xvfb_;
    testing_support::PrivateBus bus_;
    std::unique_ptr<testing_support::BusService> program_;
};

TEST_P(StartUpWithBadFilesTest, StartsToItsWindowAndDealsWithTheFile) {
    const StartCase& c = GetParam();
    c.prepare(home_);
    std::unique_ptr<testing_support::BusService> system_service;
    if (c.system_service) system_service = c.system_service(bus_);
    // Fails, with the program's output, unless it owns its name on the bus.
    program_ = bus_.start(kProgram, {}, QStringLiteral("com.velmora.Tarnwick"), environment());
    testing_support::ProgramWindows windows(xvfb_->display_name());

    for (const auto& expected : c.records) {
        const std::string record = with_home(expected, home_);
        EXPECT_TRUE(
            testing_support::wait_until([&] { return has_record(record) || !program_->running(); }, kDeadlineMs) &&
            has_record(record))
            << "no record: " << record << "\n"
            << all_output();
    }
    if (c.window) {
        std::vector<std::string> shown;
        EXPECT_TRUE(testing_support::wait_until(
            [&] {
                shown = windows.shown_main_windows(program_->pid());
                return !shown.empty() || !program_->running();
            },
            kDeadlineMs))
            << all_output();
        ASSERT_EQ(shown.size(), 1u) << all_output();
        EXPECT_TRUE(shown[0].starts_with("Tarnwick")) << shown[0];
    } else {
        EXPECT_TRUE(windows.shown_main_windows(program_->pid()).empty());
    }
    if (c.saves_settings) {
        // The last step of the start-up.
        EXPECT_TRUE(testing_support::wait_until(
            [&] { return read_all(home_.settings()).find(kPrefix + "first_start=false") != std::string::npos; },
            kDeadlineMs))
            << read_all(home_.settings()) << "\n"
            << all_output();
    }
    EXPECT_TRUE(program_->running()) << all_output();
    const std::string output = all_output();
    if (c.window) {
        EXPECT_EQ(output.find("Uncaught exception"), std::string::npos) << output;
    }
    // Whatever the files held, no record was split or took the terminal.
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    EXPECT_EQ(output.find("\nTarnwick[1]:"), std::string::npos) << output;
    if (c.check) c.check(home_, records());
}

// The linked phone's tab holds the settings panel, which stores the values
// it shows when it opens: the default stands in the file from then on, which
// also shows that the start-up got past the phone's tab. (Without BlueZ the
// main window then unlinks the phone, sooner or later: not looked at here.)
void expect_threshold_stored_as_shown(const Home& home, const std::vector<std::string>&) {
    const std::string settings = read_all(home.settings());
    EXPECT_NE(settings.find(kPrefix + "threshold=25\n"), std::string::npos) << settings;
}

// The one record about a settings file kept aside under `aside`.
void expect_set_aside(const Home& home, const std::vector<std::string>& records, const std::string& why,
                      const QString& aside) {
    const std::string record = "The settings file " + home.settings() + " cannot be used (" + why +
                               "); it was kept as " + home.config() + "/" + aside.toStdString() +
                               " and Tarnwick starts with its default settings";
    EXPECT_EQ(std::count(records.begin(), records.end(), record), 1) << record;
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const std::string& r) { return r.starts_with("The settings file "); }),
              1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartUpWithBadFilesTest,
    ::testing::Values(
        // Settings of the wrong kind read as their defaults.
        StartCase{"threshold_not_a_number",
                  [](Home& home) {
                      write_bytes(home.settings(),
                                  linked_phone_settings(QByteArray("com.velmora.Tarnwick_threshold=abc\n")));
                  },
                  {"The setting threshold holds \"abc\", which is not an integer; its default 25 applies"},
                  expect_threshold_stored_as_shown},
        StartCase{"threshold_past_64_bits",
                  [](Home& home) {
                      write_bytes(home.settings(),
                                  linked_phone_settings("com.velmora.Tarnwick_threshold=99999999999999999999999\n"));
                  },
                  {"The setting threshold holds 1.0e+23, which is not an integer; its default 25 applies"},
                  expect_threshold_stored_as_shown},
        // A settings file that is none: kept aside, the program starts with defaults.
        StartCase{"settings_of_random_bytes",
                  [](Home& home) { write_bytes(home.settings(), random_bytes(200 * 1024)); },
                  {},
                  [](const Home& home, const std::vector<std::string>& records) {
                      QDir config(QString::fromStdString(home.config()));
                      const QStringList aside = config.entryList({"com.velmora.Tarnwick.conf.unreadable-*"});
                      ASSERT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
                      EXPECT_EQ(read_all(config.filePath(aside[0]).toStdString()),
                                random_bytes(200 * 1024).toStdString());
                      expect_set_aside(home, records, "it is not a settings file", aside[0]);
                  }},
        StartCase{"settings_file_is_a_folder",
                  [](Home& home) {
                      QDir().mkpath(QString::fromStdString(home.settings()));
                      write_bytes(home.settings() + "/inside", "kept");
                  },
                  {},
                  [](const Home& home, const std::vector<std::string>& records) {
                      QDir config(QString::fromStdString(home.config()));
                      const QStringList aside = config.entryList({"com.velmora.Tarnwick.conf.unreadable-*"});
                      ASSERT_EQ(aside.size(), 1);
                      EXPECT_EQ(read_all(config.filePath(aside[0] + "/inside").toStdString()), "kept");
                      expect_set_aside(home, records, "it is a folder", aside[0]);
                  }},
        // The settings cannot be written at all: each write is one line.
        StartCase{"settings_cannot_be_written",
                  [](Home& home) {
                      QDir(QString::fromStdString(home.config())).removeRecursively();
                      write_bytes(home.config(), "a file where the folder belongs");
                  },
                  {"Cannot save the setting first_start (it holds until Tarnwick quits): Cannot write the user "
                   "defaults to {HOME}/config/com.velmora.Tarnwick.conf: the file or its folder cannot be written"},
                  [](const Home& home, const std::vector<std::string>&) {
                      EXPECT_EQ(read_all(home.config()), "a file where the folder belongs");
                  },
                  false},
        // The crash-report folder.
        StartCase{"report_linked_to_dev_zero",
                  [](Home& home) {
                      QDir().mkpath(QString::fromStdString(home.crashes()));
                      ASSERT_EQ(::symlink("/dev/zero", (home.crashes() + "/zero.crash").c_str()), 0);
                  },
                  {"Crash reporter: zero.crash is no crash report (it is a symbolic link); it was moved into "
                   "rejected/ unread"},
                  [](const Home& home, const std::vector<std::string>&) {
                      EXPECT_TRUE(
                          QFileInfo(QString::fromStdString(home.crashes() + "/rejected/zero.crash")).isSymLink());
                  }},
        StartCase{"report_of_150_megabytes",
                  [](Home& home) {
                      QDir().mkpath(QString::fromStdString(home.crashes()));
                      const std::string path = home.crashes() + "/large.crash";
                      QFile f(QString::fromStdString(path));
                      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                      ASSERT_TRUE(f.resize(150LL << 20));  // sparse: takes no room
                  },
                  {"Crash reporter: large.crash is no crash report (it is larger than 65536 bytes); it was moved "
                   "into rejected/ unread"},
                  {}},
        StartCase{"report_linked_to_another_file",
                  [](Home& home) {
                      write_bytes(home.path() + "/private", "a line for nobody's log\n");
                      QDir().mkpath(QString::fromStdString(home.crashes()));
                      ASSERT_EQ(
                          ::symlink((home.path() + "/private").c_str(), (home.crashes() + "/other.crash").c_str()), 0);
                  },
                  {"Crash reporter: other.crash is no crash report (it is a symbolic link); it was moved into "
                   "rejected/ unread"},
                  {}},
        StartCase{"report_is_a_pipe",
                  [](Home& home) {
                      QDir().mkpath(QString::fromStdString(home.crashes()));
                      ASSERT_EQ(::mkfifo((home.crashes() + "/pipe.crash").c_str(), 0600), 0);
                  },
                  {"Crash reporter: pipe.crash is no crash report (it is not a regular file); it was moved into "
                   "rejected/ unread"},
                  {}},
        // Control characters reach the log escaped, one record a line.
        StartCase{
            "report_with_a_forged_name",
            [](Home& home) { write_bytes(home.crashes() + "/a\nTarnwick[1]: forged line\x1b[31m.crash", kReport); },
            {"Crash report a\\nTarnwick[1]: forged line\\x1b[31m.crash: Crash report of Tarnwick",
             "Crash report a\\nTarnwick[1]: forged line\\x1b[31m.crash: signal: 11 (SIGSEGV)"},
            [](const Home& home, const std::vector<std::string>&) {
                EXPECT_EQ(read_all(home.crashes() + "/submitted/a\nTarnwick[1]: forged line\x1b[31m.crash"),
                          kReport.toStdString());
            }},
        StartCase{"launcher_path_with_a_line_end",
                  [](Home& home) {
                      const std::string folder = home.path() + "/x\nTarnwick[1]: forged line";
                      ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
                      ASSERT_EQ(::symlink(built_bundle().toLocal8Bit().constData(), (folder + "/Tarnwick.app").c_str()),
                                0);
                      home.bundle = QString::fromStdString(folder + "/Tarnwick.app");
                  },
                  {"The launcher's path \"{HOME}/x\\nTarnwick[1]: forged line/Tarnwick.app/Contents/Library/"
                   "LoginItems/Tarnwick-app-launcher.app/Contents/MacOS/Tarnwick-app-launcher\" cannot start an "
                   "autostart entry."},
                  {}},
        // A service that fails with a Python exception sends the whole
        // traceback as its error message: the record keeps its start.
        StartCase{"logind_answers_with_a_traceback",
                  [](Home&) {},
                  {"Cannot find this login session: logind knows no session of this process: "
                   "org.freedesktop.DBus.Python.KeyError: Traceback (most recent call last):\\n..."},
                  [](const Home&, const std::vector<std::string>& records) {
                      const auto record = std::find_if(records.begin(), records.end(), [](const std::string& r) {
                          return r.starts_with("Cannot find this login session: ");
                      });
                      ASSERT_NE(record, records.end());
                      EXPECT_TRUE(record->ends_with(" more bytes)")) << *record;
                      const std::size_t words = record->find("Traceback");
                      const std::size_t note = record->find("\xe2\x80\xa6 (");
                      ASSERT_NE(note, std::string::npos) << *record;
                      // Its line ends written out: at most 300 bytes of them, each "\n" two.
                      EXPECT_LE(note - words, 2 * 300u) << *record;
                  },
                  true,
                  true,
                  [](testing_support::PrivateBus& bus) {
                      auto logind = bus.start_mock({"--system", "-t", "logind"}, "org.freedesktop.login1");
                      auto message = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                                    "org.freedesktop.DBus.Mock", "AddMethod");
                      message.setArguments({"org.freedesktop.login1.Manager", "GetSessionByPID", "u", "o",
                                            "deep = lambda again, n: {}['no such seat'] if n == 0 else again(again, "
                                            "n - 1)\ndeep(deep, 20)\n"});
                      const QDBusMessage reply = bus.connect().call(message);
                      EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
                      return logind;
                  }},
        // What still escapes the start-up is in the log, not only on standard error.
        StartCase{"bundle_without_its_window",
                  [](Home& home) {
                      const QString bundle = QString::fromStdString(home.path() + "/Broken.app");
                      const QString built = built_bundle();
                      ASSERT_TRUE(QDir().mkpath(bundle + "/Contents/Resources"));
                      ASSERT_TRUE(QFile::copy(built + "/Contents/Info.plist", bundle + "/Contents/Info.plist"));
                      QDir resources(built + "/Contents/Resources");
                      for (const auto& entry : resources.entryInfoList(QDir::Files)) {
                          if (entry.fileName() == "Window.ui") continue;
                          ASSERT_TRUE(
                              QFile::copy(entry.filePath(), bundle + "/Contents/Resources/" + entry.fileName()));
                      }
                      home.bundle = bundle;
                  },
                  {"Uncaught exception in the start-up: the bundle has no interface file Window.ui"},
                  {},
                  false,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
