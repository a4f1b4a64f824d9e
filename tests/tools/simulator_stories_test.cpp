// The decision machine's behaviour end to end: the real core on the simulated
// platform, driven through scenarios of the simulator.
#include <gtest/gtest.h>

#include "tests/tools/sim_run.h"

namespace {

// The phone's peripheral identifier, used by the phone and report commands. The watch command
// takes the other identifier, A1B2C3.
const std::string kPhone = "6F1C2A9E-1D2B-4C3D-8E4F-5A6B7C8D9E0F";
// The countdown window's text. In the output it is followed by an escaped "\n" and the number of
// seconds left.
const std::string kCountdown = "Your device is too far. Your computer will be locked. Click to disable.";

// The phone is near and read; at t=1 it is watched.
std::string watched(const std::string& settings = "") {
    // The settings lines come first so they are in force when watching starts. The phone is read
    // at t=0 with a report of -50; then one second passes, so the machine starts at t=1 as
    // "unlocked after start".
    return settings + "phone " + kPhone + " iPhone A1B2C3 80\nreport " + kPhone + " -50\nwait 1\nwatch A1B2C3\n";
}
// In the main-window tests a report of -50 lists as signal 50 and -60 as 40. So -75 lands at 25,
// the threshold those panels show, and -76 falls just under it. The stories use -50 as near and
// -90 as far.
std::string report(int rssi) {
    return "report " + kPhone + " " + std::to_string(rssi) + "\n";
}

// Uses EXPECT rather than ASSERT because googletest's ASSERT macros need a function returning
// void. A failed run is recorded, and its result is still returned for the checks that follow.
SimRun run(const std::string& scenario) {
    SimRun result = SimRun::of(scenario);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    return result;
}

// -76 at t=1 prelocks. -75 at t=2.5, half a second before the 2-second prelock timeout would lock
// at t=3, returns the machine to unlocked, so no tools command is ever issued.
TEST(SimulatorStoriesTest, ASignalAtTheThresholdWithinTwoSecondsKeepsTheScreenUnlocked) {
    auto r = run(watched() + report(-76) + "wait 1.5\n" + report(-75) + "wait 5\nstate\n");
    EXPECT_TRUE(r.shows({"[t=1.000] log: State machine prelocked after low_signal.",
                         "[t=2.500] log: State machine unlocked after high_signal.", "[t=7.500] state: unlocked"}));
    EXPECT_FALSE(r.mentions("tools:"));
}

TEST(SimulatorStoriesTest, WithLockOnTimeoutTheFirstSecondBeyondTheMaximumLocksAtOnce) {
    // With only lock_on_timeout on and a maximum of 15, silence counted from t=1 passes the
    // maximum at t=17. That is 16 seconds, the first whole second beyond it.
    auto r = run(watched("set lock_on_timeout true\nset lock_on_signal false\n") + "wait 20\nstate\n");
    // Counting from t=1: 15 seconds of silence is not yet too long, 16 is.
    EXPECT_TRUE(r.shows({"[t=17.000] tools: lock", "[t=17.000] log: State machine locking after high_timeout.",
                         "[t=17.200] log: State machine locked after getting a com.apple.screenIsLocked.",
                         "[t=21.000] state: locked"}));
    // Signal locking is off, so no prelock happens. The absence of a lock at t=16 pins the
    // boundary at "more than the maximum".
    EXPECT_FALSE(r.mentions("prelocked"));
    EXPECT_FALSE(r.mentions("[t=16.000] tools: lock"));
}

TEST(SimulatorStoriesTest, WithUnlockOnSignalAConfirmedUnlockEndsUnlockedWithoutAMessage) {
    // The keychain and the password match, so the unlock at t=4 is confirmed 0.7 seconds later.
    // Before that, -90 at t=1 prelocks and the lock follows at t=3.
    auto r = run(watched("set unlock_on_signal true\nkeychain s3cret\npassword s3cret\n") + report(-90) + "wait 3\n" +
                 report(-50) + "wait 2\nstate\n");
    EXPECT_TRUE(r.shows({"[t=3.200] log: State machine locked after getting a com.apple.screenIsLocked.",
                         "[t=4.000] tools: unlock", "[t=4.000] log: State machine unlocking after high_signal.",
                         "[t=4.700] log: State machine unlocked after getting a com.apple.screenIsUnlocked.",
                         "[t=6.000] state: unlocked"}));
    // A confirmed unlock shows no window, and neither the keychain entry nor the password is
    // printed.
    EXPECT_FALSE(r.mentions("window:"));
    EXPECT_FALSE(r.mentions("s3cret"));
}

TEST(SimulatorStoriesTest, ALockByHandWhileThePhoneIsNearIsUndoneAndTold) {
    // The lock by hand at t=1 shows as user_locked at t=1.2. The phone near at t=2 forces an
    // unlock, and the window telling of it appears once the screen confirms at t=2.7.
    auto r = run(watched("set unlock_on_signal true\nkeychain s3cret\npassword s3cret\n") + "screen lock\nwait 1\n" +
                 report(-50) + "wait 2\nstate\n");
    EXPECT_TRUE(r.shows({"[t=1.200] log: State machine user_locked after getting a com.apple.screenIsLocked.",
                         "[t=2.000] tools: unlock", "[t=2.000] log: State machine force_unlocking after high_signal.",
                         "[t=2.700] window: shown Tarnwick force unlocked your computer",
                         "[t=2.700] log: State machine unlocked after getting a com.apple.screenIsUnlocked.",
                         "[t=4.000] state: unlocked"}));
}

TEST(SimulatorStoriesTest, AForceUnlockThatIsNotConfirmedFailsAtTheNextUnlockByHand) {
    // The keychain holds a different password from the login one, so the forced unlock at t=2 is
    // never confirmed. It times out at t=12, and the unlock by hand at t=13 kills the machine and
    // switches the feature off.
    auto r = run(watched("set unlock_on_signal true\nkeychain wrong\npassword right\n") + "screen lock\nwait 1\n" +
                 report(-50) + "wait 11\nstate\nscreen unlock\nwait 1\nstate\n");
    EXPECT_TRUE(r.shows(
        {"[t=2.000] log: State machine force_unlocking after high_signal.",
         "[t=12.000] log: State machine force_unlock_failed after 10 seconds of force_unlocking "
         "(timeout).",
         "[t=13.000] state: force_unlock_failed", "[t=13.200] window: shown Tarnwick failed to unlock your computer",
         "[t=13.200] off: locking and unlocking switched off",
         "[t=13.200] log: State machine died after getting a com.apple.screenIsUnlocked.", "[t=14.000] state: none"}));
}

TEST(SimulatorStoriesTest, ALockThatIsNotConfirmedIsToldAndSwitchesTheFeatureOff) {
    // "screen ignore" comes first so that the screen never answers the lock. Locking therefore
    // runs from t=3 until its 10-second timeout at t=13, then the machine dies.
    auto r = run("screen ignore\n" + watched() + report(-90) + "wait 12.5\nstate\n");
    EXPECT_TRUE(r.shows({"[t=3.000] tools: lock",
                         "[t=3.000] log: State machine locking after 2 seconds of prelocked (timeout).",
                         "[t=13.000] window: shown Tarnwick failed to lock your computer",
                         "[t=13.000] off: locking and unlocking switched off",
                         "[t=13.000] log: State machine died after 10 seconds of locking (timeout).",
                         "[t=13.000] out: LockUnlockDecisionMaker deallocating", "[t=13.500] state: none"}));
    // The machine never retries.
    EXPECT_FALSE(r.mentions("[t=13.000] tools: lock"));
}

// Locked by the machine, unlocked by hand while the phone stays away.
std::string unlocked_by_hand_while_away(const std::string& settings = "") {
    // -90 at t=1 leads to a lock at t=3. The unlock by hand at t=4 shows at t=4.2, and a second
    // -90 at t=4.5 starts the countdown then. Callers continue from t=4.5.
    return watched(settings) + report(-90) + "wait 3\nscreen unlock\nwait 0.5\n" + report(-90);
}

TEST(SimulatorStoriesTest, AReturningPhoneCancelsTheCountdownAndFiveSecondsLaterAllIsUnlocked) {
    // The phone returns at t=6.5 with 8 seconds left on the countdown. Five seconds of
    // delayed_lock_cancelled then end at t=11.5 as unlocked.
    auto r = run(unlocked_by_hand_while_away() + "wait 2\n" + report(-50) + "wait 6\nstate\n");
    EXPECT_TRUE(r.shows({"[t=4.500] window: shown " + kCountdown + "\\n10",
                         "[t=4.500] log: State machine delayed_force_locking after low_signal.", "[t=5.500] out: 9",
                         "[t=6.500] out: 8", "[t=6.500] window: cancelled " + kCountdown + "\\n8",
                         "[t=6.500] log: State machine delayed_lock_cancelled after high_signal.",
                         "[t=11.500] log: State machine unlocked after 5 seconds of delayed_lock_cancelled (timeout).",
                         "[t=12.500] state: unlocked"}));
    // The countdown stops at 8, and no lock comes at t=14.5, where the uncancelled countdown would
    // have ended.
    EXPECT_FALSE(r.mentions("out: 7"));
    EXPECT_FALSE(r.mentions("[t=14.500] tools: lock"));
}

TEST(SimulatorStoriesTest, WithoutLockOnSignalAReturningSilenceCancelsTheCountdown) {
    // With a maximum of 5, silence from t=1 locks at t=7. After the unlock by hand at t=8, silence
    // starts the countdown at t=9, and the report at t=9.5 cancels it while 10 still shows.
    auto r = run(watched("set lock_on_signal false\nset lock_on_timeout true\nset max_timeout 5\n") +
                 "wait 7\nscreen unlock\nwait 1.5\n" + report(-90) + "wait 1\nstate\n");
    EXPECT_TRUE(r.shows({"[t=7.000] tools: lock", "[t=7.000] log: State machine locking after high_timeout.",
                         "[t=8.200] log: State machine user_unlocked after getting a com.apple.screenIsUnlocked.",
                         "[t=9.000] window: shown " + kCountdown + "\\n10",
                         "[t=9.000] log: State machine delayed_force_locking after high_timeout.",
                         "[t=9.500] window: cancelled " + kCountdown + "\\n10",
                         "[t=9.500] log: State machine delayed_lock_cancelled after low_timeout.",
                         "[t=10.500] state: delayed_lock_cancelled"}));
}

TEST(SimulatorStoriesTest, ALockByHandAfterACancelledCountdownIsFollowed) {
    // The phone returns at t=5.5 and cancels the countdown. The lock by hand at t=6.5 is then
    // followed as user_locked at t=6.7.
    auto r = run(unlocked_by_hand_while_away() + "wait 1\n" + report(-50) + "wait 1\nscreen lock\nwait 1\nstate\n");
    EXPECT_TRUE(r.shows({"[t=5.500] log: State machine delayed_lock_cancelled after high_signal.",
                         "[t=6.700] log: State machine user_locked after getting a com.apple.screenIsLocked.",
                         "[t=7.500] state: user_locked"}));
}

TEST(SimulatorStoriesTest, AScreenLockedDuringTheCountdownChangesNothingAndTheCountdownStillLocks) {
    // The screen is locked at t=5.5, mid-countdown. No log line follows at t=5.7, and the
    // countdown still locks at t=14.5, leaving the state at locking.
    auto r = run(unlocked_by_hand_while_away() + "wait 1\nscreen lock\nwait 9.5\nstate\n");
    EXPECT_TRUE(
        r.shows({"[t=4.500] log: State machine delayed_force_locking after low_signal.", "[t=14.500] tools: lock",
                 "[t=14.500] log: State machine locking after 10 seconds of delayed_force_locking (timeout).",
                 "[t=15.000] state: locking"}));
    // t=5.7 is when the screen's answer to the lock at t=5.5 would be logged.
    EXPECT_FALSE(r.mentions("[t=5.700] log:"));
}

TEST(SimulatorStoriesTest, ChargeChangesChangeNothing) {
    // The charge moves to 5, then 50, then 3, one second apart, while the signal stays unchanged.
    auto r = run(watched() + "battery " + kPhone + " 5\nwait 1\nbattery " + kPhone + " 50\nwait 1\n" + "battery " +
                 kPhone + " 3\nwait 1\nstate\n");
    EXPECT_TRUE(r.shows({"[t=1.000] log: State machine unlocked after start.", "[t=4.000] state: unlocked"}));
    // Each line holding "log:" adds true, counted as 1, so exactly one log line means only the
    // start was logged.
    int logged = 0;
    for (const auto& line : r.lines) logged += line.find("log:") != std::string::npos;
    EXPECT_EQ(logged, 1);
}

TEST(SimulatorStoriesTest, UnwatchingStopsTheMachineInAnyState) {
    // Unwatching right after the prelock at t=1 disarms the timer and releases the machine at
    // once. The lock by hand at t=6 is then followed by nothing.
    auto r = run(watched() + report(-90) + "unwatch\nwait 5\nstate\nscreen lock\nwait 1\n");
    EXPECT_TRUE(r.shows({"[t=1.000] log: State machine prelocked after low_signal.", "[t=1.000] log: Timer unarmed",
                         "[t=1.000] log: Removed as observer", "[t=1.000] out: LockUnlockDecisionMaker deallocating",
                         "[t=6.000] state: none"}));
    EXPECT_FALSE(r.mentions("tools:"));
    EXPECT_FALSE(r.mentions("State machine locking"));
    EXPECT_FALSE(r.mentions("State machine user_locked"));
}

TEST(SimulatorStoriesTest, ACountdownShownWhenUnwatchedStaysUntilItsEnd) {
    // Unwatching at t=6.5 leaves the countdown window running. The click at t=7.5 closes it with 7
    // left and only then releases the machine, without switching anything off.
    auto r = run(unlocked_by_hand_while_away() + "wait 2\nunwatch\nwait 1\nclick\nwait 10\n");
    EXPECT_TRUE(r.shows({"[t=4.500] window: shown " + kCountdown + "\\n10", "[t=7.500] out: 7",
                         "[t=7.500] window: cancelled " + kCountdown + "\\n7",
                         "[t=7.500] out: LockUnlockDecisionMaker deallocating"}));
    EXPECT_FALSE(r.mentions("off:"));
    EXPECT_FALSE(r.mentions("State machine died"));
}

// A bad line ends the run with status 2. rfind(message, 0) == 0 checks that the error text starts
// with the message, so some cases only pin the line prefix.
TEST(SimulatorStoriesTest, ABadLineStopsTheRunNamingItsLine) {
    struct Case {
        std::string scenario;
        std::string message;
    };
    for (const Case& c : {
             Case{"wait 1\nstate\njump\nstate\n", "line 3: unknown command \"jump\"\n"},
             Case{"wait 1\n\n# fine\nwait x\n", "line 4: wait takes a number of seconds (got \"x\")\n"},
             Case{"report not-a-uuid -50\n", "line 1: "},
             Case{"phone " + kPhone + " a b 5\nwatch nobody\n",
                  "line 2: watch: no phone with the unique identifier \"nobody\" has been read\n"},
             Case{"click\n", "line 1: click: no notification window has been shown\n"},
             // The countdown's window closes when it locks.
             Case{watched() + report(-90) + "wait 3\nscreen unlock\nwait 0.5\n" + report(-90) + "wait 11\nclick\n",
                  "line 11: click: no notification window is left: every one shown has closed\n"},
             Case{"wait 100000000000000000000\n",
                  "line 1: wait takes at most 86400 seconds (got \"100000000000000000000\")\n"},
             Case{"wait 86400\nwait 86400\nwait 86400\nwait 86400\nwait 86400\nwait 86400\nwait 86399\nwait 2\n",
                  "line 8: wait: the scenario would last longer than 604800 seconds\n"},
             Case{std::string("state\nju") + '\0' + "mp\n", "line 2: unknown command \"ju\\x00mp\"\n"},
             Case{"\x1b]0;owned\x07 1\n", "line 1: unknown command \"\\x1b]0;owned\\x07\"\n"},
         }) {
        // Each case runs on its own through the simulator's standard input.
        SimRun r = SimRun::of(c.scenario);
        EXPECT_EQ(r.status, 2) << c.scenario;
        EXPECT_EQ(r.errors.rfind(c.message, 0), 0u) << r.errors;
    }
    // Output printed before the bad line stays: only the state at t=1 appears, and the state after
    // "jump" never runs.
    SimRun stopped = SimRun::of("wait 1\nstate\njump\nstate\n");
    EXPECT_EQ(stopped.lines, std::vector<std::string>{"[t=1.000] state: none"});
    // Up to the bound, time runs.
    SimRun week =
        SimRun::of("wait 86400\nwait 86400\nwait 86400\nwait 86400\nwait 86400\nwait 86400\nwait 86400\nstate\n");
    EXPECT_EQ(week.status, 0) << week.errors;
    EXPECT_EQ(week.lines, std::vector<std::string>{"[t=604800.000] state: none"});
}

// A scenario that cannot be read, or a report that cannot be written, fails
// the run with a message instead of ending it quietly.
TEST(SimulatorStoriesTest, InputAndOutputFailuresAreToldAndFailTheRun) {
    // A path or input of "" passes no argument or keeps the channel as it is; an output of ""
    // keeps standard output on the pipe.
    struct Case {
        const char* what;
        std::string path, input, output;
        int status;
        std::string message;
    };
    // Failing to write the output exits with status 1, unlike the status 2 of a bad or unreadable
    // scenario.
    const std::string no_space = "tarnwick-sim: cannot write the output: No space left on device\n";
    for (const Case& c : {
             Case{"a folder as the scenario", "/tmp", "", "", 2,
                  "line 1: the scenario cannot be read: Is a directory\n"},
             Case{"a folder on standard input", "", "/tmp", "", 2,
                  "line 1: the scenario cannot be read: Is a directory\n"},
             Case{"a full device as the output", std::string(TARNWICK_EXAMPLES_DIR) + "/walk_away.sim", "", "/dev/full",
                  1, no_space},
         }) {
        // Labels any failure with the case it came from.
        SCOPED_TRACE(c.what);
        // redirected() is used because these cases need files, not pipes, on the standard
        // channels.
        SimRun r = SimRun::redirected(c.path, c.input, c.output);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.errors, c.message);
    }
}

