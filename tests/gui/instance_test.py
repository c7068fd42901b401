#!/usr/bin/env python3
"""The real korvane under Xvfb, started more than once on one folder and ended by signals.
A second start on the folder runs nothing: it brings the first window to the front and exits
saying that korvane already runs there, and the waiting item of queue.json runs once. SIGTERM,
SIGHUP and SIGINT end korvane as closing the window and answering Quit does: queue.json keeps
the running item as waiting, and no yt-dlp (nor anything it started) is left running.
yt-dlp beside korvane is a script that notes each start, then runs Debian's yt-dlp."""
import ctypes
import ctypes.util
import json
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import queue_file  # noqa: E402
import slow_site  # noqa: E402
import x11  # noqa: E402

DOWNLOAD = (620, 115)  # the action button at content scale 1
BIG = 8 << 20  # bytes of the slow file: it runs for minutes at the server's rate
ALREADY = "korvane already runs from this folder"


def default_signals():
    """In the child before exec: the end signals as a terminal gives them, whatever the test
    runner ignores."""
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(number, signal.SIG_DFL)


def focus_nothing():
    """Takes the keyboard focus from every window, as another program's window would."""
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    x.XSetInputFocus(display, 0, 0, 0)  # None, RevertToNone, CurrentTime
    x.XCloseDisplay(display)  # flushes


def focused_window():
    found = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True)
    return int(found.stdout) if found.returncode == 0 and found.stdout.strip() else None


