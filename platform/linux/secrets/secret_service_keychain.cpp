// libsecret pulls in GLib, whose headers use "signals" as a name: before any Qt header.
#include "platform/linux/secrets/secret_service_keychain.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/system/system_log.h"
#include "platform/text/bounded_text.h"

namespace platform {

namespace {

// Both attributes, service and account, are stored with each item and matched on lookup and
// delete; the static keeps the schema's address valid for every call.
const SecretSchema* schema() {
    static const SecretSchema kSchema = {"com.velmora.Tarnwick",
                                         SECRET_SCHEMA_NONE,
                                         {
                                             {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         },
                                         0,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
    return &kSchema;
}

// Cancels a call that outlives its deadline, from a thread of its own, as the
// synchronous call blocks the thread that made it.
class Deadline {
public:
    // watcher_ is declared last, so the mutex, the condition variable and done_ exist before the
    // thread starts to wait on them.
    explicit Deadline(std::chrono::milliseconds timeout)
        : cancellable_(g_cancellable_new()), watcher_([this, timeout] { watch(timeout); }) {}
    ~Deadline() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        // Joined before the unref, so the watcher never cancels a cancellable already released.
        watcher_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    // Only the watcher cancels, so this is true just when the timeout ran out before the call
    // returned.
    bool expired() const { return g_cancellable_is_cancelled(cancellable_); }

private:
    void watch(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        // wait_for returns false only when the timeout passed with done_ still false; the
        // predicate also shields against spurious wakeups.
        if (!wake_.wait_for(lock, timeout, [this] { return done_; })) g_cancellable_cancel(cancellable_);
    }

    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread watcher_;
};

// Our own words for a failure of the service, with GLib's detail after them.
KeychainError failure(const GError* error, const Deadline& deadline, std::chrono::milliseconds timeout) {
    // GLib's detail carries the service's own words, cut: a service may send a whole traceback.
    const std::string detail = error != nullptr ? bounded_text(error->message, kServiceTextLimit) : "no detail";
    // Checked first: cancelling by the deadline also ends the call with a cancellation error,
    // which would otherwise read as a dismissed unlock.
    if (deadline.expired())
        return {KeychainError::kNotAvailable, "The Secret Service did not answer within " +
                                                  std::to_string(timeout.count()) +
                                                  " ms; the operation was cancelled."};
    if (error != nullptr && (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                             g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
                             g_error_matches(error, G_IO_ERROR, G_IO_ERROR_FAILED)))
        return {KeychainError::kNotAvailable,
                "No Secret Service is available (is a keyring such as GNOME Keyring or KWallet running?): " + detail};
    if (error != nullptr && g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return {KeychainError::kAuthFailed, "The keyring is locked and was not unlocked: " + detail};
    // A cancellation that the deadline did not cause is read as the unlock prompt being dismissed.
    if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return {KeychainError::kAuthFailed, "Unlocking the keyring was dismissed: " + detail};
    return {KeychainError::kNotAvailable, "The Secret Service failed: " + detail};
}

}  // namespace

SecretServiceKeychain::SecretServiceKeychain(std::chrono::milliseconds timeout, LogLine log)
    : timeout_(timeout), log_(std::move(log)) {
    if (!log_) log_ = [](const std::string& line) { SystemLog::shared().write(line); };
}

Result<std::optional<std::string>> SecretServiceKeychain::read_password(const std::string& service,
                                                                        const std::string& account) {
    Deadline deadline(timeout_);
    GError* g_error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), deadline.cancellable(), &g_error, "service", service.c_str(),
                                                "account", account.c_str(), nullptr);
    // A null secret alone means no matching item, unless the deadline ran out, which cancels the
    // lookup.
    if (g_error != nullptr || (secret == nullptr && deadline.expired())) {
        const KeychainError error = failure(g_error, deadline, timeout_);
        log_("Reading the password from the keyring failed: " + error.description);
        if (g_error != nullptr) g_error_free(g_error);
        // A secret returned alongside an error is still freed.
        if (secret != nullptr) secret_password_free(secret);
        return SystemError(error);
    }
    // No error and no secret: no item matches this service and account.
    if (secret == nullptr) return SystemError(KeychainError::with_status(KeychainError::kItemNotFound));
    std::optional<std::string> password;
    // An item with an empty secret is found, but reads as no password rather than as not found.
    if (*secret != '\0') password = std::string(secret);
    secret_password_free(secret);  // wipes the service's copy
    return password;
}

Status SecretServiceKeychain::write_password(const std::string& service, const std::string& account,
                                             const std::string& password) {
    Deadline deadline(timeout_);
    GError* g_error = nullptr;
    // Stored in the default collection under a fixed label; storing again for the same service and
    // account uses the same attributes.
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Tarnwick unlock password",
                                                       password.c_str(), deadline.cancellable(), &g_error, "service",
                                                       service.c_str(), "account", account.c_str(), nullptr);
    // Success needs both a true result and no error.
    if (stored && g_error == nullptr) return Status::success();
    const KeychainError error = failure(g_error, deadline, timeout_);
    log_("Storing the password in the keyring failed: " + error.description);
    if (g_error != nullptr) g_error_free(g_error);
    return SystemError(error);
}

Status SecretServiceKeychain::delete_password(const std::string& service, const std::string& account) {
    Deadline deadline(timeout_);
    GError* g_error = nullptr;
    const gboolean removed = secret_password_clear_sync(schema(), deadline.cancellable(), &g_error, "service",
                                                        service.c_str(), "account", account.c_str(), nullptr);
    // A false result alone means nothing matched, unless the deadline had cancelled the call.
    if (g_error != nullptr || (!removed && deadline.expired())) {
        const KeychainError error = failure(g_error, deadline, timeout_);
        log_("Deleting the password from the keyring failed: " + error.description);
        if (g_error != nullptr) g_error_free(g_error);
        return SystemError(error);
    }
    // No error and nothing removed: no item matched this service and account.
    if (!removed) return SystemError(KeychainError::with_status(KeychainError::kItemNotFound));
    return Status::success();
}

}  // namespace platform
