#!/usr/bin/env python3
"""A first start of the real korvane under Xvfb, in an empty folder: it speaks the system's
language, names the tools it lacks in one line whose one button installs them from a local
HTTPS release host, saves no output folder it was not given, and its text reads at 4.5:1 or
more in the light and the dark colours, measured in screenshots.

Usage: first_start_test.py KORVANE KORVANE_LOCAL_RELEASES"""
import hashlib
import io
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "integration", "https_win32"))
import https_host  # noqa: E402
import x11  # noqa: E402

EXECUTABLE = None
LOCAL_RELEASES = None
ARTIFACTS = os.environ.get("KORVANE_TEST_ARTIFACTS")
RELEASE_SERVER = os.path.join(HERE, "..", "integration", "tools", "release_server.py")

# Window coordinates at content scale 1, English, 660 x 540.
INSTALL_THEM = (618, 521)  # the missing tools' button, at the right edge of the window's foot
LOG_INSIDE = (300, 500)  # below the install's lines
# Boxes (x, y, width, height) that hold text on the window's own ground: the URL label, the
# folder's label, the missing tools' line and the status label.
TEXT_BOXES = [(6, 42, 30, 20), (6, 74, 80, 20), (6, 513, 260, 18), (6, 143, 45, 18)]
# Text on other grounds: the folder in its field, the Download button's caption.
OTHER_TEXT_BOXES = [(92, 76, 200, 18), (594, 107, 56, 18)]
TOOLS = ("yt-dlp", "deno", "ffmpeg", "ffprobe")


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def linux_releases():
    """The release files of the Linux tools, as their projects publish them (name to bytes)."""
    deno = io.BytesIO()
    with zipfile.ZipFile(deno, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("deno", b"#!/bin/sh\necho deno 2.4.0\n")
    ffmpeg = io.BytesIO()
    with tarfile.open(fileobj=ffmpeg, mode="w:xz") as archive:
        for name in ("ffmpeg", "ffprobe"):
            data = f"#!/bin/sh\necho {name} version 7.1\n".encode()
            info = tarfile.TarInfo(f"ffmpeg-master-latest-linux64-gpl/bin/{name}")
            info.size, info.mode = len(data), 0o755
            archive.addfile(info, io.BytesIO(data))
    files = {
        "yt-dlp_linux": b"#!/bin/sh\necho 2026.08.19\n",
        "deno-x86_64-unknown-linux-gnu.zip": deno.getvalue(),
        "ffmpeg-master-latest-linux64-gpl.tar.xz": ffmpeg.getvalue(),
    }
    files["SHA2-256SUMS"] = f"{sha256(files['yt-dlp_linux'])}  yt-dlp_linux\n".encode()
    deno_zip = "deno-x86_64-unknown-linux-gnu.zip"
    files[deno_zip + ".sha256sum"] = f"{sha256(files[deno_zip])}  {deno_zip}\n".encode()
    ff = "ffmpeg-master-latest-linux64-gpl.tar.xz"
    files["checksums.sha256"] = f"{sha256(files[ff])}  {ff}\n".encode()
    return files


def luminance(rgb):
    def linear(v):
        v /= 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def pixels(png, box):
    """The RGB pixels of box in the PNG file, read through ImageMagick."""
    x, y, width, height = box
    raw = subprocess.run(["convert", png, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                          "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def text_contrast(png, box):
    """The ground of box (its commonest colour), the text's colour (the pixel farthest from it
    in luminance: the core of a glyph's stem) and their contrast ratio."""
    found = pixels(png, box)
    ground = max(set(found), key=found.count)
    text = max(found, key=lambda p: contrast(p, ground))
    return ground, text, contrast(text, ground)


class FirstStart(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="korvane-first-start-")
        self.home = os.path.join(self.dir, "home")  # with no Downloads folder
        self.folder = os.path.join(self.dir, "korvane")
        os.makedirs(self.home)
        os.makedirs(self.folder)
        self.proc = None

    def tearDown(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, program, *args, lang="C.UTF-8", config=None):
        exe = os.path.join(self.folder, "korvane")
        shutil.copy2(program, exe)
        if config is not None:
            with open(os.path.join(self.folder, "config.json"), "w", encoding="utf-8") as f:
                json.dump(config, f)
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        env.update(HOME=self.home, LANG=lang, GTK_THEME="")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)  # no desktop to ask: the choice decides
        env.pop("XDG_RUNTIME_DIR", None)
        self.proc = subprocess.Popen([exe, *args], cwd=self.folder, env=env,
                                     stderr=subprocess.PIPE, text=True)
        return x11.wait_for_program_window(self.proc)

    def close(self, window):
        x11.close_window(window)
        _, err = self.proc.communicate(timeout=30)
        self.assertEqual(self.proc.returncode, 0, err)

    def settings(self):
        try:
            with open(os.path.join(self.folder, "config.json"), encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def screenshot(self, window, name):
        time.sleep(0.5)  # the frames after the last change
        path = os.path.join(self.dir, name)
        x11.screenshot(window, path)
        if ARTIFACTS:
            shutil.copy2(path, os.path.join(ARTIFACTS, name))
        return path

    def test_a_japanese_system_starts_in_japanese_and_saves_no_folder(self):
        window = self.start(EXECUTABLE, lang="ja_JP.UTF-8")
        self.assertTrue(x11.wait_until(lambda: self.settings() is not None, 10))
        settings = self.settings()
        self.assertEqual(settings["language"], "japanese")
        # The working folder is shown, and used, but not kept as if chosen.
        self.assertIsNone(settings.get("output_directory"))
        self.screenshot(window, "first-start-japanese.png")
        self.close(window)

    def test_the_missing_tools_come_with_one_button(self):
        host = os.path.join(self.dir, "host")
        self.assertEqual(https_host.start(host, RELEASE_SERVER), 0)
        self.addCleanup(https_host.stop, host)
        for name, data in linux_releases().items():
            with open(os.path.join(host, "www", name), "wb") as f:
                f.write(data)
        with open(os.path.join(host, "port")) as f:
            base = f"https://127.0.0.1:{f.read().strip()}/files"
        window = self.start(LOCAL_RELEASES, base, os.path.join(host, "ca.pem"))
        before = self.screenshot(window, "first-start-tools-missing.png")
        button = pixels(before, (*INSTALL_THEM, 1, 1))[0]
        self.assertNotEqual(button, pixels(before, (INSTALL_THEM[0] - 80, INSTALL_THEM[1], 1, 1))[0],
                            "no button")
        x11.xdotool("mousemove", "--window", window, *INSTALL_THEM)
        time.sleep(0.1)
        x11.xdotool("click", 1)
        installed = lambda: all(os.path.exists(os.path.join(self.folder, t)) for t in TOOLS)
        self.assertTrue(x11.wait_until(installed, 60), os.listdir(self.folder))
        # With every tool there the line and its button are gone: the log reaches the foot.
        x11.xdotool("mousemove", "--window", window, 300, 10)
        after = self.screenshot(window, "first-start-tools-installed.png")
        self.assertEqual(pixels(after, (*INSTALL_THEM, 1, 1))[0],
                         pixels(after, (*LOG_INSIDE, 1, 1))[0])
        self.close(window)

    def test_text_reads_at_four_and_a_half_to_one_in_both_colour_sets(self):
        for theme in ("light", "dark"):
            window = self.start(EXECUTABLE, config={"theme": theme})
            shot = self.screenshot(window, f"first-start-{theme}.png")
            grounds = set()
            for box in TEXT_BOXES:
                ground, text, ratio = text_contrast(shot, box)
                grounds.add(ground)
                self.assertGreaterEqual(ratio, 4.5, f"{theme} {box}: {text} on {ground}")
            self.assertEqual(len(grounds), 1, "every box lies on the window's ground")
            window_ground = grounds.pop()
            self.assertEqual(luminance(window_ground) < 0.5, theme == "dark")
            for box in OTHER_TEXT_BOXES:
                ground, text, ratio = text_contrast(shot, box)
                self.assertNotEqual(ground, window_ground, f"{theme} {box}")
                self.assertGreaterEqual(ratio, 4.5, f"{theme} {box}: {text} on {ground}")
            self.close(window)


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    LOCAL_RELEASES = os.path.abspath(sys.argv.pop(1))
    if ARTIFACTS:
        os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main()
