#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <memory>

#include "platform/linux/x11/x11_display_waker.h"
#include "platform/linux/x11/x11_locker_detector.h"
#include "platform/linux/x11/x11_typist.h"
#include "tests/platform/linux/x11/xvfb_server.h"

namespace {

using platform::X11DisplayWaker;
using platform::X11LockerDetector;
using platform::X11Typist;
using testing_support::KeyboardMappingChanges;

const std::string kRecorder = "tw-key-recorder";
// A quote, a backslash, Shift, a Latin-1 letter and one beyond Latin-1 that no
// keyboard map of the server has.
const std::string kPassword = "Pa ss\"w'o\\rd \xc3\xa4\xc3\x84 \xe2\x82\xac!";

class X11SessionTest : public testing_support::OnSharedXvfb<> {
protected:
    // Starts the stand-in locker and waits until it grabbed (or listens).
    std::unique_ptr<QProcess> start_recorder(const QStringList& arguments = {}) {
        auto recorder = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display()));
        recorder->setProcessEnvironment(environment);
        recorder->start(QStringLiteral(TARNWICK_KEY_RECORDER), arguments);
        EXPECT_TRUE(recorder->waitForStarted(10000));
        EXPECT_TRUE(
            read_until(*recorder, arguments.contains(QStringLiteral("--listen")) ? "listening\n" : "grabbed\n"));
        return recorder;
    }

    // Reads the recorder's output until it ends with `ending`, up to a generous deadline.
    bool read_until(QProcess& recorder, const QByteArray& ending) {
        QDeadlineTimer deadline(20000);
        while (!output_.endsWith(ending) && !deadline.hasExpired()) {
            if (recorder.bytesAvailable() == 0) recorder.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            output_ += recorder.readAllStandardOutput();
        }
        return output_.endsWith(ending);
    }

    // Types a marker by XTest directly: whatever the backend typed before it
    // would show up ahead of it.
    void type_marker(QProcess& recorder) {
        ASSERT_TRUE(server_->type_marker_keys()) << "the marker could not be typed";
        EXPECT_TRUE(read_until(recorder, "x<Return>\n")) << output_.toStdString();
    }

    static void stop(QProcess& recorder) {
        recorder.terminate();
        recorder.waitForFinished(10000);
    }

    QByteArray output_;
};

TEST_F(X11SessionTest, TheDetectorSeesAListedLockerHoldingTheGrabComeAndGo) {
    X11LockerDetector detector({"i3lock", kRecorder}, display());
    EXPECT_EQ(detector.locked(), false);

    auto recorder = start_recorder();
    EXPECT_EQ(detector.locked(), true);
    // The check released the grab it may have taken: the locker still has it.
    EXPECT_EQ(detector.locked(), true);

    stop(*recorder);
    EXPECT_EQ(detector.locked(), false);
}

TEST_F(X11SessionTest, AGrabByAProgramOffTheListIsNoLocker) {
    auto recorder = start_recorder();
    X11LockerDetector detector({"i3lock", "xsecurelock"}, display());
    EXPECT_EQ(detector.locked(), false);
    stop(*recorder);
}

TEST_F(X11SessionTest, AListedLockerReceivesExactlyThePasswordAndReturn) {
    auto recorder = start_recorder();
    {
        X11Typist typist({kRecorder}, display());
        EXPECT_EQ(typist.type_text(kPassword), std::nullopt);
        EXPECT_EQ(typist.press_return(), std::nullopt);
        EXPECT_TRUE(read_until(*recorder, "<Return>\n"));
    }
    EXPECT_EQ(output_.toStdString(), "grabbed\n" + kPassword + "<Return>\n");
    recorder->waitForFinished(10000);
}

