#!/usr/bin/env bash
# Builds the benchmarks in Release and prints the figures, then the ratios
# taken from that one run (the fastest repetition of each, so that other work
# on the machine weighs as little as possible). With hyperfine installed it
# also times whole processes, among them the classic run on 4096 samples
# against `--auto` on ten seconds of 48 kHz stereo 24-bit and that against
# mapping the file and decoding its every frame once, side by side.
#
# usage: bench/run.sh [repetitions]     (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

repetitions=${1:-10}
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPARTIGEN_TESTS=OFF -DPARTIGEN_BENCH=ON > /dev/null
cmake --build "$build" -j2 --target partigen partigen_bench partigen_literal partigen_copy_8k partigen_decode_floor \
  partigen_make_recording > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/partigen_bench" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.1 --benchmark_display_aggregates_only=true --benchmark_out="$work/figures.json" --benchmark_out_format=json

python3 - "$work/figures.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
best = {}
for r in runs:
    if r.get("run_type") != "iteration" or r.get("error_occurred"):
        continue
    best[r["run_name"]] = min(best.get(r["run_name"], float("inf")), r["cpu_time"])
def ratio(slow, fast):
    return f"{best[slow] / best[fast]:6.1f}x" if slow in best and fast in best else "     -"
print("\nratios (fastest repetition of each, CPU time):")
print(f"{'transform n':>12} {'reference us':>13} {'fft us':>9} {'ref/fft':>8} {'ref/avx2':>9} {'ref/portable':>13}")
for n in (64, 100, 997, 1000, 1763, 2048, 4093, 4094, 4095, 4096):
    ref = f"BM_transform_reference/{n}"
    if ref not in best:
        continue
    print(f"{n:>12} {best[ref] / 1e3:13.1f} {best[f'BM_transform/{n}'] / 1e3:9.1f} "
          f"{ratio(ref, f'BM_transform/{n}'):>8} {ratio(ref, f'BM_transform_avx2/{n}'):>9} "
          f"{ratio(ref, f'BM_transform_portable/{n}'):>13}")
print(f"resynthesis 4096 x 64: plain loop / vector {ratio('BM_resynthesis_plain_loop', 'BM_resynthesis')}, "
      f"plain loop / avx2 {ratio('BM_resynthesis_plain_loop', 'BM_resynthesis_avx2')}")
for t in (64, 0):
    name = f"BM_pipeline/t:{t}"
    if name in best:
        print(f"whole run in-process, 4096 samples, -t{t}: {best[name] / 1e3:.1f} us CPU")
for name, what in (("BM_read_wav_24bit_stereo_mixed", "mixed"), ("BM_read_wav_24bit_stereo_channel_2", "channel 2")):
    if name in best:
        print(f"general reader, 10 s of 48 kHz stereo 24-bit, {what}: {best[name] / 1e6:.2f} ms CPU")
for seconds in (1, 10):
    name = f"BM_period_and_analysis/seconds:{seconds}"
    if name in best:
        print(f"find the period and analyse whole periods, {seconds:2} s at 48 kHz: {best[name]:.1f} ms CPU")
for r in runs:
    if r["run_name"].startswith("BM_period_accuracy") and r.get("run_type") == "iteration" and "gross" in r:
        print(f"periods of {r['tones']:.0f} tones: {r['found']:.0f} found, {r['gross']:.0f} gross errors; error in cents: "
              f"median {r['cents_median']:.5f}, 95th percentile {r['cents_p95']:.5f}, worst {r['cents_worst']:.5f}")
        print(f"  tones with every harmonic within 1 level: {r['levels_clean']:.0f} clean (levels 40 up), "
              f"{r['levels_40dB']:.0f} at 40 dB SNR (60 up), {r['levels_25dB']:.0f} at 25 dB SNR (90 up), of {r['tones'] / 3:.0f} each")
PY

if ! command -v hyperfine > /dev/null; then
  echo
  echo "hyperfine not installed (apt-get install hyperfine): process timings skipped"
  exit 0
fi

# 16-bit mono test tones of 4096 and 4093 samples, made here.
python3 - "$work" <<'PY'
import math, struct, sys
for count in (4096, 4093):
    data = b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * i / count) + 5000 * math.sin(6 * math.pi * i / count)))
                    for i in range(count))
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE" + b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16) \
        + b"data" + struct.pack("<I", len(data))
    open(f"{sys.argv[1]}/tone{count}.wav", "wb").write(header + data)
PY
head -c 8192 "$work/tone4096.wav" > "$work/in8k"
# Ten seconds of a tone with an attack and a release, 48 kHz stereo 24-bit.
"$build/bench/partigen_make_recording" "$work/tone10s.wav" 10
program=$(realpath "$build/partigen")
literal=$(realpath "$build/bench/partigen_literal")
copy=$(realpath "$build/bench/partigen_copy_8k")
floor=$(realpath "$build/bench/partigen_decode_floor")
cd "$work"
hyperfine -N --warmup 50 --runs "${HYPERFINE_RUNS:-500}" --export-json start.json \
  "$copy in8k out8k" "$program tone4096.wav" "$program -t0 tone4096.wav" > /dev/null
