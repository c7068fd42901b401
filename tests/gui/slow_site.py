"""The real korvane in a folder of its own with Debian's yt-dlp beside it, and a local site
whose files under /slow/ trickle out: the set-up the GUI tests of a running download share."""
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

import x11


def slow_handler(rate):
    """A handler that serves the site's files, those under /slow/ at rate bytes a second."""

    class SlowHandler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            if not self.path.startswith("/slow/"):
                return super().do_GET()
            path = self.translate_path(self.path[len("/slow"):])
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "video/mp4")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            chunk = rate // 8
            try:
                for start in range(0, len(body), chunk):
                    self.wfile.write(body[start:start + chunk])
                    self.wfile.flush()
                    time.sleep(1 / 8)
            except (BrokenPipeError, ConnectionResetError):
                pass  # cancelled, or the extractor looks at the headers only

    return SlowHandler


class SlowSiteTest(unittest.TestCase):
    """self.exe (a copy of EXECUTABLE) with yt-dlp and a config.json naming self.out beside it;
    self.server serves self.site, which holds clip.mp4 (4 s, mpeg4)."""

    EXECUTABLE = None
    SLOW_RATE = 64 * 1024  # bytes a second under /slow/

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="korvane-gui-")
        self.exe = os.path.join(self.dir, "korvane")
        shutil.copy2(self.EXECUTABLE, self.exe)
        yt_dlp = shutil.which("yt-dlp")
        self.assertIsNotNone(yt_dlp, "Debian's yt-dlp is needed")
        shutil.copy2(yt_dlp, os.path.join(self.dir, "yt-dlp"))

        self.site = os.path.join(self.dir, "site")
        os.makedirs(self.site)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                        "testsrc=duration=4:size=320x240:rate=25", "-c:v", "mpeg4", "-b:v", "600k",
                        os.path.join(self.site, "clip.mp4")], check=True)
        handler = functools.partial(slow_handler(self.SLOW_RATE), directory=self.site)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

        self.out = os.path.join(self.dir, "out")
        with open(os.path.join(self.dir, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"output_directory": self.out}, f)
        self.proc = None

    def tearDown(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def wait_until(self, condition, what, timeout=60):
        if not x11.wait_until(condition, timeout):
            self.fail(f"timed out waiting for {what}{self.state_when_stuck()}")

    def state_when_stuck(self):
        """What a test adds to the message of a wait that timed out."""
        return ""

    def config(self):
        with open(os.path.join(self.dir, "config.json"), encoding="utf-8") as f:
            return json.load(f)