// A receiver looks a key up in the keyboard map when it reads the key, which
// may be long after it was typed: the spare keys keep their characters until
// no listed locker holds the grab any more.
TEST_F(X11SessionTest, ALockerThatReadsLateStillReceivesEveryCharacter) {
    auto recorder = start_recorder({QStringLiteral("--hold")});
    X11Typist typist({kRecorder}, display());
    const int spare_before = server_->spare_keycodes();
    ASSERT_EQ(typist.type_text(kPassword), std::nullopt);
    ASSERT_EQ(typist.press_return(), std::nullopt);
    // Asked while the locker still holds the grab: nothing is given back.
    // (The server's map has none of the three characters ä, Ä and €.)
    typist.give_back_spare_keys();
    EXPECT_EQ(server_->spare_keycodes(), spare_before - 3);

    recorder->write("read\n");
    EXPECT_TRUE(read_until(*recorder, "<Return>\n"));
    EXPECT_EQ(output_.toStdString(), "grabbed\n" + kPassword + "<Return>\n");
    ASSERT_TRUE(recorder->waitForFinished(10000));

    // The locker has gone: now the keys go back.
    typist.give_back_spare_keys();
    EXPECT_EQ(server_->spare_keycodes(), spare_before);
}

TEST_F(X11SessionTest, SpareKeysAreReusedForTheSameCharacterAndGivenBackWhenTheTypistEnds) {
    const int spare_before = server_->spare_keycodes();
    {
        auto recorder = start_recorder();
        X11Typist typist({kRecorder}, display());
        ASSERT_EQ(typist.type_text("\xc3\xa4\xe2\x82\xac\xc3\xa4"), std::nullopt);
        EXPECT_EQ(server_->spare_keycodes(), spare_before - 2);
        ASSERT_EQ(typist.type_text("\xe2\x82\xac"
                                   "a"),
                  std::nullopt);
        EXPECT_EQ(server_->spare_keycodes(), spare_before - 2);
        ASSERT_EQ(typist.press_return(), std::nullopt);
        EXPECT_TRUE(read_until(*recorder, "<Return>\n"));
        EXPECT_EQ(output_.toStdString(),
                  "grabbed\n\xc3\xa4\xe2\x82\xac\xc3\xa4\xe2\x82\xac"
                  "a<Return>\n");
        recorder->waitForFinished(10000);
    }
    EXPECT_EQ(server_->spare_keycodes(), spare_before);
}

// Every mapping change tells each client to fetch the map again, and a
// client still fetching for one change may drop the next: characters the map
// lacks must all be mapped before the first key goes, or the receiver reads
// some of them as nothing.
TEST_F(X11SessionTest, ManyCharactersMissingFromTheMapAllArrive) {
    // Eight characters beyond Latin-1, none of them in the server's map, twice.
    const std::string eight = "\xe2\x82\xac\xc5\x82\xc5\x93\xe2\x84\xa2\xce\xb1\xce\xb2\xd0\x96\xe2\x80\xa6";
    const int spare_before = server_->spare_keycodes();
    const auto map_before = server_->keyboard_map();
    auto recorder = start_recorder();
    {
        X11Typist typist({kRecorder}, display());
        KeyboardMappingChanges changes(display());
        ASSERT_EQ(typist.type_text(eight + "x" + eight), std::nullopt);
        EXPECT_EQ(server_->spare_keycodes(), spare_before - 8);
        // The keys in between kept their symbols.
        const auto map_typing = server_->keyboard_map();
        for (const auto& [keycode, symbols] : map_before) {
            if (!symbols.empty()) {
                EXPECT_EQ(map_typing.at(keycode), symbols) << "keycode " << keycode;
            }
        }
        // All eight in one change, though the spare keycodes lie apart.
        EXPECT_EQ(changes.distinct_changes(), 1u);
        ASSERT_EQ(typist.press_return(), std::nullopt);
        EXPECT_TRUE(read_until(*recorder, "<Return>\n"));
        EXPECT_EQ(output_.toStdString(), "grabbed\n" + eight + "x" + eight + "<Return>\n");
        recorder->waitForFinished(10000);
    }
    EXPECT_EQ(server_->keyboard_map(), map_before);
}

