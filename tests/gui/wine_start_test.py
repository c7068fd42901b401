#!/usr/bin/env python3
"""Windows build: korvane.exe as a file (imports, resources) and as a program started under
Wine on the display that the caller provides (one Xvfb for the whole Wine suite).

Usage: wine_start_test.py [--in-place] <korvane.exe>
The executable is copied into a fresh folder with a Japanese name, or with --in-place
started where it is (an extracted release folder, which must not hold a config.json yet).
KORVANE_VERSION names the version that the resources must carry."""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11  # noqa: E402

EXECUTABLE = None
WINE = os.environ.get("KORVANE_WINE", "wine")
OBJDUMP = os.environ.get("KORVANE_OBJDUMP", "x86_64-w64-mingw32-objdump")
ARTIFACTS = os.environ.get("KORVANE_TEST_ARTIFACTS")
VERSION = os.environ["KORVANE_VERSION"]
IN_PLACE = False

# DLLs that every Windows installation has; anything else would have to ship beside the exe.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comdlg32.dll", "crypt32.dll", "gdi32.dll", "imm32.dll",
    "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "uuid.dll", "winhttp.dll", "ws2_32.dll", "version.dll",
    "dwmapi.dll", "comctl32.dll", "userenv.dll", "secur32.dll",
}


def utf16(text):
    return text.encode("utf-16-le")


class ExecutableFile(unittest.TestCase):
    def setUp(self):
        self.dump = subprocess.run([OBJDUMP, "-p", EXECUTABLE], check=True, capture_output=True,
                                   text=True, errors="replace").stdout
        with open(EXECUTABLE, "rb") as f:
            self.bytes = f.read()

    def test_imports_only_system_dlls(self):
        # Wine has builtin zlib1.dll and friends, so a wrong import would still run here.
        imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", self.dump)}
        self.assertIn("kernel32.dll", imported)
        self.assertEqual(imported - SYSTEM_DLLS, set())

    def test_gui_subsystem(self):
        self.assertRegex(self.dump, r"Subsystem\s+00000002")  # IMAGE_SUBSYSTEM_WINDOWS_GUI

    def test_resources(self):
        # The resource directory's first level: 3 icon, 14 group icon, 16 version, 24 manifest.
        section = self.dump[self.dump.find("The .rsrc Resource Directory section"):]
        types = {int(t, 16) for t in re.findall(r"^[0-9a-f]+   Entry: ID: 0x([0-9a-f]+)", section, re.M)}
        self.assertEqual(types, {3, 14, 16, 24})
        for key, value in (("ProductName", "korvane"), ("FileDescription", "korvane"),
                           ("ProductVersion", VERSION), ("FileVersion", VERSION)):
            # The value follows its key's terminator and up to one 16-bit padding unit.
            pattern = re.escape(utf16(key)) + rb"\x00\x00(?:\x00\x00)?" + re.escape(utf16(value))
            self.assertRegex(self.bytes, pattern + rb"\x00\x00", key)
        # VS_FIXEDFILEINFO: signature, struct version, then file and product version, each as
        # two 32-bit numbers: major << 16 | minor, patch << 16 | tweak.
        fixed = self.bytes.find(bytes.fromhex("bd04effe") + bytes.fromhex("00000100"))
        self.assertGreater(fixed, 0)
        parts = [int(p) for p in VERSION.split(".")] + [0] * (4 - len(VERSION.split(".")))
        one = struct.pack("<II", parts[0] << 16 | parts[1], parts[2] << 16 | parts[3])
        self.assertEqual(self.bytes[fixed + 8:fixed + 24], one + one)
        for setting in ("PerMonitorV2", "<activeCodePage", ">UTF-8<",
                        "Microsoft.Windows.Common-Controls"):
            self.assertIn(setting.encode(), self.bytes)

    def test_icon_is_the_64_pixel_artwork(self):
        # RT_ICON data starts with its BITMAPINFOHEADER: 40, width 64, height 2 x 64, 32 bits.
        header = bytes.fromhex("28000000 40000000 80000000 0100 2000")
        self.assertIn(header, self.bytes)


