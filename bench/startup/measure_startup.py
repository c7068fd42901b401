#!/usr/bin/env python3
"""Start-up, memory and idle CPU of korvane against a reference GUI program and a bare ImGui
window, on one Xvfb.

Run under xvfb-run. For each program: the time from exec to the first paint (the window's
pixels stop being one flat colour, which is later than the map), the CPU time used in the first
3 s (start-up and first frames), resident and private memory 3 s after start, and CPU time over
10 s without input. The programs take turns, run after run, so that a change in the machine's
load falls on all of them alike. Prints a Markdown table of medians."""
import argparse
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

X = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XGetImage.restype = ctypes.c_void_p
X.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
X.XDestroyImage = None
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XSetErrorHandler.argtypes = [ctypes.c_void_p]
XDestroy = X.XFree
XDestroy.argtypes = [ctypes.c_void_p]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)


def window_of(pid, deadline):
    while time.monotonic() < deadline:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                             capture_output=True, text=True).stdout.split()
        if out:
            return int(out[-1])
        time.sleep(0.002)
    raise TimeoutError("no window")


def painted(display, window):
    """True once the window's pixels hold more than one colour."""
    image_ptr = X.XGetImage(display, window, 0, 0, 200, 120, 0xFFFFFFFF, 2)
    if not image_ptr:
        return False
    image = XImage.from_address(image_ptr)
    size = image.bytes_per_line * image.height
    data = ctypes.string_at(image.data, size)
    X.XFree(image.data)
    X.XFree(ctypes.c_void_p(image_ptr))
    step = image.bits_per_pixel // 8
    first = data[:step]
    return any(data[i:i + step] != first for i in range(0, size, step * 3))


def memory_kib(pid):
    rss = private = 0
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key == "Rss":
                rss = int(rest.split()[0])
            elif key in ("Private_Clean", "Private_Dirty"):
                private += int(rest.split()[0])
    return rss, private


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def one_run(command, cwd, display, idle):
    start = time.monotonic()
    proc = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = start + 30
        window = window_of(proc.pid, deadline)
        while not painted(display, window):
            if time.monotonic() > deadline:
                raise TimeoutError("never painted")
            time.sleep(0.001)
        first_paint = time.monotonic() - start
        time.sleep(max(0.0, start + 3.0 - time.monotonic()))
        rss, private = memory_kib(proc.pid)
        startup_cpu = cpu_seconds(proc.pid)
        idle_cpu = None
        if idle:
            before = cpu_seconds(proc.pid)
            time.sleep(10)
            idle_cpu = cpu_seconds(proc.pid) - before
        return first_paint, rss, private, idle_cpu, startup_cpu
    finally:
        proc.kill()
        proc.wait()


def summary(results):
    return {"paint_ms": statistics.median(r[0] for r in results) * 1000,
            "rss_mib": statistics.median(r[1] for r in results) / 1024,
            "private_mib": statistics.median(r[2] for r in results) / 1024,
            "idle_cpu_s": results[0][3],
            "startup_cpu_ms": statistics.median(r[4] for r in results) * 1000}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("korvane")
    parser.add_argument("--reference", help="another program to start beside korvane")
    parser.add_argument("--bare", help="the bare ImGui window (bench_bare_window)")
    parser.add_argument("--bare-font", help="a CJK font file for a second bare window "
                        "(default: fontconfig's Japanese font, as korvane finds it)")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()

    display = X.XOpenDisplay(None)
    if not display:
        sys.exit("run under xvfb-run")
    X.XSetErrorHandler(ERROR_HANDLER)
    work = tempfile.mkdtemp(prefix="korvane-bench-")
    try:
        exe = os.path.join(work, "korvane")
        shutil.copy2(args.korvane, exe)
        programs = {"korvane": [exe]}
        if args.reference:
            programs[os.path.basename(args.reference)] = [args.reference]
        if args.bare:
            programs["bare ImGui window"] = [os.path.abspath(args.bare)]
            font = args.bare_font or subprocess.run(
                ["fc-match", "-f", "%{file}", ":lang=ja"], capture_output=True,
                text=True).stdout.strip()
            if font:
                programs["bare window, CJK font"] = [os.path.abspath(args.bare), font]
        results = {name: [] for name in programs}
        for i in range(args.runs):
            for name, command in programs.items():
                results[name].append(one_run(command, work, display, idle=(i == 0)))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    table = {name: summary(r) for name, r in results.items()}
    names = list(programs)
    ours = table["korvane"]
    print(f"| what ({args.runs} runs, medians) | " + " | ".join(names) + " | " +
          " | ".join(f"korvane / {n}" for n in names[1:]) + " |")
    print("|---" * (2 * len(names)) + "|")
    for key, label, unit in (("paint_ms", "exec to first paint", "ms"),
                             ("startup_cpu_ms", "CPU time in the first 3 s", "ms"),
                             ("rss_mib", "resident memory 3 s after start", "MiB"),
                             ("private_mib", "private memory 3 s after start", "MiB")):
        print(f"| {label} | " + " | ".join(f"{table[n][key]:.0f} {unit}" for n in names) +
              " | " + " | ".join(f"{ours[key] / table[n][key]:.2f}" for n in names[1:]) + " |")
    print("| CPU over 10 s idle | " +
          " | ".join(f"{table[n]['idle_cpu_s']:.2f} s" for n in names) + " |" +
          " |" * (len(names) - 1))


if __name__ == "__main__":
    main()
