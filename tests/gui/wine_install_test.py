#!/usr/bin/env python3
""""Install/update tools" of korvane under Wine on the caller's display, driven with xdotool
like a user, against a local HTTPS host that serves release files shaped like the Windows
ones: yt-dlp.exe with SHA2-256SUMS, Deno's ZIP with its PowerShell checksum file, and FFmpeg's
essentials ZIP (the executables under <versioned folder>/bin/) with its bare hash.

The program is korvane_local_releases.exe: the same program as korvane.exe, whose main points
the release URLs at the host and checks the host's certificate against the host's own
throwaway CA. It lies, as korvane.exe, in a folder with a Japanese name; the tools land beside
it. What the window shows is read back with Tesseract.

  wine_install_test.py KORVANE_LOCAL_RELEASES_EXE YT_DLP_EXE
YT_DLP_EXE (any Windows program) is served as yt-dlp.exe."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "integration", "https_win32"))
import https_host  # noqa: E402
import wine  # noqa: E402
import x11  # noqa: E402
from windows_releases import (FFMPEG_ZIP, assets, checksum_files, program_bytes,  # noqa: E402
                              publish, sha256)

EXECUTABLE = None
ARTIFACTS = os.environ.get("KORVANE_TEST_ARTIFACTS")
RELEASE_SERVER = os.path.join(HERE, "..", "integration", "tools", "release_server.py")

# Window coordinates at content scale 1 with a 16 px font (the Japanese font in the prefix).
INSTALL_BUTTON = (443, 19)
URL_FIELD = (340, 51)
ACTION_BUTTON = (620, 115)  # Cancel while tools install
STATUS_ROWS = (0, 139, 660, 80)  # a long error wraps onto the rows below
PROGRESS_BAR = (8, 170, 644, 28)
LOG_VIEW = (8, 257, 644, 241)  # below the queue's line

YT_DLP_BYTES = b""  # a Windows program, served as yt-dlp.exe


class Release:
    """One version of the tools, and the release files that the host serves for it."""

    def __init__(self, version):
        # Each a program that answers --version (a new tool must run before it is put in
        # place): the stand-in, with bytes of its own after its end, which Windows ignores.
        self.tools = {
            "yt-dlp.exe": YT_DLP_BYTES if version == "new"
            else YT_DLP_BYTES + program_bytes("yt-dlp old", 300_000),
            "deno.exe": YT_DLP_BYTES + program_bytes("deno " + version, 700_000, packed=0.4),
            "ffmpeg.exe": YT_DLP_BYTES + program_bytes("ffmpeg " + version, 900_000, packed=0.4),
            "ffprobe.exe": YT_DLP_BYTES + program_bytes("ffprobe " + version, 800_000, packed=0.4),
        }
        self.files = assets(self.tools, program_bytes("ffplay " + version, 600_000, packed=0.4))

    def checksum_files(self):
        return checksum_files(self.files)


def yt_dlp_half_way():
    """The bar's text, spaces aside, once the host has sent half of yt-dlp.exe."""
    size = len(YT_DLP_BYTES)
    return f"yt-dlp{size // 2 / 1048576:.1f}/{size / 1048576:.1f}MiB"


class InstallUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host_dir = tempfile.mkdtemp(prefix="korvane-release-host-")
        if https_host.start(cls.host_dir, RELEASE_SERVER) != 0:
            raise RuntimeError("the release host did not start")
        with open(os.path.join(cls.host_dir, "port")) as f:
            cls.base = f"https://127.0.0.1:{f.read().strip()}/files"
        cls.www = os.path.join(cls.host_dir, "www")

    @classmethod
    def tearDownClass(cls):
        https_host.stop(cls.host_dir)
        shutil.rmtree(cls.host_dir, ignore_errors=True)

    def setUp(self):
        self.assertTrue(os.environ.get("DISPLAY"), "needs a display (run under xvfb-run)")
        self.dir = tempfile.mkdtemp(prefix="korvane-wine-install-")
        self.tools = os.path.join(self.dir, "ユーザー", "korvane")
        os.makedirs(self.tools)
        self.exe = os.path.join(self.tools, "korvane.exe")
        shutil.copy2(EXECUTABLE, self.exe)
        self.proc = None

    def tearDown(self):
        for name in os.listdir(self.www):
            if name.endswith(".hold"):
                os.remove(os.path.join(self.www, name))
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def serve(self, release, checksums=None):
        """Puts release's files and checksum files (or the ones given) on the host."""
        publish(self.www, {**release.files, **(checksums or release.checksum_files())})

    def hold(self, name):
        """The host sends half of name, then waits until release_held()."""
        self.held = os.path.join(self.www, name + ".hold")
        open(self.held, "w").close()

    def release_held(self):
        os.remove(self.held)

    def put_tools(self, tools):
        for name, data in tools.items():
            with open(os.path.join(self.tools, name), "wb") as f:
                f.write(data)

    def tool_folder(self):
        """What files lie beside the program, besides itself, its settings and its records of
        the tools (tools.json): name to bytes. The folders of kept and incoming tools are
        korvane's own."""
        found = {}
        for name in os.listdir(self.tools):
            if os.path.isdir(os.path.join(self.tools, name)):
                continue
            if name not in ("korvane.exe", "config.json", "tools.json"):
                with open(os.path.join(self.tools, name), "rb") as f:
                    found[name] = f.read()
        return found

    def assert_tools(self, expected):
        found = self.tool_folder()
        self.assertEqual(sorted(found), sorted(expected))
        for name, data in expected.items():
            self.assertTrue(found[name] == data, f"{name} is not the expected one")

    def start(self):
        self.proc = subprocess.Popen(
            [wine.WINE, self.exe, self.base, wine.windows_path(os.path.join(self.host_dir, "ca.pem"))],
            cwd=self.tools, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        return x11.wait_for_window("korvane", None, timeout=60)

    def wait_until(self, condition, what, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.1)
        self.fail(f"timed out waiting for {what}")

    def wait_for_text(self, window, box, text, timeout=60):
        """Reads box until text shows there (spaces aside); returns what was read."""
        deadline = time.monotonic() + timeout
        while True:
            # The bar's white figures lie over its coloured fill: only the white is text.
            read = x11.read_text(window, box, threshold=50 if box == PROGRESS_BAR else None)
            if box == PROGRESS_BAR:  # Tesseract reads the bar's small "l" of "dlp" as an "i"
                read = read.replace("dip", "dlp")
            if text in read.replace(" ", "").replace("\n", "") or time.monotonic() > deadline:
                self.assertIn(text, read.replace(" ", "").replace("\n", ""))
                return read
            time.sleep(0.3)

    def click(self, window, at):
        x11.xdotool("mousemove", "--window", window, at[0], at[1])
        time.sleep(0.1)
        x11.xdotool("click", 1)

    def saved_url(self):
        try:
            with open(os.path.join(self.tools, "config.json"), encoding="utf-8") as f:
                return json.load(f).get("last_url")
        except (OSError, ValueError):
            return None

    def close(self, window):
        x11.close_window(window)
        _, err = self.proc.communicate(timeout=60)
        self.assertEqual(self.proc.returncode, 0, err.decode(errors="replace"))
        self.assertEqual(wine.unexpected_crash(err), [])

    def screenshot(self, window, name):
        if ARTIFACTS:
            x11.screenshot(window, os.path.join(ARTIFACTS, name))

    def test_install_into_an_empty_folder(self):
        release = Release("new")
        self.serve(release)
        self.hold("yt-dlp.exe")
        window = self.start()
        self.click(window, INSTALL_BUTTON)

        # yt-dlp.exe is half there: the bar shows its bytes while the install waits for the rest.
        self.wait_for_text(window, PROGRESS_BAR, yt_dlp_half_way())
        self.wait_for_text(window, STATUS_ROWS, "Installing/updatinglocaltools...")
        # The window takes input meanwhile: a URL typed now is saved.
        typed = "https://videos.example/typed-while-installing"
        self.click(window, URL_FIELD)
        x11.xdotool("type", "--delay", "20", typed)
        self.wait_until(lambda: self.saved_url() == typed, "the URL typed during the install")
        self.assertEqual(self.tool_folder(), {})

        self.release_held()
        self.wait_for_text(window, STATUS_ROWS, "Toolinstall/updatecomplete.")
        self.assert_tools(release.tools)
        self.wait_for_text(window, LOG_VIEW, "ffprobepath:")
        self.screenshot(window, "wine-install.png")
        self.close(window)

    def test_bad_checksum_replaces_nothing(self):
        old = Release("old")
        new = Release("new")
        previous = {name: old.tools[name] for name in ("deno.exe", "ffmpeg.exe", "ffprobe.exe")}
        self.put_tools(previous)

        # yt-dlp.exe, missing, fails its check: the run ends there and writes nothing.
        checksums = new.checksum_files()
        checksums["SHA2-256SUMS"] = checksums["SHA2-256SUMS"].replace(
            sha256(new.files["yt-dlp.exe"]).encode(), sha256(b"another yt-dlp.exe").encode())
        self.serve(new, checksums)
        window = self.start()
        self.click(window, INSTALL_BUTTON)
        self.wait_for_text(window, STATUS_ROWS, "Toolinstall/updatefailed:yt-dlp:Checksummismatch")
        self.assert_tools(previous)

        # Present tools whose update fails its check stay as they were; the others are updated.
        checksums = new.checksum_files()
        checksums[FFMPEG_ZIP + ".sha256"] = sha256(b"another FFmpeg build").encode()
        self.serve(new, checksums)
        self.click(window, INSTALL_BUTTON)
        self.wait_for_text(window, STATUS_ROWS,
                           "Updated2of3tools;failed:ffmpeg/ffprobe:Checksummismatch")
        self.wait_for_text(window, LOG_VIEW, "Failedtoupdateffmpeg/ffprobe:Checksummismatch")
        self.assert_tools({"yt-dlp.exe": new.tools["yt-dlp.exe"], "deno.exe": new.tools["deno.exe"],
                           "ffmpeg.exe": old.tools["ffmpeg.exe"],
                           "ffprobe.exe": old.tools["ffprobe.exe"]})
        self.screenshot(window, "wine-install-checksum.png")
        self.close(window)

    def test_cancel_writes_nothing(self):
        release = Release("new")
        self.serve(release)
        self.hold("yt-dlp.exe")
        window = self.start()
        self.click(window, INSTALL_BUTTON)
        self.wait_for_text(window, PROGRESS_BAR, yt_dlp_half_way())
        self.click(window, ACTION_BUTTON)
        self.wait_for_text(window, STATUS_ROWS, "Toolinstall/updatecancelled.")
        self.release_held()
        self.assertEqual(self.tool_folder(), {})
        self.close(window)


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    with open(sys.argv.pop(1), "rb") as f:
        YT_DLP_BYTES = f.read()
    if ARTIFACTS:
        os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main()
