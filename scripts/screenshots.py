#!/usr/bin/env python3
"""The pictures of docs/screenshots/, in English and Japanese: the first start in an empty
folder, the queue with Options open at 660 x 540, and the card of a link.

Runs the real korvane under an X server (scripts/screenshots.sh starts one with xvfb-run) with
a stand-in yt-dlp beside it that answers the link's probe from a JSON of its own and plays a
download for each link: one lands, one fails, one runs until the picture is taken, one waits.
The clips come from a local HTTP server on 127.0.0.1 that stops with the script.

    python3 scripts/screenshots.py build/release/src/main/korvane docs/screenshots
"""
import argparse
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "gui"))
import x11  # noqa: E402

# Window coordinates at content scale 1, 660 x 540.
OPTIONS = (40, 14)
URL_FIELD = (340, 51)
DOWNLOAD = (620, 115)
AWAY = (330, 8)  # where the pointer lights no button

TITLE = "Harbour at dusk"
PROBE = {"id": "harbour", "title": TITLE, "uploader": "korvane", "duration": 95,
         "extractor": "generic",
         "formats": [{"format_id": "140", "ext": "m4a", "vcodec": "none", "acodec": "mp4a.40.2",
                      "abr": 129, "filesize": 1_500_000},
                     {"format_id": "137", "ext": "mp4", "height": 1080, "vcodec": "avc1",
                      "acodec": "none", "filesize": 48_000_000},
                     {"format_id": "136", "ext": "mp4", "height": 720, "vcodec": "avc1",
                      "acodec": "none", "filesize": 21_000_000},
                     {"format_id": "18", "ext": "mp4", "height": 360, "vcodec": "avc1",
                      "acodec": "mp4a.40.2", "filesize": 6_000_000}]}

# The stand-in: a probe answers probe.json with the link's title; a download of a link holding
# "fail" fails as yt-dlp does, one holding "running" stays at 40 % until it is ended, any other
# lands at once as the local server's clip.
STAND_IN = r"""#!/usr/bin/env python3
import json, os, shutil, sys, time, urllib.request
here = os.path.dirname(os.path.abspath(__file__))
args = sys.argv[1:]
if "--version" in args:
    print("2099.01.01"); sys.exit(0)
url = args[-1]
title = url.rsplit("/", 1)[-1].rsplit(".", 1)[0].replace("%20", " ")
if "--dump-single-json" in args:
    probe = json.load(open(os.path.join(here, "probe.json")))
    print(json.dumps(probe)); sys.exit(0)
mark = next(a.split(":", 1)[1].split(" ")[0] for a in args if a.startswith("download:"))
def report(kind, fields):
    print(mark + " " + kind + " " + json.dumps(fields), flush=True)
print(f"[generic] Extracting URL: {url}", flush=True)
if "fail" in url:
    print(f"ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found (caused by <HTTPError 404>)", flush=True)
    sys.exit(1)
name = title + ".mp4"
print(f"[download] Destination: {name}", flush=True)
fields = {"status": "downloading", "file": name, "size": "12.40MiB", "speed": "2.31MiB/s",
          "eta": "00:04", "title": title, "format": "18", "vcodec": "avc1", "acodec": "mp4a"}
if "running" in url:
    report("download", dict(fields, percent=" 40.0%"))
    time.sleep(3600)
report("download", dict(fields, percent="100.0%"))
with urllib.request.urlopen(url) as answer, open(name, "wb") as out:
    shutil.copyfileobj(answer, out)
report("postprocess", {"processor": "MoveFiles", "status": "started", "file": name, "title": title})
"""


