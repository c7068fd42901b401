#include <backends/imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <optional>

#include "localization/catalogue.h"
#include "ui/fonts.h"
#include "platform/mapped_file.h"

namespace korvane {

namespace {

constexpr float kFontSize = 16.0f;
constexpr float kBuiltInFontSize = 13.0f;

// Printable ASCII and Latin-1; everything else is added when the window first needs it.
constexpr ImWchar kBaseRanges[] = {0x0020, 0x00FF, 0xFFFD, 0xFFFD, 0};

}  // namespace

WindowFonts::WindowFonts() : font_(find_japanese_font().or_else(find_latin_font)) {
    wanted_.AddRanges(kBaseRanges);
}

void WindowFonts::need_language(Language language) {
    bool& seen = languages_seen_[language == Language::English ? 0 : 1];
    if (seen) return;
    seen = true;
    for (const std::string_view text : catalogue_texts(language))
        need_text(text);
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

    // Mapped, not read: only the tables and glyphs the atlas uses are ever paged in, and the
    // mapping goes once the atlas is built.
    const std::optional<MappedFile> file = font_ ? MappedFile::open(font_->path) : std::nullopt;
    bool registered = false;
    if (file) {
        ranges_.clear();
        wanted_.BuildRanges(&ranges_);
        ImFontConfig config;
        config.FontNo = font_->face_index;
        config.OversampleH = 1;  // CJK glyphs gain nothing from horizontal oversampling
        config.OversampleV = 1;
        config.PixelSnapH = true;
        // Marked as the atlas's own, or ImGui would copy the whole file (20 MB for a CJK
        // collection) onto the heap; the atlas is kept from freeing it below.
        config.FontDataOwnedByAtlas = true;
        registered = io.Fonts->AddFontFromMemoryTTF(
                         const_cast<void*>(file->data()), static_cast<int>(file->size()),
                         kFontSize * scale_, &config, ranges_.Data) != nullptr;
    }
    if (!registered) {
        ImFontConfig config;
        config.SizePixels = kBuiltInFontSize * scale_;
        io.Fonts->AddFontDefault(&config);
    }
    io.Fonts->Build();
    for (ImFontConfig& added : io.Fonts->ConfigData)
        if (file && added.FontData == file->data()) added.FontData = nullptr;  // the mapping's
    ImGui_ImplOpenGL3_CreateFontsTexture();
    // The GPU has the atlas now; the pixels and the font file need not stay in memory.
    io.Fonts->ClearTexData();
    io.Fonts->ClearInputData();

    ImGuiStyle fresh;
    fresh.ScaleAllSizes(scale_);
    ImGui::GetStyle() = fresh;
    return true;
}

}  // namespace korvane
