/*
 * Holds D-Bus calls in three deques, one per priority, and keeps at most kMaxCallsInFlight of them
 * awaiting replies through the receiver. call queues a call and pumps; each reply frees a slot and
 * pumps again. A call the bus refuses with LimitsExceeded waits in refused_calls_ until a timer
 * puts it back at the head of its deque.
 */
#include "platform/linux/bluetooth/bluez_call_queue.h"

#include <algorithm>
#include <utility>

#include "platform/linux/bluetooth/bluez_dbus.h"

namespace platform {

void BluezCallQueue::call(QDBusMessage message, Priority priority, std::function<bool()> wanted,
                          BluezBusReceiver::Handler on_reply, int timeout_ms) {
    // The priority's value indexes waiting_, so first (0) is served before connect (2).
    waiting_[static_cast<std::size_t>(priority)].push_back(
        std::make_shared<Call>(Call{std::move(message), priority, std::move(wanted), std::move(on_reply), timeout_ms}));
    pump();
}

void BluezCallQueue::drop_waiting() {
    for (auto& queue : waiting_) queue.clear();
    refused_calls_.clear();
    // The timer's task would otherwise run later on the emptied list.
    retry_timer_.cancel();
}

std::size_t BluezCallQueue::waiting() const {
    // Refused calls count as waiting, since they will be sent again.
    std::size_t count = refused_calls_.size();
    for (const auto& queue : waiting_) count += queue.size();
    return count;
}

void BluezCallQueue::pump() {
    for (auto& queue : waiting_) {
        // A lower deque is reached only once a higher one is empty; at the limit, each later deque
        // is skipped as well.
        while (in_flight_ < kMaxCallsInFlight && !queue.empty()) {
            auto next = std::move(queue.front());
            queue.pop_front();
            // Asked for long ago, perhaps: the link it was for may be gone.
            if (next->wanted && !next->wanted()) continue;
            send(std::move(next));
        }
    }
}

void BluezCallQueue::send(std::shared_ptr<Call> call) {
    most_in_flight_ = std::max(most_in_flight_, ++in_flight_);
    ++sent_;
    receiver_.call(
        call->message,
        [this, call, alive = std::weak_ptr<bool>(alive_)](const QDBusMessage& reply) {
            // Freed before the handler runs, so calls it makes can take this slot.
            --in_flight_;
            if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == kLimitsExceeded) {
                ++refused_;
                bluez::log_line(call->message.member().toStdString() + " " + call->message.path().toStdString() +
                                " refused by the bus, sent again: " + bluez::error_text(reply));
                refused_calls_.push_back(call);
                if (!retry_timer_.active())
                    retry_timer_.start(kRefusedCallRetryDelay, [this] {
                        // Back at the head of their turn: they were sent before the ones waiting.
                        while (!refused_calls_.empty()) {
                            // Taken from the back and pushed to the front, so refused A then B end
                            // up as A, B ahead of the rest.
                            auto again = std::move(refused_calls_.back());
                            refused_calls_.pop_back();
                            waiting_[static_cast<std::size_t>(again->priority)].push_front(std::move(again));
                        }
                        pump();
                    });
            } else {
                // The handler may send more (the slot is free already), or
                // drop the central that owns this queue.
                call->on_reply(reply);
                // The queue is gone, so neither this nor its members may be touched.
                if (alive.expired()) return;
            }
            pump();
        },
        call->timeout_ms);
}

}  // namespace platform
