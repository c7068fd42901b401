#!/usr/bin/env bash
# Extracting the FFmpeg pair from a 100 MB archive: korvane against `bsdtar -x` of the same
# two members (wall time ratio), and korvane's peak resident memory against the archive size;
# then how soon an extraction returns after Cancel.
# Usage: bench/tools/extract_bench.sh BUILD_DIR   (a release build with KORVANE_BUILD_BENCH)
set -euo pipefail
bench="$1/bench/tools/korvane_extract_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in/build/bin" "$work/in/build/doc"
# Incompressible members of FFmpeg's size, plus filler.
head -c 45000000 /dev/urandom > "$work/in/build/bin/ffmpeg"
head -c 35000000 /dev/urandom > "$work/in/build/bin/ffprobe"
for i in $(seq 1 20); do head -c 1000000 /dev/urandom > "$work/in/build/doc/filler$i"; done
(cd "$work/in" && zip -q -r ../archive.zip build)
size=$(stat -c %s "$work/archive.zip")
echo "archive: $size bytes"

# korvane's figure is the extraction from memory to the files (fsync included); loading the
# file into memory stands for the download and is left out. bsdtar's is its whole run.
hyperfine --warmup 2 --runs 10 --export-json "$work/times.json" \
  --prepare "rm -rf '$work/b'; mkdir -p '$work/b'" \
  "bsdtar -xf '$work/archive.zip' -C '$work/b' build/bin/ffmpeg build/bin/ffprobe"
for i in $(seq 1 10); do rm -rf "$work/a"; "$bench" "$work/archive.zip" "$work/a"; done > "$work/runs.txt"
python3 - "$work/times.json" "$work/runs.txt" <<'PY'
import json, sys
bsdtar = json.load(open(sys.argv[1]))["results"][0]["mean"]
runs = [dict(kv.split("=") for kv in line.split()) for line in open(sys.argv[2])]
ours = sum(float(r["extract_ms"]) for r in runs) / len(runs) / 1000
rss = max(int(r["peak_rss_kib"]) for r in runs) * 1024
size = int(runs[0]["archive_bytes"])
print("extraction %.0f ms, bsdtar -x %.0f ms: %.2fx" % (ours * 1000, bsdtar * 1000, ours / bsdtar))
print("peak RSS %.1f MB for a %.1f MB archive: archive + %.1f MB" % (rss / 1e6, size / 1e6, (rss - size) / 1e6))
PY

# Cancel during the extraction of two 150 MiB zero-filled members, in a ZIP and in a tar.xz:
# how soon the extraction returns once asked to stop, 300 ms in.
rm -rf "$work/in" && mkdir -p "$work/in/bin"
truncate -s 150M "$work/in/bin/ffmpeg" "$work/in/bin/ffprobe"
(cd "$work/in" && zip -q -r ../big.zip bin && tar -cf - bin | xz -0 > ../big.tar.xz)
for archive in big.zip big.tar.xz; do
  for i in $(seq 1 10); do
    rm -rf "$work/c"
    "$bench" --cancel-after 300 "$work/$archive" "$work/c"
  done | python3 -c '
import sys
t = sorted(float(l.split("=")[1]) for l in sys.stdin)
print("cancel during %s: median %.1f ms, max %.1f ms (%d runs)" % (sys.argv[1], t[len(t) // 2], t[-1], len(t)))' "$archive"
done
