#!/usr/bin/env python3
"""CPU time of the real window over 10 s without input, under Xvfb (run through xvfb-run)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "gui"))
import x11  # noqa: E402

IDLE_SECONDS = 10


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime, stime
    return ticks / os.sysconf("SC_CLK_TCK")


def main():
    folder = tempfile.mkdtemp(prefix="korvane-bench-")
    exe = os.path.join(folder, "korvane")
    shutil.copy2(sys.argv[1], exe)
    proc = subprocess.Popen([exe], cwd=folder)
    try:
        window = x11.wait_for_window("korvane", proc.pid)
        time.sleep(2)  # start-up and the first frames
        start = cpu_seconds(proc.pid)
        time.sleep(IDLE_SECONDS)
        used = cpu_seconds(proc.pid) - start
        print(f"idle window: {used:.2f} s CPU over {IDLE_SECONDS} s")
        x11.close_window(window)
        proc.wait(timeout=15)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
