#include <GLFW/glfw3.h>  // with the system's GL header
#include <backends/imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "localization/catalogue.h"
#include "platform/mapped_file.h"
#include "ui/fonts.h"
#include "ui/language_names.h"

namespace korvane {

namespace {

constexpr float kFontSize = 16.0f;
constexpr float kBuiltInFontSize = 13.0f;

// Printable ASCII and Latin-1; everything else is added when the window first needs it.
constexpr ImWchar kBaseRanges[] = {0x0020, 0x00FF, 0xFFFD, 0xFFFD, 0};
// What a frame spends at most on adding glyphs (a CJK glyph takes about 0.1 ms at 16 px).
constexpr std::chrono::milliseconds kFrameShare{8};

// The atlas's alpha pixels of rows [first, end) copied into its texture, as the renderer made
// it (RGBA, white with the glyph's alpha).
void upload_rows(const ImFontAtlas& atlas, int first, int end) {
    const auto width = static_cast<std::size_t>(atlas.TexWidth);
    const unsigned char* alpha = atlas.TexPixelsAlpha8 + static_cast<std::size_t>(first) * width;
    std::vector<ImU32> rgba(width * static_cast<std::size_t>(end - first));
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = IM_COL32(255, 255, 255, alpha[i]);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(atlas.TexID)));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, atlas.TexWidth, end - first, GL_RGBA,
                    GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

// The RGBA copy of the atlas's pixels, once the GPU has it; the alpha stays for new glyphs.
void drop_rgba_pixels(ImFontAtlas& atlas) {
    if (!atlas.TexPixelsRGBA32) return;
    IM_FREE(atlas.TexPixelsRGBA32);
    atlas.TexPixelsRGBA32 = nullptr;
}

}  // namespace

WindowFonts::WindowFonts(Language language, float scale) : scale_(scale) {
    wanted_.AddRanges(kBaseRanges);
    need_language(language);
    pending_.clear();  // the first build below takes in what was asked for so far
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
    for (const std::string_view name : language_names())  // shown in either language
        need_text(name);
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
        pending_.push_back(static_cast<ImWchar>(c));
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
        config.SizePixels = kFontSize * scale_;
        registered = atlas_.AddFontFromMemoryTTF(const_cast<void*>(file->data()),
                                                 static_cast<int>(file->size()), config.SizePixels,
                                                 &config, ranges_.Data) != nullptr;
        config_ = config;
        config_.FontData = nullptr;
    }
    if (!registered) {
        ImFontConfig config;
        config.SizePixels = kBuiltInFontSize * scale_;
        atlas_.AddFontDefault(&config);
    }
    can_add_ = registered;  // the built-in font has nothing more to add
    atlas_.Build();
    shelves_ = shelves_after_build(atlas_);
    for (ImFontConfig& added : atlas_.ConfigData)
        if (file && added.FontData == file->data()) added.FontData = nullptr;  // the mapping's
    atlas_.ClearInputData();
    pending_.clear();  // all that was wanted is in
    on_gpu_ = false;
}

void WindowFonts::finish_on_gpu() {
    // The renderer may have made the texture already, when it set itself up.
    if (!atlas_.TexID) ImGui_ImplOpenGL3_CreateFontsTexture();
    // The GPU has the atlas now; only its alpha stays in memory (a byte a pixel), for the
    // glyphs added later.
    drop_rgba_pixels(atlas_);
    if (max_texture_height_ == 0) {
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        max_texture_height_ = size > 0 ? size : 4096;
    }
    ImGuiStyle fresh;
    fresh.ScaleAllSizes(scale_);
    ImGui::GetStyle() = fresh;
    on_gpu_ = true;
}

void WindowFonts::add_pending() {
    const std::optional<MappedFile> file =
        can_add_ && font_ ? MappedFile::open(font_->path) : std::nullopt;
    if (!file) {
        pending_.clear();  // drawn with the fallback glyph
        return;
    }
    const std::span<const unsigned char> data(static_cast<const unsigned char*>(file->data()),
                                              file->size());
    const AtlasGrowth growth =
        add_glyphs(atlas_, *atlas_.Fonts[0], config_, data, pending_, shelves_, max_texture_height_,
                   std::chrono::steady_clock::now() + kFrameShare);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(growth.taken));
    if (growth.taller) {  // a new texture of the new size
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        drop_rgba_pixels(atlas_);
    } else if (growth.end_row > growth.first_row) {
        upload_rows(atlas_, growth.first_row, growth.end_row);
    }
    if (growth.full) dirty_ = true;  // built again, as wide as it needs
}

bool WindowFonts::rebuild_if_needed() {
    wait_first_build();
    if (dirty_) {
        dirty_ = false;
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        build();
    }
    if (on_gpu_) {
        if (pending_.empty()) return false;
        add_pending();
        return true;
    }
    finish_on_gpu();
    return true;
}

}  // namespace korvane
