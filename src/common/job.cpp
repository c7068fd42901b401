#include "common/job.h"

#include <system_error>
#include <thread>

namespace korvane {

std::expected<JobHandle, std::string> start_job(JobKind kind, JobBody body,
                                                std::function<void()> wake) {
    auto [sender, receiver] = make_channel<JobEvent>(std::move(wake));
    std::stop_source stop;
    try {
        // Detached: the window may close before the job ends; the job holds only its own
        // sender and token, so it can outlive everything else.
        std::thread([body = std::move(body), token = stop.get_token(),
                     events = std::move(sender)]() mutable {
            auto result = body(token, events);
            events.send({JobEvent::Finished{std::move(result)}});
        }).detach();
    } catch (const std::system_error& error) {
        return std::unexpected(std::string(error.what()));
    }
    return JobHandle{kind, std::move(receiver), std::move(stop)};
}

}  // namespace korvane
