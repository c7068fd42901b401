/*
 * Runs the blocking system dialog on its own thread and hands the answer back through a
 * mutex-guarded state. Opening marks the state open and starts the thread, which stores the
 * result, clears the mark, wakes a waiting destructor and then calls closed. The window's side
 * polls or takes the result under the same mutex.
 */
#include "platform/path_picker.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace korvane {

struct PathPicker::Shared {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool open = false;
    std::optional<PickedPath> result;
};

PathPicker::~PathPicker() {
    if (!thread_.joinable()) return;
    // The dialog may not be up yet when the first request comes: ask again until it has gone.
    std::unique_lock lock(shared_->mutex);
    while (shared_->open) {
        lock.unlock();
        // Called unlocked, since the dialog's thread needs the mutex to store its result and clear
        // open.
        close_picker_dialog();
        lock.lock();
        shared_->done_changed.wait_for(lock, std::chrono::milliseconds(100),
                                       [this] { return !shared_->open; });
    }
    lock.unlock();
    thread_.join();
}

bool PathPicker::open(PickRequest request, GLFWwindow* owner, std::function<void()> closed) {
    if (!shared_) shared_ = std::make_shared<Shared>();
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->open) return false;
        shared_->open = true;
        shared_->result.reset();
    }
    // That thread may still be inside closed, so this can wait for it; closed must not call open
    // itself, or the thread would join itself.
    if (thread_.joinable()) thread_.join();  // the last dialog's thread, already past its end
    try {
        thread_ = std::thread(
            [shared = shared_, request = std::move(request), owner, closed = std::move(closed)] {
                PickedPath picked = pick_path(request, owner);
                {
                    std::lock_guard lock(shared->mutex);
                    // Result and open change under one lock, so whoever sees the dialog closed
                    // also finds its answer.
                    shared->result = std::move(picked);
                    shared->open = false;
                }
                shared->done_changed.notify_all();
                if (closed) closed();
            });
    } catch (const std::system_error&) {  // no thread to be had: no dialog either
        std::lock_guard lock(shared_->mutex);
        // Without this, is_open would stay true and every later open would be refused.
        shared_->open = false;
        return false;
    }
    return true;
}

bool PathPicker::is_open() const {
    if (!shared_) return false;
    std::lock_guard lock(shared_->mutex);
    return shared_->open;
}

std::optional<PickedPath> PathPicker::take_result() {
    if (!shared_) return std::nullopt;
    std::lock_guard lock(shared_->mutex);
    std::optional<PickedPath> result = std::move(shared_->result);
    // A moved-from optional still holds a value, so without the reset the answer could be taken
    // twice.
    shared_->result.reset();
    return result;
}

}  // namespace korvane
