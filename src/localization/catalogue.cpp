#include "localization/catalogue.h"

#include <array>

namespace korvane {

namespace {

struct Entry {
    std::string_view key;
    std::string_view english;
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
    {"download_cancelling", "Cancelling download...", "ダウンロードを中止しています..."},
    {"download_complete", "Download complete.", "ダウンロードが完了しました。"},
    {"yt_dlp_needs_program",
     "yt-dlp could not start: it runs with {program}, which is not installed. Install {program} "
     "with your system's package manager and try again.",
     "yt-dlp を起動できませんでした。実行に必要な {program} がインストールされていません。"
     "システムのパッケージマネージャーで {program} "
     "をインストールしてから、もう一度お試しください。"},
    {"yt_dlp_unavailable",
     "yt-dlp is missing and could not be downloaded ({reason}). Connect to the internet and "
     "press \"Install/update tools\", or put yt-dlp in korvane's folder.",
     "yt-dlp が見つからず、ダウンロードもできませんでした ({reason})。インターネットに接続して"
     "「ツールをインストール/更新」を押すか、yt-dlp を korvane のフォルダーに置いてください。"},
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
    // Some updates failed, the others went through; the failures follow the colon.
    {"install_tools_partial", "Updated {done} of {count} tools; failed:",
     "{count} 個のツールのうち {done} 個を更新しました。失敗:"},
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
    // The download queue: its rows, their buttons and the question on closing.
    {"queue_waiting", "Waiting", "待機中"},
    {"queue_done_file", "Done: {file}", "完了: {file}"},
    {"queue_retry", "Retry", "再試行"},
    {"queue_remove", "Remove", "削除"},
    {"queue_open_folder", "Open folder", "フォルダーを開く"},
    {"queue_cancel_all", "Cancel all", "すべてキャンセル"},
    {"queue_clear_finished", "Clear finished", "完了分を消去"},
    {"queue_at_once", "Downloads at once:", "同時ダウンロード数:"},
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

std::string_view tr(Language language, std::string_view key) noexcept {
    // The length test comes first and rejects almost every non-key at once.
    for (const Entry& entry : kEntries) {
        if (entry.key.size() == key.size() && entry.key == key)
            return static_cast<std::uint8_t>(language) == 0 ? entry.english : entry.japanese;
    }
    return {};
}

}  // namespace korvane

namespace korvane {

std::vector<std::string_view> catalogue_texts(Language language) {
    std::vector<std::string_view> texts;
    texts.reserve(kEntries.size());
    for (const Entry& entry : kEntries)
        texts.push_back(tr(language, entry.key));
    return texts;
}

std::vector<std::string_view> catalogue_keys() {
    std::vector<std::string_view> keys;
    keys.reserve(kEntries.size());
    for (const Entry& entry : kEntries)
        keys.push_back(entry.key);
    return keys;
}

}  // namespace korvane