class Instance(slow_site.SlowSiteTest):
    def setUp(self):
        super().setUp()
        with open(os.path.join(self.site, "big.mp4"), "wb") as f:
            f.write(os.urandom(BIG))
        self.link = f"http://127.0.0.1:{self.server.server_address[1]}/slow/big.mp4"
        # Each start of yt-dlp noted in calls.log: its process id and arguments.
        self.calls = os.path.join(self.dir, "calls.log")
        wrapper = os.path.join(self.dir, "yt-dlp")
        real = os.path.join(self.dir, "yt-dlp-real")
        os.rename(wrapper, real)
        with open(wrapper, "w") as f:
            f.write(f'#!/bin/sh\necho "$$ $*" >> "{self.calls}"\nexec "{real}" "$@"\n')
        os.chmod(wrapper, 0o755)
        with open(os.path.join(self.dir, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"output_directory": self.out, "last_url": self.link,
                       "downloads_at_once": 1}, f)
        self.procs = []

    def tearDown(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        super().tearDown()

    def start(self, *arguments):
        proc = subprocess.Popen([self.exe, *arguments], cwd=self.dir, stderr=subprocess.PIPE, text=True,
                                preexec_fn=default_signals)
        self.procs.append(proc)
        return proc

    def downloads_started(self):
        """The starts of yt-dlp that download, not those that only read a link's details or
        its version."""
        if not os.path.exists(self.calls):
            return []
        with open(self.calls) as f:
            return [line for line in f if "--dump-single-json" not in line and "--version" not in line]

    def part_state(self):
        part = os.path.join(self.out, "big.mp4.part")
        if not os.path.exists(part):
            return None
        info = os.stat(part)
        return info.st_size, info.st_mtime_ns

    def queue_states(self):
        items = queue_file.read_queue(os.path.join(self.dir, "queue.json"))["items"]
        return [(i["url"], i["state"]) for i in items]

    def left_running(self):
        """Every process but the test's own whose command line names the test folder: yt-dlp,
        what it started, korvane."""
        left = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            if int(pid) == os.getpid():
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    command = f.read().replace(b"\0", b" ").decode(errors="replace")
                with open(f"/proc/{pid}/stat") as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
            except OSError:
                continue
            if self.dir in command and state != "Z":
                left.append(f"{pid} {command}")
        return left

    def queue_a_waiting_item(self):
        """A first run: the link is added, starts, and is left unfinished by Quit; the queue
        keeps it as waiting, and each later start runs it at its first frame."""
        proc = self.start()
        window = x11.wait_for_program_window(proc)
        x11.xdotool("mousemove", "--window", window, *DOWNLOAD)
        time.sleep(0.2)
        x11.xdotool("click", 1)
        self.wait_until(lambda: self.part_state() is not None, "the download to be under way")
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 0, err)
        self.assertEqual(self.queue_states(), [(self.link, "waiting")])
        os.remove(self.calls)

    def test_a_second_start_runs_nothing_and_brings_the_first_forward(self):
        self.queue_a_waiting_item()
        # A double click too many: two starts at once, of which one runs.
        first, second = self.start(), self.start()
        self.wait_until(lambda: first.poll() is not None or second.poll() is not None,
                        "one of the two starts to give way")
        ended, running = (first, second) if first.poll() is not None else (second, first)
        _, err = ended.communicate(timeout=30)
        self.assertIn(ALREADY, err)
        # 0 when it reached the other and brought it forward; 1 when the other had not begun
        # to listen yet: either way it ran nothing.
        self.assertIn(ended.returncode, (0, 1), err)
        window = x11.wait_for_program_window(running)
        before = self.part_state()
        self.wait_until(lambda: self.part_state() != before, "the item to run")
        self.wait_until(lambda: len(self.downloads_started()) >= 1, "yt-dlp's start")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^korvane$"],
                               capture_output=True, text=True).stdout.split()
        self.assertEqual(found, [str(window)], "one window")

        # A later start, with another window in front: the first comes forward.
        focus_nothing()
        self.assertNotEqual(focused_window(), window)
        third = self.start()
        _, err = third.communicate(timeout=60)
        self.assertEqual(third.returncode, 0, err)
        self.assertIn(ALREADY + f" ({self.dir}): its window was brought to the front.", err)
        self.wait_until(lambda: focused_window() == window, "the window to come to the front")
        self.assertIsNone(running.poll())
        self.assertEqual(len(self.downloads_started()), 1, self.downloads_started())

        running.send_signal(signal.SIGTERM)
        _, err = running.communicate(timeout=60)
        self.assertEqual(running.returncode, 0, err)
        self.assertEqual(len(self.downloads_started()), 1, "the item ran once")

    def test_links_from_the_command_line_join_the_queue(self):
        """A first start with a link runs it; a later start with links, and a file of links,
        hands them to the first, whose queue then holds them waiting."""
        port = self.server.server_address[1]
        later = [f"http://127.0.0.1:{port}/slow/later-{n}.mp4" for n in range(3)]
        links_file = os.path.join(self.dir, "links.txt")
        with open(links_file, "w", encoding="utf-8") as f:
            f.write("# from a browser\n" + later[1] + "\n" + later[2] + "\n")
        first = self.start(self.link)
        x11.wait_for_program_window(first)
        self.wait_until(lambda: any(self.link in line for line in self.downloads_started()),
                        "the link given to the first start to run")
        self.wait_until(lambda: self.queue_states() == [(self.link, "waiting")],
                        "queue.json to hold it")

        second = self.start(later[0], "--from-file", links_file)
        _, err = second.communicate(timeout=60)
        self.assertEqual(second.returncode, 0, err)
        self.assertIn(ALREADY, err)
        expected = [(self.link, "waiting")] + [(link, "waiting") for link in later]
        self.wait_until(lambda: self.queue_states() == expected, "the handed links to be queued")
        self.assertIsNone(first.poll())
        self.assertEqual(len(self.downloads_started()), 1, "one at a time, as configured")

        # A start with an option it does not know runs nothing and says how it is started.
        wrong = self.start("--no-such-option")
        _, err = wrong.communicate(timeout=60)
        self.assertEqual(wrong.returncode, 2, err)
        self.assertIn("usage: korvane", err)
        self.assertEqual(self.queue_states(), expected)

        first.send_signal(signal.SIGTERM)
        _, err = first.communicate(timeout=60)
        self.assertEqual(first.returncode, 0, err)
        self.assertEqual(self.queue_states(), expected)

    def test_signals_end_korvane_as_its_close_does(self):
        self.queue_a_waiting_item()
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=number.name):
                before = self.part_state()
                proc = self.start()
                x11.wait_for_program_window(proc)
                self.wait_until(lambda: self.part_state() != before, "the item to run")
                self.wait_until(lambda: len(self.downloads_started()) >= 1, "yt-dlp's start")
                os.remove(self.calls)
                proc.send_signal(number)
                _, err = proc.communicate(timeout=60)
                self.assertEqual(proc.returncode, 0, err)
                self.assertEqual(self.queue_states(), [(self.link, "waiting")])
                self.assertEqual(self.left_running(), [])


if __name__ == "__main__":
    slow_site.SlowSiteTest.EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
