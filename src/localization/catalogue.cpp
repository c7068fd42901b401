/*
 * Holds the interface texts in English and Japanese in one compile-time table and hands them out
 * by key. A lookup walks the table from the top and returns the text of the first entry whose key
 * matches, or an empty view if none does. Two further functions copy the table's texts for one
 * language, or its keys, into vectors that follow the table's order, so one index means the same
 * entry in both. The table is constant and is the only shared state, so no set-up call is needed
 * and calls from several threads do not disturb each other. Gaps in braces such as {reason} come
 * back unfilled.
 */
#include "localization/catalogue.h"

#include <array>

namespace korvane {

namespace {

// One row of the table. It is an aggregate filled by position, and its three members have the same
// type, so the compiler cannot notice two texts given in the wrong order: changing the order of
// the members means changing the rows too. A row with too few strings still compiles, and its
// remaining members become empty views. The same happens when a comma between two strings is lost,
// because adjacent literals join: {"copy", "Copy" "コピー"} would give the English text "Copyコピー" and
// an empty Japanese one.
struct Entry {
    // The name callers pass to tr(). It is compared byte for byte, so case and underscores count:
    // "url" is found, "URL" is not. Renaming a key here without changing its callers still
    // compiles, and shows up only at run time, as an empty text. Keys should be unique, because a
    // later row with a key already used above it can never be reached by a lookup.
    std::string_view key;
    // The text returned when the language's numeric value is 0. A name in braces marks a gap for a
    // value, and that name has to stay the same as the one used by whoever fills it in. Gaps are
    // named, not numbered, which lets a text use one twice: "yt_dlp_needs_program" has {program}
    // in two places.
    std::string_view english;
    // The text returned for a language value other than 0. Word order may differ from the English,
    // and the named gaps allow for it: "history_count" is "{shown} of {count}" in English but
    // "{count} 件中 {shown} 件" here, with the total first. When a gap is added or renamed in one
    // language, the other needs the same change. There is no fallback to English: a text left out
    // here would come back empty, just as an unknown key does.
    std::string_view japanese;
};

// Grouped as the window, the context menu, downloads and the tool installer use them.
constexpr std::array kEntries = std::to_array<Entry>({
    {"language", "Language:", "言語:"},
    // korvane's own failures, with their details: {subject} a host or a path, {reason} the
    // system's or yt-dlp's own words.
    {"failure_output_folder", "Failed to create output folder: {reason}",
     "保存先フォルダーを作成できませんでした: {reason}"},
    {"failure_yt_dlp_not_started", "Failed to start yt-dlp: {reason}",
     "yt-dlp を起動できませんでした: {reason}"},
    {"failure_yt_dlp_exited", "yt-dlp exited with {reason}",
     "yt-dlp が異常終了しました ({reason})"},
    {"failure_yt_dlp_unfinished", "yt-dlp did not finish: {reason}",
     "yt-dlp の終了を確認できませんでした: {reason}"},
    {"failure_yt_dlp_output_not_captured", "Failed to capture yt-dlp output",
     "yt-dlp の出力を受け取れませんでした"},
    {"failure_yt_dlp_output_not_read", "Failed to read yt-dlp output: {reason}",
     "yt-dlp の出力を読み取れませんでした: {reason}"},
    {"failure_no_tool_folder", "Unable to determine yt-dlp install location",
     "yt-dlp のインストール先を特定できません"},
    {"failure_name_not_resolved",
     "Could not reach {subject}: the name could not be resolved (no network connection?)",
     "{subject} に接続できませんでした: 名前を解決できません (ネットワークに接続されていますか?)"},
    {"failure_connection_refused", "Could not reach {subject}: the connection was refused",
     "{subject} に接続できませんでした: 接続を拒否されました"},
    {"failure_unreachable", "Could not reach {subject}: no route to it (no network connection?)",
     "{subject} に接続できませんでした: 経路がありません (ネットワークに接続されていますか?)"},
    {"failure_no_answer_in_time", "Could not reach {subject}: it did not answer in time",
     "{subject} に接続できませんでした: 時間内に応答がありませんでした"},
    {"failure_connection_failed", "Could not reach {subject}: the connection could not be made",
     "{subject} に接続できませんでした: 接続を確立できません"},
    {"failure_no_answer_within", "Could not reach {subject}: no answer within {reason}",
     "{subject} に接続できませんでした: {reason} 以内に応答がありませんでした"},
    {"failure_download_stalled",
     "The download from {subject} stopped: nothing arrived for {reason}",
     "{subject} からのダウンロードが止まりました: {reason} の間何も届きませんでした"},
    {"failure_download_too_slow", "The download from {subject} did not finish within {reason}",
     "{subject} からのダウンロードが {reason} 以内に終わりませんでした"},
    {"failure_download_too_large",
     "The download from {subject} is larger than the limit of {reason}",
     "{subject} からのダウンロードが上限 {reason} を超えています"},
    // A setting whose text cannot be saved: the one saved before stays.
    {"refused_not_utf8", "{setting} is not valid UTF-8 text; the one saved before is kept",
     "{setting}が UTF-8 のテキストではないため、以前に保存した値を残しました"},
    {"setting_output_folder", "the output folder", "保存先フォルダー"},
    {"setting_format", "the format", "形式"},
    {"setting_quality", "the quality", "画質"},
    {"setting_url", "the URL", "URL"},
    {"config_save_failed", "Failed to save config: {reason}",
     "設定を保存できませんでした: {reason}"},
    {"queue_save_failed", "Failed to save the queue: {reason}",
     "キューを保存できませんでした: {reason}"},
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
    // The log's bounds, and a copy larger than the clipboard takes. Filled in with numbers.
    {"log_lines_dropped", "[{count} earlier lines were dropped]",
     "[それより前の {count} 行は削除されました]"},
    {"log_entry_cut", "[this line had {bytes} bytes; the rest was not kept]",
     "[この行は {bytes} バイトあり、残りは保持されていません]"},
    {"log_line_not_shown", " … {bytes} more bytes not shown; Copy takes the whole line",
     " … 残り {bytes} バイトは表示されていません。コピーでは行全体を取得します"},
    {"copy_trimmed",
     "The clipboard takes at most {limit} bytes: copied the last {copied} of {total} bytes.",
     "クリップボードには最大 {limit} バイトしか入らないため、{total} バイトのうち最後の "
     "{copied} バイトをコピーしました。"},
    {"eta", "ETA", "残り"},
    {"please_enter_url", "Please enter a video URL.", "動画のURLを入力してください。"},
    {"please_choose_output", "Please choose an output folder.",
     "保存先フォルダーを選択してください。"},
    {"preparing_download", "Preparing download...", "ダウンロードを準備しています..."},
    {"checking_yt_dlp", "Checking yt-dlp availability...",
     "yt-dlp の利用可能性を確認しています..."},
    {"using_yt_dlp_at", "Using yt-dlp at", "yt-dlp を使用しています:"},
    {"answer_used",
     "yt-dlp starts from the card's answer (read {seconds} s ago) without reading the page again.",
     "yt-dlp はページを読み直さず、カードの回答（{seconds} 秒前に取得）から始めます。"},
    {"answer_failed_reading_page",
     "yt-dlp could not download from the card's answer ({reason}): it reads the page again.",
     "カードの回答からはダウンロードできませんでした（{reason}）。ページを読み直します。"},
    {"answer_unused_other_link", "The card's answer is about another link: yt-dlp reads the page.",
     "カードの回答は別のリンクのものです。yt-dlp がページを読みます。"},
    {"answer_unused_too_old",
     "The card's answer is more than {minutes} minutes old, and a site's media links may have "
     "expired: "
     "yt-dlp reads the page.",
     "カードの回答は {minutes} "
     "分以上前のもので、メディアのリンクが期限切れの可能性があります。yt-dlp "
     "がページを読みます。"},
    {"answer_unused_other_yt_dlp",
     "The card was answered by another yt-dlp than the one in the tool folder now: yt-dlp reads "
     "the page.",
     "カードに答えた yt-dlp は、今ツールフォルダーにあるものとは別です。yt-dlp "
     "がページを読みます。"},
    {"answer_unused_read_otherwise",
     "The download reads the page with cookies or through a proxy, the card did not: yt-dlp reads "
     "the page.",
     "ダウンロードは Cookie かプロキシを使ってページを読みますが、カードは使っていません。yt-dlp "
     "がページを読みます。"},
    {"answer_unused_not_written",
     "The card's answer could not be handed to yt-dlp ({reason}): yt-dlp reads the page.",
     "カードの回答を yt-dlp に渡せませんでした（{reason}）。yt-dlp がページを読みます。"},
    {"download_cancelling", "Cancelling download...", "ダウンロードを中止しています..."},
    {"download_complete", "Download complete.", "ダウンロードが完了しました。"},
    {"yt_dlp_needs_program",
     "yt-dlp could not start: it runs with {program}, which is not installed. Install {program} "
     "with your system's package manager and try again.",
     "yt-dlp を起動できませんでした。実行に必要な {program} がインストールされていません。"
     "システムのパッケージマネージャーで {program} "
     "をインストールしてから、もう一度お試しください。"},
    {"yt_dlp_unavailable",
     "yt-dlp is missing and could not be downloaded: {reason}. Connect to the internet and "
     "press \"Install/update tools\", or put {subject} in korvane's folder.",
     "yt-dlp が見つからず、ダウンロードもできませんでした: {reason}。インターネットに接続して"
     "「ツールをインストール/更新」を押すか、{subject} を korvane のフォルダーに置いてください。"},
    {"download_complete_file", "Download complete: {file}", "ダウンロードが完了しました: {file}"},
    {"open_folder", "Open folder", "フォルダーを開く"},
    // What a link holds, read before a download.
    {"quality_instead", "{quality} (no {stored})", "{quality}（{stored} なし）"},
    {"probe_reading", "Reading the link...", "リンクを確認中..."},
    {"probe_failed", "Could not read the link:", "リンクを確認できませんでした:"},
    {"probe_by", "by {uploader}", "投稿者: {uploader}"},
    {"probe_list", "List: {title} · {count} items", "リスト: {title} · {count} 件"},
    {"probe_list_uncounted", "List: {title}", "リスト: {title}"},
    {"probe_formats_capped",
     "The link offers {count} formats; the quality list reads the best {read} of them.",
     "このリンクには {count} 個の形式があります。画質の一覧はそのうち上位 {read} 個を読みます。"},
    {"download_failed", "Download failed:", "ダウンロードに失敗しました:"},
    {"download_cancelled", "Download cancelled.", "ダウンロードは中止されました。"},
    // What a download is doing, as it goes.
    {"stage_fetching_yt_dlp", "Fetching yt-dlp...", "yt-dlp を取得しています..."},
    {"stage_reading_page", "Reading the page...", "ページを読み込んでいます..."},
    {"stage_downloading", "Downloading...", "ダウンロードしています..."},
    {"stage_downloading_video", "Downloading video...", "動画をダウンロードしています..."},
    {"stage_downloading_audio", "Downloading audio...", "音声をダウンロードしています..."},
    {"stage_merging", "Merging video and audio...", "動画と音声を結合しています..."},
    {"stage_converting", "Converting to {format}...", "{format} に変換しています..."},
    {"already_in_folder", "Already in the folder, nothing downloaded: {file}",
     "既にフォルダーにあるため、ダウンロードしませんでした: {file}"},
    {"saved_sound_only", "Saved with sound only; the source has no video: {file}",
     "音声のみで保存しました（元の動画に映像がありません）: {file}"},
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
    {"source_has_no_sound", "The source has no sound to save; nothing was kept.",
     "元の動画に音声がないため、保存できませんでした。ファイルは残していません。"},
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
    // The tools a cancelled run had already put in place, named after the colon.
    {"install_done_before_cancel", "Installed or updated before the cancel: {tools}",
     "中止の前にインストール/更新したツール: {tools}"},
    {"unable_determine_install_location", "Unable to determine local install location",
     "ローカルインストール場所を判別できません。"},
    // The program folder cannot be written: said in the window for as long as it runs.
    {"program_folder_unwritable",
     "korvane cannot write to its own folder {folder} ({reason}): settings, the queue and tools "
     "cannot be kept. Move korvane to a folder you can write, such as Documents, and start it "
     "from there.",
     "korvane は自分のフォルダー {folder} に書き込めません ({reason})。設定、キュー、ツールを"
     "保存できません。korvane を書き込みできるフォルダー (ドキュメントなど) に移動して、そこから"
     "起動してください。"},
    // A second start on a folder where korvane already runs.
    {"already_running",
     "korvane already runs from this folder ({folder}): its window was brought to the front.",
     "korvane はすでにこのフォルダー ({folder}) から実行されています。そのウィンドウを前面に"
     "表示しました。"},
    {"already_running_unreached",
     "korvane already runs from this folder ({folder}); use its window. This start does "
     "nothing.",
     "korvane はすでにこのフォルダー ({folder}) から実行されています。そのウィンドウを使って"
     "ください。この起動では何もしません。"},
    // The folder of korvane's executable, which holds config.json, queue.json and the tools.
    {"unable_determine_executable_dir", "Unable to determine the executable's folder",
     "実行ファイルのフォルダーを判別できません。"},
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
    // What is installed and current; {tool} a tool's name, {version} its own words.
    {"tool_up_to_date", "{tool} is up to date", "{tool} は最新です"},
    {"install_tools_up_to_date", "All tools are up to date.", "すべてのツールは最新です。"},
    {"new_tool_did_not_run", "The new {tool} did not run ({reason}); the installed one stays",
     "新しい {tool} が動作しませんでした ({reason})。インストール済みのものをそのまま使います"},
    {"new_tool_did_not_run_install", "The new {tool} did not run ({reason}); it was not installed",
     "新しい {tool} が動作しませんでした ({reason})。インストールしませんでした"},
    {"no_previous_tool", "No previous {tool} is kept", "以前の {tool} は保存されていません"},
    {"previous_tool_back", "The previous {tool} is back in place.", "以前の {tool} に戻しました。"},
    {"previous_tool_failed", "Could not put the previous {tool} back: {reason}",
     "以前の {tool} に戻せませんでした: {reason}"},
    {"use_previous_tool", "Use the previous {tool}", "以前の {tool} を使う"},
    {"tool_update_available", "{tool}: an update is available", "{tool}: 更新があります"},
    {"update_tool", "Update {tool}", "{tool} を更新"},
    {"install_tool", "Install {tool}", "{tool} をインストール"},
    {"try_nightly_yt_dlp", "Try the nightly yt-dlp", "yt-dlp のナイトリー版を試す"},
    {"tools_heading", "Tools", "ツール"},
    {"tool_not_installed", "{tool}: not installed", "{tool}: 未インストール"},
    {"tool_version_unknown", "{tool}: installed, version unknown",
     "{tool}: インストール済み (バージョン不明)"},
    {"tool_version", "{tool} {version}", "{tool} {version}"},
    {"tool_previous_version", "(previous: {version})", "(以前: {version})"},
    {"channel_stable", "stable", "安定版"},
    {"channel_nightly", "nightly", "ナイトリー版"},
    {"yt_dlp_channel", "yt-dlp builds:", "yt-dlp のビルド:"},
    {"check_tool_updates", "Look for tool updates once a day", "1 日に 1 回ツールの更新を確認する"},
    {"update_tools_by_itself", "Install tool updates without asking",
     "ツールの更新を確認せずにインストールする"},
    {"tool_check_failed", "Could not look for tool updates: {reason}",
     "ツールの更新を確認できませんでした: {reason}"},
    {"tool_updates_found", "Tool updates are available: {tools}",
     "ツールの更新があります: {tools}"},
    // The download queue: its rows, their buttons and the question on closing.
    {"queue_waiting", "Waiting", "待機中"},
    {"queue_done_file", "Done: {file}", "完了: {file}"},
    {"queue_retry", "Retry", "再試行"},
    {"queue_remove", "Remove", "削除"},
    {"queue_open_folder", "Open folder", "フォルダーを開く"},
    {"queue_cancel_all", "Cancel all", "すべてキャンセル"},
    {"queue_clear_finished", "Clear finished", "完了分を消去"},
    {"queue_at_once", "Downloads at once:", "同時ダウンロード数:"},
    {"queue_label", "Queue:", "キュー:"},
    {"queue_clear_failed", "Clear failed", "失敗分を消去"},
    {"queue_keep_both", "Download anyway (keep both)", "それでもダウンロード (両方残す)"},
    {"queue_already_queued", "Already in the queue, not added again: {url}",
     "既にキューにあるため追加しませんでした: {url}"},
    {"queue_already_queued_many", "{count} links already in the queue were not added again.",
     "キューにある {count} 件のリンクは追加しませんでした。"},
    {"queue_quit_question",
     "{count} downloads are running or waiting. Quit and continue them next time?",
     "{count} 件のダウンロードが実行中または待機中です。終了して次回に続けますか?"},
    {"queue_quit", "Quit", "終了"},
    {"queue_keep_open", "Keep open", "開いたままにする"},
    // Logged at start when queue.json could not be used; {file} is where it was moved.
    {"queue_set_aside",
     "queue.json could not be read, so the queue starts empty; the file was kept as {file}.",
     "queue.json を読み込めなかったため、キューは空で始まります。元のファイルは {file} "
     "として残しました。"},
    {"queue_not_set_aside",
     "queue.json could not be read, so the queue starts empty. It could not be kept as {file} "
     "({error}), so it stays as it is and the queue is not saved over it.",
     "queue.json を読み込めなかったため、キューは空で始まります。元のファイルを {file} "
     "として残せなかったため ({error})、ファイルはそのままにし、キューで上書きしません。"},
    // Logged at start when some entries of queue.json could not be read; the others load.
    {"queue_entries_left_out",
     "{count} entries of queue.json could not be read and were left out; the file was kept as "
     "{file}.",
     "queue.json の {count} 件の項目を読み込めなかったため、除外しました。元のファイルは {file} "
     "として残しました。"},
    {"queue_entries_left_out_not_kept",
     "{count} entries of queue.json could not be read and were left out. The file could not be "
     "kept as {file} ({error}), so it stays as it is and the queue is not saved over it.",
     "queue.json の {count} 件の項目を読み込めなかったため、除外しました。元のファイルを {file} "
     "として残せなかったため ({error})、ファイルはそのままにし、キューで上書きしません。"},
    // After "Failed to save the queue:": the items past what queue.json may hold.
    {"queue_items_left_out",
     "queue.json has no room for {count} of the items (it would pass 32 MiB); they are not kept "
     "for the next start",
     "queue.json に {count} 件の項目を保存する余地がありません (32 MiB "
     "を超えるため)。次回の起動には"
     "残りません"},
    // Logged when settings are saved again after a save that failed.
    {"config_saved", "Settings saved.", "設定を保存しました。"},
    // Logged at start when config.json could not be used; {file} is where it was moved.
    {"config_set_aside",
     "config.json could not be read, so the default settings are used; the file was kept as "
     "{file}.",
     "config.json を読み込めなかったため、既定の設定を使います。元のファイルは {file} "
     "として残しました。"},
    {"config_not_set_aside",
     "config.json could not be read, so the default settings are used. It could not be kept as "
     "{file} ({error}), so it stays as it is and the settings are not saved over it.",
     "config.json を読み込めなかったため、既定の設定を使います。元のファイルを {file} "
     "として残せなかったため ({error})、ファイルはそのままにし、設定で上書きしません。"},
    // The "Options" section of the window.
    {"options", "Options", "オプション"},
    {"option_none", "None", "なし"},
    {"subtitles", "Subtitles:", "字幕:"},
    {"subtitles_languages", "Languages named", "指定した言語"},
    {"subtitles_all", "All languages", "すべての言語"},
    {"subtitle_languages", "Languages (e.g. en,ja):", "言語 (例: en,ja):"},
    {"auto_subtitles", "Also auto-generated subtitles", "自動生成の字幕も含める"},
    {"subtitles_offered", "This link has:", "このリンクの字幕:"},
    {"subtitle_automatic", "{code} (auto)", "{code} (自動)"},
    {"embed_metadata", "Embed title, artist, date and description",
     "タイトル・アーティスト・日付・説明を埋め込む"},
    {"embed_chapters", "Embed chapters", "チャプターを埋め込む"},
    {"cover", "Cover image:", "カバー画像:"},
    {"cover_audio", "For mp3 and m4a", "mp3 と m4a のみ"},
    {"cover_always", "Where the format holds one (mp4, mkv, mp3, m4a)",
     "形式が対応していれば (mp4, mkv, mp3, m4a)"},
    {"cover_never", "Never", "付けない"},
    {"cookies", "Cookies:", "Cookie:"},
    {"cookies_file_choice", "cookies.txt file", "cookies.txt ファイル"},
    {"cookies_file", "Cookies file:", "Cookie ファイル:"},
    {"choose_file", "Choose...", "選択..."},
    {"select_cookies_file", "Select cookies.txt file", "cookies.txt ファイルを選択"},
    {"text_files", "Text files (*.txt)", "テキスト ファイル (*.txt)"},
    {"all_files", "All files", "すべてのファイル"},
    {"limit_rate", "Speed limit (e.g. 2M):", "速度制限 (例: 2M):"},
    {"proxy", "Proxy:", "プロキシ:"},
    {"existing_file", "When the file exists:", "同名のファイルがあるとき:"},
    {"existing_skip", "Skip", "スキップ"},
    {"existing_overwrite", "Overwrite", "上書き"},
    {"existing_keep_both", "Keep both (numbered name)", "両方残す (番号付きの名前)"},
    {"skip_recorded", "Skip what was downloaded before (yt-dlp-archive.txt in the folder)",
     "ダウンロード済みのものは飛ばす (フォルダーの yt-dlp-archive.txt)"},
    // What korvane does with the desktop while it runs.
    {"desktop_options", "While korvane runs:", "korvane の実行中:"},
    {"clipboard_links", "Put a link copied anywhere into the URL field",
     "コピーしたリンクを URL 欄に入れる"},
    {"clipboard_download", "And download it at once", "すぐにダウンロードもする"},
    {"notify_when_done", "Notify when downloads end while the window is in the background",
     "ウィンドウが背面にあるとき、ダウンロードの終了を通知する"},
    {"keep_awake", "Keep the computer awake while downloading",
     "ダウンロード中はコンピューターをスリープさせない"},
    {"notice_done", "Downloads finished: {done} done.",
     "ダウンロードが終わりました: {done} 件完了。"},
    {"notice_done_failed", "Downloads finished: {done} done, {failed} failed.",
     "ダウンロードが終わりました: {done} 件完了、{failed} 件失敗。"},
    {"notice_failed", "A download failed: {title}", "ダウンロードに失敗しました: {title}"},
    {"notice_not_shown", "Could not show a notification: {reason}",
     "通知を表示できませんでした: {reason}"},
    {"keep_awake_why", "Downloads are running", "ダウンロード中"},
    {"keep_awake_failed", "Could not keep the computer awake: {reason}",
     "コンピューターのスリープを止められませんでした: {reason}"},
    {"playlist_complete_recorded", "Done: {new} new, {recorded} already there.",
     "完了: 新規 {new} 件、ダウンロード済み {recorded} 件。"},
    {"recorded_already", "Downloaded before (in the folder's yt-dlp-archive.txt): nothing fetched.",
     "ダウンロード済みです (フォルダーの yt-dlp-archive.txt に記録あり)。何も取得していません。"},
    // An option that cannot be used: nothing runs. {value} is what was typed.
    {"options_bad_languages", "Name the subtitle languages, separated by commas (e.g. en,ja).",
     "字幕の言語をカンマ区切りで指定してください (例: en,ja)。"},
    {"options_no_cookies_file",
     "The cookies file was not found. Choose an existing cookies.txt file under Options.",
     "Cookie ファイルが見つかりません。オプションで既存の cookies.txt "
     "ファイルを指定してください。"},
    {"options_bad_rate",
     "Speed limit \"{value}\" is not a rate: use a number with K, M or G, such as 500K or 1.5M.",
     "速度制限「{value}」は正しくありません。500K や 1.5M のように、数字に K・M・G "
     "を付けて指定してください。"},
    {"options_bad_proxy",
     "Proxy \"{value}\" is not a proxy address: use scheme://host:port with http, https, "
     "socks4, socks4a, socks5 or socks5h, such as socks5://127.0.0.1:1080.",
     "プロキシ「{value}」は正しくありません。socks5://127.0.0.1:1080 のように、http・https・"
     "socks4・socks4a・socks5・socks5h のいずれかを使い scheme://ホスト:ポート "
     "の形で指定してください。"},
    // Cookies that yt-dlp could not read: what happened and what to try.
    {"cookies_not_found",
     "The chosen browser's cookies were not found on this computer. Check that the browser is "
     "installed and signed in, or choose another browser or a cookies.txt file under Options.",
     "選んだブラウザーの Cookie がこのコンピューターに見つかりません。ブラウザーがインストール"
     "され、サインイン済みか確認するか、オプションで別のブラウザーか cookies.txt "
     "ファイルを選んでください。"},
    {"cookies_locked",
     "The browser keeps its cookies locked while it runs. Close the browser completely and try "
     "again, or choose Firefox or a cookies.txt file under Options.",
     "ブラウザーの実行中は Cookie がロックされています。ブラウザーを完全に終了してからやり直す"
     "か、オプションで Firefox か cookies.txt ファイルを選んでください。"},
    {"cookies_encrypted",
     "The browser encrypts its cookies so that other programs cannot read them. Choose Firefox, "
     "or export a cookies.txt file from the browser and choose it under Options.",
     "このブラウザーは Cookie を暗号化しており、他のプログラムからは読めません。Firefox "
     "を選ぶか、ブラウザーから cookies.txt ファイルを書き出してオプションで選んでください。"},
    {"cookies_bad_file",
     "The chosen cookies file is not in the cookies.txt (Netscape) format. Export it again in "
     "that format.",
     "選んだ Cookie ファイルは cookies.txt (Netscape) 形式ではありません。その形式で書き出し"
     "直してください。"},
    {"cookies_unreadable",
     "The browser's cookies could not be read. Close the browser and try again, or choose "
     "another browser or a cookies.txt file under Options.",
     "ブラウザーの Cookie を読み込めませんでした。ブラウザーを終了してからやり直すか、"
     "オプションで別のブラウザーか cookies.txt ファイルを選んでください。"},
    // A download's failure as the table of known failures reads yt-dlp's reason: {subject} a
    // host, a folder or minutes, {reason} yt-dlp's own words.
    {"diagnosis_unknown", "{reason}", "{reason}"},  // yt-dlp's words, after "Download failed:"
    {"diagnosis_proxy_unreachable",
     "Could not reach the proxy {subject}, or it refused the connection. Check the proxy under "
     "Options.",
     "プロキシ {subject} に接続できないか、接続を拒否されました。オプションのプロキシを確認して"
     "ください。"},
    {"diagnosis_disk_full", "The disk of {subject} is full. Free some space and try again.",
     "{subject} のディスクがいっぱいです。空き容量を確保してからやり直してください。"},
    {"diagnosis_name_too_long",
     "The file's name is too long for the system. \"Use shorter names\" shortens the title in "
     "file names.",
     "ファイル名がシステムの上限を超えています。「短い名前を使う」でファイル名のタイトルを短く"
     "できます。"},
    {"diagnosis_permission_denied",
     "The folder {subject} cannot be written (read-only, or not yours). Choose another output "
     "folder.",
     "フォルダー {subject} に書き込めません (読み取り専用か、権限がありません)。別の保存先を選んで"
     "ください。"},
    {"diagnosis_age_restricted",
     "This video is age-restricted and the site asks to sign in. Use the cookies of a browser "
     "where you are signed in.",
     "この動画は年齢制限付きで、サインインが必要です。サインイン済みのブラウザーの Cookie "
     "を使ってください。"},
    {"diagnosis_bot_check",
     "The site asks to sign in to confirm that you are not a bot. Use the cookies of a browser "
     "where you are signed in.",
     "サイトがボットでないことの確認のためにサインインを求めています。サインイン済みのブラウザー"
     "の Cookie を使ってください。"},
    {"diagnosis_members_only",
     "This video is for the channel's members only. Use the cookies of a browser signed in to a "
     "member's account.",
     "この動画はチャンネルのメンバー限定です。メンバーのアカウントでサインインしたブラウザーの "
     "Cookie を使ってください。"},
    {"diagnosis_private",
     "This video is private. If it was shared with you, use the cookies of a browser signed in "
     "to that account.",
     "この動画は非公開です。共有されている場合は、そのアカウントでサインインしたブラウザーの "
     "Cookie を使ってください。"},
    {"diagnosis_login_required",
     "The site lets only signed-in users download this. Use the cookies of a browser where you "
     "are signed in.",
     "このサイトはサインインしたユーザーにのみダウンロードを許可しています。サインイン済みの"
     "ブラウザーの Cookie を使ってください。"},
    {"diagnosis_no_javascript_runtime",
     "yt-dlp needs a JavaScript runtime (Deno) to read this site's formats. Install Deno.",
     "このサイトの形式を読むには JavaScript ランタイム (Deno) が必要です。Deno "
     "をインストールしてください。"},
    {"diagnosis_signature_failed",
     "yt-dlp could not solve the site's signature check, so formats are missing. Install Deno "
     "or update yt-dlp.",
     "yt-dlp がサイトの署名チェックを解けず、形式が欠けています。Deno をインストールするか "
     "yt-dlp を更新してください。"},
    {"diagnosis_rate_limited",
     "The site is limiting requests from this connection (too many requests). Try again later.",
     "このサイトはこの接続からのリクエストを制限しています (リクエストが多すぎます)。"
     "後でやり直してください。"},
    {"diagnosis_rate_limited_for",
     "The site is limiting requests from this connection for up to {subject} minutes. Try "
     "again later.",
     "このサイトはこの接続からのリクエストを最大 {subject} 分間制限しています。後でやり直して"
     "ください。"},
    {"diagnosis_geo_blocked", "This video is not available in your country or region.",
     "この動画はお住まいの国または地域では視聴できません。"},
    {"diagnosis_premiere",
     "This video is a premiere that has not started yet. \"Wait for it\" downloads it once it "
     "begins.",
     "この動画はまだ始まっていないプレミア公開です。「開始を待つ」で開始後にダウンロードします。"},
    {"diagnosis_live_not_started",
     "This live event has not started yet. \"Wait for it\" downloads it once it begins.",
     "このライブ配信はまだ始まっていません。「開始を待つ」で開始後にダウンロードします。"},
    {"diagnosis_ffmpeg_failed", "FFmpeg failed on the file: {reason}",
     "FFmpeg がファイルの処理に失敗しました: {reason}"},
    {"diagnosis_forbidden",
     "The site refused the download (HTTP 403). A newer yt-dlp usually gets past this.",
     "サイトがダウンロードを拒否しました (HTTP 403)。新しい yt-dlp で解決することがよくあります。"},
    {"diagnosis_not_found", "The page or file was not found (HTTP 404). Check the link.",
     "ページまたはファイルが見つかりません (HTTP 404)。リンクを確認してください。"},
    {"diagnosis_unsupported_url", "yt-dlp cannot download from this link.",
     "このリンクからは yt-dlp でダウンロードできません。"},
    {"diagnosis_format_unavailable",
     "The format and quality asked for are not offered, or yt-dlp could not read them. Choose "
     "another quality, or update yt-dlp.",
     "指定した形式と画質が提供されていないか、yt-dlp が読み取れませんでした。別の画質を選ぶか、"
     "yt-dlp を更新してください。"},
    {"diagnosis_no_video", "There is no video on this page.", "このページには動画がありません。"},
    {"diagnosis_video_unavailable", "The video is not available; it may have been removed.",
     "この動画は視聴できません。削除された可能性があります。"},
    {"diagnosis_extractor_failed",
     "yt-dlp could not read this site's page; the site may have changed. A newer yt-dlp "
     "usually reads it.",
     "yt-dlp がこのサイトのページを読み取れませんでした。サイトが変更された可能性があります。"
     "新しい yt-dlp で読めることがよくあります。"},
    // The buttons that act on a failure.
    {"fix_use_firefox_cookies", "Use Firefox's cookies", "Firefox の Cookie を使う"},
    {"fix_choose_cookies_file", "Choose a cookies.txt", "cookies.txt を選ぶ"},
    {"fix_close_browser_retry", "Close the browser and retry", "ブラウザーを閉じて再試行"},
    {"fix_use_browser_cookies", "Use cookies from a browser", "ブラウザーの Cookie を使う"},
    {"fix_install_deno", "Install Deno", "Deno をインストール"},
    {"fix_update_yt_dlp", "Update yt-dlp", "yt-dlp を更新"},
    {"fix_try_nightly_yt_dlp", "Try the nightly yt-dlp", "yt-dlp のナイトリー版を試す"},
    {"fix_install_ffmpeg", "Install FFmpeg", "FFmpeg をインストール"},
    {"fix_retry_later", "Retry later", "後で再試行"},
    {"fix_wait_for_video", "Wait for it", "開始を待つ"},
    {"fix_shorter_names", "Use shorter names", "短い名前を使う"},
    {"fix_check_proxy", "Check the proxy", "プロキシを確認"},
    {"retry_waiting_until", "Waiting to retry at {time}...", "{time} に再試行します..."},
    {"fix_choose_browser", "Choose a browser under Options (Cookies), then press Retry.",
     "オプションの Cookie でブラウザーを選んでから、再試行を押してください。"},
    {"fix_check_proxy_note", "Check the proxy under Options, then press Retry.",
     "オプションのプロキシを確認してから、再試行を押してください。"},
    {"short_names", "Shorter file names (title up to 150 bytes)",
     "短いファイル名 (タイトルは 150 バイトまで)"},
    {"copy_report", "Copy report", "レポートをコピー"},
    // The history of finished downloads and its view.
    {"history", "History", "履歴"},
    {"history_title", "Finished downloads", "完了したダウンロード"},
    {"history_search", "Search", "検索"},
    {"history_search_hint", "title or link", "タイトルまたはリンク"},
    {"history_searching", "Searching…", "検索中…"},
    {"history_count", "{shown} of {count}", "{count} 件中 {shown} 件"},
    {"history_empty", "Nothing has been downloaded yet.", "まだ何もダウンロードしていません。"},
    {"history_no_match", "Nothing matches the search.", "検索に一致する項目はありません。"},
    {"history_open", "Open", "開く"},
    {"history_open_folder", "Open folder", "フォルダーを開く"},
    {"history_again", "Download again", "再ダウンロード"},
    {"history_remove", "Remove", "削除"},
    {"history_clear", "Clear history", "履歴を消去"},
    {"history_close", "Close", "閉じる"},
    {"history_file_gone", "(file gone)", "（ファイルなし）"},
    {"history_entries_left_out",
     "{count} entries of history.json could not be read and were left out.",
     "history.json の {count} 件の項目を読み込めなかったため、除外しました。"},
    {"history_set_aside",
     "history.json could not be read; it was kept as {file} and a new history begins.",
     "history.json を読み込めなかったため、{file} として保存し、新しい履歴を始めます。"},
    {"history_not_set_aside",
     "history.json could not be read, nor kept as {file} ({error}); the history is not saved "
     "in this session.",
     "history.json を読み込めず、{file} として保存することもできませんでした（{error}）。"
     "このセッションでは履歴を保存しません。"},
    // korvane's own failures, put into words where they are shown.
    {"failure_checksum_not_listed", "no checksum listed for {subject} in {reason}",
     "{reason} に {subject} のチェックサムが載っていません"},
    {"failure_no_checksum_found", "no SHA-256 checksum found in {subject}",
     "{subject} に SHA-256 チェックサムが見つかりません"},
    {"failure_not_verified", "Could not verify {subject}: {reason}",
     "{subject} を検証できませんでした: {reason}"},
    {"failure_checksum_mismatch",
     "Checksum mismatch for {subject}: expected {reason}, got {detail}",
     "{subject} のチェックサムが一致しません: 公開値 {reason}、実際 {detail}"},
    {"failure_archive_invalid", "invalid {subject} archive: {reason}",
     "{subject} アーカイブが壊れています: {reason}"},
    {"failure_archive_out_of_memory", "invalid {subject} archive: out of memory",
     "{subject} アーカイブを開けません: メモリが足りません"},
    {"failure_member_not_in_archive", "{subject} not found in archive",
     "アーカイブに {subject} が見つかりません"},
    {"failure_ffmpeg_not_in_archive", "Could not extract {subject} or {reason} from archive",
     "アーカイブから {subject} または {reason} を取り出せませんでした"},
    {"failure_probe_answer_unreadable", "yt-dlp's answer about the link is not readable",
     "リンクについての yt-dlp の応答を読み取れません"},
    {"failure_probe_answer_too_large",
     "yt-dlp's answer about the link is larger than 64 MiB and was not read",
     "リンクについての yt-dlp の応答が 64 MiB を超えるため、読み込みませんでした"},
    {"failure_probe_told_nothing", "yt-dlp told nothing about the link",
     "yt-dlp はリンクについて何も返しませんでした"},
    {"failure_job_events_not_sent", "Failed to send message: sending on a closed channel",
     "処理の状況を伝えられませんでした（受け取り側が閉じています）"},
    // What a start says before its window opens, on the console or in a message box.
    {"usage", "usage: korvane [URL...] [--from-file FILE]",
     "使い方: korvane [URL...] [--from-file FILE]"},
    {"program_folder_not_locked", "Could not lock the program folder: {reason}",
     "プログラムのフォルダーをロックできませんでした: {reason}"},
    {"icon_not_loaded", "Failed to load embedded icon.png",
     "埋め込みの icon.png を読み込めませんでした"},
    {"window_failed", "Error: {reason}", "エラー: {reason}"},
    {"failure_links_file_unreadable", "Cannot read the file of links {subject}",
     "リンクのファイル {subject} を読み込めません"},
    {"failure_file_name_missing", "{subject} needs the name of a file",
     "{subject} にはファイル名が必要です"},
    {"failure_unknown_option", "Unknown option {subject}", "不明なオプションです: {subject}"},
    {"failure_setting_too_long", "{subject} is longer than {reason} bytes",
     "{subject} が {reason} バイトを超えています"},
    {"failure_setting_too_long_kept",
     "{subject} is longer than {reason} bytes; the one saved before is kept",
     "{subject} が {reason} バイトを超えるため、以前に保存した値を残しました"},
    {"failure_setting_not_text", "{subject} is not valid UTF-8 text",
     "{subject} が UTF-8 のテキストではありません"},
    {"failure_config_too_large", "config.json would be larger than its reader takes",
     "config.json が読み込める大きさを超えてしまいます"},
    {"failure_config_left_as_it_is", "{subject} could not be read, so it is left as it is",
     "{subject} を読み込めなかったため、そのままにしています"},
    // An archive entry that carries a tool's name but is no file; its name in quotes.
    {"failure_entry_is_hard_link", "Archive entry \"{subject}\" is a hard link, not a regular file",
     "アーカイブの項目「{subject}」はハードリンクで、通常のファイルではありません"},
    {"failure_entry_is_folder", "Archive entry \"{subject}\" is a directory, not a regular file",
     "アーカイブの項目「{subject}」はフォルダーで、通常のファイルではありません"},
    {"failure_entry_is_symbolic_link",
     "Archive entry \"{subject}\" is a symbolic link, not a regular file",
     "アーカイブの項目「{subject}」はシンボリックリンクで、通常のファイルではありません"},
    {"failure_entry_is_special_file",
     "Archive entry \"{subject}\" is a special file, not a regular file",
     "アーカイブの項目「{subject}」は特殊なファイルで、通常のファイルではありません"},
    {"failure_entry_too_large",
     "Archive entry \"{subject}\" is larger than {reason}, more than any tool holds",
     "アーカイブの項目「{subject}」は {reason} を超えており、ツールにしては大きすぎます"},
    {"failure_chosen_folder_not_text", "The chosen folder's name is not valid text: {subject}",
     "選んだフォルダーの名前が有効なテキストではありません: {subject}"},
    {"failure_chosen_file_not_text", "The chosen file's name is not valid text: {subject}",
     "選んだファイルの名前が有効なテキストではありません: {subject}"},
    {"failure_history_not_saved", "Failed to save the history: {reason}",
     "履歴を保存できませんでした: {reason}"},
    // A run of the installer that did not put every tool in place: {reason} lists the tools
    // that failed, each with why.
    {"failure_tools_failed", "{subject}: {reason}", "{subject}: {reason}"},
    {"failure_install_failed", "Tool install/update failed: {reason}",
     "ツールのインストール/更新に失敗しました: {reason}"},
    {"failure_install_partial", "Updated {subject} of {detail} tools; failed: {reason}",
     "{detail} 個のツールのうち {subject} 個を更新しました。失敗: {reason}"},
    // What the card of a link chooses of it, and the row's words for that choice.
    {"choice_list_items", "items {items} of {count}", "{count} 件中 {items}"},
    {"choice_cut_exactly", "(cut exactly)", "(正確に切り出し)"},
    {"choice_cut_fast", "(cut at keyframes)", "(キーフレームで切り出し)"},
    {"choice_chapters", "each chapter as a file", "チャプターごとにファイル"},
    {"choice_remuxed", "(remuxed)", "(リマックス)"},
    {"choice_re_encoded", "(re-encoded)", "(再エンコード)"},
    {"choice_live_from_start", "live, from its start", "ライブを最初から"},
    {"choice_wait_for_video", "waits for the start", "開始を待機"},
    {"choice_bad_ranges",
     "The items \"1-5, 8, 12-\" field cannot be read: use numbers and ranges separated by commas.",
     "項目の指定を読み取れません。「1-5, 8, 12-」のように、番号と範囲をカンマで区切ってください。"},
    {"choice_no_entries", "No item of the list is chosen.", "リストの項目が選ばれていません。"},
    {"choice_bad_part",
     "A part cannot be read: give from and to as h:mm:ss, the end after the start, within the "
     "video.",
     "区間を読み取れません。開始と終了を h:mm:ss "
     "で、終了を開始より後に、動画の長さの内で指定してください。"},
    {"choice_bad_stream", "The chosen streams are not among the link's formats.",
     "選んだストリームがリンクのフォーマットにありません。"},
    {"card_all", "All", "すべて"},
    {"card_none", "None", "なし"},
    {"card_items", "Items:", "項目:"},
    {"card_items_chosen", "{chosen} of {count} chosen", "{count} 件中 {chosen} 件を選択"},
    {"card_only_part", "Only a part", "一部だけ"},
    {"card_from", "From", "開始"},
    {"card_to", "to", "終了"},
    {"card_add_part", "Add part", "区間を追加"},
    {"card_remove_part", "Remove", "削除"},
    {"card_cut_exactly", "Cut exactly", "正確に切り出す"},
    {"card_cut_fast", "Fast", "高速"},
    {"card_part_size", "{share}% of the video · {size}", "動画の {share}% · {size}"},
    {"card_part_share", "{share}% of the video", "動画の {share}%"},
    {"card_chapter_pick", "Chapter...", "チャプター..."},
    {"card_split_chapters", "Save each chapter as its own file",
     "チャプターごとに別のファイルとして保存"},
    {"card_formats", "Formats...", "フォーマット..."},
    {"card_formats_title", "Formats of the link", "リンクのフォーマット"},
    {"card_streams_chosen", "Streams: {streams}", "ストリーム: {streams}"},
    {"card_streams_clear", "By format and quality", "形式と画質で選ぶ"},
    {"format_kind", "Kind", "種類"},
    {"format_resolution", "Resolution", "解像度"},
    {"format_fps", "fps", "fps"},
    {"format_codecs", "Codecs", "コーデック"},
    {"format_bitrate", "Bitrate", "ビットレート"},
    {"format_size", "Size", "サイズ"},
    {"format_note", "Note", "備考"},
    {"format_kind_video", "video", "映像"},
    {"format_kind_audio", "audio", "音声"},
    {"format_kind_muxed", "video+audio", "映像+音声"},
    {"format_pick_video", "Video", "映像"},
    {"format_pick_audio", "Audio", "音声"},
    {"format_pick_muxed", "Both", "両方"},
    {"format_done", "Done", "完了"},
    {"card_live_from_start", "Take the live stream from its start", "ライブ配信を最初から取得"},
    {"card_wait_for_video", "Wait for the video to start", "動画の開始を待つ"},
    // SponsorBlock in the Options.
    {"sponsorblock", "SponsorBlock segments:", "SponsorBlock のセグメント:"},
    {"sponsorblock_api", "SponsorBlock server:", "SponsorBlock サーバー:"},
    {"sponsor_keep", "keep", "残す"},
    {"sponsor_mark", "mark as chapter", "チャプターにする"},
    {"sponsor_remove", "remove", "削除"},
    {"sponsor_sponsor", "Sponsor", "スポンサー"},
    {"sponsor_selfpromo", "Self-promotion", "自己宣伝"},
    {"sponsor_intro", "Intro", "イントロ"},
    {"sponsor_outro", "Outro", "エンドカード"},
    {"sponsor_interaction", "Interaction reminder", "チャンネル登録などの呼びかけ"},
    {"sponsor_preview", "Preview/recap", "予告・振り返り"},
    {"sponsor_filler", "Filler tangent", "脱線"},
    {"sponsor_music_offtopic", "Non-music section", "音楽以外の部分"},
    {"options_bad_sponsor_categories",
     "SponsorBlock categories \"{value}\" are not all known ones.",
     "SponsorBlock のカテゴリー「{value}」に不明なものがあります。"},
    {"options_bad_sponsor_api",
     "SponsorBlock server \"{value}\" is not an address: use http:// or https:// and a host.",
     "SponsorBlock サーバー「{value}」は正しくありません。http:// か https:// "
     "とホスト名で指定してください。"},
    // Showing a file or a folder in the system's file manager.
    {"failure_folder_not_opened",
     "Could not open the folder {subject}: no file manager answered ({reason})",
     "フォルダー {subject} を開けませんでした: ファイルマネージャーが応答しません ({reason})"},
    {"failure_file_not_opened", "Could not open {subject}: {reason}",
     "{subject} を開けませんでした: {reason}"},
    {"failure_file_gone", "{subject} is no longer in its folder; the folder is opened instead.",
     "{subject} はフォルダーにもうありません。代わりにフォルダーを開きました。"},
    // The quality list's words for its ends, and a quality that only FFmpeg can make.
    {"quality_best", "best", "最高"},
    {"quality_worst", "worst", "最低"},
    {"quality_needs_ffmpeg", "needs FFmpeg", "FFmpeg が必要"},
    // The first start: the tools that are not there yet, and the one button that brings them.
    {"tools_missing", "Not in korvane's folder yet: {tools}.",
     "korvane のフォルダーにまだないツール: {tools}"},
    {"install_missing_tools", "Install them", "インストールする"},
    {"stage_fetching_ffmpeg", "Fetching FFmpeg...", "FFmpeg を取得しています..."},
    {"ffmpeg_fetch_failed", "FFmpeg could not be fetched; the download goes on without it:",
     "FFmpeg を取得できませんでした。FFmpeg なしでダウンロードを続けます:"},
    // Light or dark, as the system is or as chosen.
    {"theme", "Colours:", "配色:"},
    {"theme_system", "As the system", "システムに合わせる"},
    {"theme_light", "Light", "ライト"},
    {"theme_dark", "Dark", "ダーク"},
});

}  // namespace

// Finds the text for a key by a linear search that stops at the first match. The language plays no
// part in the search; it only picks the column once the row is found. The result is a view of a
// string literal, so it stays valid for the whole run, whatever happens to the memory behind the
// key argument. Nothing is allocated and nothing here throws, which is what makes noexcept hold.
// Since the table is a compile-time constant, the function also works while other static objects
// are still being initialised.
std::string_view tr(Language language, std::string_view key) noexcept {
    // The length test comes first and rejects almost every non-key at once.
    for (const Entry& entry : kEntries) {
        // For the key "cut", the search skips rows of other lengths, compares the characters of
        // "url" because it also has three, finds them different, goes on, and stops at "cut" with
        // "Cut" or "切り取り". Sizes are counted in bytes. An empty key matches no row, as each key in
        // the table has at least one character. The choice of column tests only for 0, so a third
        // language added to the enum would get Japanese until this expression and Entry are both
        // extended.
        if (entry.key.size() == key.size() && entry.key == key)
            return static_cast<std::uint8_t>(language) == 0 ? entry.english : entry.japanese;
    }
    // An unknown key gives a default view: size 0 and a null data(). Callers can test it with
    // empty(), and since each row has both of its texts filled in, an empty result means that the
    // key is not in the table. The null pointer matters to code that hands data() on as a C
    // string, because unlike the view of a literal it does not point to a terminating zero.
    // Reaching this line costs a walk over the whole table, so a misspelled key is the slowest
    // lookup.
    return {};
}

}  // namespace korvane

