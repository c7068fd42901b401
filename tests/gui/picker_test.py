#!/usr/bin/env python3
"""The folder picker opens beside the window: under Xvfb, with a download of a clip that a
local server trickles out running with the real yt-dlp, Browse opens the picker, and while it
is open the window goes on drawing the download's progress and its Cancel stops the download.
A second Browse opens no second picker; once the picker is cancelled the folder is unchanged
and Browse works again."""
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
BROWSE = (625, 83)
DOWNLOAD = (620, 115)
CANCEL_ALL = (464, 218)  # on the queue's line, above its rows
STATUS_AND_BAR = (0, 130, 660, 60)  # x, y, width, height: the status line and the bar
PICKER = "Select output folder"


def children(pid):
    """The ids of the processes whose parent is pid."""
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += f.read().split()
        except OSError:
            pass
    return found


def pickers():
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{PICKER}$"],
                          capture_output=True, text=True).stdout.split()


def crop(window, box):
    """The raw pixels of box (x, y, width, height) of the window."""
    x, y, width, height = box
    return subprocess.run(["import", "-window", str(window), "-crop",
                           f"{width}x{height}+{x}+{y}", "+repage", "rgb:-"],
                          check=True, capture_output=True).stdout


class PickerBesideTheWindow(slow_site.SlowSiteTest):
    SLOW_RATE = 8 * 1024  # the clip takes some 20 s, far longer than the test needs

    def click(self, window, at):
        x11.xdotool("mousemove", "--window", window, at[0], at[1])
        time.sleep(0.1)
        x11.xdotool("click", 1)
        time.sleep(0.2)

    def part_size(self):
        if not os.path.isdir(self.out):
            return 0
        return sum(os.path.getsize(os.path.join(self.out, f))
                   for f in os.listdir(self.out) if f.endswith(".part"))

    def test_window_draws_and_cancels_while_the_picker_is_open(self):
        self.proc = subprocess.Popen([self.exe], cwd=self.dir, stderr=subprocess.PIPE, text=True)
        window = x11.wait_for_program_window(self.proc)
        url = f"http://127.0.0.1:{self.server.server_address[1]}/slow/clip.mp4"
        self.click(window, URL_FIELD)
        x11.xdotool("type", "--delay", "20", url)
        self.wait_until(lambda: self.config().get("last_url") == url, "the URL to be saved")
        self.click(window, DOWNLOAD)
        self.wait_until(lambda: self.part_size() > 0, "the download to be under way")

        self.click(window, BROWSE)
        picker = x11.wait_for_window(PICKER)
        # Out of the way of the window's upper half, which the test reads.
        x11.xdotool("windowmove", "--sync", picker, 0, 500)
        x, y, _, _ = x11.geometry(window)
        self.assertGreaterEqual(500, y + STATUS_AND_BAR[1] + STATUS_AND_BAR[3] + 40)

        # The bar moves on while the picker is open: the window draws.
        before = crop(window, STATUS_AND_BAR)
        size = self.part_size()
        self.wait_until(lambda: self.part_size() > size and crop(window, STATUS_AND_BAR) != before,
                        "the window to draw the download's progress", timeout=30)
        if ARTIFACTS:
            x11.screenshot("root", os.path.join(ARTIFACTS, "picker-during-download.png"))

        # One picker at a time: Browse waits while it is open.
        self.click(window, BROWSE)
        time.sleep(1)
        self.assertEqual(len(pickers()), 1)

        # Cancel reaches the download while the picker stays open.
        self.assertTrue(children(self.proc.pid), "yt-dlp should be running")
        self.click(window, CANCEL_ALL)
        self.wait_until(lambda: not children(self.proc.pid), "the download to be cancelled",
                        timeout=20)
        self.assertEqual(pickers(), [str(picker)])

        # Cancelled, the picker keeps the folder; Browse then opens it again.
        x11.xdotool("windowfocus", "--sync", picker)
        x11.xdotool("key", "Escape")
        self.wait_until(lambda: not pickers(), "the picker to close", timeout=20)
        self.click(window, BROWSE)
        again = x11.wait_for_window(PICKER, timeout=20)
        self.assertEqual(self.config()["output_directory"], self.out)

        # Closing the window with the picker open ends the program cleanly.
        x11.close_window(window)
        _, err = self.proc.communicate(timeout=15)
        self.assertEqual(self.proc.returncode, 0, err)
        self.assertFalse(pickers(), again)


if __name__ == "__main__":
    slow_site.SlowSiteTest.EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    ARTIFACTS = os.environ.get("KORVANE_TEST_ARTIFACTS")
    if ARTIFACTS:
        os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main()
