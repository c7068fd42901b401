#!/usr/bin/env python3
"""A copy of a 21 MiB log from the real korvane under Xvfb while the download goes on, read
back with xclip. An X server takes a bounded request (16 MiB under Xvfb), and GLFW hands the
clipboard over in one: korvane either copies the whole log or its end, says so in the log, and
goes on running, the download with it. A NUL byte in a line comes through as U+2400."""
import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11  # noqa: E402

EXECUTABLE = None

DOWNLOAD = (620, 115)  # the action button at content scale 1
LOG_MIDDLE = (330, 400)
LINES = 21 * 1024
LINE_BODY = "x" * 1000
NUL_LINE = b"before\x00after"
LAST_LINE = "LAST LINE"

# Stands in for yt-dlp: prints a long log, a line with a NUL byte and a last line, says it
# has done so, then runs until it is stopped, as a slow download would. A probe of the link
# gets a short answer and leaves no trace.
STAND_IN = f"""#!/usr/bin/env python3
import os, sys, time
if "--dump-single-json" in sys.argv:  # korvane's probe of the link: a short answer
    print('{{"title": "clip", "formats": []}}')
    sys.exit(0)
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "stand-in.pid"), "w") as f:
    f.write(str(os.getpid()))
out = sys.stdout.buffer
for i in range({LINES}):
    out.write(b"line %06d {LINE_BODY}\\n" % i)
out.write({NUL_LINE!r} + b"\\n")
out.write(b"{LAST_LINE}\\n")
out.flush()
with open(os.path.join(here, "stand-in.printed"), "w") as f:
    f.write("yes")
while True:
    time.sleep(1)
"""


class LargeCopy(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="korvane-copy-")
        self.exe = os.path.join(self.dir, "korvane")
        shutil.copy2(EXECUTABLE, self.exe)
        stand_in = os.path.join(self.dir, "yt-dlp")
        with open(stand_in, "w", encoding="utf-8") as f:
            f.write(STAND_IN)
        os.chmod(stand_in, os.stat(stand_in).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
        with open(os.path.join(self.dir, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"output_directory": os.path.join(self.dir, "out"),
                       "last_url": "http://127.0.0.1:9/clip"}, f)
        self.proc = None

    def tearDown(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        pid = self.stand_in_pid()
        if pid and self.alive(pid):
            os.kill(pid, signal.SIGKILL)
        shutil.rmtree(self.dir, ignore_errors=True)

    def stand_in_pid(self):
        try:
            with open(os.path.join(self.dir, "stand-in.pid"), encoding="utf-8") as f:
                return int(f.read())
        except (OSError, ValueError):
            return None

    @staticmethod
    def alive(pid):
        try:
            with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
                return f.read().split(")")[-1].split()[0] != "Z"
        except OSError:
            return False

    def wait_until(self, condition, what, timeout=60):
        self.assertTrue(x11.wait_until(condition, timeout), f"timed out waiting for {what}")

    def clipboard(self):
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                              timeout=60).stdout

    def hold(self, keys):
        # Held for a few frames: ImGui 1.86 misses a key pressed and released between frames.
        x11.xdotool("keydown", keys)
        time.sleep(0.5)
        x11.xdotool("keyup", keys)
        time.sleep(0.3)

    def copy_all(self, window):
        x11.xdotool("mousemove", "--window", window, *LOG_MIDDLE)
        time.sleep(0.2)
        x11.xdotool("click", 1)
        time.sleep(0.3)
        self.hold("ctrl+a")
        self.hold("ctrl+c")
        return self.clipboard()

    def test_copy_of_a_large_log_during_a_download(self):
        self.proc = subprocess.Popen([self.exe], cwd=self.dir, stderr=subprocess.PIPE)
        window = x11.wait_for_program_window(self.proc)
        x11.xdotool("mousemove", "--window", window, *DOWNLOAD)
        time.sleep(0.2)
        x11.xdotool("click", 1)
        self.wait_until(lambda: os.path.exists(os.path.join(self.dir, "stand-in.printed")),
                        "the stand-in to print its log")

        # Copied until the copy holds the last line: by then the window has taken all of it.
        # (Each trimmed copy adds its note to the log, after that line.)
        last = b"\n" + LAST_LINE.encode()
        copied = b""
        deadline = time.monotonic() + 120
        while last not in copied and time.monotonic() < deadline:
            copied = self.copy_all(window)
        self.assertIn(last, copied, copied[-200:])
        self.assertIsNone(self.proc.poll(), "korvane goes on running")
        self.assertTrue(self.alive(self.stand_in_pid()), "the download goes on")
        self.assertIn(b"before\xe2\x90\x80after\n", copied, "NUL as U+2400")

        whole_size = LINES * len(f"line 000000 {LINE_BODY}\n")
        if len(copied) > whole_size:
            self.assertTrue(copied.startswith(b"Checking yt-dlp availability..."))
        else:
            # Trimmed: the end of the log from a line start, and the log says so; a second
            # copy, trimmed too, ends with what the first one said.
            self.assertTrue(copied.startswith(b"line "), copied[:80])
            # On a loaded machine a frame can miss the keys: copied again until it took.
            note = ""
            deadline = time.monotonic() + 60
            while not note.startswith("The clipboard") and time.monotonic() < deadline:
                note = self.copy_all(window).decode().rsplit("\n", 1)[-1]
            size = f"{len(copied):,}"
            self.assertRegex(note, r"^The clipboard takes at most [\d,]+ bytes: copied the last "
                                   + size + r" of [\d,]+ bytes\.$")
            limit = int(note.split(" at most ")[1].split(" ")[0].replace(",", ""))
            self.assertLessEqual(len(copied), limit)
            self.assertGreater(len(copied), limit - len(LINE_BODY) - 20, "as much as fits")
        self.assertIsNone(self.proc.poll(), "korvane goes on running")
        self.assertTrue(self.alive(self.stand_in_pid()), "the download goes on")

        # Closed: korvane asks first, since the download runs; Enter answers Quit. The
        # download is cancelled and korvane ends cleanly.
        x11.close_window(window)
        time.sleep(0.5)
        self.hold("Return")
        _, err = self.proc.communicate(timeout=30)
        self.assertEqual(self.proc.returncode, 0, err)
        self.wait_until(lambda: not self.alive(self.stand_in_pid()), "the stand-in to end", 10)


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
