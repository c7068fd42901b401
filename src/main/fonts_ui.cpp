/*
 * Keeps the font atlas in step with the characters the window needs. need_text and set_scale only
 * record what is wanted and set dirty_; rebuild_if_needed does the costly work of reading the font
 * file, rasterising the wanted glyphs and uploading the texture, then resets the style to the
 * current scale. That step needs an ImGui context and a current GL context with the OpenGL backend
 * started.
 */
#include <backends/imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "localization/catalogue.h"
#include "main/fonts.h"

namespace korvane {

namespace {

constexpr float kFontSize = 16.0f;
constexpr float kBuiltInFontSize = 13.0f;

// Printable ASCII and Latin-1, and the kana and full-width forms that Japanese titles use most.
constexpr ImWchar kBaseRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0x3000, 0x30FF,
                                   0xFF00, 0xFFEF, 0xFFFD, 0xFFFD, 0};

// An empty file counts as unreadable, so the caller falls back to the built-in font.
std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad() || bytes.empty()) return std::nullopt;
    return bytes;
}

}  // namespace

WindowFonts::WindowFonts() : font_(find_japanese_font()) {
    wanted_.AddRanges(kBaseRanges);
    for (const std::string_view text : all_catalogue_texts())
        need_text(text);
    dirty_ = true;
}

void WindowFonts::need_text(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (static_cast<unsigned char>(*p) < 0x80) {  // ASCII is always there
            ++p;
            continue;
        }
        unsigned int c = 0;
        // Advances by the whole sequence, three bytes for "日". A character above U+FFFF, such as
        // U+1F600, is skipped and asks for no rebuild.
        p += ImTextCharFromUtf8(&c, p, end);
        if (c > 0xFFFF || wanted_.GetBit(c)) continue;
        wanted_.SetBit(c);
        dirty_ = true;
    }
}

void WindowFonts::set_scale(float scale) {
    if (scale == scale_) return;
    scale_ = scale;
    dirty_ = true;
}

bool WindowFonts::rebuild_if_needed() {
    if (!dirty_) return false;
    dirty_ = false;
    ImGuiIO& io = ImGui::GetIO();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    io.Fonts->Clear();

    bool registered = false;
    if (font_) {
        if (auto bytes = read_file(font_->path)) {
            ranges_.clear();
            wanted_.BuildRanges(&ranges_);
            ImFontConfig config;
            config.FontNo = font_->face_index;
            config.OversampleH = 1;  // CJK glyphs gain nothing from horizontal oversampling
            config.OversampleV = 1;
            config.PixelSnapH = true;
            config.FontDataOwnedByAtlas = true;
            // The atlas owns this block and releases it with ImGui's allocator, so it has to come
            // from IM_ALLOC; the string's own copy is dropped before the build.
            void* data = IM_ALLOC(bytes->size());
            std::memcpy(data, bytes->data(), bytes->size());
            const int size = static_cast<int>(bytes->size());
            bytes.reset();
            registered = io.Fonts->AddFontFromMemoryTTF(data, size, kFontSize * scale_, &config,
                                                        ranges_.Data) != nullptr;
        }
    }
    // Reached when no font was found, or its file could not be read or added. At scale 1.5 the
    // built-in font is 19.5 pixels, against 24 for the system font.
    if (!registered) {
        ImFontConfig config;
        config.SizePixels = kBuiltInFontSize * scale_;
        io.Fonts->AddFontDefault(&config);
    }
    io.Fonts->Build();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    // The GPU has the atlas now; the pixels and the font file need not stay in memory.
    io.Fonts->ClearTexData();
    io.Fonts->ClearInputData();

    // Starts from default sizes because ScaleAllSizes multiplies what is there: going from 1.5 to
    // 2 on the old style would give 3 times. Colours and other style settings return to their
    // defaults too.
    ImGuiStyle fresh;
    fresh.ScaleAllSizes(scale_);
    ImGui::GetStyle() = fresh;
    return true;
}

}  // namespace korvane
