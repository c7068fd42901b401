// Unbounded channel: many senders, one receiver, aware of either side going away.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace korvane {

template <typename T>
class Sender;
template <typename T>
class Receiver;

// Makes a channel. wake, if given, is called (from the sending thread) when a value arrives
// after the receiver last re-armed it, and when the last sender goes away.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::function<void()> wake = {});

namespace channel_detail {

template <typename T>
struct Shared {
    std::mutex mutex;
    std::deque<T> queue;                    // guarded by mutex
    std::size_t senders = 0;                // guarded by mutex
    bool receiver_alive = true;             // guarded by mutex
    std::function<void()> wake;             // set before the first send; called outside the lock
    std::atomic<bool> wake_pending{false};  // one wake-up per burst
};

}  // namespace channel_detail

// What try_recv found when it returned nothing.
enum class RecvState { Empty, Disconnected };

template <typename T>
class Sender {
  public:
    Sender(const Sender& other) : shared_(other.shared_) { attach(); }
    Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(shared_, other.shared_);
        return *this;
    }
    ~Sender() { detach(); }

    // Queues the value; false when the receiver is gone (the value is dropped).
    bool send(T value) {
        if (!shared_) return false;
        bool first_of_burst = false;
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->receiver_alive) return false;
            shared_->queue.push_back(std::move(value));
        }
        if (shared_->wake) first_of_burst = !shared_->wake_pending.exchange(true);
        if (first_of_burst) shared_->wake();
        return true;
    }

  private:
    friend std::pair<Sender<T>, Receiver<T>> make_channel<T>(std::function<void()>);

    explicit Sender(std::shared_ptr<channel_detail::Shared<T>> shared)
        : shared_(std::move(shared)) {
        attach();
    }
    void attach() {
        if (!shared_) return;
        std::lock_guard lock(shared_->mutex);
        ++shared_->senders;
    }
    void detach() {
        if (!shared_) return;
        bool wake = false;
        {
            std::lock_guard lock(shared_->mutex);
            wake = --shared_->senders == 0 && shared_->receiver_alive;
        }
        // The receiver may be waiting to learn that everyone has gone.
        if (wake && shared_->wake && !shared_->wake_pending.exchange(true)) shared_->wake();
        shared_.reset();
    }

    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <typename T>
class Receiver {
  public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            shared_ = std::move(other.shared_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Takes the oldest value without waiting.
    std::optional<T> try_recv() {
        RecvState ignored;
        return try_recv(ignored);
    }

    // As try_recv; on nothing, says whether the queue is empty or every sender is gone.
    std::optional<T> try_recv(RecvState& state) {
        std::lock_guard lock(shared_->mutex);
        if (shared_->queue.empty()) {
            state = shared_->senders == 0 ? RecvState::Disconnected : RecvState::Empty;
            return std::nullopt;
        }
        std::optional<T> value(std::move(shared_->queue.front()));
        shared_->queue.pop_front();
        return value;
    }

    // Moves everything queued into out in one lock; returns false once every sender is gone
    // and nothing was left.
    bool drain_into(std::deque<T>& out) {
        std::lock_guard lock(shared_->mutex);
        if (shared_->queue.empty()) return shared_->senders != 0;
        if (out.empty()) {
            std::swap(out, shared_->queue);
        } else {
            for (auto& v : shared_->queue)
                out.push_back(std::move(v));
            shared_->queue.clear();
        }
        return true;
    }

    // Re-arms the wake-up so the next send calls it again; call before draining.
    void rearm_wake() {
        if (shared_) shared_->wake_pending.store(false);
    }

    bool is_disconnected() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->senders == 0 && shared_->queue.empty();
    }

  private:
    friend std::pair<Sender<T>, Receiver<T>> make_channel<T>(std::function<void()>);

    explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> shared)
        : shared_(std::move(shared)) {}
    void close() {
        if (!shared_) return;
        std::deque<T> dropped;  // destroyed outside the lock
        {
            std::lock_guard lock(shared_->mutex);
            shared_->receiver_alive = false;
            std::swap(dropped, shared_->queue);
        }
        shared_.reset();
    }

    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::function<void()> wake) {
    auto shared = std::make_shared<channel_detail::Shared<T>>();
    shared->wake = std::move(wake);
    return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace korvane