namespace korvane {

// Returns one text for each row of the table, in the given language and in table order. Element i
// belongs to element i of catalogue_keys(): at index 0 the key "language" stands beside
// "Language:" in English or "言語:" in Japanese. The caller owns the vector, while the views in it
// point at literals and need no care about lifetime. Unlike tr(), this allocates memory and can
// therefore throw std::bad_alloc, so it is not noexcept. The texts are raw, with their gaps in
// braces still in place, and equal texts under different keys are repeated: "Open folder" appears
// under more than one key.
std::vector<std::string_view> catalogue_texts(Language language) {
    // Holds views, not copies of the characters, so its size depends on the number of rows and not
    // on the length of the texts. It is built afresh on each call, and a caller may sort or change
    // its copy without touching the table, though sorting it loses the match with the order of the
    // keys.
    std::vector<std::string_view> texts;
    // The final size is known before the loop, so one allocation is enough and the push_back calls
    // below do not have to move elements to a larger block. The size comes from the array itself,
    // so it follows the table when rows are added or removed.
    texts.reserve(kEntries.size());
    // Each text is fetched through tr() instead of being read from the row, so the rule for
    // choosing a column stays in one place and the vector holds exactly what a caller of tr()
    // would get. If a key stood in two rows, both positions would hold the first row's text. The
    // price is a search from the top for each row: with 100 distinct keys that makes 1 + 2 + ... +
    // 100 = 5050 rows visited. That suits an occasional call better than one repeated for each
    // frame of a window.
    for (const Entry& entry : kEntries)
        texts.push_back(tr(language, entry.key));
    // The vector has as many elements as the table has rows, since the loop skips none: a row
    // without a text would leave an empty view at its index and not shorten the list. Returning
    // the local by name lets it be moved or built in place, so the elements are not copied.
    return texts;
}

// Returns the keys in table order, without sorting them or removing duplicates. Together with tr()
// this allows a walk over the whole catalogue from outside, which is otherwise impossible because
// the table sits in an unnamed namespace and cannot be reached from other source files. The order
// is that of the rows above, so moving a row changes the indexes here and in catalogue_texts()
// alike. A position is therefore no lasting name for a text; the key is. No language is taken, as
// both languages share one set of keys.
std::vector<std::string_view> catalogue_keys() {
    // As with the texts, the elements are views of literals: they remain usable after the vector
    // is destroyed, and a key taken from it can be kept or passed to tr() at any later time.
    std::vector<std::string_view> keys;
    // Reserving first also means that, if memory runs out, the exception comes here, before a
    // single key has been added. The later push_back calls stay within this capacity and copy only
    // a pointer and a length each.
    keys.reserve(kEntries.size());
    // The key is read straight from the row, with no search, so this is one pass over the table,
    // unlike the repeated lookups in catalogue_texts(). A key that stood in two rows would appear
    // twice here, so comparing the length of this list with its number of distinct keys would
    // reveal the repetition, which tr() by itself would hide.
    for (const Entry& entry : kEntries)
        keys.push_back(entry.key);
    // Each key in this list is found by tr(), because both read the same table. Passing element i
    // to tr() with a language gives the same text as element i of catalogue_texts() for that
    // language.
    return keys;
}

}  // namespace korvane
