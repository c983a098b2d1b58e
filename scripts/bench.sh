#!/usr/bin/env bash
# Measures what the program costs, on demand (not part of CI): builds the benchmarks in
# build/bench, runs them, then runs the program under Xvfb and reads its frame count and peak
# memory. Prints each figure against its target; exits 1 when a target is missed or a figure
# could not be measured.
#
# Usage: scripts/bench.sh [--build DIR] [--idle SECONDS] [--repetitions N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench idle_seconds=10 repetitions=5
settle_seconds=2  # after the window appears: the first frames and the update check are over
while [ $# -gt 0 ]; do
    case $1 in
        --build) build=$2; shift 2 ;;
        --idle) idle_seconds=$2; shift 2 ;;
        --repetitions) repetitions=$2; shift 2 ;;
        *) echo "usage: bench.sh [--build DIR] [--idle SECONDS] [--repetitions N]" >&2; exit 2 ;;
    esac
done
for tool in cmake ninja python3 Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "bench.sh needs $tool" >&2; exit 2; }
done
[ "$idle_seconds" -gt "$settle_seconds" ] || { echo "--idle must exceed $settle_seconds" >&2; exit 2; }
source "$root/tests/shell/x_session.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tirzel-bench.XXXXXX")
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    stop_x_display
    rm -rf "$scratch"
}
trap cleanup EXIT

echo "== build ($build)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTIRZEL_BUILD_TESTS=OFF -DTIRZEL_BUILD_BENCHMARKS=ON >"$scratch/configure.log" ||
    { cat "$scratch/configure.log"; exit 1; }
cmake --build "$build" --target tirzel_bench tirzel | tail -n 1
program=$build/src/shell/tirzel

echo "== benchmarks (median of $repetitions)"
"$build/bench/tirzel_bench" --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true --benchmark_out="$scratch/bench.json" \
    --benchmark_out_format=json

# A private data folder and session runtime folder; the emulated registry is the usual one.
mkdir -p "$scratch/runtime" "$scratch/data"
chmod 700 "$scratch/runtime"
export XDG_RUNTIME_DIR=$scratch/runtime ProgramData=$scratch/data TIRZEL_FRAME_STATS=1
start_x_display

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
sleep_until() {  # sleep_until <start ms> <seconds after it>
    local left=$(( $1 + $2 * 1000 - $(now_ms) ))
    [ "$left" -gt 0 ] && sleep "$(printf '%d.%03d' $((left / 1000)) $((left % 1000)))"
    return 0
}
# The main thread's counters: voluntary context switches (each wait that ends) and CPU ticks.
main_thread_wakeups() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/task/$1/status"; }
main_thread_ticks() { awk '{print $14 + $15}' "/proc/$1/task/$1/stat"; }

# run_program <seconds> <name>: starts the program, closes its window <seconds> after the start
# (and no sooner than the settle point, $settle_seconds after the window appeared) as a window
# manager would, and writes <name>.frames, .hwm_kb, .wakeups and .ticks (the last two counted
# from the settle point to the close).
run_program() {
    local seconds=$1 name=$2 start shown window i
    start=$(now_ms)
    "$program" >"$scratch/$name.out" 2>&1 &
    program_pid=$!
    if ! window=$(wait_for_window "$(program_title)" 60); then
        echo "no window appeared; program output:" >&2
        cat "$scratch/$name.out" >&2
        return 1
    fi
    shown=$(now_ms)
    sleep_until "$shown" "$settle_seconds"
    local wakeups ticks
    wakeups=$(main_thread_wakeups "$program_pid")
    ticks=$(main_thread_ticks "$program_pid")
    sleep_until "$start" "$seconds"
    echo $(( $(main_thread_wakeups "$program_pid") - wakeups )) >"$scratch/$name.wakeups"
    echo $(( $(main_thread_ticks "$program_pid") - ticks )) >"$scratch/$name.ticks"
    awk '/^VmHWM/ {print $2}' "/proc/$program_pid/status" >"$scratch/$name.hwm_kb"
    python3 "$root/tests/shell/close_window.py" "$window"
    for i in $(seq 1 100); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        echo "the program did not close its window within 10 s" >&2
        return 1
    fi
    local code=0
    wait "$program_pid" || code=$?
    program_pid=
    [ "$code" -eq 0 ] || { echo "the program exited with code $code:" >&2; cat "$scratch/$name.out" >&2; return 1; }
    sed -n 's/^frames drawn: \([0-9]*\)$/\1/p' "$scratch/$name.out" >"$scratch/$name.frames"
    [ -s "$scratch/$name.frames" ] || { echo "no frame count in:" >&2; cat "$scratch/$name.out" >&2; return 1; }
}