// "again" is a new peripheral identifier with the same unique identifier, A1B2C3. After duplicates
// are removed at t=1.2, its -80 report at t=2 prelocks, and the lock follows at t=4.
TEST(SimulatorStoriesTest, AfterDuplicatesAreRemovedTheWatchedPhonesNewRecordIsFollowed) {
    // The same phone (same unique identifier) comes back under a new
    // peripheral identifier: the device tab moves over to the new record.
    const std::string again = "7A2D3B0F-2E3C-4D4E-9F50-6B7C8D9E0F1A";
    auto r = run(watched() + "state\nphone " + again + " iPhone A1B2C3 80\nreport " + again + " -50\nwait 1\nreport " +
                 again + " -80\nwait 3\nstate\n");
    EXPECT_TRUE(r.shows({"[t=1.000] state: unlocked", "[t=1.200] out: Removing duplicates",
                         "[t=2.000] log: State machine prelocked after low_signal.", "[t=4.000] tools: lock",
                         "[t=5.000] state: locked"}));
}

TEST(SimulatorStoriesTest, WatchIsRefusedWhileTheApplicationRunsItsOwnWindow) {
    auto r = SimRun::of(watched().substr(0, watched().find("watch")) + "launch\nwatch A1B2C3\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "line 5: watch: the application runs: link the phone in its window\n");
}

}  // namespace