hyperfine -N --warmup 3 --runs "${HYPERFINE_RUNS_4093:-30}" --export-json prime.json \
  "$program -t0 tone4093.wav" "$literal -t0 tone4093.wav" > /dev/null
hyperfine -N --warmup 20 --runs "${HYPERFINE_RUNS_AUTO:-200}" --export-json auto.json \
  "$program tone4096.wav" "$program --auto tone10s.wav" "$floor tone10s.wav" > /dev/null
# The same with another program using (and giving back) 50 MB before each
# run, as between two runs in ordinary use: back to back, a run finds the
# memory the one before gave back, which can hide what fresh memory costs.
hyperfine -N --warmup 3 --runs "${HYPERFINE_RUNS_AUTO_BUSY:-60}" --export-json auto_busy.json \
  --prepare "python3 -c 'bytearray(50_000_000)'" "$program tone4096.wav" "$program --auto tone10s.wav" > /dev/null
# A thousand files of 4096 samples: one process for all (--each, with a
# job per processor and with one job) against one process per file. Each
# file's resynthesis replaces the one of the run before, as when a batch is
# run again. Once in the temporary directory, whose file system may make
# replacing a file cost more than analysing it, and once in memory
# (/dev/shm), where what is left is the program's own work.
batch_runs() {  # folder, result file
  python3 "$root/bench/make_batch.py" "$1" 1000
  mkdir -p "$1/out"
  hyperfine --warmup 1 --runs "${HYPERFINE_RUNS_BATCH:-5}" --export-json "$2" \
    "cd $1 && $program --out=out/{name}.wav --each tone*.wav > /dev/null" \
    "cd $1 && $program --jobs=1 --out=out/{name}.wav --each tone*.wav > /dev/null" \
    "cd $1 && for f in tone*.wav; do $program \$f > /dev/null; done" > /dev/null
  # What replacing those 1000 resynthesis files costs here with nothing
  # else done: the least any batch can take on this file system.
  python3 - "$1/out" "$2" <<'PY'
import json, os, statistics, sys, time
folder, result = sys.argv[1], sys.argv[2]
names = sorted(n for n in os.listdir(folder) if not n.startswith("."))
times = []
for _ in range(5):
    start = time.perf_counter()
    for name in names:
        path = os.path.join(folder, name)
        with open(path, "rb") as old:
            data = old.read()
        with open(path + ".new", "xb") as new:
            new.write(data)
        os.rename(path + ".new", path)
    times.append(time.perf_counter() - start)
json.dump({"files": len(names), "median": statistics.median(times)}, open(result + ".replace", "w"))
PY
}
batch_runs "$work/batch" batch.json
if [[ -d /dev/shm && -w /dev/shm ]]; then
  memory=$(mktemp -d -p /dev/shm)
  trap 'rm -rf "$work" "$memory"' EXIT
  batch_runs "$memory/batch" "$work/memory.json"
fi
python3 - <<'PY'
import json
def medians(path):
    return [(r["command"].split("/")[-1], r["median"], r["min"]) for r in json.load(open(path))["results"]]
start = medians("start.json")
prime = medians("prime.json")
auto = medians("auto.json")
busy = medians("auto_busy.json")
print("\nprocesses (hyperfine, median and min of one run):")
for name, median, low in start + prime + auto:
    print(f"  {name:<40} {median * 1e3:8.2f} ms  (min {low * 1e3:.2f} ms)")
floor = start[0][1]
print(f"partigen 4096 samples -t64 / trivial C copy of 8 KB: {start[1][1] / floor:.2f}")
print(f"partigen 4096 samples -t0  / trivial C copy of 8 KB: {start[2][1] / floor:.2f}")
print(f"literal transform / partigen, -t0 on 4093 samples:   {prime[1][1] / prime[0][1]:.1f}")
print(f"--auto on 10 s of 48 kHz stereo 24-bit / classic run on 4096 samples (one run): {auto[1][1] / auto[0][1]:.2f}")
print(f"--auto on 10 s of 48 kHz stereo 24-bit / mapping and decoding its every frame once: {auto[1][1] / auto[2][1]:.2f}")
print(f"  the same with 50 MB used by another program before each run: {busy[1][1] * 1e3:.2f} ms / "
      f"{busy[0][1] * 1e3:.2f} ms = {busy[1][1] / busy[0][1]:.2f}")
for path, where in (("batch.json", "in the temporary directory"), ("memory.json", "in memory")):
    try:
        batch = medians(path)
        floor = json.load(open(path + ".replace"))
    except FileNotFoundError:
        continue
    print(f"1000 files of 4096 samples {where}: 1000 processes {batch[2][1]:.2f} s, --each {batch[0][1]:.3f} s "
          f"({batch[2][1] / batch[0][1]:.1f}x), --each --jobs=1 {batch[1][1]:.3f} s ({batch[2][1] / batch[1][1]:.1f}x)")
    print(f"  reading and replacing the {floor['files']} resynthesis files alone: {floor['median']:.3f} s, "
          f"so no batch can be more than {batch[2][1] / floor['median']:.1f}x faster here")
PY