echo "== the program under Xvfb: closed once settled, then after ${idle_seconds} s"
run_program 0 startup
run_program "$idle_seconds" idle

python3 - "$scratch" "$idle_seconds" "$(getconf CLK_TCK)" <<'EOF'
import json, sys
scratch, idle, clk_tck = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])

def read(name):
    with open(f"{scratch}/{name}") as f:
        return int(f.read().strip())

medians, wall, runs = {}, {}, {}
with open(f"{scratch}/bench.json") as f:
    for b in json.load(f)["benchmarks"]:
        # One repetition reports the run itself, more report their median.
        if b.get("aggregate_name") == "median" or b.get("run_type") == "iteration":
            to_ms = {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[b["time_unit"]]
            medians[b["run_name"]] = b["cpu_time"] * to_ms
            wall[b["run_name"]] = b["real_time"] * to_ms
            runs[b["run_name"]] = b

missed = 0
def target(what, value, limit, unit):
    global missed
    ok = value < limit if limit > 0 else value == 0
    missed += not ok
    ratio = f"{value / limit:.2f} of target" if limit > 0 else "target: 0"
    shown = f"{value:.3f}" if isinstance(value, float) else str(value)
    print(f"{what:<40} {shown:>10} {unit:<3} {ratio:<16} {'met' if ok else 'MISSED'}")

print()
print("== figures")
for name in ("app_create", "switch_tweak_on_off", "page_frame/700", "font_growth", "font_rescale", "font_flood"):
    if name in medians:
        print(f"{name + ' (CPU per operation)':<40} {medians[name]:>10.3f} ms  ({wall[name]:.3f} ms wall)")
if "font_flood" in runs:
    flood = runs["font_flood"]
    print(f"{'font_flood atlas':<40} {int(flood['atlas_width']):>5d} x {int(flood['atlas_height'])}"
          f", {int(flood['crowded'])} characters without room")
    print(f"{'font_flood pixels while uploading':<40} {flood['upload_MB']:>10.1f} MiB")
    print(f"{'font_flood memory kept for fonts':<40} {flood['kept_MB']:>10.1f} MiB")
if "page_frame/6000" not in medians or "rescan" not in medians:
    print("a benchmark did not report; see above")
    sys.exit(1)
target("page_frame/6000 (CPU per frame)", medians["page_frame/6000"], 1.0, "ms")
target("rescan (CPU per call)", medians["rescan"], 0.5, "ms")
startup, total = read("startup.frames"), read("idle.frames")
print(f"{'frames until settled (start-up)':<40} {startup:>10d}")
print(f"{'frames in the first ' + str(idle) + ' s':<40} {total:>10d}")
target("frames drawn while idle", total - startup, 0, "")
print(f"{'main-thread wake-ups while idle':<40} {read('idle.wakeups'):>10d}")
print(f"{'main-thread CPU while idle':<40} {read('idle.ticks') * 1000 / clk_tck:>10.0f} ms")
print(f"{'peak memory (VmHWM) at ' + str(idle) + ' s':<40} {read('idle.hwm_kb') / 1024:>10.1f} MiB")
sys.exit(1 if missed else 0)
EOF
