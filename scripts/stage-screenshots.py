#!/usr/bin/env python3
"""Screenshots of the window at each stage of one download, in English and Japanese, for docs/.

Runs the real korvane under an X server (start it with xvfb-run) with a stand-in yt-dlp beside
it that prints yt-dlp's lines for a source whose video and audio come apart and are then
converted to webm, stopping after each stage until this script lets it go on. The stand-in
answers the link's probe from a small JSON of its own, so the card shows a title.

    xvfb-run -a -s "-screen 0 1280x800x24 -noreset" python3 scripts/stage-screenshots.py \\
        build/release/src/main/korvane docs
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "gui"))
import x11  # noqa: E402

URL_FIELD = (340, 51)
DOWNLOAD = (620, 115)
TITLE = "Harbour at dusk"
URL = "https://video.example/watch?v=harbour"

PROBE = {"id": "harbour", "title": TITLE, "uploader": "korvane", "duration": 95,
         "webpage_url": URL, "extractor": "generic",
         "formats": [{"format_id": "137", "ext": "mp4", "height": 1080, "vcodec": "avc1",
                      "acodec": "none", "filesize": 48_000_000},
                     {"format_id": "136", "ext": "mp4", "height": 720, "vcodec": "avc1",
                      "acodec": "none", "filesize": 21_000_000},
                     {"format_id": "140", "ext": "m4a", "vcodec": "none", "acodec": "mp4a",
                      "filesize": 1_500_000}]}

# What yt-dlp reports through korvane's templates: a step of a download or of a post-processor.
def fetching(file, percent, video):
    return {"download": {"status": "downloading", "file": file, "percent": f"{percent:5.1f}%",
                         "size": "45.78MiB", "speed": "2.31MiB/s", "eta": "00:11",
                         "title": TITLE, "format": "137" if video else "140", "first": "137",
                         "second": "140", "vcodec": "avc1" if video else "none",
                         "acodec": "none" if video else "mp4a"}}


def processing(processor, file):
    return {"postprocess": {"processor": processor, "status": "started", "file": file,
                            "title": TITLE}}


# Each stage: its file name in docs/, and the lines the stand-in prints when let go on.
STAGES = [
    ("reading-page", [f"[generic] Extracting URL: {URL}",
                      "[generic] harbour: Downloading webpage"]),
    ("downloading-video", ["[info] harbour: Downloading 1 format(s): 137+140",
                           f"[download] Destination: {TITLE}.f137.mp4",
                           fetching(f"{TITLE}.f137.mp4", 41.3, True)]),
    ("downloading-audio", [fetching(f"{TITLE}.f137.mp4", 100, True),
                           f"[download] Destination: {TITLE}.f140.m4a",
                           fetching(f"{TITLE}.f140.m4a", 62.0, False)]),
    ("merging", [fetching(f"{TITLE}.f140.m4a", 100, False),
                 f'[Merger] Merging formats into "{TITLE}.mp4"',
                 processing("Merger", f"{TITLE}.mp4")]),
    ("converting", [f"[VideoConvertor] Converting video from mp4 to webm; Destination: {TITLE}.webm",
                    processing("VideoConvertor", f"{TITLE}.mp4")]),
    ("done", [processing("MoveFiles", f"{TITLE}.webm")]),
]

STAND_IN = """#!/usr/bin/env python3
import json, os, shutil, sys, time
here = os.path.dirname(os.path.abspath(__file__))
args = sys.argv[1:]
if "--version" in args:
    print("2099.01.01"); sys.exit(0)
if "-J" in args or "--dump-single-json" in args:
    print(open(os.path.join(here, "probe.json")).read()); sys.exit(0)
# The run's mark, as korvane's templates give it.
mark = next(a.split(":", 1)[1].split(" ")[0] for a in args if a.startswith("download:"))
stages = json.load(open(os.path.join(here, "stages.json")))
for n, lines in enumerate(stages):
    while not os.path.exists(os.path.join(here, f"go-{n}")):
        time.sleep(0.05)
    for line in lines:
        if isinstance(line, dict):
            (kind, fields), = line.items()
            line = mark + " " + kind + " " + json.dumps(fields)
        print(line, flush=True)
shutil.copy(os.path.join(here, "clip.webm"), os.path.join(os.getcwd(), %r))
"""


def take(language, exe, out_docs, work):
    folder = os.path.join(work, language)
    os.makedirs(folder)
    program = os.path.join(folder, "korvane")
    shutil.copy2(exe, program)
    stand_in = os.path.join(folder, "yt-dlp")
    with open(stand_in, "w") as f:
        f.write(STAND_IN % f"{TITLE}.webm")
    os.chmod(stand_in, 0o755)
    with open(os.path.join(folder, "probe.json"), "w") as f:
        json.dump(PROBE, f)
    with open(os.path.join(folder, "stages.json"), "w") as f:
        json.dump([lines for _, lines in STAGES], f)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                    "testsrc=duration=1:size=320x240:rate=25", "-c:v", "libvpx-vp9",
                    "-deadline", "realtime", os.path.join(folder, "clip.webm")], check=True)
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump({"output_directory": os.path.join(folder, "Videos"), "video_format": "webm",
                   "language": language}, f)

    proc = subprocess.Popen([program], cwd=folder)
    try:
        window = x11.wait_for_program_window(proc)
        x11.xdotool("mousemove", "--window", window, *URL_FIELD)
        x11.xdotool("click", 1)
        x11.xdotool("type", "--delay", "20", URL)
        time.sleep(2.0)  # the card of the link
        x11.xdotool("mousemove", "--window", window, *DOWNLOAD)
        x11.xdotool("click", 1)
        x11.xdotool("mousemove", "--window", window, 330, 10)  # no button lit by the pointer
        for n, (name, _) in enumerate(STAGES):
            open(os.path.join(folder, f"go-{n}"), "w").close()
            time.sleep(1.5)  # the lines read and a frame or two drawn
            path = os.path.join(out_docs, f"stage-{language}-{n + 1}-{name}.png")
            x11.screenshot(window, path)
            print(path)
    finally:
        proc.kill()
        proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("korvane")
    parser.add_argument("docs")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="korvane-stages-")
    try:
        for language in ("english", "japanese"):
            take(language, os.path.abspath(args.korvane), os.path.abspath(args.docs), work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
