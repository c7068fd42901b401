#!/usr/bin/env python3
"""korvane.exe under Wine with the stand-in yt-dlp.exe (set up as in wine_download_test.py):
three links pasted at once, one a line, with "Downloads at once" at 2, and the card of a link
that the stand-in describes from a fixture. The stand-in's own records tell which downloads ran
together; the window is read back with Tesseract."""
import glob
import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_download_test as base  # noqa: E402
import queue_file  # noqa: E402
import x11  # noqa: E402

URL_FIELD = base.URL_FIELD
DOWNLOAD = base.ACTION_BUTTON
ROW_STATES = (296, 259, 220, 116)  # the states of the queue's three rows, beside their bars
QUALITY_COMBO = (220, 115)  # the quality list
WINDOW = (0, 0, 660, 540)
QUALITY_LIST = (174, 128, 104, 112)  # the list open under it

NAMES = ("first", "second", "third")
# Each takes 3 s; one that starts waits until two have started, so the first two overlap for
# certain when korvane runs two at once, and the first would wait out its 60 s otherwise.
LINKS = [f"https://videos.example/{name}.mp4?seconds=3&together=2" for name in NAMES]

CARD_TITLE = "Evening Walk Along The River"
CARD_URL = "https://videos.example/watch?v=river"
# What yt-dlp -J tells of a page with three whole files (picture and sound in one), as the
# stand-in answers it. Without FFmpeg beside korvane only whole files can be saved.
PROBE = {
    "id": "river", "title": CARD_TITLE, "uploader": "Wine Tester", "duration": 95,
    "webpage_url": CARD_URL, "extractor": "generic",
    "formats": [
        {"format_id": f"{height}p", "ext": "mp4", "width": height * 16 // 9, "height": height,
         "vcodec": "avc1.64001f", "acodec": "mp4a.40.2", "protocol": "https",
         "url": f"https://videos.example/river-{height}.mp4", "tbr": tbr,
         "filesize": filesize}
        for height, tbr, filesize in ((240, 400, 4_800_000), (480, 1200, 14_500_000),
                                      (720, 2500, 30_100_000))],
}


class QueueUnderWine(base.WineWindowTest):
    def tearDown(self):
        if getattr(self, "clipboard", None):
            self.clipboard.kill()
            self.clipboard.wait()
        super().tearDown()

    def paste(self, window, text):
        """text on the clipboard, then Ctrl+A and Ctrl+V in the URL field, as a user pastes."""
        # xclip stays to serve the clipboard; in the foreground, so that it can be ended, and
        # holding none of the test's output.
        self.clipboard = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet"],
                                          stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
        self.clipboard.stdin.write(text.encode())
        self.clipboard.stdin.close()
        self.wait_until(lambda: subprocess.run(["xclip", "-selection", "clipboard", "-o"],
                                               capture_output=True).stdout == text.encode(),
                        "the clipboard to hold the links")
        self.click(window, URL_FIELD)
        for key in ("ctrl+a", "ctrl+v"):
            # Held for a few frames: a key pressed and let go between two frames is missed.
            x11.xdotool("keydown", key)
            time.sleep(0.3)
            x11.xdotool("keyup", key)
            time.sleep(0.3)

    def saved_url(self):
        with open(os.path.join(self.tools, "config.json"), encoding="utf-8") as f:
            return json.load(f).get("last_url")

    def queue_file(self):
        return queue_file.read_queue(os.path.join(self.tools, "queue.json"))

    def runs(self):
        records = []
        for path in glob.glob(os.path.join(self.tools, "yt-dlp-runs", "*.json")):
            with open(path, encoding="utf-8") as f:
                records.append(json.load(f))
        return records

    def test_three_links_two_at_once(self):
        os.makedirs(os.path.join(self.tools, "yt-dlp-runs"))
        window = self.start(downloads_at_once=2)
        # One a line, as from a text file: the one-line field takes them apart by spaces.
        self.paste(window, "\r\n".join(LINKS) + "\r\n")
        self.wait_until(lambda: self.saved_url() == " ".join(LINKS),
                        "the pasted links to be saved")
        self.click(window, DOWNLOAD)

        files = [os.path.join(self.out, name + ".mp4") for name in NAMES]
        self.wait_until(lambda: all(map(os.path.exists, files)), "the three files", timeout=120)
        self.assertEqual(sorted(os.listdir(self.out)), sorted(name + ".mp4" for name in NAMES))
        self.wait_until(lambda: len(self.runs()) == 3 and all("ended" in r for r in self.runs()),
                        "the three downloads to end")
        runs = self.runs()
        self.assertEqual(sorted(r["url"] for r in runs), sorted(LINKS), "each link once")
        # How many ran at each start, by the stand-ins' own clocks: a start is recorded after
        # the process began and an end before it exits, so this never counts too many.
        at_once = [sum(1 for r in runs if r["started"] <= start["started"] < r["ended"])
                   for start in runs]
        self.assertLessEqual(max(at_once), 2, runs)
        self.assertEqual(max(at_once), 2, f"no two downloads overlapped: {runs}")
        first = min(runs, key=lambda r: r["started"])
        self.assertLess(first["ended"] - first["started"], 30,
                        "the first download waited for a second one in vain")

        # Done rows are not kept for next time; each row says it is done.
        self.wait_until(lambda: self.queue_file()["items"] == [], "queue.json to keep no row")
        self.screenshot(window, "wine-queue.png")
        rows = self.wait_for_text(window, ROW_STATES, "Done:third.mp4")
        for name in NAMES:
            self.assertIn(f"Done:{name}.mp4", rows.replace(" ", ""))
        self.close(window)

    def test_card_of_a_link(self):
        with open(os.path.join(self.tools, "probe.json"), "w", encoding="utf-8") as f:
            json.dump(PROBE, f, indent=1)  # on several lines: the stand-in makes it one
        window = self.start()
        self.click(window, URL_FIELD)
        x11.xdotool("type", "--delay", "20", CARD_URL)
        # The card: the title, the uploader and the duration.
        card = self.wait_for_text(window, WINDOW, CARD_TITLE.replace(" ", ""), timeout=60)
        self.assertIn("WineTester", card.replace(" ", ""))
        self.assertIn("1:35", card)
        self.click(window, QUALITY_COMBO)
        time.sleep(1)
        offered = x11.read_text(window, QUALITY_LIST).replace(" ", "")
        self.screenshot(window, "wine-probe-card.png")
        # Each height of the fixture, highest first, with the size of its file; no other.
        heights = [offered.find(f"{height}p") for height in (720, 480, 240)]
        self.assertTrue(0 <= heights[0] < heights[1] < heights[2], offered)
        for size in ("30MB", "14MB", "4.8MB"):
            self.assertIn(size, offered)
        for height in (1080, 360):  # the fixed list's, which this source lacks
            self.assertNotIn(f"{height}p", offered)
        self.assertEqual(os.listdir(self.tools).count("yt-dlp-call.json"), 0,
                         "a probe is no download")
        x11.xdotool("key", "Escape")
        self.close(window)


if __name__ == "__main__":
    base.EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    base.STAND_IN = os.path.abspath(sys.argv.pop(1))
    if base.ARTIFACTS:
        os.makedirs(base.ARTIFACTS, exist_ok=True)
    unittest.main()
