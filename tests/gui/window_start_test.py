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
            window = x11.wait_for_program_window(proc)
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
            # Downloads go to the working folder while no Downloads folder exists, which is
            # not saved as if chosen (when the user has one, it is used unsaved too).
            self.assertIsNone(settings["output_directory"])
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

    def start(self):
        # The window writes where its controls lie: the tests click them by their ids.
        places = tempfile.mkdtemp(prefix="korvane-places-")
        self.addCleanup(shutil.rmtree, places, True)
        self.places = os.path.join(places, "controls.txt")
        env = dict(os.environ, KORVANE_CONTROL_PLACES=self.places)
        proc = subprocess.Popen([self.exe], cwd=self.dir, env=env, stderr=subprocess.PIPE,
                                text=True)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        return proc, x11.wait_for_program_window(proc)

    def control(self, control_id):
        """The centre of the control drawn under control_id, in window coordinates, once the
        window has drawn it."""
        found = None

        def drawn():
            nonlocal found
            try:
                with open(self.places, encoding="utf-8") as f:
                    lines = f.read().splitlines()
            except FileNotFoundError:
                return False
            for line in lines:
                name, *corners = line.split(" ")
                if name == control_id:
                    x0, y0, x1, y1 = (float(v) for v in corners)
                    found = (round((x0 + x1) / 2), round((y0 + y1) / 2))
                    return True
            return False

        self.assertTrue(x11.wait_until(drawn, 10), f"no control {control_id} was drawn")
        return found

    def click(self, window, control_id):
        x11.xdotool("mousemove", "--window", window, *self.control(control_id))
        x11.xdotool("click", "--window", window, 1)

    def close(self, proc, window):
        x11.close_window(window)
        _, err = proc.communicate(timeout=15)
        self.assertEqual(proc.returncode, 0, err)

    def settings(self):
        with open(os.path.join(self.dir, "config.json"), encoding="utf-8") as f:
            return json.load(f)

    def write_settings(self, **members):
        with open(os.path.join(self.dir, "config.json"), "w", encoding="utf-8") as f:
            json.dump(members, f)

    def wait_for_geometry(self, window, expected):
        deadline = time.monotonic() + 5
        while x11.geometry(window) != expected and time.monotonic() < deadline:
            time.sleep(0.05)
        return x11.geometry(window)

    def test_size_and_position_are_restored_at_the_next_start(self):
        proc, window = self.start()
        x11.xdotool("windowsize", window, 800, 600)
        x11.xdotool("windowmove", window, 100, 80)
        self.assertEqual(self.wait_for_geometry(window, (100, 80, 800, 600)), (100, 80, 800, 600))
        time.sleep(0.3)  # the window draws its new size
        self.close(proc, window)
        settings = self.settings()
        self.assertEqual(settings["window_size"], [800.0, 600.0])
        self.assertEqual(settings["window_position"], [100.0, 80.0])
        self.assertEqual(settings["video_format"], "mp4")  # the rest is still there

        proc, window = self.start()
        self.assertEqual(x11.geometry(window), (100, 80, 800, 600))
        self.close(proc, window)

    def test_a_place_off_every_monitor_is_brought_back(self):
        self.write_settings(window_position=[5000, -3000], window_size=[700, 500])
        proc, window = self.start()
        x, y, width, height = x11.geometry(window)
        self.assertEqual((width, height), (700, 500))
        self.assertEqual((x, y), ((1280 - 700) // 2, (800 - 500) // 2))
        self.close(proc, window)

    def test_a_place_partly_off_screen_is_moved_onto_it(self):
        self.write_settings(window_position=[1000, 600], window_size=[660, 540])
        proc, window = self.start()
        self.assertEqual(x11.geometry(window), (1280 - 660, 800 - 540, 660, 540))
        self.close(proc, window)

    def test_the_window_cannot_be_smaller_than_its_controls(self):
        self.write_settings(window_size=[100, 80])
        proc, window = self.start()
        _, _, width, height = x11.geometry(window)
        self.assertEqual((width, height), (560, 420))
        hints = subprocess.run(["xprop", "-id", str(window), "WM_NORMAL_HINTS"],
                               capture_output=True, text=True, check=True).stdout
        self.assertIn("minimum size: 560 by 420", hints)
        self.close(proc, window)

    def test_at_a_high_scale_the_first_window_fits_the_screen(self):
        # 192 DPI: 660 x 540 points are 1320 x 1080 pixels, more than the 1280 x 800 screen.
        x11.set_resources("Xft.dpi:\t192\n")
        self.addCleanup(x11.set_resources, None)
        proc, window = self.start()
        x, y, width, height = x11.geometry(window)
        self.assertEqual((width, height), (1280, 800))
        self.assertEqual((x, y), (0, 0))
        self.close(proc, window)

    def test_the_folder_picker_loads_gtk_and_belongs_to_the_window(self):
        proc, window = self.start()
        time.sleep(0.5)

        def gtk_loaded():
            with open(f"/proc/{proc.pid}/maps") as f:
                return "libgtk-3" in f.read()

        self.assertFalse(gtk_loaded())
        self.click(window, "browse")
        dialog = x11.wait_for_window("Select output folder", proc.pid)
        self.assertTrue(gtk_loaded())
        hints = subprocess.run(["xprop", "-id", str(dialog), "WM_TRANSIENT_FOR", "_NET_WM_STATE"],
                               capture_output=True, text=True, check=True).stdout
        self.assertIn(f"window id # {hex(window)}", hints)
        self.assertIn("_NET_WM_STATE_MODAL", hints)
        x11.close_window(dialog)  # cancels: the window goes on
        time.sleep(0.5)
        self.assertIsNone(self.settings()["output_directory"])  # none chosen, none saved
        self.close(proc, window)

    def test_the_file_picker_fills_the_cookies_file(self):
        self.write_settings(cookies="file")
        # Beside the program's folder, which may be a release's extracted folder.
        elsewhere = tempfile.mkdtemp(prefix="korvane-cookies-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        cookies = os.path.join(elsewhere, "cookies.txt")
        with open(cookies, "w", encoding="utf-8") as f:
            f.write("# Netscape HTTP Cookie File\n")
        proc, window = self.start()
        time.sleep(0.5)
        self.click(window, "options")
        self.click(window, "choose_cookies_file")  # drawn once Options is open
        dialog = x11.wait_for_window("Select cookies.txt file", proc.pid)
        hints = subprocess.run(["xprop", "-id", str(dialog), "WM_TRANSIENT_FOR"],
                               capture_output=True, text=True, check=True).stdout
        self.assertIn(f"window id # {hex(window)}", hints)
        # The location field takes a typed path; Enter opens the file. A dialog still busy
        # filling itself in can miss the keys: typed again, over what the field holds.
        for _ in range(6):
            x11.xdotool("windowfocus", "--sync", dialog)
            x11.xdotool("key", "ctrl+l", "ctrl+a")
            x11.xdotool("type", "--delay", "20", cookies)
            x11.xdotool("key", "Return")
            if x11.wait_until(lambda: self.settings().get("cookies_file") == cookies, 5):
                break
        self.assertEqual(self.settings().get("cookies_file"), cookies)
        self.close(proc, window)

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
