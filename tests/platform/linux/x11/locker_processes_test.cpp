/*
 * Tests LockerProcesses, which scans a folder laid out like /proc for a listed screen locker
 * running on a given X display. FakeProc builds such a folder in a temporary directory, with one
 * entry per pid holding comm, cmdline and environ files. Each case hands that path and a list of
 * locker names to LockerProcesses and asks find about a display. The cases check matching by the
 * kernel's comm name, including one cut short, and how the display in the process's environment
 * compares with the one asked for.
 */
#include "platform/linux/x11/locker_processes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::LockerProcesses;

// A /proc of the test's own: one folder per process, owned by this user.
class FakeProc {
public:
    // comm ends in a newline and cmdline and environ are NUL-separated, as the kernel presents
    // them; the test creates each entry, so each is owned by the test user.
    void add(int pid, const QByteArray& comm, const QByteArray& argv0, const QByteArray& environ) {
        const QString dir = root_.filePath(QString::number(pid));
        ASSERT_TRUE(QDir().mkpath(dir));
        write(dir + QStringLiteral("/comm"), comm + "\n");
        write(dir + QStringLiteral("/cmdline"), argv0 + QByteArray("\0--flag\0", 8));
        write(dir + QStringLiteral("/environ"), environ);
    }
    std::string path() const { return root_.path().toStdString(); }

private:
    static void write(const QString& path, const QByteArray& data) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    QTemporaryDir root_;
};

// An explicit length because of the embedded NULs: three NUL-terminated variables, 31 bytes in
// all.
const QByteArray kOnFive("HOME=/home/u\0DISPLAY=:5\0LANG=C\0", 31);

TEST(LockerProcesses, ALockerCountsByNameAndOnlyOnOurDisplay) {
    struct Case {
        const char* name;
        QByteArray comm;
        QByteArray argv0;
        QByteArray environ;
        std::string display;
        bool found;
    };
    // Matching goes by comm, not argv0: a renamed argv0 still counts, and a comm cut to fifteen
    // characters still matches its longer listed name. A process with no DISPLAY, or an empty
    // display asked for, matches any display.
    const Case cases[] = {
        {"on our display", "i3lock", "/usr/bin/i3lock", kOnFive, ":5", true},
        {"our display written otherwise", "i3lock", "i3lock", kOnFive, "unix:5.0", true},
        {"a long name the kernel cuts short", "xsecurelock-lon", "renamed", kOnFive, ":5", true},
        {"on another display", "i3lock", "/usr/bin/i3lock", kOnFive, ":6", false},
        {"on another machine's display", "i3lock", "/usr/bin/i3lock", kOnFive, "otherhost:5", false},
        {"started without DISPLAY", "i3lock", "/usr/bin/i3lock", QByteArray("HOME=/home/u\0", 13), ":5", true},
        {"any display asked for", "i3lock", "/usr/bin/i3lock", kOnFive, "", true},
        {"a program off the list", "vlc", "/usr/bin/vlc", kOnFive, ":5", false},
        {"renamed by its kernel name", "slock", "locker-renamed", kOnFive, ":5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProc proc;
        proc.add(4242, c.comm, c.argv0, c.environ);
        const LockerProcesses lockers({"i3lock", "slock", "xsecurelock-long-name"}, proc.path());
        EXPECT_EQ(lockers.find(c.display), c.found ? std::optional<pid_t>(4242) : std::nullopt);
    }
}

TEST(LockerProcesses, ProcessesOfOtherUsersAndOtherEntriesAreLeftAlone) {
    FakeProc proc;
    proc.add(7, "i3lock", "i3lock", kOnFive);
    // A uid one above the test user's own, so the entry's owner differs and it is skipped.
    EXPECT_EQ(LockerProcesses({"i3lock"}, proc.path(), ::getuid() + 1).find(":5"), std::nullopt);
    // An empty locker list finds nothing.
    EXPECT_EQ(LockerProcesses({}, proc.path()).find(":5"), std::nullopt);
    // A root that does not exist gives no match rather than an error.
    EXPECT_EQ(LockerProcesses({"i3lock"}, proc.path() + "/missing").find(":5"), std::nullopt);
}

}  // namespace
