#!/usr/bin/env python3
"""korvane.exe under Wine on the caller's display (one Xvfb for the whole Wine suite), driven
with xdotool like a user: a whole download, Cancel mid-way, a failing URL and closing the window
mid-download. A stand-in yt-dlp.exe lies beside korvane.exe; it records the arguments it was
given and prints what yt-dlp prints. Both live in a folder with a Japanese name, and the
videos go to another one. What the window shows is read back with Tesseract."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine  # noqa: E402
import x11  # noqa: E402

EXECUTABLE = None
STAND_IN = None
ARTIFACTS = os.environ.get("KORVANE_TEST_ARTIFACTS")

# Window coordinates at content scale 1 with a 16 px font (the Japanese font in the prefix).
URL_FIELD = (340, 51)
ACTION_BUTTON = (620, 115)  # Download: adds the link to the queue
CANCEL_ALL = (464, 218)  # on the queue's line, above its rows
STATUS_ROW = (0, 139, 660, 27)
LOG_VIEW = (8, 322, 644, 208)  # below the queue's line and its one row, above the missing tools' line

TITLE = "テスト動画"
# A direct link to a file named in Japanese: yt-dlp's generic extractor takes the title from it.
VIDEO_URL = "https://videos.example/%E3%83%86%E3%82%B9%E3%83%88%E5%8B%95%E7%94%BB.mp4"


class WineWindowTest(unittest.TestCase):
    """korvane.exe and the stand-in in a folder of their own; the helpers that drive them."""

    WINDOW = {}  # the window's settings; none: its first size

    def setUp(self):
        self.assertTrue(os.environ.get("DISPLAY"), "needs a display (run under xvfb-run)")
        self.dir = tempfile.mkdtemp(prefix="korvane-wine-")
        self.tools = os.path.join(self.dir, "ユーザー", "korvane")
        os.makedirs(self.tools)
        self.exe = os.path.join(self.tools, "korvane.exe")
        shutil.copy2(EXECUTABLE, self.exe)
        self.stand_in = os.path.join(self.tools, "yt-dlp.exe")
        shutil.copy2(STAND_IN, self.stand_in)
        # Not there yet: the download makes it, parents included.
        self.out = os.path.join(self.dir, "ユーザー", "ダウンロード", "動画フォルダ")
        self.proc = None

    def tearDown(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for pid in self.stand_ins():
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)

    def stand_ins(self):
        # The folder's unique name tells ours from any other yt-dlp.
        return wine.processes_with(os.path.basename(self.dir) + "\\ユーザー\\korvane\\yt-dlp.exe")

    def start(self, url="", **more_settings):
        settings = {"output_directory": wine.windows_path(self.out), "last_url": url,
                    **self.WINDOW, **more_settings}
        with open(os.path.join(self.tools, "config.json"), "w", encoding="utf-8") as f:
            json.dump(settings, f, ensure_ascii=False)
        self.proc = subprocess.Popen([wine.WINE, self.exe], cwd=self.tools,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        return x11.wait_for_window("korvane", None, timeout=60)

    def wait_until(self, condition, what, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.1)
        self.fail(f"timed out waiting for {what}")

    def wait_for_text(self, window, box, text, languages="eng", timeout=30):
        """Reads box until text shows there; returns what was read."""
        deadline = time.monotonic() + timeout
        while True:
            read = x11.read_text(window, box, languages)
            if text in read.replace(" ", "") or time.monotonic() > deadline:
                self.assertIn(text, read.replace(" ", ""))
                return read
            time.sleep(0.3)

    def click(self, window, at):
        x11.xdotool("mousemove", "--window", window, at[0], at[1])
        time.sleep(0.1)
        x11.xdotool("click", 1)

    def call(self):
        with open(os.path.join(self.tools, "yt-dlp-call.json"), encoding="utf-8") as f:
            return json.load(f)

    def start_slow_download(self):
        """The window with a download running: the stand-in, its child and its grandchild."""
        window = self.start(url="https://videos.example/clip.mp4?seconds=120")
        self.click(window, ACTION_BUTTON)
        self.wait_until(lambda: len(self.stand_ins()) == 3, "yt-dlp.exe and its two children")
        return window

    def assert_no_stand_in_left(self):
        self.wait_until(lambda: not self.stand_ins(), "every yt-dlp.exe to end", timeout=30)
        self.assertNotIn("yt-dlp.exe", wine.wine_processes())

    def close(self, window, confirm=False):
        x11.close_window(window)
        if confirm:  # downloads run: the window asks first, and Enter answers Quit
            time.sleep(2)
            x11.xdotool("windowfocus", "--sync", window)
            # Held for a few frames: a key pressed and let go between two frames is missed.
            x11.xdotool("keydown", "Return")
            time.sleep(0.5)
            x11.xdotool("keyup", "Return")
        _, err = self.proc.communicate(timeout=60)
        self.assertEqual(self.proc.returncode, 0, err.decode(errors="replace"))
        # A crash in the teardown can still end with status 0 under Wine.
        self.assertEqual(wine.unexpected_crash(err), [])

    def screenshot(self, window, name):
        if ARTIFACTS:
            x11.screenshot(window, os.path.join(ARTIFACTS, name))


class DownloadUnderWine(WineWindowTest):
    # A little taller than the first size: the line about the tools that are not beside the
    # stand-in (FFmpeg, Deno) takes the foot, and the log keeps its rows above it.
    WINDOW = {"window_size": [660, 572]}

    def test_download(self):
        window = self.start()
        self.click(window, URL_FIELD)
        x11.xdotool("type", "--delay", "20", VIDEO_URL)
        self.wait_until(lambda: json.load(open(os.path.join(self.tools, "config.json"),
                                               encoding="utf-8")).get("last_url") == VIDEO_URL,
                        "the typed URL to be saved")
        self.click(window, ACTION_BUTTON)

        video = os.path.join(self.out, TITLE + ".mp4")
        self.wait_until(lambda: os.path.exists(video), "the video file")
        self.assertEqual(os.path.getsize(video), 1048576)
        self.assertEqual(os.listdir(self.out), [TITLE + ".mp4"])
        # yt-dlp runs in the output folder, which it is never told: it could expand it.
        self.assertEqual(self.call()["directory"].rstrip("\\").lower(),
                         wine.windows_path(self.out).rstrip("\\").lower())
        # yt-dlp reports through two templates, both marked with the run's one fresh mark.
        arguments = self.call()["arguments"]
        templates = [arguments[i + 1] for i, arg in enumerate(arguments[:-1])
                     if arg == "--progress-template"]
        self.assertEqual(len(templates), 2, arguments)
        self.assertRegex(templates[0], r"^download:[0-9a-f]{32} download \{")
        self.assertRegex(templates[1], r"^postprocess:[0-9a-f]{32} postprocess \{")
        self.assertEqual(templates[0][9:41], templates[1][12:44])
        self.assertEqual(arguments, [
            "-o", "%(title)s.%(ext)s",
            # No FFmpeg beside the stand-in: one whole mp4 file, highest first.
            "-S", "lang,res,vcodec:h264,acodec:aac",
            "-f", "b[ext=mp4][protocol!*=m3u8]",
            "--concurrent-fragments", "4",
            "--no-playlist", "--ignore-errors", "--newline", "--encoding", "utf-8",
            "--progress-template", templates[0], "--progress-template", templates[1],
            "--", VIDEO_URL])

        self.wait_for_text(window, STATUS_ROW, "Downloadcomplete")
        # The log holds more lines than its view below the queue: back to its top first.
        x11.xdotool("mousemove", "--window", window, LOG_VIEW[0] + LOG_VIEW[2] // 2,
                    LOG_VIEW[1] + LOG_VIEW[3] // 2)
        time.sleep(0.3)
        x11.xdotool("click", "--repeat", "30", "--delay", "10", 4)
        time.sleep(0.5)
        # The stand-in's "[generic] テスト動画: Downloading webpage" and "[info] ..." lines.
        log = self.wait_for_text(window, LOG_VIEW, TITLE + ":", languages="jpn+eng")
        self.assertIn("Checking yt-dlp", log)
        self.screenshot(window, "wine-download.png")
        self.close(window)

    def test_cancel_ends_every_process(self):
        window = self.start_slow_download()
        time.sleep(0.5)  # a few progress lines
        self.click(window, CANCEL_ALL)
        self.assert_no_stand_in_left()
        self.wait_for_text(window, STATUS_ROW, "Downloadcancelled.")
        self.assertFalse(os.path.exists(os.path.join(self.out, "clip.mp4")))
        self.screenshot(window, "wine-cancel.png")
        self.close(window)

    def test_failing_url(self):
        window = self.start(url="https://videos.example/fail.mp4")
        self.click(window, ACTION_BUTTON)
        self.wait_for_text(window, STATUS_ROW, "Downloadfailed:")
        self.wait_for_text(window, LOG_VIEW, "Unabletodownloadwebpage")
        self.wait_for_text(window, STATUS_ROW, "HTTP404")
        self.assertEqual(self.stand_ins(), [])
        self.close(window)

    def test_locked_cookies_end_in_firefox_cookies(self):
        """Chrome's cookies locked: the status offers Firefox's, and pressing it downloads again
        with them."""
        window = self.start(url="https://videos.example/cookies-locked.mp4", cookies="chrome")
        self.click(window, ACTION_BUTTON)
        self.wait_for_text(window, STATUS_ROW, "Downloadfailed:")
        arguments = self.call()["arguments"]
        self.assertIn("chrome", arguments)
        fixes = (0, STATUS_ROW[1], 660, 120)  # the status's lines and its buttons below them
        self.wait_for_text(window, fixes, "cookieslocked")
        at = None
        deadline = time.monotonic() + 20
        while at is None and time.monotonic() < deadline:
            at = x11.find_word(window, fixes, "Firefox's")
        self.screenshot(window, "wine-cookies-locked.png")
        self.assertIsNotNone(at, "no button that says Firefox's cookies in: " +
                             x11.read_text(window, fixes))
        self.click(window, at)
        self.wait_until(lambda: "firefox" in self.call()["arguments"],
                        "the download again with Firefox's cookies")
        self.wait_for_text(window, STATUS_ROW, "Downloadcomplete")
        self.close(window)

    def test_close_mid_download_leaves_no_process(self):
        window = self.start_slow_download()
        self.close(window, confirm=True)
        self.assert_no_stand_in_left()


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    STAND_IN = os.path.abspath(sys.argv.pop(1))
    if ARTIFACTS:
        os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main()
