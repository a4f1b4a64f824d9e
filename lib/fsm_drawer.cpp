/*
 * Turns a state machine into state-machine text, writes it and two emptied output files into one
 * folder, then runs three shell commands: generate a graph file, render it to PDF, open the PDF.
 * The text comes from walking every state but the first and, within each, the four known
 * transition types, printing one line per trigger. Files are opened so that links and files owned
 * by others are refused. The folder and the command runner are function-local statics returned by
 * reference, so both can be swapped before draw.
 */
#include "lib/fsm_drawer.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/described_callable.h"
#include "lib/state_machine/base.h"
#include "lib/state_machine/transition.h"

extern char** environ;

using platform::Symbol;
using platform::Value;

namespace {

// Keys of a state's transition map and of each transition's options; _add_state picks a printer by
// the first four, add_transitions reads the parts by the rest.
const Symbol kOn("on"), kAfter("after"), kOnNotification("on_notification"), kOnDrbNotification("on_drb_notification"),
    kTo("to"), kIf("if"), kAction("action");

// The label of a guard or an action: its description. A plain callable has
// none, so it is shown by its inspect form.
std::string description_of(const Value& callable) {
    // Only a callable whose object is a DescribedCallable yields a description; any other
    // callable, and any non-callable value, falls through to inspect().
    if (callable.is_callable())
        if (auto described = std::dynamic_pointer_cast<const DescribedCallable>(callable.as_callable()))
            return described->description();
    return callable.inspect();
}

bool is_plain_file_of_this_user(const struct stat& info) {
    // A link count of 1 refuses a hard link to some other file of the same user, which would pass
    // the type and owner checks.
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

// The folder is shared with other users: never follow a link someone planted
// there, and never write into a file that is not our own. A file of ours in a
// sticky folder cannot be removed or renamed by anyone else, so once all three
// are claimed this way nobody can slip a link in before a tool writes.
std::string claim_own_file(const std::string& path, const std::string& content) {
    const std::string cannot = "FSMDrawer: cannot write " + path + ": ";
    // O_NOFOLLOW fails on a symbolic link, O_NONBLOCK keeps the open from hanging on a FIFO, and
    // O_CLOEXEC keeps the descriptor out of the spawned shells; there is no O_TRUNC, so nothing is
    // emptied until fstat has checked the file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return cannot + std::strerror(errno);
    struct stat info {};
    std::string problem;
    // fstat checks the descriptor just opened, so the file checked is the file written, whatever
    // happens to the name.
    if (::fstat(fd, &info) != 0) {
        problem = cannot + std::strerror(errno);
    } else if (!is_plain_file_of_this_user(info)) {
        problem = "FSMDrawer: " + path + " is not a plain file of this user; nothing written";
    } else if (::ftruncate(fd, 0) != 0) {
        problem = cannot + std::strerror(errno);
    } else {
        std::size_t written = 0;
        while (written < content.size()) {
            ssize_t n = ::write(fd, content.data() + written, content.size() - written);
            // An interrupted write is retried, and a short write carries on from where it stopped.
            if (n < 0 && errno == EINTR) continue;
            // A zero-byte write also counts as failure, so the loop cannot spin.
            if (n <= 0) {
                problem = cannot + std::strerror(errno);
                break;
            }
            written += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    // Empty means the file now holds exactly content.
    return problem;
}

}  // namespace

std::string& FSMDrawer::directory() {
    // Initialised on first use and returned by reference, so a change applies to every later draw.
    static std::string directory = "/tmp";
    return directory;
}

FSMDrawer::CommandRunner& FSMDrawer::command_runner() {
    // Defaults to run_command; replacing it leaves draw's file handling unchanged.
    static CommandRunner runner = &FSMDrawer::run_command;
    return runner;
}

std::string FSMDrawer::run_command(const std::string& command) {
    int fds[2];
    // Both pipe ends are close-on-exec; dup2 clears that flag on the copy it makes, so in the
    // shell only its standard output stays open to the pipe.
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    // The command runs as sh -c with the current environment, so the shell parses the words and
    // expands ~.
    int spawned = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string output;
    if (spawned != 0) {
        ::close(fds[0]);
        // A spawn failure returns empty output.
        return output;
    }
    // Read until the shell has ended. A program it started in the background
    // (a viewer) may keep the pipe open, so end of file is not waited for.
    bool ended = false;
    char buffer[4096];
    for (;;) {
        struct pollfd pfd {
            fds[0], POLLIN, 0
        };
        // While the shell runs, each round waits up to 50 ms; once it has ended, polls use a zero
        // timeout, draining what is left and stopping at the first round with nothing ready.
        int ready = ::poll(&pfd, 1, ended ? 0 : 50);
        if (ready > 0) {
            ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n > 0) {
                output.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            // End of file: every holder of the write end has closed it.
            if (n == 0) break;
            if (errno != EINTR) break;
            continue;
        }
        // The shell has ended and nothing is waiting: stop even if a background child still holds
        // the pipe open.
        if (ended) break;
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        // A waitpid error other than EINTR, such as no such child, also counts as ended, so the
        // loop cannot run forever.
        if (done == pid || (done < 0 && errno != EINTR)) ended = true;
    }
    // Reached when read hit end of file or failed before the shell was seen to end; the blocking
    // wait reaps it, retrying on EINTR.
    if (!ended) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(fds[0]);
    return output;
}

// The whole text is built before any file is touched.
std::string FSMDrawer::draw(const StateMachine::Base& machine) {
    std::string text;
    _add_header(text);
    _add_body(text, machine);
    _add_footer(text);

    const std::string& folder = directory();
    const std::string ump = folder + "/state.ump";
    const std::string gv = folder + "/state.gv";
    const std::string pdf = folder + "/state.pdf";
    // The tools' outputs are claimed (emptied) before any tool runs, so a
    // failed tool leaves no stale diagram behind either.
    std::string problem = claim_own_file(ump, text + "\n");
    // Stops at the first file that cannot be claimed, leaving later ones untouched.
    if (problem.empty()) problem = claim_own_file(gv, "");
    if (problem.empty()) problem = claim_own_file(pdf, "");
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        // After any claim failure no command runs and draw returns an empty string.
        return {};
    }
    CommandRunner run = command_runner();
    // Exit statuses are ignored; a failing step leaves its output file empty for the next command.
    run("~/bin/umple --generate GvStateDiagram " + ump + " --path " + gv);
    run("dot -Tpdf " + gv + " -o " + pdf);
    // The desktop's opener stands for the system's `open` here.
    return run("xdg-open " + pdf);
}

// Ordinary characters are copied as they are; each '_' or '/' starts a word of the following
// letters and digits, lowercased and then capitalised; '_' is dropped while '/' is kept and later
// becomes "::". Example: "lock/force_unlock" builds "lock", "/Force", "Unlock", then
// "Lock/ForceUnlock" and "Lock::ForceUnlock".
std::string FSMDrawer::camelize(const std::string& term, bool uppercase_first_letter) {
    auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    std::string result;
    for (std::size_t i = 0; i < term.size();) {
        char c = term[i];
        if (c != '_' && c != '/') {
            result += c;
            ++i;
            continue;
        }
        // The word stops at the first non-alphanumeric, where the outer loop resumes; "a__b" gives
        // an empty word for the first '_' and ends as "AB".
        std::size_t end = i + 1;
        while (end < term.size() && word_char(term[end])) ++end;
        std::string word = term.substr(i + 1, end - i - 1);
        for (char& w : word) w = static_cast<char>(std::tolower(static_cast<unsigned char>(w)));
        // Letters before the first separator keep their case, so "FOO_BAR" gives "FOOBar".
        if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        if (c == '/') result += '/';
        result += word;
        i = end;
    }
    // The flag sets only the first character's case; an empty term stays empty.
    if (!result.empty()) {
        auto first = static_cast<unsigned char>(result[0]);
        result[0] = static_cast<char>(uppercase_first_letter ? std::toupper(first) : std::tolower(first));
    }
    std::string out;
    for (char c : result) {
        // Every kept '/' becomes "::", so "a/b" ends as "A::B".
        if (c == '/') {
            out += "::";
        } else {
            out += c;
        }
    }
    return out;
}

void FSMDrawer::_add_header(std::string& text) {
    // Every state goes inside one fixed class and state-machine block; _add_footer closes both
    // braces.
    text += "class LockUnlockDecisionMaker {\n";
    text += "  LockUnlockDecisionMaker {\n";
}

void FSMDrawer::_add_footer(std::string& text) {
    // The inner block closes first, then a blank line and the class's brace.
    text += "  }\n";
    text += "\n}";
}

void FSMDrawer::_add_body(std::string& text, const StateMachine::Base& machine) {
    // Index 0 is skipped unconditionally, so a machine of zero or one state draws no states.
    auto states = machine.states();
    // The first state is the engine's internal waiting state.
    for (std::size_t i = 1; i < states.size(); ++i) _add_state(text, *states[i]);
}

void FSMDrawer::_add_state(std::string& text, const StateMachine::State& state) {
    text += "    " + camelize(state.name()) + " {\n";
    // Event types other than the four known keys are skipped without a trace.
    for (const auto& [event_type, transitions] : state.transition_map()) {
        if (event_type == kOn) {
            _add_on_transition(text, transitions);
        } else if (event_type == kAfter) {
            _add_after_transition(text, transitions);
        } else if (event_type == kOnNotification) {
            _add_on_notification_transition(text, transitions);
        } else if (event_type == kOnDrbNotification) {
            _add_on_drb_notification_transition(text, transitions);
        }
    }
    // A blank line precedes each state's closing brace, and another follows it.
    text += "\n    }\n";
    text += "\n";
}

void FSMDrawer::_add_on_transition(std::string& text, const TriggerMap& transitions) {
    // Events under "on" are written by to_s and are not timed.
    add_transitions(text, transitions, kOn, false, [](const Value& value) { return value.to_s(); });
}

void FSMDrawer::_add_after_transition(std::string& text, const TriggerMap& transitions) {
    // Only this type is timed, so its event is wrapped as after(...).
    add_transitions(text, transitions, kAfter, true, [](const Value& value) { return value.to_s(); });
}

void FSMDrawer::_add_on_notification_transition(std::string& text, const TriggerMap& transitions) {
    add_transitions(text, transitions, kOnNotification, false, [](const Value& value) { return value.to_s(); });
}

void FSMDrawer::_add_on_drb_notification_transition(std::string& text, const TriggerMap& transitions) {
    add_transitions(text, transitions, kOnDrbNotification, false, [](const Value& value) {
        // Dots become underscores: "device.locked" is written as "device_locked".
        std::string name = value.to_s();
        for (char& c : name)
            if (c == '.') c = '_';
        return name;
    });
}

void FSMDrawer::add_transitions(std::string& text, const TriggerMap& transitions, Symbol event_type, bool timed,
                                const std::function<std::string(const Value&)>& event_text) {
    for (const auto& [trigger_value, list] : transitions) {
        // A trigger with an empty list draws nothing.
        if (list.empty()) continue;
        // Alternatives filed under one trigger: only the first is drawn.
        const auto& options = list.front()->options();
        // The event is read from the transition's own options under the same key the map filed it
        // by; the target is camelized.
        std::string event = event_text(options.get(event_type));
        std::string target = camelize(options.get(kTo).to_s());
        Value guard = options.get(kIf);
        Value action = options.get(kAction);
        // truthy() decides whether a guard or action is present, and the four combinations pick
        // the four line printers.
        bool has_guard = guard.truthy(), has_action = action.truthy();
        if (has_guard && has_action) {
            _add_guarded_transition_with_action(text, event, target, guard, action, timed);
        } else if (has_guard) {
            _add_guarded_transition(text, event, target, guard, timed);
        } else if (has_action) {
            _add_transition_with_action(text, event, target, action, timed);
        } else {
            _add_simple_transition(text, event, target, timed);
        }
    }
}

namespace {
std::string event_part(const std::string& event, bool timed) {
    // A timed event "5" becomes "after(5)"; an untimed one is left as it is.
    return timed ? "after(" + event + ")" : event;
}
}  // namespace

void FSMDrawer::_add_simple_transition(std::string& text, const std::string& event, const std::string& target,
                                       bool timed) {
    // Example: event "tick" and target "Idle" give "tick -> Idle;".
    text += "      " + event_part(event, timed) + " -> " + target + ";\n";
}

void FSMDrawer::_add_guarded_transition(std::string& text, const std::string& event, const std::string& target,
                                        const Value& guard, bool timed) {
    // The guard's label sits in brackets right after the event: "tick[ready] -> Idle;".
    text += "      " + event_part(event, timed) + "[" + description_of(guard) + "] -> " + target + ";\n";
}

void FSMDrawer::_add_transition_with_action(std::string& text, const std::string& event, const std::string& target,
                                            const Value& action, bool timed) {
    // The action's label goes in /{...} after the arrow: "tick -> /{beep} Idle;".
    text += "      " + event_part(event, timed) + " -> /{" + description_of(action) + "} " + target + ";\n";
}

void FSMDrawer::_add_guarded_transition_with_action(std::string& text, const std::string& event,
                                                    const std::string& target, const Value& guard, const Value& action,
                                                    bool timed) {
    // Guard and action together: "tick[ready] -> /{beep} Idle;".
    text += "      " + event_part(event, timed) + "[" + description_of(guard) + "] -> /{" + description_of(action) +
            "} " + target + ";\n";
}
