#!/usr/bin/env python3
"""Starts the real korvane under Xvfb and checks its window and its exit.

Usage: window_start_test.py [--in-place] <korvane>
The executable is copied into a fresh folder, or with --in-place started where it is (an
extracted release folder, which must not hold a config.json yet)."""
import json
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
ARTIFACTS = None
IN_PLACE = False


class WindowStart(unittest.TestCase):
    def setUp(self):
        if IN_PLACE:
            self.dir = os.path.dirname(EXECUTABLE)
            self.exe = EXECUTABLE
            self.assertFalse(os.path.exists(os.path.join(self.dir, "config.json")))
            return
        self.dir = tempfile.mkdtemp(prefix="korvane-gui-")
        self.exe = os.path.join(self.dir, "korvane")
        shutil.copy2(EXECUTABLE, self.exe)

    def tearDown(self):
        if IN_PLACE:
            # Leave the folder as it was extracted for the next test.
            config = os.path.join(self.dir, "config.json")
            if os.path.exists(config):
                os.remove(config)
            return
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_window_opens_saves_settings_and_closes_cleanly(self):
        proc = subprocess.Popen([self.exe], cwd=self.dir, stderr=subprocess.PIPE, text=True)
        try:
            window = x11.wait_for_window("korvane", proc.pid)
            x, y, width, height = x11.geometry(window)
            self.assertEqual((width, height), (660, 540))
            screen_w, screen_h = (int(v) for v in x11.xdotool("getdisplaygeometry").split())
            self.assertLessEqual(abs(x - (screen_w - width) // 2), 1)
            self.assertLessEqual(abs(y - (screen_h - height) // 2), 1)

            config = os.path.join(self.dir, "config.json")
            deadline = time.monotonic() + 10
            while not os.path.exists(config) and time.monotonic() < deadline:
                time.sleep(0.05)
            with open(config, encoding="utf-8") as f:
                text = f.read()
            settings = json.loads(text)
            self.assertEqual(settings["video_format"], "mp4")
            self.assertEqual(settings["output_directory"], self.dir)
            self.assertFalse(text.endswith("\n"))
            if ARTIFACTS:
                x11.screenshot(window, os.path.join(ARTIFACTS, "window-start.png"))

            x11.close_window(window)
            _, err = proc.communicate(timeout=15)
            self.assertEqual(proc.returncode, 0, err)
            self.assertEqual(err, "")
            self.assertFalse(os.path.exists(os.path.join(self.dir, "imgui.ini")))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()

    def test_no_display_fails_with_an_error_line(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        proc = subprocess.run([self.exe], cwd=self.dir, env=env, capture_output=True, text=True,
                              timeout=30)
        self.assertEqual(proc.returncode, 1)
        self.assertTrue(proc.stderr.startswith("Error: "), proc.stderr)
        self.assertEqual(proc.stderr.count("\n"), 1, proc.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "config.json")))


if __name__ == "__main__":
    if sys.argv[1] == "--in-place":
        IN_PLACE = bool(sys.argv.pop(1))
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    ARTIFACTS = os.environ.get("KORVANE_TEST_ARTIFACTS")
    if ARTIFACTS:
        os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main()