class StartUnderWine(unittest.TestCase):
    def setUp(self):
        if IN_PLACE:
            self.dir = None
            self.folder = os.path.dirname(EXECUTABLE)
            self.exe = EXECUTABLE
            self.assertFalse(os.path.exists(os.path.join(self.folder, "config.json")))
            return
        # A folder named in Japanese: the executable's path must stay UTF-16 all the way.
        self.dir = tempfile.mkdtemp(prefix="korvane-wine-")
        self.folder = os.path.join(self.dir, "動画ツール")
        os.mkdir(self.folder)
        self.exe = os.path.join(self.folder, "korvane.exe")
        shutil.copy2(EXECUTABLE, self.exe)

    def tearDown(self):
        if self.dir is None:
            # Leave the folder as it was extracted.
            config = os.path.join(self.folder, "config.json")
            if os.path.exists(config):
                os.remove(config)
            return
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_window_opens_saves_settings_and_exits_0_when_closed(self):
        self.assertTrue(os.environ.get("DISPLAY"), "needs a display (run under xvfb-run)")
        proc = subprocess.Popen([WINE, self.exe], cwd=self.folder, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        try:
            window = x11.wait_for_window("korvane", None, timeout=60)
            _, _, width, height = x11.geometry(window)
            self.assertEqual((width, height), (660, 540))
            icon = subprocess.run(["xprop", "-id", str(window), "_NET_WM_ICON"],
                                  capture_output=True, text=True).stdout
            self.assertRegex(icon, r"_NET_WM_ICON\(CARDINAL\) = ")

            config = os.path.join(self.folder, "config.json")
            deadline = time.monotonic() + 30
            while not os.path.exists(config) and time.monotonic() < deadline:
                time.sleep(0.1)
            with open(config, encoding="utf-8") as f:
                settings = json.load(f)
            self.assertEqual(settings["video_format"], "mp4")
            # With no folder saved, downloads go to the user's Downloads folder, as Wine's shell
            # names it (FOLDERID_Downloads): a folder not chosen is not saved as chosen.
            self.assertIsNone(settings["output_directory"])
            if ARTIFACTS:
                x11.screenshot(window, os.path.join(ARTIFACTS, "wine-window-start.png"))

            x11.close_window(window)
            _, err = proc.communicate(timeout=60)
            self.assertEqual(proc.returncode, 0, err.decode(errors="replace"))
            self.assertNotIn(b"Error:", err)
            self.assertFalse(os.path.exists(os.path.join(self.folder, "imgui.ini")))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()

    def test_a_japanese_system_starts_in_japanese(self):
        # Wine takes the user's UI language from the locale of the environment, which the C
        # library must know: it is compiled into a folder of the test's own.
        locales = os.path.join(self.dir or tempfile.mkdtemp(), "locales")
        os.makedirs(locales, exist_ok=True)
        made = subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8",
                               os.path.join(locales, "ja_JP.UTF-8")], capture_output=True)
        self.assertTrue(os.path.isdir(os.path.join(locales, "ja_JP.UTF-8")), made.stderr)
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        env.update(LANG="ja_JP.UTF-8", LOCPATH=locales)
        proc = subprocess.Popen([WINE, self.exe], cwd=self.folder, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            window = x11.wait_for_window("korvane", None, timeout=60)
            config = os.path.join(self.folder, "config.json")
            deadline = time.monotonic() + 30
            while not os.path.exists(config) and time.monotonic() < deadline:
                time.sleep(0.1)
            time.sleep(0.5)  # the file whole
            with open(config, encoding="utf-8") as f:
                self.assertEqual(json.load(f)["language"], "japanese")
            if ARTIFACTS:
                x11.screenshot(window, os.path.join(ARTIFACTS, "wine-first-start-japanese.png"))
            x11.close_window(window)
            _, err = proc.communicate(timeout=60)
            self.assertEqual(proc.returncode, 0, err.decode(errors="replace"))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    if sys.argv[1] == "--in-place":
        IN_PLACE = bool(sys.argv.pop(1))
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    if ARTIFACTS:
        os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main()
