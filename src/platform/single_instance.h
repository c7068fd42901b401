// One running korvane per program folder. The first start holds the folder's lock for as long
// as it runs (the system drops it when the process ends, however it ends) and listens on a
// channel named from the folder; a later start finds the lock held, sends its request there
// and runs nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// What a later start asks of the running one: its window to the front, and the links it was
// given, if any, to join the queue.
struct InstanceRequest {
    std::vector<std::string> links;

    bool operator==(const InstanceRequest&) const = default;
};

// The most bytes a request may take on the channel; a longer one is refused whole.
inline constexpr std::size_t kMaxInstanceRequestBytes = 4 << 20;

// A request as the channel carries it: a first line naming the protocol, one "link <url>" line
// per link (line breaks inside a link become spaces), and a last line "end". New kinds of line
// can be added; a reader skips those it does not know.
std::string encode_instance_request(const InstanceRequest& request);
// nullopt for bytes that are not a whole request.
std::optional<InstanceRequest> decode_instance_request(std::string_view bytes);

// The name the lock and the channel take from folder: a hash of its full path (case-folded
// where the system's names are), so that one folder reached by two spellings is one name.
std::string instance_key(const std::filesystem::path& folder);

// The folder's lock, held while this object lives.
class InstanceLock {
  public:
    struct Impl;
    explicit InstanceLock(std::unique_ptr<Impl> impl);
    InstanceLock(InstanceLock&&) noexcept;
    InstanceLock& operator=(InstanceLock&&) noexcept;
    ~InstanceLock();  // stops listening, then drops the lock

    // Answers later starts: on_request runs on a thread of the lock's own, once for each
    // request, after the sender has been told it arrived. Once only.
    void listen(std::function<void(InstanceRequest)> on_request);
    // Ends the listening thread and waits for it; the lock stays held.
    void stop_listening();

  private:
    std::unique_ptr<Impl> impl_;
};

// Takes folder's lock: the lock, or nullopt when another process holds it. The error says why
// the lock could not even be tried (the caller may run without it).
std::expected<std::optional<InstanceLock>, std::string> claim_program_folder(
    const std::filesystem::path& folder);

// Hands request to the process that holds folder's lock and lets it take the foreground; the
// error says why it could not be reached.
std::expected<void, std::string> send_to_running_instance(const std::filesystem::path& folder,
                                                          const InstanceRequest& request);

}  // namespace korvane
