#!/usr/bin/env python3
"""The real korvane under Xvfb with a queue of four links, one at a time: a clip that lands, a
404, and two slow files, one running and one waiting. Closing asks first; Enter quits; the next
start brings the unfinished rows back and takes the slow file up again (the test server does
not answer ranges, so yt-dlp's resume from the .part file starts over here).
A kill -9 in the middle leaves a queue.json that reads back whole. Screenshots of the rows and of the question are kept as test artefacts."""
import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import slow_site  # noqa: E402  the same site: /slow/ trickles
import queue_file  # noqa: E402
import x11  # noqa: E402

ARTIFACTS = None

DOWNLOAD = (620, 115)  # the action button at content scale 1
BIG = 8 << 20  # bytes of each slow file: it runs for minutes at the server's rate


class Queue(slow_site.SlowSiteTest):
    def setUp(self):
        super().setUp()
        for name in ("big one.mp4", "big two.mp4"):
            with open(os.path.join(self.site, name), "wb") as f:
                f.write(os.urandom(BIG))
        base = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.links = [f"{base}/clip.mp4", f"{base}/missing.mp4", f"{base}/slow/big%20one.mp4",
                      f"{base}/slow/big%20two.mp4"]
        with open(os.path.join(self.dir, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"output_directory": self.out, "last_url": " ".join(self.links),
                       "downloads_at_once": 1}, f)

    def wait_until(self, condition, what, timeout=90):
        super().wait_until(condition, what, timeout)

    def part_size(self):
        part = os.path.join(self.out, "big one.mp4.part")
        return os.path.getsize(part) if os.path.exists(part) else 0

    def part_state(self):
        part = os.path.join(self.out, "big one.mp4.part")
        if not os.path.exists(part):
            return None
        info = os.stat(part)
        return info.st_size, info.st_mtime_ns

    def written_since(self, before):
        """Whether the .part file was written after before (a part_state()). The test server
        answers no ranges, so a resumed download starts the file over: it may be shorter."""
        now = self.part_state()
        return now is not None and now != before

    def queue_file(self):
        return queue_file.read_queue(os.path.join(self.dir, "queue.json"))

    def screenshot(self, window, name):
        if ARTIFACTS:
            x11.xdotool("mousemove", "--window", window, 330, 530)
            time.sleep(0.7)  # the frames after the last input
            x11.screenshot(window, os.path.join(ARTIFACTS, name))

    def close_and_quit(self, window, screenshot=None):
        x11.close_window(window)
        time.sleep(0.7)
        if screenshot:
            self.screenshot(window, screenshot)
        self.assertIsNone(self.proc.poll(), "the question holds the window open")
        # Held for a few frames: ImGui 1.86 misses a key pressed and released between frames.
        x11.xdotool("keydown", "Return")
        time.sleep(0.5)
        x11.xdotool("keyup", "Return")
        _, err = self.proc.communicate(timeout=30)
        self.assertEqual(self.proc.returncode, 0, err)

    def test_rows_close_question_and_next_start(self):
        self.proc = subprocess.Popen([self.exe], cwd=self.dir, stderr=subprocess.PIPE, text=True)
        window = x11.wait_for_program_window(self.proc)
        x11.xdotool("mousemove", "--window", window, *DOWNLOAD)
        time.sleep(0.2)
        x11.xdotool("click", 1)
        self.wait_until(lambda: os.path.exists(os.path.join(self.out, "clip.mp4")), "the clip")
        self.wait_until(lambda: self.part_size() > 0, "the slow file to be under way")
        self.wait_until(lambda: [i["state"] for i in self.queue_file()["items"]]
                        == ["failed", "waiting", "waiting"], "the 404 to fail its own row")
        self.screenshot(window, "queue-rows.png")

        self.close_and_quit(window, screenshot="queue-close-question.png")
        kept = self.queue_file()["items"]
        self.assertEqual([i["url"] for i in kept], self.links[1:])
        self.assertEqual([i["state"] for i in kept], ["failed", "waiting", "waiting"])

        # The next start: the rows come back and the slow file goes on.
        before = self.part_state()
        self.assertGreater(before[0], 0)
        self.proc = subprocess.Popen([self.exe], cwd=self.dir, stderr=subprocess.PIPE, text=True)
        window = x11.wait_for_program_window(self.proc)
        self.wait_until(lambda: self.written_since(before), "the download to go on")

        # kill -9 in the middle: queue.json reads back whole, and the start after it goes on.
        self.proc.kill()
        self.proc.wait()
        kept = self.queue_file()["items"]
        self.assertEqual([i["state"] for i in kept], ["failed", "waiting", "waiting"])
        before = self.part_state()
        self.proc = subprocess.Popen([self.exe], cwd=self.dir, stderr=subprocess.PIPE, text=True)
        window = x11.wait_for_program_window(self.proc)
        self.wait_until(lambda: self.written_since(before), "the download to go on again")
        self.close_and_quit(window)


if __name__ == "__main__":
    slow_site.SlowSiteTest.EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    ARTIFACTS = os.environ.get("KORVANE_TEST_ARTIFACTS")
    if ARTIFACTS:
        os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main()
