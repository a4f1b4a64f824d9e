#include "platform/system/identity_authority.h"

#include <string.h>

#include <exception>
#include <optional>

#include "platform/runtime/dispatch_queue.h"

namespace platform {
namespace {

// One worker for the whole process, never ended: a check may still run
// while its asker goes away, and answers on the main queue regardless.
const std::shared_ptr<DispatchQueue>& checks() {
    static auto* queue = new std::shared_ptr<DispatchQueue>(DispatchQueue::create_serial("password-check"));
    return *queue;
}

}  // namespace

void IdentityAuthority::check_password_later(uid_t uid, std::string password, Answer answer) {
    checks()->async(
        [self = shared_from_this(), uid, password = std::move(password), answer = std::move(answer)]() mutable {
            std::optional<Result<bool>> outcome;
            try {
                outcome.emplace(self->check_password(uid, password));
            } catch (const std::exception& error) {
                outcome.emplace(Result<bool>::failure(std::string("The password check failed: ") + error.what()));
            } catch (...) {
                outcome.emplace(Result<bool>::failure("The password check failed."));
            }
            explicit_bzero(password.data(), password.size());
            DispatchQueue::main()->async([answer = std::move(answer), outcome = std::move(*outcome)] {
                if (answer) answer(outcome);
            });
        });
}

void IdentityAuthority::drain_checks() {
    checks()->drain();
}

}  // namespace platform
