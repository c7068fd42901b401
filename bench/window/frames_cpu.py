#!/usr/bin/env python3
"""Frames drawn and CPU used by the real window under Xvfb (run through xvfb-run), in the
states a user leaves it in: untouched, with the URL field focused, with the pointer resting on
a button, with a download running, and while the log is scrolled with the wheel.

Frames are counted by a preloaded library (bench_frame_counter) that wraps glfwSwapBuffers;
the download is a stand-in yt-dlp in the tool folder that prints 100 progress lines a second,
and answers a probe with 10,000 formats for the card."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "gui"))
import x11  # noqa: E402

# Where the controls are, in window coordinates, at content scale 1 with the default font.
URL_FIELD = (340, 51)
DOWNLOAD = (620, 115)
LOG_VIEW = (330, 400)
NEUTRAL = (330, 220)  # on the status row: nothing there reacts to the pointer

FAKE_YT_DLP = """#!/usr/bin/env python3
import json, sys, time
for arg in sys.argv:
    if arg == "--version":
        print("2099.01.01"); sys.exit(0)
mode = open(__file__ + ".mode").read().strip()
if mode == "card" and "--dump-single-json" in sys.argv:
    open(__file__ + ".probed", "w").close()
    formats = [{"format_id": str(i), "ext": "mp4", "vcodec": "avc1.64001f",
                "acodec": "mp4a.40.2", "height": i, "tbr": 100 + i % 997}
               for i in range(1, 10001)]
    print(json.dumps({"title": "Many formats", "uploader": "someone", "duration": 600,
                      "formats": formats}))
    sys.exit(0)
if mode == "log":
    for i in range(20000):
        print(f"[info] line {i} of a long log", flush=False)
    sys.exit(0)
for i in range(100 * 60):
    print(f"[download] {i / 60:5.1f}% of 10.00MiB at 1.00MiB/s ETA 00:10", flush=True)
    time.sleep(0.01)
"""


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wakeups(pid):
    """Times the window's thread went to sleep and was woken: its voluntary context switches."""
    with open(f"/proc/{pid}/task/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def frames(path):
    try:
        with open(path) as f:
            return int(f.read().strip() or 0)
    except FileNotFoundError:
        return 0


class Window:
    def __init__(self, exe, counter, mode, config=None):
        self.dir = tempfile.mkdtemp(prefix="korvane-bench-")
        self.exe = os.path.join(self.dir, "korvane")
        shutil.copy2(exe, self.exe)
        fake = os.path.join(self.dir, "yt-dlp")
        with open(fake, "w") as f:
            f.write(FAKE_YT_DLP)
        os.chmod(fake, 0o755)
        with open(fake + ".mode", "w") as f:
            f.write(mode)
        if config:
            with open(os.path.join(self.dir, "config.json"), "w") as f:
                json.dump(config, f)
        self.count_file = os.path.join(self.dir, "frames")
        env = dict(os.environ, LD_PRELOAD=os.path.abspath(counter),
                   KORVANE_FRAME_COUNT=self.count_file)
        self.proc = subprocess.Popen([self.exe], cwd=self.dir, env=env)
        self.window = x11.wait_for_window("korvane", self.proc.pid)
        time.sleep(1.5)  # start-up and the first frames

    def move(self, x, y):
        x11.xdotool("mousemove", "--window", self.window, x, y)

    def click(self, x, y):
        self.move(x, y)
        x11.xdotool("click", "--window", self.window, 1)

    def measure(self, seconds, action=None):
        """Frames, CPU seconds and the window thread's wake-ups over the interval; action runs
        repeatedly while it lasts."""
        frames_before, cpu_before = frames(self.count_file), cpu_seconds(self.proc.pid)
        woken_before = wakeups(self.proc.pid)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if action:
                action()
            else:
                time.sleep(max(0.0, end - time.monotonic()))
        return (frames(self.count_file) - frames_before, cpu_seconds(self.proc.pid) - cpu_before,
                wakeups(self.proc.pid) - woken_before)

    def close(self):
        try:
            x11.close_window(self.window)
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass  # a running download asks before quitting; the answer is not measured
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
            shutil.rmtree(self.dir, ignore_errors=True)


def untouched(w):
    w.move(*NEUTRAL)
    time.sleep(0.5)
    return w.measure(5)


def url_focused(w):
    w.click(*URL_FIELD)
    time.sleep(0.5)
    return w.measure(5)


def hovering_button(w):
    w.move(*DOWNLOAD)
    time.sleep(0.5)
    return w.measure(5)


def download_running(w):
    w.click(*URL_FIELD)
    x11.xdotool("type", "--window", w.window, "http://127.0.0.1:9/clip")
    w.click(*DOWNLOAD)
    w.move(*NEUTRAL)
    time.sleep(1.0)
    return w.measure(5)


def log_scrolling(w):
    w.click(*URL_FIELD)
    x11.xdotool("type", "--window", w.window, "http://127.0.0.1:9/clip")
    w.click(*DOWNLOAD)
    time.sleep(3.0)  # the stand-in prints 20,000 lines and exits
    w.move(*LOG_VIEW)
    time.sleep(0.5)
    state = {"up": True, "n": 0}

    def wheel():
        state["n"] += 1
        if state["n"] % 40 == 0:
            state["up"] = not state["up"]
        x11.xdotool("click", "--window", w.window, 4 if state["up"] else 5)
        time.sleep(0.05)  # 20 wheel steps a second

    return w.measure(5, wheel)


def card_of_many_formats(w, focused):
    w.click(*URL_FIELD)
    x11.xdotool("type", "--window", w.window, "http://127.0.0.1:9/many")
    if not focused:
        w.click(*NEUTRAL)  # the field lets go of the keyboard: no blinking caret
    time.sleep(3.0)  # the probe comes due after 400 ms; the stand-in answers at once
    if not os.path.exists(os.path.join(w.dir, "yt-dlp.probed")):
        sys.exit("the link was not probed: no card to measure")
    w.move(*NEUTRAL)
    time.sleep(0.5)
    if os.environ.get("KORVANE_BENCH_SCREENSHOT"):
        subprocess.run(["import", "-window", "root", os.environ["KORVANE_BENCH_SCREENSHOT"]])
    return w.measure(5)


SCENARIOS = [("untouched", "download", untouched),
             ("untouched, copied links taken from the clipboard", "download", untouched,
              {"clipboard_links": True}),
             ("URL field focused", "download", url_focused),
             ("pointer resting on a button", "download", hovering_button),
             ("download running (100 lines/s)", "download", download_running),
             ("log scrolled with the wheel (20 steps/s)", "log", log_scrolling),
             ("card of a link of 10,000 formats, URL field focused", "card",
              lambda w: card_of_many_formats(w, True)),
             ("card of a link of 10,000 formats, untouched", "card",
              lambda w: card_of_many_formats(w, False))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("korvane")
    parser.add_argument("counter", help="the bench_frame_counter library")
    parser.add_argument("--only", help="run the states whose label contains this")
    args = parser.parse_args()
    print("| state, 5 s | frames | CPU | wake-ups |")
    print("|---|---|---|---|")
    for label, mode, scenario, *config in SCENARIOS:
        if args.only and args.only not in label:
            continue
        w = Window(args.korvane, args.counter, mode, *config)
        try:
            count, cpu, woken = scenario(w)
        finally:
            w.close()
        print(f"| {label} | {count} | {cpu * 1000:.0f} ms | {woken} |", flush=True)


if __name__ == "__main__":
    main()
