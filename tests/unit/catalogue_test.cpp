/*
 * Checks the table of interface texts, which tr searches by language and key, returning an empty
 * text for an unknown key. Fixed lookups pin single texts and near misses, and a sweep over
 * catalogue_keys then tests rules that hold for the whole table, so a newly added key is covered
 * without a change here. The last tests deal with texts that depend on other texts or on numbers
 * filled in later.
 */
#include "localization/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace korvane {
namespace {

// The two languages the loops below run over; the test of fixed lookups also covers values outside
// the named ones.
constexpr Language kBoth[] = {Language::English, Language::Japanese};

TEST(Catalogue, LooksUpBothLanguages) {
    EXPECT_EQ(tr(Language::English, "format"), "Format:");
    EXPECT_EQ(tr(Language::Japanese, "format"), "形式:");
    EXPECT_EQ(tr(Language::English, "url"), "URL:");
    EXPECT_EQ(tr(Language::Japanese, "url"), "URL:");
    EXPECT_EQ(tr(Language::English, "using_yt_dlp_at"), "Using yt-dlp at");
    EXPECT_EQ(tr(Language::Japanese, "using_yt_dlp_at"), "yt-dlp を使用しています:");
    EXPECT_EQ(tr(Language::Japanese, "unable_determine_install_location"),
              "ローカルインストール場所を判別できません。");
    EXPECT_EQ(tr(Language::English, "unable_determine_install_location"),
              "Unable to determine local install location");
    EXPECT_EQ(tr(Language::Japanese, "ffmpeg_ffprobe_update_failed"),
              "ffmpeg/ffprobe の更新に失敗しました:");
    EXPECT_EQ(tr(Language::English, "download_failed"), "Download failed:");
    EXPECT_EQ(tr(Language::English, "copy_all"), "Copy all");
    EXPECT_EQ(tr(Language::Japanese, "copy_all"), "すべてコピー");
    EXPECT_EQ(tr(Language::English, "eta"), "ETA");
    EXPECT_EQ(tr(Language::Japanese, "eta"), "残り");
    // Any number other than 0 reads as Japanese.
    EXPECT_EQ(tr(static_cast<Language>(7), "cancel"), "キャンセル");
    EXPECT_EQ(tr(static_cast<Language>(255), "cancel"), "キャンセル");
}

TEST(Catalogue, UnknownKeysGiveEmptyText) {
    // 34 bytes, one more than "unable_determine_install_location" with its 33, so this tries a
    // length just beyond that key.
    const std::string longest(34, 'a');
    for (const Language language : kBoth) {
        // Near misses of real keys: cut short, one byte longer, another case, or a changed last
        // letter. The view of "url\0" is given its length of 4, so the zero byte is part of the
        // key and must prevent a match with "url".
        for (const std::string_view key :
             {std::string_view(), std::string_view("u"), std::string_view("ur"),
              std::string_view("URL"), std::string_view("url "), std::string_view("url\0", 4),
              std::string_view("urlx"), std::string_view("formaT"), std::string_view("format:"),
              std::string_view("aaaaaaaaaaaaaaaaaaaaa"),  // 21 bytes: no key has that length
              std::string_view(longest), std::string_view("unable_determine_install_locatioN"),
              std::string_view("unable_determine_install_location_")}) {
            EXPECT_TRUE(tr(language, key).empty()) << key;
        }
    }
}

TEST(Catalogue, EveryKeyHasBothTexts) {
    const std::vector<std::string_view> keys = catalogue_keys();
    // As many texts as keys, and no key twice: a set drops duplicates, so its size would fall
    // below that of the list. Together with the lookups below this ties each key to a text in both
    // languages.
    EXPECT_EQ(keys.size(), catalogue_texts(Language::English).size());
    EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()).size(), keys.size())
        << "a key stands twice";
    for (const std::string_view key : keys) {
        for (const Language language : kBoth) {
            const std::string_view text = tr(language, key);
            EXPECT_FALSE(text.empty()) << key;
            EXPECT_NE(text.back(), ' ') << key;
            // Texts are views with an explicit length, so a zero byte inside one would be carried
            // along as a character and not end it.
            EXPECT_EQ(text.find('\0'), std::string_view::npos) << key;
        }
        // The length dispatch must not confuse a key with its one-byte-longer neighbour.
        EXPECT_TRUE(tr(Language::English, std::string(key) + "x").empty()) << key;
    }
    // Keys the window and the jobs use, looked up by the same text as in the code.
    for (const char* used : {"language", "download", "cancel", "ffmpeg_needed", "playlist_item",
                             "install_tools_cancelled", "config_saved"})
        EXPECT_NE(std::find(keys.begin(), keys.end(), used), keys.end()) << used;
}

// Told in the status and the log when a download needs FFmpeg and there is none.
TEST(Catalogue, FfmpegNeeded) {
    EXPECT_EQ(tr(Language::English, "ffmpeg_needed"),
              "FFmpeg is needed to save this video in the chosen format and quality. "
              "\"Install/update tools\" installs it.");
    EXPECT_EQ(tr(Language::Japanese, "ffmpeg_needed"),
              "選んだ形式と画質でこの動画を保存するには FFmpeg が必要です。"
              "「ツールをインストール/更新」でインストールできます。");
    // It names the button by its own caption in each language.
    for (const Language language : kBoth)
        EXPECT_NE(tr(language, "ffmpeg_needed").find(tr(language, "install_tools")),
                  std::string_view::npos);
}

// The texts of a list link, with gaps for numbers; each language has the same gaps.
TEST(Catalogue, PlaylistTexts) {
    // Pairs of key and English text. The keys are used again below to compare the gaps of the
    // Japanese texts with these.
    const std::pair<const char*, const char*> english[] = {
        {"playlist_item", "item {item} of {count}"},
        {"playlist_complete", "Download complete: all {count} items."},
        {"playlist_items_failed", "Downloaded {done} of {count} items; {failed} failed:"},
        {"playlist_cancelled", "Download cancelled at item {item} of {count}."},
    };
    for (const auto& [key, text] : english)
        EXPECT_EQ(tr(Language::English, key), text) << key;
    EXPECT_EQ(tr(Language::Japanese, "playlist_item"), "{count} 件中 {item} 件目");
    EXPECT_EQ(tr(Language::Japanese, "playlist_items_failed"),
              "{count} 件中 {done} 件をダウンロードしました。{failed} 件は失敗しました:");
    // Collects the gaps of a text with their braces: "item {item} of {count}" gives "{count}" and
    // "{item}". The length is the distance between the braces plus 1, so the closing one is
    // included; each "{" needs a "}" after it.
    const auto gaps = [](std::string_view text) {
        std::vector<std::string> found;
        for (std::size_t open = text.find('{'); open != std::string_view::npos;
             open = text.find('{', open + 1))
            found.emplace_back(text.substr(open, text.find('}', open) - open + 1));
        // Sorted because word order differs: the Japanese text names the count before the item,
        // and only the set of gaps has to agree.
        std::sort(found.begin(), found.end());
        return found;
    };
    for (const auto& [key, text] : english)
        EXPECT_EQ(gaps(tr(Language::Japanese, key)), gaps(text)) << key;
    // A text completed with a reason ends in ":" in both languages.
    for (const Language language : kBoth)
        EXPECT_TRUE(tr(language, "playlist_items_failed").ends_with(":"));
}

}  // namespace
}  // namespace korvane