def serve(folder):
    """A local server of folder's files on 127.0.0.1; its base URL."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    handler = functools.partial(Quiet, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}"


class Window:
    """korvane started in folder with the given settings; closed at the end of its scope."""

    def __init__(self, exe, folder, home, config=None, tools=True, env_language="C.UTF-8"):
        os.makedirs(folder)
        self.folder = folder
        program = os.path.join(folder, "korvane")
        shutil.copy2(exe, program)
        if tools:
            with open(os.path.join(folder, "yt-dlp"), "w") as f:
                f.write(STAND_IN)
            os.chmod(os.path.join(folder, "yt-dlp"), 0o755)
            with open(os.path.join(folder, "probe.json"), "w") as f:
                json.dump(PROBE, f)
            for tool in ("ffmpeg", "ffprobe", "deno"):
                os.symlink(shutil.which(tool) or "/bin/true", os.path.join(folder, tool))
        if config is not None:
            with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
                json.dump(config, f)
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        env.update(HOME=home, LANG=env_language)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "GTK_THEME"):
            env.pop(name, None)  # korvane's own dark colours
        self.proc = subprocess.Popen([program], cwd=folder, env=env)
        self.id = x11.wait_for_program_window(self.proc)

    def click(self, at):
        x11.xdotool("mousemove", "--window", self.id, *at)
        time.sleep(0.1)
        x11.xdotool("click", 1)
        time.sleep(0.3)

    def type(self, text):
        x11.xdotool("type", "--delay", "5", text)

    def shoot(self, path, settle=1.0):
        x11.xdotool("mousemove", "--window", self.id, *AWAY)
        time.sleep(settle)  # the frames after the last input
        x11.screenshot(self.id, path)
        # Small files: no metadata, the strongest compression.
        subprocess.run(["convert", path, "-strip", "-define", "png:compression-level=9",
                        "-define", "png:compression-filter=5", path], check=True)
        print(path)

    def close(self):
        self.proc.kill()
        self.proc.wait()


def take(exe, out, work, base, language):
    suffix = "english" if language == "english" else "japanese"
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "Downloads"), exist_ok=True)

    # The first start: nothing beside the program, the language the system's.
    first = Window(exe, os.path.join(work, f"first-{suffix}"), home, tools=False,
                   env_language="ja_JP.UTF-8" if language == "japanese" else "en_US.UTF-8")
    try:
        first.shoot(os.path.join(out, f"first-start-{suffix}.png"))
    finally:
        first.close()

    # The queue at 660 x 540 with Options open: one done, one failed, one running, one waiting.
    links = [f"{base}/Harbour%20at%20dusk.mp4", f"{base}/fail/Lighthouse.mp4",
             f"{base}/running/Night%20ferry.mp4", f"{base}/Morning%20tide.mp4"]
    queue = Window(exe, os.path.join(work, f"queue-{suffix}"), home,
                   config={"language": language, "downloads_at_once": 1,
                           "output_directory": "~/Downloads"})
    try:
        queue.click(URL_FIELD)
        queue.type(" ".join(links))
        queue.click(DOWNLOAD)
        time.sleep(3.0)  # the first two run through, the third holds
        queue.click(OPTIONS)
        queue.shoot(os.path.join(out, f"queue-options-{suffix}.png"))
    finally:
        queue.close()

    # The card of one link, read by the stand-in's probe.
    card = Window(exe, os.path.join(work, f"card-{suffix}"), home,
                  config={"language": language, "video_quality": "1080p",
                          "output_directory": "~/Downloads"})
    try:
        card.click(URL_FIELD)
        card.type(f"{base}/Harbour%20at%20dusk.mp4")
        card.shoot(os.path.join(out, f"card-{suffix}.png"), settle=3.0)
    finally:
        card.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("korvane")
    parser.add_argument("out")
    args = parser.parse_args()
    # One place every run, so that the folders the pictures show are the same each time.
    work = os.path.join(tempfile.gettempdir(), "korvane-screenshots")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    site = os.path.join(work, "site")
    for folder in (site, os.path.join(site, "running")):
        os.makedirs(folder)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                    "testsrc=duration=1:size=160x120:rate=10", "-c:v", "mpeg4",
                    os.path.join(site, "clip.mp4")], check=True)
    for name in ("Harbour at dusk.mp4", "Morning tide.mp4", "running/Night ferry.mp4"):
        shutil.copy2(os.path.join(site, "clip.mp4"), os.path.join(site, name))
    server, base = serve(site)
    os.makedirs(args.out, exist_ok=True)
    try:
        for language in ("english", "japanese"):
            take(os.path.abspath(args.korvane), os.path.abspath(args.out), work, base, language)
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
