#!/usr/bin/env python3
"""Windows build under Wine, on the display that the caller provides: a second start of
korvane.exe on the folder where it runs opens no window and runs nothing; it tells the first,
which comes to the front, and exits saying that korvane already runs there. Once the first has
closed, a start on the folder runs again.

The session's end (wineboot --end-session sends WM_QUERYENDSESSION and WM_ENDSESSION) with a
download of the stand-in yt-dlp.exe running does what korvane's close does before the system
ends it: the window's place is saved, queue.json keeps the item as waiting, and no stand-in is
left.

Usage: wine_instance_test.py <korvane.exe> <yt-dlp stand-in .exe>"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import queue_file  # noqa: E402
import wine  # noqa: E402
import wine_download_test as base  # noqa: E402
import x11  # noqa: E402

EXECUTABLE = None
ALREADY = "korvane already runs from this folder"


class TwoStartsUnderWine(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="korvane-wine-instance-")
        self.exe = os.path.join(self.dir, "korvane.exe")
        shutil.copy2(EXECUTABLE, self.exe)
        self.procs = []

    def tearDown(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, *arguments):
        proc = subprocess.Popen([wine.WINE, self.exe, *arguments], cwd=self.dir, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        self.procs.append(proc)
        return proc

    def windows(self):
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^korvane$"],
                              capture_output=True, text=True).stdout.split()

    def test_a_second_start_gives_way_to_the_first(self):
        self.assertTrue(os.environ.get("DISPLAY"), "needs a display (run under xvfb-run)")
        first = self.start()
        window = x11.wait_for_window("korvane", None, timeout=90)
        second = self.start()
        _, err = second.communicate(timeout=90)
        err = err.decode(errors="replace")
        self.assertEqual(second.returncode, 0, err)
        self.assertIn(ALREADY + f" ({wine.windows_path(self.dir)}): its window was brought to "
                      "the front.", err)
        self.assertEqual(self.windows(), [str(window)], "one window")
        self.assertIsNone(first.poll())

        x11.close_window(window)
        _, err = first.communicate(timeout=60)
        self.assertEqual(first.returncode, 0, err.decode(errors="replace"))
        # The lock went with the first: the next start runs.
        third = self.start()
        window = x11.wait_for_window("korvane", None, timeout=90)
        x11.close_window(window)
        _, err = third.communicate(timeout=60)
        self.assertEqual(third.returncode, 0, err.decode(errors="replace"))


    def queued_links(self):
        path = os.path.join(self.dir, "queue.json")
        if not os.path.exists(path):
            return []
        return [i["url"] for i in queue_file.read_queue(path)["items"]]

    def test_a_second_start_hands_its_links_to_the_first(self):
        """Links reach the first whole from the wide command line: one outside any code
        page, and a file of links."""
        self.assertTrue(os.environ.get("DISPLAY"), "needs a display (run under xvfb-run)")
        links = ["https://videos.example/\u65e5\u672c\u8a9e.mp4", "https://videos.example/b",
                 "https://videos.example/c"]
        links_file = os.path.join(self.dir, "links.txt")
        with open(links_file, "w", encoding="utf-8-sig") as f:  # as Notepad saves it
            f.write("\r\n".join(links[1:]) + "\r\n")
        first = self.start()
        x11.wait_for_window("korvane", None, timeout=90)
        second = self.start(links[0], "--from-file", wine.windows_path(links_file))
        _, err = second.communicate(timeout=90)
        err = err.decode(errors="replace")
        self.assertEqual(second.returncode, 0, err)
        self.assertIn(ALREADY, err)
        self.assertTrue(x11.wait_until(lambda: self.queued_links() == links, 60),
                        self.queued_links())
        self.assertIsNone(first.poll())  # ended by tearDown: its queue would ask first


class SessionEndUnderWine(base.WineWindowTest):
    def test_the_session_end_is_a_close(self):
        link = "https://videos.example/long.mp4?seconds=120"
        window = self.start(link)
        self.click(window, base.ACTION_BUTTON)
        self.wait_until(lambda: self.stand_ins(), "the stand-in to run")
        subprocess.run([wine.WINE, "wineboot", "--end-session"], timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The system ends the process once it has answered (Wine with SIGKILL): what the close
        # does must be done by then.
        self.proc.communicate(timeout=60)
        items = queue_file.read_queue(os.path.join(self.tools, "queue.json"))["items"]
        self.assertEqual([(i["url"], i["state"]) for i in items], [(link, "waiting")])
        with open(os.path.join(self.tools, "config.json"), encoding="utf-8") as f:
            settings = json.load(f)
        # Written only by the close: the window's place.
        self.assertEqual(settings.get("window_size"), [660.0, 540.0], settings)
        self.wait_until(lambda: not self.stand_ins(), "no stand-in to be left", timeout=30)


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    base.EXECUTABLE = EXECUTABLE
    base.STAND_IN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
