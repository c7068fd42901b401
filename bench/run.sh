#!/usr/bin/env bash
# Builds the release preset with its benchmarks and runs them all; the figures go to stdout
# and to bench/results/. Numbers, not pass/fail: budgets are in the README.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh bench
cmake --preset release -DKORVANE_BUILD_TESTS=ON -DKORVANE_BUILD_BENCH=ON
cmake --build --preset release -j"$(nproc)"
build=build/release
mkdir -p bench/results
{
  echo "## start-up, memory and idle CPU against a bare ImGui window (built-in font, then CJK)"
  xvfb-run -a -s "-screen 0 1280x800x24 -noreset" python3 bench/startup/measure_startup.py \
    "$build/src/main/korvane" --bare "$build/bench/startup/bench_bare_window"
  echo "## frames and CPU of the window, 5 s in each state"
  xvfb-run -a -s "-screen 0 1280x800x24 -noreset" python3 bench/window/frames_cpu.py \
    "$build/src/main/korvane" "$build/bench/window/libbench_frame_counter.so"
  echo "## output pipeline and cancel latency"
  "$build/bench/runner/korvane_runner_bench"
  echo "## FFmpeg pair extraction"
  bash bench/tools/extract_bench.sh "$build"
  echo "## release fetch: Cancel and deadline latency"
  "$build/bench/tools/korvane_fetch_cancel_bench"
  echo "## download"
  "$build/bench/download/korvane_download_bench"
  # KORVANE_CURRENT_YT_DLP names the current yt-dlp release beside Debian's.
  echo "## HLS and DASH at 500 KB/s a connection: fragments one at a time and four at a time"
  "$build/bench/download/korvane_fragments_bench" /usr/bin/yt-dlp ${KORVANE_CURRENT_YT_DLP:-}
  echo "## from Download to the file from the card's answer, and a paste to the card (site: 1.5 s)"
  "$build/bench/download/korvane_card_bench" /usr/bin/yt-dlp ${KORVANE_CURRENT_YT_DLP:-}
  echo "## the queue: six links at 500 KB/s a connection, one at once and three at once"
  "$build/bench/download/korvane_queue_bench" /usr/bin/yt-dlp
  echo "## conversions to webm, avi and mp3"
  "$build/bench/download/korvane_convert_bench" /usr/bin/yt-dlp ${KORVANE_CURRENT_YT_DLP:-}
  echo "## queue.json: a queue of 10,000 items run through, and Cancel all"
  "$build/bench/queue/korvane_queue_file_bench" 10000
  "$build/bench/queue/korvane_queue_file_bench" logs
  echo "## the history at 10,000 entries: a frame with its view open and while it searches"
  "$build/bench/history/bench_history"
  echo "## UI frame"
  "$build/bench/window/bench_window_frame"
  echo "## UI frame with the card of a link of 10,000 formats"
  "$build/bench/window/bench_window_card"
  echo "## new glyphs: 20,000 CJK characters"
  xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$build/bench/window/bench_window_fonts"
} 2>&1 | tee "bench/results/$(date +%Y%m%d-%H%M%S).md"
