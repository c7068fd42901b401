#!/usr/bin/env python3
"""korvane.exe under Wine, timed as a user meets it: start to window visible, Download clicked
to yt-dlp.exe running, Cancel clicked to yt-dlp.exe and its children gone, and Install/update
tools clicked to the four tools in place. yt-dlp.exe is the stand-in of the window tests,
which records when it started. The install runs korvane_local_releases.exe (the same program,
its release URLs on a local HTTPS host) against release files of the real ones' sizes.

Run under xvfb-run with a Wine server already up (bench/wine/run.sh). Prints a Markdown table
of medians."""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "gui"))
import wine  # noqa: E402
import x11  # noqa: E402
import windows_releases  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "integration", "https_win32"))
import https_host  # noqa: E402

RELEASE_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                              "integration", "tools", "release_server.py")
INSTALL_BUTTON = (443, 19)

ACTION_BUTTON = (620, 115)
STATUS_ROW = (0, 139, 660, 27)


def visible_window():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^korvane$"],
                           capture_output=True, text=True).stdout.split()
    return int(found[0]) if found else None


def wait_for(condition, timeout=60.0, step=0.002):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    raise TimeoutError("timed out")


def start(exe):
    proc = subprocess.Popen([wine.WINE, exe], cwd=os.path.dirname(exe),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return proc


def close(proc, window):
    x11.close_window(window)
    proc.wait(timeout=60)
    wait_for(lambda: visible_window() is None, timeout=30, step=0.05)


def ms(values):
    return (f"{statistics.median(values) * 1000:.0f} ms "
            f"({min(values) * 1000:.0f}-{max(values) * 1000:.0f})")


# About the real releases: yt-dlp.exe 18 MiB (already packed), deno.exe 110 MiB in a 45 MiB
# ZIP, FFmpeg's three executables of 80 MiB each in a 100 MiB ZIP.
INSTALL_SIZES = "18 MiB yt-dlp.exe, 45 MiB Deno ZIP, 100 MiB FFmpeg ZIP"


def measure_install(exe_source, runs):
    """Times Install/update tools from clicked to yt-dlp.exe, deno.exe, ffmpeg.exe and
    ffprobe.exe all in place, into an empty folder each time, from a local HTTPS host."""
    mib = 1 << 20
    program = windows_releases.program_bytes
    tools = {"yt-dlp.exe": program("yt-dlp", 18 * mib),
             "deno.exe": program("deno", 110 * mib, packed=0.4),
             "ffmpeg.exe": program("ffmpeg", 80 * mib, packed=0.4),
             "ffprobe.exe": program("ffprobe", 80 * mib, packed=0.4)}
    files = windows_releases.assets(tools, program("ffplay", 80 * mib, packed=0.4), level=1)
    files.update(windows_releases.checksum_files(files))
    digests = {name: windows_releases.sha256(data) for name, data in tools.items()}
    del tools
    root = tempfile.mkdtemp(prefix="korvane-wine-bench-install-")
    host = os.path.join(root, "host")
    if https_host.start(host, RELEASE_SERVER) != 0:
        raise RuntimeError("the release host did not start")
    try:
        windows_releases.publish(os.path.join(host, "www"), files)
        del files
        with open(os.path.join(host, "port")) as f:
            base = f"https://127.0.0.1:{f.read().strip()}/files"
        folder = os.path.join(root, "tools")
        os.makedirs(folder)
        exe = os.path.join(folder, "korvane.exe")
        shutil.copy2(exe_source, exe)
        proc = subprocess.Popen([wine.WINE, exe, base, wine.windows_path(os.path.join(host, "ca.pem"))],
                                cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = wait_for(visible_window)
        time.sleep(1.0)
        paths = [os.path.join(folder, name) for name in windows_releases.TOOLS]
        times = []
        for run in range(runs):
            print(f"install {run + 1}", file=sys.stderr)
            for path in paths:
                if os.path.exists(path):
                    os.remove(path)
            x11.xdotool("mousemove", "--window", window, *INSTALL_BUTTON)
            time.sleep(0.2)
            clicked = time.monotonic()
            x11.xdotool("click", 1)
            wait_for(lambda: all(os.path.exists(path) for path in paths), timeout=300, step=0.01)
            times.append(time.monotonic() - clicked)
            for name, path in zip(windows_releases.TOOLS, paths):
                with open(path, "rb") as f:
                    if windows_releases.sha256(f.read()) != digests[name]:
                        raise RuntimeError(f"{name} is not the one served")
            wait_for(lambda: "complete" in x11.read_text(window, STATUS_ROW), step=0.2)
        close(proc, window)
    finally:
        https_host.stop(host)
        shutil.rmtree(root, ignore_errors=True)
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("korvane")
    parser.add_argument("stand_in")
    parser.add_argument("local_releases")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--install-only", action="store_true")
    args = parser.parse_args()

    if args.install_only:
        to_installed = measure_install(args.local_releases, args.runs)
        print(f"| Install/update tools clicked to the four tools in place ({INSTALL_SIZES}), "
              f"median of {args.runs} | {ms(to_installed)} |")
        return

    root = tempfile.mkdtemp(prefix="korvane-wine-bench-")
    try:
        exe = os.path.join(root, "korvane.exe")
        shutil.copy2(args.korvane, exe)
        shutil.copy2(args.stand_in, os.path.join(root, "yt-dlp.exe"))
        with open(os.path.join(root, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"output_directory": wine.windows_path(os.path.join(root, "out")),
                       "last_url": "https://videos.example/clip.mp4?seconds=600"}, f)

        # Start to window visible; the first start warms the Wine server and the file cache.
        starts = []
        print("starting...", file=sys.stderr)
        for run in range(args.runs + 1):
            began = time.monotonic()
            proc = start(exe)
            window = wait_for(visible_window, step=0.02)  # each poll is an xdotool process
            if run:
                starts.append(time.monotonic() - began)
            time.sleep(0.5)
            close(proc, window)

        # Download and Cancel, again and again in one window.
        proc = start(exe)
        window = wait_for(visible_window)
        time.sleep(1.0)
        x11.xdotool("mousemove", "--window", window, *ACTION_BUTTON)
        record = os.path.join(root, "yt-dlp-call.json")
        marker = os.path.basename(root) + "\\yt-dlp.exe"
        to_running, to_gone = [], []
        for run in range(args.runs):
            print(f"download and cancel {run + 1}", file=sys.stderr)
            if os.path.exists(record):
                os.remove(record)
            clicked = time.time()
            x11.xdotool("click", 1)
            wait_for(lambda: os.path.exists(record))
            with open(record, encoding="utf-8") as f:
                to_running.append(json.load(f)["started"] - clicked)
            wait_for(lambda: len(wine.processes_with(marker)) == 3, step=0.01)
            time.sleep(0.5)
            clicked = time.monotonic()
            x11.xdotool("click", 1)
            wait_for(lambda: not wine.processes_with(marker))
            to_gone.append(time.monotonic() - clicked)
            # The job reports back; then the button says Download again.
            wait_for(lambda: "cancelled" in x11.read_text(window, STATUS_ROW), step=0.2)
            time.sleep(0.3)
        close(proc, window)
        to_installed = measure_install(args.local_releases, args.runs)
    finally:
        shutil.rmtree(root, ignore_errors=True)

    print("| what (median of %d, range) | korvane.exe under Wine |" % args.runs)
    print("|---|---|")
    print(f"| start to window visible (warm) | {ms(starts)} |")
    print(f"| Download clicked to yt-dlp.exe running | {ms(to_running)} |")
    print(f"| Cancel clicked to yt-dlp.exe, child and grandchild gone | {ms(to_gone)} |")
    print(f"| Install/update tools clicked to the four tools in place ({INSTALL_SIZES}) "
          f"| {ms(to_installed)} |")


if __name__ == "__main__":
    main()
