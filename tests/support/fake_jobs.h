// The App's job starter for tests: each job it starts is a channel whose events the test sends,
// so that a test plays a download, an install or a probe without a thread or a process.
#pragma once

#include <algorithm>
#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "common/channel.h"
#include "common/probe_result.h"
#include "tools/locations.h"
#include "tools/tool.h"

namespace korvane::test {

struct FakeJobs {
    struct Started {
        JobOrder order;
        JobEventSender events;  // the test's end of the job
        std::stop_source stop;  // shares its state with the App's handle
    };
    std::vector<Started> started;  // in the order the App started them
    std::set<JobKind> real;        // kinds whose bodies run for real, on threads of their own
    std::function<void()> wake;    // for the real ones

    // The starter for AppServices::start_job; this object must outlive the App.
    JobStarter starter() {
        return
            [this](const JobOrder& order, JobBody body) -> std::expected<JobHandle, std::string> {
                if (real.contains(order.kind)) return start_job(order.kind, std::move(body), wake);
                auto [tx, rx] = make_channel<JobEvent>();
                std::stop_source stop;
                started.push_back({order, std::move(tx), stop});
                return JobHandle{order.kind, std::move(rx), stop};
            };
    }

    // The newest job of kind (and of subject, when given); nullptr when none was started.
    Started* newest(JobKind kind, std::string_view subject = {}) {
        const auto it = std::find_if(started.rbegin(), started.rend(), [&](const Started& s) {
            return s.order.kind == kind && (subject.empty() || s.order.subject == subject);
        });
        return it == started.rend() ? nullptr : &*it;
    }
    std::size_t count(JobKind kind) const {
        return static_cast<std::size_t>(
            std::ranges::count(started, kind, [](const Started& s) { return s.order.kind; }));
    }
};

// The link url typed at now, its probe due with a yt-dlp in the App's tool folder (there for
// the probe's start only), and answered: result, when given, then the end. The probe's status.
inline ProbeStatus answer_probe(
    App& app, FakeJobs& jobs, std::string url, std::shared_ptr<const ProbeResult> result,
    Cancellable<> end = {},
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
    const auto yt_dlp = tool_path(app.services().tools, Tool::YtDlp);
    if (!yt_dlp) return ProbeStatus::None;
    const bool made = !std::filesystem::exists(*yt_dlp);
    if (made) std::ofstream(*yt_dlp).put('\n');
    app.edit_settings().url = url;
    poll_link_probe(app, now);
    poll_link_probe(app, now + kProbeDelay);
    if (made) std::filesystem::remove(*yt_dlp);
    FakeJobs::Started* started = jobs.newest(JobKind::Probe, url);
    if (!started) return app.link_probe().status;
    if (result) started->events.send({JobEvent::Probed{std::move(result)}});
    started->events.send({JobEvent::Finished{std::move(end)}});
    poll_link_probe(app, now + kProbeDelay);
    return app.link_probe().status;
}

// The card of url as a probe that answered result shows it. Whether it is shown.
inline bool show_probe_answer(App& app, FakeJobs& jobs, std::string url,
                              std::shared_ptr<const ProbeResult> result) {
    return answer_probe(app, jobs, std::move(url), std::move(result)) == ProbeStatus::Done;
}

}  // namespace korvane::test
