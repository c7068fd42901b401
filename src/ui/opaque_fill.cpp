#include "ui/opaque_fill.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace korvane {

namespace {

// The colour travels in the callback's data pointer itself, so that the draw command says all
// that it draws (the frame's fingerprint reads it).
void clear_rectangle(const ImDrawList*, const ImDrawCmd* command) {
    const ImDrawData* frame = ImGui::GetDrawData();
    if (frame == nullptr) return;
    const ImVec2 scale = frame->FramebufferScale;
    const ImVec2 origin = frame->DisplayPos;
    const float left = (command->ClipRect.x - origin.x) * scale.x;
    const float top = (command->ClipRect.y - origin.y) * scale.y;
    const float right = (command->ClipRect.z - origin.x) * scale.x;
    const float bottom = (command->ClipRect.w - origin.y) * scale.y;
    if (right <= left || bottom <= top) return;
    const float height = frame->DisplaySize.y * scale.y;
    // The renderer sets its own scissor rectangle for each of its commands, and the clear colour
    // is set anew before every frame.
    glScissor(static_cast<GLint>(std::lround(left)),
              static_cast<GLint>(std::lround(height - bottom)),
              static_cast<GLsizei>(std::lround(right - left)),
              static_cast<GLsizei>(std::lround(bottom - top)));
    const ImVec4 colour = ImGui::ColorConvertU32ToFloat4(
        static_cast<ImU32>(reinterpret_cast<std::uintptr_t>(command->UserCallbackData)));
    glClearColor(colour.x, colour.y, colour.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

ImU32 opaque_over(const ImVec4& colour, const ImVec4& clear) {
    const float a = std::clamp(colour.w, 0.0f, 1.0f);
    return ImGui::ColorConvertFloat4ToU32(ImVec4(colour.x * a + clear.x * (1.0f - a),
                                                 colour.y * a + clear.y * (1.0f - a),
                                                 colour.z * a + clear.z * (1.0f - a), 1.0f));
}

void add_opaque_fill(ImDrawList& list, ImVec2 min, ImVec2 max, ImU32 colour) {
    list.PushClipRect(min, max, false);
    list.AddCallback(clear_rectangle, reinterpret_cast<void*>(static_cast<std::uintptr_t>(colour)));
    list.PopClipRect();
}

}  // namespace korvane
