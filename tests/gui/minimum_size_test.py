#!/usr/bin/env python3
"""The window holds its smallest size: made smaller from outside (as a window manager would,
or none at all under Xvfb), it returns to it; made larger, it stays as made.

Usage: minimum_size_test.py <korvane or korvane.exe>
Under Wine when KORVANE_WINE names it (the caller provides the display)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11  # noqa: E402

EXECUTABLE = None
WINE = os.environ.get("KORVANE_WINE")
MINIMUM = (560, 420)  # at content scale 1


class MinimumSize(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="korvane-gui-")
        self.exe = os.path.join(self.dir, os.path.basename(EXECUTABLE))
        shutil.copy2(EXECUTABLE, self.exe)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def size_becomes(self, window, wanted, what):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            _, _, width, height = x11.geometry(window)
            if (width, height) == wanted:
                return
            time.sleep(0.1)
        self.fail(f"{what}: the window is {width}x{height}, not {wanted[0]}x{wanted[1]}")

    def test_smaller_than_the_minimum_returns_to_it(self):
        command = [WINE, self.exe] if WINE else [self.exe]
        proc = subprocess.Popen(command, cwd=self.dir, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        try:
            window = (x11.wait_for_window("korvane", None, timeout=60) if WINE
                      else x11.wait_for_program_window(proc))
            self.size_becomes(window, (660, 540), "at start")
            x11.xdotool("windowsize", window, 300, 200)
            self.size_becomes(window, MINIMUM, "made 300x200")
            x11.xdotool("windowsize", window, 700, 600)
            self.size_becomes(window, (700, 600), "made larger")
            x11.xdotool("windowsize", window, 700, 200)
            self.size_becomes(window, (700, MINIMUM[1]), "made lower only")
            x11.close_window(window)
            _, err = proc.communicate(timeout=60)
            self.assertEqual(proc.returncode, 0, err.decode(errors="replace"))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
