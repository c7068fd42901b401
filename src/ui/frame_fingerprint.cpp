/*
 * Reduces an ImGui frame's draw data to one 64-bit number, so that frames can be compared without
 * keeping their geometry. The sizes, vertices, indices and commands go in drawing order through a
 * Hasher, whose state depends on everything added before. Textures count by id, not by their
 * pixels.
 */
#include "ui/frame_fingerprint.h"

#include <cstring>
#include <type_traits>

namespace korvane {

namespace {

// Eight bytes at a time with a multiply and a rotate: a frame's vertices are some hundred
// kilobytes, read a few times a second while a download runs.
class Hasher {
  public:
    void add_bytes(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (; size >= 8; bytes += 8, size -= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes, 8);
            mix(word);
        }
        // Zero to seven bytes are left here, so the top byte is free for their count on a
        // little-endian machine. Eleven bytes mix one full word, then three bytes tagged with 3;
        // the tag tells trailing zeros from a shorter input.
        std::uint64_t tail = 0;
        std::memcpy(&tail, bytes, size);
        const std::uint64_t length = size;
        mix(tail ^ (length << 56));
    }
    template <typename T>
    void add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        add_bytes(&value, sizeof value);
    }
    std::uint64_t value() const { return state_; }

  private:
    void mix(std::uint64_t word) {
        // The multiply carries changes only towards higher bits; the rotate brings them back down
        // for the next word.
        state_ = (state_ ^ word) * 0x9E3779B97F4A7C15ULL;
        state_ = (state_ << 29) | (state_ >> 35);
    }
    std::uint64_t state_ = 0x243F6A8885A308D3ULL;
};

}  // namespace

std::uint64_t frame_fingerprint(const ImDrawData& frame) {
    Hasher hash;
    hash.add(frame.DisplaySize);
    hash.add(frame.FramebufferScale);
    hash.add(frame.CmdListsCount);
    for (int list = 0; list < frame.CmdListsCount; ++list) {
        const ImDrawList& draw = *frame.CmdLists[list];
        // The size goes in first, to mark where one buffer ends and the next begins.
        hash.add(draw.VtxBuffer.Size);
        hash.add_bytes(draw.VtxBuffer.Data,
                       static_cast<std::size_t>(draw.VtxBuffer.Size) * sizeof(ImDrawVert));
        hash.add(draw.IdxBuffer.Size);
        hash.add_bytes(draw.IdxBuffer.Data,
                       static_cast<std::size_t>(draw.IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& command : draw.CmdBuffer) {
            // Added field by field, as hashing the whole struct would take in any padding bytes,
            // which may differ between equal commands.
            hash.add(command.ClipRect);
            hash.add(command.TextureId);
            hash.add(command.VtxOffset);
            hash.add(command.IdxOffset);
            hash.add(command.ElemCount);
            hash.add(command.UserCallback);
            hash.add(command.UserCallbackData);
        }
    }
    return hash.value();
}

}  // namespace korvane
