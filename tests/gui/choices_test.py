#!/usr/bin/env python3
"""The real korvane under Xvfb choosing some of a list's items on the card: a feed of three
clips in the URL field is read by Debian's yt-dlp, its entries are boxes on the card (found on
screen by Tesseract), one is unticked with the mouse, and Download fetches the other two. The
row says which items; queue.json keeps the choice while the item is unfinished. A screenshot of
the card is kept as a test artefact."""
import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import slow_site  # noqa: E402
import x11  # noqa: E402

ARTIFACTS = None
DOWNLOAD = (620, 115)  # the action button at content scale 1
SCALE = 3  # the crop is enlarged this much before Tesseract reads it


def words_on_screen(window, box):
    """(text, x, y) of each word Tesseract reads in box (x, y, width, height), its centre in
    window coordinates."""
    x0, y0, width, height = box
    shot = subprocess.run(["import", "-window", str(window), "png:-"], check=True,
                          capture_output=True).stdout
    page = subprocess.run(["convert", "png:-", "-crop", f"{width}x{height}+{x0}+{y0}", "+repage",
                           "-colorspace", "Gray", "-negate", "-resize", f"{SCALE * 100}%",
                           "png:-"], input=shot, check=True, capture_output=True).stdout
    tsv = subprocess.run(["tesseract", "stdin", "stdout", "-l", "eng", "--psm", "11", "tsv"],
                         input=page, check=True, capture_output=True).stdout.decode()
    words = []
    for line in tsv.splitlines()[1:]:
        fields = line.split("\t")
        if len(fields) == 12 and fields[11].strip():
            left, top, w, h = (int(v) for v in fields[6:10])
            words.append((fields[11].strip(), x0 + (left + w / 2) / SCALE,
                          y0 + (top + h / 2) / SCALE))
    return words


class Choices(slow_site.SlowSiteTest):
    SLOW_RATE = 256 * 1024

    def test_two_of_a_lists_three_items(self):
        base = f"http://127.0.0.1:{self.server.server_address[1]}"
        with open(os.path.join(self.site, "feed.rss"), "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel>'
                    "<title>Three</title>")
            for title in ("Alpha", "Bravo", "Charlie"):
                f.write(f'<item><title>{title}</title><enclosure url="{base}/slow/clip.mp4" '
                        'type="video/mp4"/></item>')
            f.write("</channel></rss>")
        feed = f"{base}/feed.rss"
        with open(os.path.join(self.dir, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"output_directory": self.out, "last_url": feed, "video_format": "mp4",
                       "video_quality": "best"}, f)
        self.proc = subprocess.Popen([self.exe], cwd=self.dir, stderr=subprocess.PIPE, text=True)
        window = x11.wait_for_program_window(self.proc)
        _, _, width, height = x11.geometry(window)
        card = (0, height // 2, width, height - height // 2)

        def word(text):
            return next((w for w in words_on_screen(window, card) if w[0].endswith(text)), None)
        if not x11.wait_until(lambda: word("Bravo") is not None, 60):
            if ARTIFACTS:
                x11.screenshot(window, os.path.join(ARTIFACTS, "choices-stuck.png"))
            self.fail(f"the card's entries: {[w[0] for w in words_on_screen(window, card)]}")
        if ARTIFACTS:
            x11.screenshot(window, os.path.join(ARTIFACTS, "choices-list.png"))
        _, x, y = word("Bravo")
        x11.xdotool("mousemove", "--window", window, int(x), int(y))
        time.sleep(0.3)
        x11.xdotool("click", 1)
        time.sleep(0.5)
        x11.xdotool("mousemove", "--window", window, *DOWNLOAD)
        time.sleep(0.3)
        x11.xdotool("click", 1)

        queue = os.path.join(self.dir, "queue.json")
        self.assertTrue(x11.wait_until(lambda: os.path.exists(queue) and '"choice"' in open(
            queue, encoding="utf-8").read(), 30), "the item's choice in queue.json")
        with open(queue, encoding="utf-8") as f:
            records = [json.loads(line) for line in f if '"choice"' in line]
        self.assertEqual(records[-1]["choice"]["list_items"], "1,3")
        done = lambda: os.path.isdir(self.out) and sorted(  # noqa: E731
            f for f in os.listdir(self.out) if f.endswith(".mp4")) == ["Alpha.mp4", "Charlie.mp4"]
        self.assertTrue(x11.wait_until(done, 120),
                        os.listdir(self.out) if os.path.isdir(self.out) else "no folder")
        if ARTIFACTS:
            time.sleep(0.5)
            x11.screenshot(window, os.path.join(ARTIFACTS, "choices-done.png"))
        self.proc.terminate()
        self.proc.wait(timeout=30)


if __name__ == "__main__":
    slow_site.SlowSiteTest.EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    ARTIFACTS = os.environ.get("KORVANE_TEST_ARTIFACTS")
    if ARTIFACTS:
        os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main()
