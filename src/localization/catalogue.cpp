/*
 * Holds the interface texts in one constant table and answers lookups in it. tr scans the table
 * from the top for a key and picks one of the entry's two texts; catalogue_texts and
 * catalogue_keys walk the same table, so index i in one list belongs to index i in the other. The
 * table is fixed at compile time, so no call depends on an earlier one.
 */
#include "localization/catalogue.h"

#include <array>

namespace korvane {

namespace {

// One row of the table, filled by position. All three fields have the same type, so swapping two
// of them would still compile and show the wrong text. The views point at string literals, which
// live as long as the program.
struct Entry {
    // Compared byte for byte, case included. Of two rows with the same key, tr would find only the
    // first.
    std::string_view key;
    // May be a fragment that the caller completes: "Using yt-dlp at" gets a space and a path after
    // it.
    std::string_view english;
    // Gaps in braces go by name because their order can differ between languages: "item {item} of
    // {count}" has {count} first here.
    std::string_view japanese;
};

// Grouped as the window, the context menu, downloads and the tool installer use them.
constexpr std::array kEntries = std::to_array<Entry>({
    {"language", "Language:", "言語:"},
    {"english", "English", "英語"},
    {"japanese", "Japanese", "日本語"},
    {"url", "URL:", "URL:"},
    {"output_folder", "Output folder:", "保存先フォルダー:"},
    {"browse", "Browse", "参照"},
    {"select_output_folder", "Select output folder", "保存先フォルダーを選択"},
    {"format", "Format:", "形式:"},
    {"quality", "Quality:", "画質:"},
    {"download", "Download", "ダウンロード"},
    {"cancel", "Cancel", "キャンセル"},
    {"downloading", "Downloading...", "ダウンロード中..."},
    {"install_tools", "Install/update tools", "ツールをインストール/更新"},
    {"status", "Status:", "状態:"},
    {"log_output", "Log output:", "ログ出力:"},
    {"copy", "Copy", "コピー"},
    {"cut", "Cut", "切り取り"},
    {"paste", "Paste", "貼り付け"},
    {"copy_all", "Copy all", "すべてコピー"},
    {"eta", "ETA", "残り"},
    {"please_enter_url", "Please enter a video URL.", "動画のURLを入力してください。"},
    {"please_choose_output", "Please choose an output folder.",
     "保存先フォルダーを選択してください。"},
    {"preparing_download", "Preparing download...", "ダウンロードを準備しています..."},
    {"checking_yt_dlp", "Checking yt-dlp availability...",
     "yt-dlp の利用可能性を確認しています..."},
    {"using_yt_dlp_at", "Using yt-dlp at", "yt-dlp を使用しています:"},
    {"download_cancelling", "Cancelling download...", "ダウンロードを中止しています..."},
    {"download_complete", "Download complete.", "ダウンロードが完了しました。"},
    {"download_failed", "Download failed:", "ダウンロードに失敗しました:"},
    {"download_cancelled", "Download cancelled.", "ダウンロードは中止されました。"},
    // A link to a list: the item on the bar, and how the list ended. The gaps in braces are
    // filled in with numbers.
    {"playlist_item", "item {item} of {count}", "{count} 件中 {item} 件目"},
    {"playlist_complete", "Download complete: all {count} items.",
     "ダウンロードが完了しました: 全 {count} 件。"},
    {"playlist_items_failed", "Downloaded {done} of {count} items; {failed} failed:",
     "{count} 件中 {done} 件をダウンロードしました。{failed} 件は失敗しました:"},
    {"playlist_cancelled", "Download cancelled at item {item} of {count}.",
     "ダウンロードは {count} 件中 {item} 件目で中止されました。"},
    {"ffmpeg_needed",
     "FFmpeg is needed to save this video in the chosen format and quality. \"Install/update "
     "tools\" installs it.",
     "選んだ形式と画質でこの動画を保存するには FFmpeg が必要です。「ツールをインストール/"
     "更新」でインストールできます。"},
    {"installing_tools", "Installing/updating local tools...",
     "ローカルツールをインストール/更新しています..."},
    {"install_tools_complete", "Tool install/update complete.",
     "ツールのインストール/更新が完了しました。"},
    {"install_tools_failed",
     "Tool install/update failed:", "ツールのインストール/更新に失敗しました:"},
    {"install_tools_cancelling", "Cancelling tool install/update...",
     "ツールのインストール/更新を中止しています..."},
    {"install_tools_cancelled", "Tool install/update cancelled.",
     "ツールのインストール/更新は中止されました。"},
    {"unable_determine_install_location", "Unable to determine local install location",
     "ローカルインストール場所を判別できません。"},
    {"unable_determine_executable_dir", "Unable to determine executable directory",
     "実行ファイルのディレクトリを判別できません。"},
    {"installing_tool", "Installing", "インストール中"},
    {"updating_tool", "Updating", "更新中"},
    {"tool_installed", "Installed", "インストール完了"},
    {"tool_updated", "Updated", "更新完了"},
    {"tool_update_failed", "Failed to update", "更新に失敗しました"},
    {"ffmpeg_ffprobe_installing", "Installing ffmpeg and ffprobe...",
     "ffmpeg と ffprobe をインストールしています..."},
    {"ffmpeg_ffprobe_updating", "Updating ffmpeg and ffprobe...",
     "ffmpeg と ffprobe を更新しています..."},
    {"ffmpeg_ffprobe_update_failed",
     "Failed to update ffmpeg/ffprobe:", "ffmpeg/ffprobe の更新に失敗しました:"},
    {"yt_dlp_path", "yt-dlp path:", "yt-dlp のパス:"},
    {"deno_path", "deno path:", "deno のパス:"},
    {"ffmpeg_path", "ffmpeg path:", "ffmpeg のパス:"},
    {"ffprobe_path", "ffprobe path:", "ffprobe のパス:"},
    // Logged when settings are saved again after a save that failed.
    {"config_saved", "Settings saved.", "設定を保存しました。"},
});

}  // namespace

// Neither allocates nor fills the gaps in braces, which come back as written.
std::string_view tr(Language language, std::string_view key) noexcept {
    // The length test comes first and rejects almost every non-key at once.
    for (const Entry& entry : kEntries) {
        // For "cut" only the three-byte keys get as far as the comparison: "url" differs, then
        // "cut" matches and the scan stops before "eta".
        if (entry.key.size() == key.size() && entry.key == key)
            return static_cast<std::uint8_t>(language) == 0 ? entry.english : entry.japanese;
    }
    // An unknown key, such as "Copy" for "copy", gives a view of size 0 whose data() is null, so
    // it must not be passed on as a C string.
    return {};
}

}  // namespace korvane

namespace korvane {

std::vector<std::string_view> catalogue_texts(Language language) {
    std::vector<std::string_view> texts;
    texts.reserve(kEntries.size());
    // Going through tr keeps the choice of language in one place, at the price of a fresh scan
    // from the top for each row.
    for (const Entry& entry : kEntries)
        texts.push_back(tr(language, entry.key));
    return texts;
}

// The vector belongs to the caller, but its views still point at the table's literals.
std::vector<std::string_view> catalogue_keys() {
    std::vector<std::string_view> keys;
    keys.reserve(kEntries.size());
    for (const Entry& entry : kEntries)
        keys.push_back(entry.key);
    return keys;
}

}  // namespace korvane
