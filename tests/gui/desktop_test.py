#!/usr/bin/env python3
"""The real korvane under Xvfb with the desktop around it: links copied with xclip go into the
URL field (text that is no link does not), and with "and download it at once" into the queue;
the download holds the login manager's inhibitor and lets it go at its end, and the end, with
the window behind others, is told by a notice whose click brings the window to the front. The
notification service and the login manager are stand-ins on a bus the test starts."""
import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import instance_test  # noqa: E402
import slow_site  # noqa: E402
import x11  # noqa: E402

STAND_IN = None  # the bus stand-in, from the command line


def pasted():
    out = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True)
    return out.stdout.decode() if out.returncode == 0 else None


def copy(text):
    """Puts text on the clipboard as another program would; xclip serves it until replaced.
    Its parent returns before the child it leaves has taken the clipboard, so the copy counts
    as made once the clipboard reads back as text."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), check=True)
    if not x11.wait_until(lambda: pasted() == text, 30):
        raise TimeoutError(f"the clipboard did not take {text!r}")


class Desktop(slow_site.SlowSiteTest):
    def setUp(self):
        super().setUp()
        self.link = f"http://127.0.0.1:{self.server.server_address[1]}/clip.mp4"
        self.daemon = None
        self.stand_in = None

    def tearDown(self):
        for proc in (self.stand_in, self.daemon):
            if proc and proc.poll() is None:
                proc.terminate()
                proc.wait()
        super().tearDown()

    def settings(self, **desktop):
        with open(os.path.join(self.dir, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"output_directory": self.out, **desktop}, f)

    def saved_url(self):
        try:
            with open(os.path.join(self.dir, "config.json"), encoding="utf-8") as f:
                return json.load(f).get("last_url")
        except (OSError, ValueError):
            return None

    def start_bus(self):
        """A bus of the test's own with the stand-ins on it; its calls go to self.calls."""
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                        "--print-address=1"], stdout=subprocess.PIPE, text=True)
        address = self.daemon.stdout.readline().strip()
        self.assertTrue(address)
        self.calls = os.path.join(self.dir, "calls.txt")
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
        self.stand_in = subprocess.Popen([STAND_IN, self.calls, "--click"], env=env)
        self.assertTrue(x11.wait_until(lambda: self.recorded() == ["ready"], 30))
        return dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, DBUS_SYSTEM_BUS_ADDRESS=address)

    def recorded(self):
        try:
            with open(self.calls, encoding="utf-8") as f:
                return f.read().splitlines()
        except OSError:
            return []

    def start(self, env=None):
        self.proc = subprocess.Popen([self.exe], cwd=self.dir, env=env, stderr=subprocess.PIPE,
                                     text=True)
        return x11.wait_for_program_window(self.proc)

    def test_copied_links_go_into_the_url_field(self):
        self.settings(clipboard_links=True)
        copy("https://before.example/v")  # there before korvane looked: left alone
        self.start()
        copy("just some words")
        copy(self.link)
        self.assertTrue(x11.wait_until(lambda: self.saved_url() == self.link, 30),
                        self.saved_url())
        copy("more words, no link")
        copy("https://example.invalid/second")
        self.assertTrue(x11.wait_until(
            lambda: self.saved_url() == "https://example.invalid/second", 30), self.saved_url())
        self.assertFalse(os.path.exists(self.out))  # nothing downloaded

    def test_a_copied_link_downloads_and_the_end_is_told(self):
        self.settings(clipboard_links=True, clipboard_download=True)
        env = self.start_bus()
        window = self.start(env)
        instance_test.focus_nothing()  # another program's window is in front
        copy(self.link)
        self.assertTrue(x11.wait_until(
            lambda: os.path.exists(os.path.join(self.out, "clip.mp4")), 60))
        inhibit = "Inhibit what=sleep:idle who=korvane why=Downloads are running mode=block"
        self.assertTrue(x11.wait_until(lambda: len(self.recorded()) >= 4, 60), self.recorded())
        calls = self.recorded()
        self.assertEqual(calls[1], inhibit)
        self.assertEqual(sorted(calls[2:4]), sorted([
            "released",
            "Notify app=korvane summary=korvane body=Downloads finished: 1 done. "
            "actions=default,korvane"]))
        # The stand-in clicked the notice: the window is in front.
        self.assertTrue(x11.wait_until(lambda: instance_test.focused_window() == window, 30))


if __name__ == "__main__":
    slow_site.SlowSiteTest.EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    STAND_IN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
