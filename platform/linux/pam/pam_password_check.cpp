/*
 * Asks PAM whether a password is right for an account and whether the account may log in, running
 * pam_authenticate and then pam_acct_mgmt on one handle. The conversation callback answers the
 * first hidden prompt with the given password and fails on any other question, and verdict_for()
 * sorts PAM's final status into accepted, rejected or undecided. Only an undecided status, or a
 * service that cannot start, becomes a logged failure; check_password() first turns a user id into
 * an account name.
 */
#include "platform/linux/pam/pam_password_check.h"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/system_log.h"

namespace platform {

namespace {

struct Conversation {
    const std::string* password;
    // Set after the first hidden prompt is answered, so a second one ends the conversation.
    bool answered = false;
};

void free_replies(pam_response* replies, int count) {
    for (int i = 0; i < count; ++i) {
        if (replies[i].resp != nullptr) {
            // Each reply is wiped before it is freed, so the password copy does not linger in
            // freed memory.
            explicit_bzero(replies[i].resp, std::strlen(replies[i].resp));
            std::free(replies[i].resp);
        }
    }
    std::free(replies);
}

int converse(int count, const pam_message** messages, pam_response** out, void* data) {
    auto* conversation = static_cast<Conversation*>(data);
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    // calloc leaves every resp null, so free_replies() can run at any point of the loop and frees
    // only what was filled.
    auto* replies = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (replies == nullptr) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
            case PAM_PROMPT_ECHO_OFF:
                if (conversation->answered) {
                    free_replies(replies, count);
                    return PAM_CONV_ERR;
                }
                // PAM takes ownership of the replies and frees them, hence the heap copy of the
                // password.
                replies[i].resp = strdup(conversation->password->c_str());
                if (replies[i].resp == nullptr) {
                    free_replies(replies, count);
                    return PAM_BUF_ERR;
                }
                conversation->answered = true;
                break;
            case PAM_ERROR_MSG:
            case PAM_TEXT_INFO:
                break;  // nobody to show them to; the outcome says what matters
            default:
                free_replies(replies, count);
                return PAM_CONV_ERR;
        }
    }
    *out = replies;
    return PAM_SUCCESS;
}

enum class Verdict { accepted, rejected, undecided };

Verdict verdict_for(int status) {
    switch (status) {
        case PAM_SUCCESS:
        // The account's stored password is due for a change, but the password given was right.
        case PAM_NEW_AUTHTOK_REQD:  // right password, only due for a change
            return Verdict::accepted;
        case PAM_AUTH_ERR:
        case PAM_USER_UNKNOWN:
        case PAM_PERM_DENIED:
        case PAM_MAXTRIES:
        case PAM_ACCT_EXPIRED:
        case PAM_CRED_INSUFFICIENT:
            return Verdict::rejected;
        default:
            // Any other status, such as a missing service file or a broken module, says nothing
            // about the password.
            return Verdict::undecided;
    }
}

// The account name of a user id; empty when there is none.
std::string user_name(uid_t uid) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may give no size hint (-1); 16384 bytes are used then.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) buffer.resize(buffer.size() * 2);
    return found != nullptr && found->pw_name != nullptr ? std::string(found->pw_name) : std::string();
}

}  // namespace

PamPasswordCheck::PamPasswordCheck(std::string service, std::string config_dir, LogLine log)
    : service_(std::move(service)), config_dir_(std::move(config_dir)), log_(std::move(log)) {
    // Checks may run on a worker thread; the system log is written on the
    // main thread only.
    if (!log_)
        log_ = [](const std::string& line) {
            if (is_main_thread()) {
                SystemLog::shared().write(line);
            } else {
                DispatchQueue::main()->async([line] { SystemLog::shared().write(line); });
            }
        };
}

Result<bool> PamPasswordCheck::check_password(uid_t uid, const std::string& password) {
    const std::string user = user_name(uid);
    // An id with no account counts as a wrong password, not as a failure.
    if (user.empty()) return false;
    return check_user(user, password);
}

Result<bool> PamPasswordCheck::check_user(const std::string& user, const std::string& password) const {
    Conversation conversation{&password};
    const pam_conv conv{&converse, &conversation};
    pam_handle_t* handle = nullptr;
    const int started = config_dir_.empty()
                            ? pam_start(service_.c_str(), user.c_str(), &conv, &handle)
                            : pam_start_confdir(service_.c_str(), user.c_str(), &conv, config_dir_.c_str(), &handle);
    if (started != PAM_SUCCESS || handle == nullptr) {
        const std::string reason = handle != nullptr ? pam_strerror(handle, started) : "no PAM handle";
        // Even a failed start may have made a handle, and it still has to be ended.
        if (handle != nullptr) pam_end(handle, started);
        const std::string text = "PAM could not start the service \"" + service_ + "\": " + reason;
        log_(text);
        return Result<bool>::failure(text);
    }
    // Asks modules to fail an account whose stored password is empty.
    int status = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    // Account checks run only after the password was accepted, so a wrong password keeps its own
    // status.
    if (status == PAM_SUCCESS) status = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
    const Verdict verdict = verdict_for(status);
    // Read before pam_end, as pam_strerror takes the handle.
    const std::string reason = pam_strerror(handle, status);
    pam_end(handle, status);
    if (verdict == Verdict::undecided) {
        const std::string text = "PAM could not check the password with the service \"" + service_ + "\": " + reason;
        log_(text);
        // The PAM status goes with the failure so a caller can tell causes apart.
        return Result<bool>::failure(text, status);
    }
    return verdict == Verdict::accepted;
}

}  // namespace platform
