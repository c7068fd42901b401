#include <backends/imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <optional>
#include <system_error>

#include "localization/catalogue.h"
#include "platform/mapped_file.h"
#include "ui/fonts.h"

namespace korvane {

namespace {

constexpr float kFontSize = 16.0f;
constexpr float kBuiltInFontSize = 13.0f;

// Printable ASCII and Latin-1; everything else is added when the window first needs it.
constexpr ImWchar kBaseRanges[] = {0x0020, 0x00FF, 0xFFFD, 0xFFFD, 0};

}  // namespace

WindowFonts::WindowFonts(Language language, float scale) : scale_(scale) {
    wanted_.AddRanges(kBaseRanges);
    need_language(language);
    dirty_ = false;  // the first build below takes in what was asked for so far
    const auto first = [this] {
        font_ = find_japanese_font().or_else(find_latin_font);
        build();
    };
    try {
        first_build_ = std::thread(first);
    } catch (const std::system_error&) {
        first();  // no thread to spare: the same work, in turn
    }
}

WindowFonts::~WindowFonts() {
    wait_first_build();
}

void WindowFonts::wait_first_build() {
    if (first_build_.joinable()) first_build_.join();
}

ImFontAtlas* WindowFonts::atlas() {
    wait_first_build();
    return &atlas_;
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

void WindowFonts::build() {
    atlas_.Clear();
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
        registered = atlas_.AddFontFromMemoryTTF(const_cast<void*>(file->data()),
                                                 static_cast<int>(file->size()), kFontSize * scale_,
                                                 &config, ranges_.Data) != nullptr;
    }
    if (!registered) {
        ImFontConfig config;
        config.SizePixels = kBuiltInFontSize * scale_;
        atlas_.AddFontDefault(&config);
    }
    atlas_.Build();
    for (ImFontConfig& added : atlas_.ConfigData)
        if (file && added.FontData == file->data()) added.FontData = nullptr;  // the mapping's
    atlas_.ClearInputData();
    on_gpu_ = false;
}

void WindowFonts::finish_on_gpu() {
    // The renderer may have made the texture already, when it set itself up.
    if (!atlas_.TexID) ImGui_ImplOpenGL3_CreateFontsTexture();
    // The GPU has the atlas now; its pixels need not stay in memory.
    atlas_.ClearTexData();
    ImGuiStyle fresh;
    fresh.ScaleAllSizes(scale_);
    ImGui::GetStyle() = fresh;
    on_gpu_ = true;
}

bool WindowFonts::rebuild_if_needed() {
    wait_first_build();
    if (dirty_) {
        dirty_ = false;
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        build();
    }
    if (on_gpu_) return false;
    finish_on_gpu();
    return true;
}

}  // namespace korvane
