#!/usr/bin/env python3
"""The real korvane under Xvfb, driven with xdotool: type a URL, download a clip that a local
server offers slowly with the real yt-dlp, copy log lines to the clipboard (read back with
xclip), then switch the window to Japanese. Screenshots of the running download, the finished
one and the Japanese window are kept as test artefacts."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import slow_site  # noqa: E402
import x11  # noqa: E402

ARTIFACTS = None

# Where the controls are, in window coordinates, at content scale 1 with the default font.
URL_FIELD = (340, 51)
FOLDER_FIELD = (320, 83)
BROWSE = (625, 83)
DOWNLOAD = (620, 115)
LANGUAGE_SELECTOR = (600, 19)
LANGUAGE_ENTRY_HEIGHT = 21  # the popup lists English, then Japanese, below the selector
LOG_FIRST_LINE_Y = 342  # the middle of the log's first row, below the one queue row
LOG_TEXT_LEFT = 12
MENU_ENTRY_HEIGHT = 26  # the log's menu lists Copy, then Copy all, below the pointer


class Download(slow_site.SlowSiteTest):
    SLOW_RATE = 64 * 1024  # the download runs for a few seconds

    def state_when_stuck(self):
        return f"; clipboard: {self.clipboard()[:200]!r}"

    def click(self, window, at, times=1):
        x11.xdotool("mousemove", "--window", window, at[0], at[1])
        time.sleep(0.1)
        for _ in range(times):
            x11.xdotool("click", 1)
            time.sleep(0.2)

    def clipboard(self):
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                              text=True, timeout=10).stdout

    def screenshot(self, window, name):
        if ARTIFACTS:
            time.sleep(0.5)  # the frames after the last input
            x11.screenshot(window, os.path.join(ARTIFACTS, name))

    def test_download_then_japanese(self):
        self.proc = subprocess.Popen([self.exe], cwd=self.dir,
                                     stderr=subprocess.PIPE, text=True)
        window = x11.wait_for_program_window(self.proc)
        url = f"http://127.0.0.1:{self.server.server_address[1]}/slow/clip.mp4"

        # A cancelled folder picker keeps the folder.
        self.click(window, BROWSE)
        picker = x11.wait_for_window("Select output folder")
        x11.xdotool("windowfocus", "--sync", picker)
        x11.xdotool("key", "Escape")
        self.wait_until(lambda: not subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Select output folder$"],
            capture_output=True).stdout.strip(), "the picker to close", timeout=20)

        self.click(window, URL_FIELD)
        x11.xdotool("type", "--delay", "20", url)
        self.wait_until(lambda: self.config().get("last_url") == url, "the URL to be saved")

        self.click(window, DOWNLOAD)
        size = os.path.getsize(os.path.join(self.site, "clip.mp4"))

        def part_size():
            if not os.path.isdir(self.out):
                return 0
            return sum(os.path.getsize(os.path.join(self.out, f))
                       for f in os.listdir(self.out) if f.endswith(".part"))
        self.wait_until(lambda: part_size() > size // 3, "the download to be under way")
        self.screenshot(window, "download-running.png")
        self.wait_until(lambda: os.path.isdir(self.out) and any(
            f.endswith(".mp4") for f in os.listdir(self.out)), "the downloaded file")
        self.wait_until(lambda: not any(f.endswith(".part") for f in os.listdir(self.out)),
                        "the download to finish")
        with open(os.path.join(self.site, "clip.mp4"), "rb") as f:
            clip = f.read()
        [name] = [f for f in os.listdir(self.out) if f.endswith(".mp4")]
        with open(os.path.join(self.out, name), "rb") as f:
            self.assertEqual(f.read(), clip)
        settings = self.config()
        self.assertEqual(settings["output_directory"], self.out)
        self.assertEqual(settings["video_format"], "mp4")
        self.assertEqual(settings["video_quality"], "best")
        self.assertEqual(settings["language"], "english")
        time.sleep(1)  # "Download complete." arrives with the job's last event

        # The log's first line, selected by a drag across it and copied with Ctrl+C. A slow run
        # prints more progress lines than the view holds: scroll back to the top first. Each
        # step waits for a frame: ImGui 1.86 reads the pointer once a frame, so on a loaded
        # machine a press and the move after it could otherwise land in the same frame.
        x11.xdotool("mousemove", "--window", window, LOG_TEXT_LEFT + 1, LOG_FIRST_LINE_Y)
        time.sleep(0.3)
        x11.xdotool("click", "--repeat", "60", "--delay", "10", 4)
        time.sleep(0.5)
        x11.xdotool("mousedown", 1)
        time.sleep(0.5)
        x11.xdotool("mousemove", "--window", window, 640, LOG_FIRST_LINE_Y)
        time.sleep(0.5)
        x11.xdotool("mouseup", 1)
        time.sleep(0.5)
        # Held for a few frames: ImGui 1.86 misses a key pressed and released between frames.
        x11.xdotool("keydown", "ctrl+c")
        time.sleep(0.5)
        x11.xdotool("keyup", "ctrl+c")
        self.wait_until(lambda: self.clipboard() == "Checking yt-dlp availability...",
                        "the log's first line on the clipboard", timeout=10)
        x11.xdotool("mousemove", "--window", window, 330, 530)
        self.screenshot(window, "download-english.png")

        # Copy all from the log's menu: every line, the download's own included.
        menu_at = (330, 372)
        x11.xdotool("mousemove", "--window", window, *menu_at)
        time.sleep(0.1)
        x11.xdotool("click", 3)
        time.sleep(0.3)
        self.click(window, (menu_at[0] + 30, menu_at[1] + 8 + MENU_ENTRY_HEIGHT + 11))
        self.wait_until(lambda: "[download] 100" in self.clipboard(),
                        "the whole log on the clipboard", timeout=10)
        lines = self.clipboard().split("\n")
        self.assertEqual(lines[0], "Checking yt-dlp availability...")
        self.assertTrue(any(line.startswith("[download] Destination:") for line in lines), lines)

        self.click(window, LANGUAGE_SELECTOR)
        time.sleep(0.3)
        self.click(window, (LANGUAGE_SELECTOR[0],
                            LANGUAGE_SELECTOR[1] + 2 * LANGUAGE_ENTRY_HEIGHT + 4))
        self.wait_until(lambda: self.config().get("language") == "japanese",
                        "the language to be saved")
        x11.xdotool("mousemove", "--window", window, 330, 530)
        self.screenshot(window, "download-japanese.png")

        x11.close_window(window)
        _, err = self.proc.communicate(timeout=15)
        self.assertEqual(self.proc.returncode, 0, err)


if __name__ == "__main__":
    slow_site.SlowSiteTest.EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    ARTIFACTS = os.environ.get("KORVANE_TEST_ARTIFACTS")
    if ARTIFACTS:
        os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main()