// The locker must receive the password as it is, whatever the lock state of
// the keyboard (Caps Lock, a second layout such as Russian in use); the
// user's state stays as it was.
TEST_F(X11SessionTest, TheKeyboardsLockStateChangesNothingThatIsTyped) {
    struct Case {
        const char* name;
        bool caps_lock;
        int group;
    };
    const Case cases[] = {
        {"Caps Lock", true, 0},
        {"the second layout", false, 1},
        {"both", true, 1},
    };
    ASSERT_TRUE(server_->set_layouts(QStringLiteral("us,ru")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output_.clear();
        ASSERT_TRUE(server_->set_caps_lock(c.caps_lock));
        ASSERT_TRUE(server_->set_group(c.group));
        auto recorder = start_recorder();
        {
            X11Typist typist({kRecorder}, display());
            EXPECT_EQ(typist.type_text(kPassword), std::nullopt);
            EXPECT_EQ(server_->caps_lock(), c.caps_lock);
            EXPECT_EQ(server_->group(), c.group);
            EXPECT_EQ(typist.press_return(), std::nullopt);
            EXPECT_TRUE(read_until(*recorder, "<Return>\n"));
        }
        EXPECT_EQ(output_.toStdString(), "grabbed\n" + kPassword + "<Return>\n");
        EXPECT_EQ(server_->caps_lock(), c.caps_lock);
        EXPECT_EQ(server_->group(), c.group);
        recorder->waitForFinished(10000);
    }
    EXPECT_TRUE(server_->set_caps_lock(false));
    EXPECT_TRUE(server_->set_group(0));
    EXPECT_TRUE(server_->set_layouts(QStringLiteral("us")));
}

TEST_F(X11SessionTest, NothingIsTypedUnlessAListedLockerHoldsTheGrab) {
    struct Case {
        const char* name;
        QStringList recorder_arguments;
        std::vector<std::string> lockers;
    };
    const Case cases[] = {
        {"a grab by a program off the list", {}, {"i3lock"}},
        {"a listed locker without the grab", {QStringLiteral("--listen")}, {kRecorder}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output_.clear();
        auto recorder = start_recorder(c.recorder_arguments);
        const QByteArray start = output_;
        X11Typist typist(c.lockers, display());
        const std::optional<std::string> failure = typist.type_text(kPassword);
        ASSERT_NE(failure, std::nullopt);
        EXPECT_NE(failure->find("No known screen locker"), std::string::npos) << *failure;
        EXPECT_EQ(failure->find(kPassword), std::string::npos);
        EXPECT_NE(typist.press_return(), std::nullopt);
        type_marker(*recorder);
        EXPECT_EQ(output_, start + "x<Return>\n");
        stop(*recorder);
    }
}

// Xvfb has no DPMS: only the screen saver's part can be watched here.
TEST_F(X11SessionTest, WakingEndsTheScreenSaver) {
    ASSERT_TRUE(server_->activate_screen_saver());
    X11DisplayWaker waker(display());
    EXPECT_TRUE(waker.wake_display().ok());
    EXPECT_FALSE(server_->screen_saver_on());
}

TEST(X11WithoutDisplayTest, EveryPartFailsWithAClearTextInsteadOfCrashing) {
    const std::string nowhere = ":9999";
    X11LockerDetector detector({kRecorder}, nowhere);
    EXPECT_EQ(detector.locked(), std::nullopt);
    EXPECT_NE(detector.last_failure().find("Cannot connect to the X display \":9999\""), std::string::npos);

    X11Typist typist({kRecorder}, nowhere);
    EXPECT_NE(typist.type_text("secret").value_or("").find("Cannot connect"), std::string::npos);
    EXPECT_NE(typist.press_return().value_or("").find("Cannot connect"), std::string::npos);
    const platform::Status woken = X11DisplayWaker(nowhere).wake_display();
    ASSERT_FALSE(woken.ok());
    EXPECT_NE(woken.error()->description.find("Cannot connect to the X display \":9999\""), std::string::npos);
}

}  // namespace
