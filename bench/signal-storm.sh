#!/usr/bin/env bash
# Parallel signal storm over the files a run reads: JOBS workers share one
# BBS tree (UART port, capture file) and start chart runs, each given a
# random KILL, TERM, INT or HUP (or TERM, INT and HUP back to back) at a
# random moment within an undisturbed run's time; with strace, some are
# killed at the very rename of the new chart and some are let run with that
# rename delayed, while the other workers' runs of the same chart look for
# leftovers (a live run's named file must stay). A run's chart is, at random,
# one of the files the run reads (USERS.DAT in several spellings and through a
# hard link, bbs1.dat, TALROW.INI, CONFIG.1, TOLDOOR.1, TOLCAP.1, the first
# missing bbs4.dat, the worker's TALLYROW_IO_TRACE file, /dev/stdin
# redirected from USERS.DAT), the worker's own chart or the default
# talrow.pcb all workers replace at once. Viewer runs write PNG, ANSI and
# HTML files the same way, or name their own input; tallyrow-top runs read
# a history of the worker's own and write a list, or name the history as OUT.
# Counted, all of which must be 0 (exit 1 otherwise):
#   partial outputs   a chart or viewer file that is neither the previous one
#                     nor the complete one an undisturbed run writes
#   leftovers         a temporary file still there after the next run of the
#                     same output (a run's own chart is run again at once when
#                     a kill left one; the shared chart once at the end)
#   inputs changed    an input file whose bytes or inode differ from the
#                     start, or a trace file that took chart text
#   refused as success  a run over one of its inputs that exited 0
#   next runs failed  an undisturbed run after a kill that did not exit 0
#
#   bench/signal-storm.sh [-j JOBS] [RUNS] [VIEWER_RUNS] [TOP_RUNS]
#                                         (default 4, 2000, 400, 400)
#
# Uses the programs of build/ (TALLYROW_BUILD to choose another build).
# Not a test: where the signals land depends on the machine.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=4
if [ "${1:-}" = -j ]; then jobs=$2; shift 2
elif [[ "${1:-}" == -j* ]]; then jobs=${1#-j}; shift; fi
runs=${1:-2000}
viewerRuns=${2:-400}
topRuns=${3:-400}
build=${TALLYROW_BUILD:-build}
tallyrow=$PWD/$build/tallyrow/tallyrow
viewer=$PWD/$build/viewer/tallyrow-view
top=$PWD/$build/top/tallyrow-top
sample=$PWD/$build/tools/tallyrow-sample-bbs
for p in "$tallyrow" "$viewer" "$top" "$sample"; do
    [ -x "$p" ] || { echo "build the programs first (cmake --workflow --preset default)"; exit 2; }
done
strace=$(command -v strace || true)
[ -n "$strace" ] || echo "no strace: kills at the rename skipped"

work=$(mktemp -d "${TMPDIR:-/tmp}/tallyrow-storm.XXXXXX")
trap 'rm -rf "$work"' EXIT

sed -e 's/^comDriver .*/comDriver         2/' -e 's/^comBaudRate .*/comBaudRate       2400/' \
    -e 's/^captureOn .*/captureOn         1/' sample/bbs.txt >"$work/bbs.txt"
"$sample" "$work/bbs.txt" "$work/TOLVEN" >/dev/null
home=$work/TOLVEN
mkdir -p "$home/CAPTURE" "$work/pristine"
printf 'CAPTURED TEXT\r\n' >"$home/CAPTURE/TOLCAP.1"  # no 1Ah: a run keeps every byte
printf '@X0F\r\n@X0E\r\n@X0B\r\n@X0A\r\n@X09\r\n@X0D\r\n@X0C\r\n@X07\r\n@X08\r\n' >"$home/TALROW.INI"
ln "$home/DATA/USERS.DAT" "$home/DATA/USERS.LNK"
export TOLVEN='C:\TOLVEN' TALLYROW_DRIVE_C=$work
unset TERM_PROGRAM
cd "$home"

inputs=(CONFIG.1 TALROW.INI DATA/USERS.DAT DATA/bbs1.dat DATA/bbs2.dat DATA/bbs3.dat DATA/TOLDOOR.1 CAPTURE/TOLCAP.1)
fingerprint() { stat -c '%i %s' "$1"; sha256sum <"$1" | cut -d' ' -f1; }
for f in "${inputs[@]}"; do fingerprint "$f" >"$work/pristine/${f//\//_}"; done
# Chart names that lead to one of those files; TRACE is the worker's trace.
targets=(DATA/USERS.DAT DATA/users.dat 'C:\TOLVEN\DATA\USERS.DAT' DATA/USERS.LNK /dev/stdin
    DATA/bbs1.dat /proc/self/cwd/DATA/bbs2.dat TALROW.INI talrow.ini CONFIG.1 'c:\tolven\config.1'
    DATA/TOLDOOR.1 CAPTURE/TOLCAP.1 DATA/BBS4.DAT TRACE)

# The complete outputs of undisturbed runs, to compare with.
printf 'PREVIOUS CHART\r\n' >"$work/previous"
"$tallyrow" 1 "$work/chart.ref" >/dev/null 2>&1
cp "$work/chart.ref" DATA/view.pcb
fingerprint DATA/view.pcb >"$work/pristine/view"
"$viewer" DATA/view.pcb --png "$work/ref.png" --ans "$work/ref.ans" --html "$work/ref.html" >/dev/null
cp "$work/previous" DATA/talrow.pcb
start=$(date +%s%N)
for _ in 1 2 3 4 5; do "$tallyrow" 1 "$work/scratch.pcb" >/dev/null 2>&1; done
runMicros=$(( ($(date +%s%N) - start) / 5000 ))
start=$(date +%s%N)
for _ in 1 2 3; do "$viewer" DATA/view.pcb --png "$work/scratch.png" --ans "$work/scratch.ans" >/dev/null 2>&1; done
viewMicros=$(( ($(date +%s%N) - start) / 3000 ))
start=$(date +%s%N)
for _ in 1 2 3; do "$top" --history "$work/scratch.db" --record 1 "$work/scratch.pcb" >/dev/null 2>&1; done
topMicros=$(( ($(date +%s%N) - start) / 3000 ))
rm -f "$work"/scratch.*

# A moment within (a little past) an undisturbed run of MICROS.
delay() { printf '0.%06d' $(( (RANDOM * 32768 + RANDOM) % ($1 * 5 / 4 + 1) )); }

# Runs "$@" with a random ending signal at a random moment; sets status.
# Job control on, so a run in the background keeps INT.
storm() {
    local micros=$1; shift
    status=0
    local r=$((RANDOM % 20))
    if ((r < 4)); then
        "$@" >/dev/null 2>&1 </dev/null &
        local pid=$!
        sleep "$(delay "$micros")"
        for s in TERM INT HUP; do kill -"$s" "$pid" 2>/dev/null || true; done
        lastRun="TERM-INT-HUP ${*: -1}"
        { wait "$pid"; } 2>/dev/null || status=$?
    elif ((r == 4)) && [ -n "$strace" ]; then
        lastRun="KILL-at-rename ${*: -1}"
        { "$strace" -f -o /dev/null -e trace=rename,renameat,renameat2 \
            -e inject=rename,renameat,renameat2:signal=SIGKILL "$@" >/dev/null 2>&1 </dev/null; } 2>/dev/null || status=$?
    elif ((r == 5)) && [ -n "$strace" ]; then
        # No signal: the rename waits a tenth of a second, so that runs of
        # the same output meanwhile find the live run's named file.
        lastRun="rename-delayed ${*: -1}"
        { "$strace" -f -o /dev/null -e trace=rename,renameat,renameat2 \
            -e inject=rename,renameat,renameat2:delay_enter=100000 "$@" >/dev/null 2>&1 </dev/null; } 2>/dev/null || status=$?
    else
        local sigs=(KILL TERM INT HUP) sig foreground=
        sig=${sigs[RANDOM % 4]}
        # SIGKILL to the run alone, so that timeout reaps it.
        [ "$sig" = KILL ] && foreground=--foreground
        lastRun="$sig ${*: -1}"
        { timeout $foreground --preserve-status -s "$sig" "$(delay "$micros")" "$@" >/dev/null 2>&1 </dev/null; } 2>/dev/null || status=$?
    fi
}

count() { eval "$1=\$(($1 + ${2:-1}))"; }

# Counts the files find prints into VARIABLE, naming each, and removes them
# so that they count once.
countFound() {
    local variable=$1 f; shift
    while IFS= read -r f; do
        echo "  left: ${f#"$work"/} (last run: ${lastRun:-})"
        count "$variable"
        rm -f "$f"
    done < <(find "$@" -type f)
}

# Hidden temporary files for the output named NAME (a base name) in DIR.
leftovers() { find "$1" -maxdepth 1 -name ".$2.*" -type f | wc -l; }

# Whether FILE is the previous content or the same as REFERENCE.
whole() { cmp -s "$1" "$work/previous" || cmp -s "$1" "$2"; }

worker() {
    set -m
    local w=$1 n=$2 v=$3 t=$4
    local trace=$work/trace.$w own=DATA/week.$w.pcb out=$work/out.$w
    mkdir -p "$out"
    local tallyrowRuns=0 viewerRunsDone=0 topRunsDone=0 overInputs=0 signalled=0 completed=0 otherEnds=0
    local refused=0 partial=0 left=0 killLeft=0 changed=0 refusedAsSuccess=0 nextFailed=0
    local i k l target status
    cp "$work/previous" "$own"
    for ((i = 0; i < n; i++)); do
        : >"$trace"
        local traceId
        traceId=$(stat -c %i "$trace")
        k=$((RANDOM % 20))
        if ((k < 8)); then
            target=${targets[RANDOM % ${#targets[@]}]}
            [ "$target" = TRACE ] && target=$trace
            if [ "$target" = /dev/stdin ]; then
                storm "$runMicros" sh -c 'exec "$1" 1 /dev/stdin <DATA/USERS.DAT' sh "$tallyrow"
            else
                storm "$runMicros" env TALLYROW_IO_TRACE="$trace" "$tallyrow" 1 "$target"
            fi
            count overInputs
            [ "$status" -eq 0 ] && count refusedAsSuccess
            [ "$status" -eq 5 ] && count refused
            # bbs4.dat, the first missing number, is read by the next run once it is there.
            if [ -e DATA/BBS4.DAT ]; then count changed; rm -f DATA/BBS4.DAT; fi
            # Nothing is made for a chart over an input: a temporary file
            # beside it stays for good, as every next run refuses it too.
            for d in "$home" "$home/DATA" "$home/CAPTURE" "$work"; do
                countFound left "$d" -maxdepth 1 -name '.*.tmp' ! -name '.week.*' ! -name '.talrow.pcb.*' 
            done
        elif ((k < 15)); then
            target=$own
            storm "$runMicros" env TALLYROW_IO_TRACE="$trace" "$tallyrow" 1 "$target"
            whole "$own" "$work/chart.ref" || count partial
            local l
            l=$(leftovers DATA "week.$w.pcb")
            if [ "$l" -gt 0 ]; then
                count killLeft "$l"
                "$tallyrow" 1 "$own" >/dev/null 2>&1 || count nextFailed
                countFound left DATA -maxdepth 1 -name ".week.$w.pcb.*"
            fi
            cp "$work/previous" "$own"
        else
            target=DATA/talrow.pcb
            storm "$runMicros" env TALLYROW_IO_TRACE="$trace" "$tallyrow" 1
            whole DATA/talrow.pcb "$work/chart.ref" || count partial
        fi
        count tallyrowRuns
        if [ "$status" -eq 0 ]; then count completed
        elif [ "$status" -gt 128 ]; then count signalled
        elif ! { ((k < 8)) && [ "$status" -eq 5 ]; }; then count otherEnds; fi
        # The trace file is the run's own; chart text in it, or a new inode, is a chart over it.
        if [ "$(stat -c %i "$trace")" != "$traceId" ] || grep -q $'\r' "$trace"; then count changed; fi
    done
    for ((i = 0; i < v; i++)); do
        for e in png ans html; do cp "$work/previous" "$out/view.$e"; done
        if ((RANDOM % 4 == 0)); then
            # Outputs over the viewer's own input, or two outputs naming one file.
            if ((RANDOM % 2)); then
                storm "$viewMicros" "$viewer" DATA/view.pcb --png DATA/view.pcb
            else
                storm "$viewMicros" "$viewer" DATA/view.pcb --ans "$out/view.ans" --html "$out/view.ans"
            fi
            count overInputs
            [ "$status" -eq 0 ] && count refusedAsSuccess
            [ "$(fingerprint DATA/view.pcb)" = "$(cat "$work/pristine/view")" ] || count changed
            cmp -s "$out/view.ans" "$work/previous" || count partial
        else
            storm "$viewMicros" "$viewer" DATA/view.pcb --png "$out/view.png" --ans "$out/view.ans" --html "$out/view.html"
            for e in png ans html; do whole "$out/view.$e" "$work/ref.$e" || count partial; done
            l=$(find "$out" -maxdepth 1 -name '.view.*' -type f | wc -l)
            if [ "$l" -gt 0 ]; then
                count killLeft "$l"
                "$viewer" DATA/view.pcb --png "$out/view.png" --ans "$out/view.ans" --html "$out/view.html" >/dev/null 2>&1 ||
                    count nextFailed
            fi
        fi
        count viewerRunsDone
        countFound left "$out" DATA -maxdepth 1 -name '.view.*' 
    done
    # The worker's history, one snapshot, and the list an undisturbed run makes from it.
    local history=$out/hist.db
    "$top" --history "$history" --record 1 "$out/top.ref" >/dev/null 2>&1
    "$top" --history "$history" 1 "$out/top.ref" >/dev/null 2>&1
    local historyPrint
    historyPrint=$(fingerprint "$history")
    for ((i = 0; i < t; i++)); do
        cp "$work/previous" "$out/top.pcb"
        if ((RANDOM % 2)); then
            local overs=("$history" "${history%/*}/HIST.DB" "/proc/self/cwd/../out.$w/hist.db")
            storm "$topMicros" "$top" --history "$history" --record 1 "${overs[RANDOM % 3]}"
            count overInputs
            [ "$status" -eq 0 ] && count refusedAsSuccess
        else
            storm "$topMicros" "$top" --history "$history" 1 "$out/top.pcb"
            whole "$out/top.pcb" "$out/top.ref" || count partial
            l=$(find "$out" -maxdepth 1 -name '.top.pcb.*' -type f | wc -l)
            if [ "$l" -gt 0 ]; then
                count killLeft "$l"
                "$top" --history "$history" 1 "$out/top.pcb" >/dev/null 2>&1 || count nextFailed
            fi
        fi
        [ "$(fingerprint "$history")" = "$historyPrint" ] || { count changed; historyPrint=$(fingerprint "$history"); }
        count topRunsDone
        countFound left "$out" -maxdepth 1 -name '.top.pcb.*' 
        countFound left "$out" -maxdepth 1 -name '.hist.db.*' 
    done
    # A journal a signal left is rolled back by the next recording run.
    count killLeft "$(find "$out" -maxdepth 1 -name 'hist.db-*' | wc -l)"
    "$top" --history "$history" --record 1 "$out/top.pcb" >/dev/null 2>&1 || count nextFailed
    countFound left "$out" -maxdepth 1 -name 'hist.db-*' 
    echo "$tallyrowRuns $viewerRunsDone $topRunsDone $overInputs $signalled $completed $otherEnds $partial $left $killLeft $changed $refusedAsSuccess $nextFailed $refused" >"$work/counts.$w"
}

set -m
for ((w = 0; w < jobs; w++)); do
    worker "$w" $(( runs / jobs + (w < runs % jobs) )) $(( viewerRuns / jobs + (w < viewerRuns % jobs) )) \
        $(( topRuns / jobs + (w < topRuns % jobs) )) &
done
wait
set +m

# The shared chart's next run, then what is left anywhere in the tree.
sharedKillLeft=$(leftovers DATA talrow.pcb)
"$tallyrow" 1 >/dev/null 2>&1 || sharedNextFailed=1
sharedLeft=0
countFound sharedLeft "$home" "$work" -name '.*.tmp' 
changed=0
for f in "${inputs[@]}"; do
    [ "$(fingerprint "$f")" = "$(cat "$work/pristine/${f//\//_}")" ] || changed=$((changed + 1))
done

read -r tallyrowRuns viewerRunsDone topRunsDone overInputs signalled completed otherEnds partial left killLeft runChanged refusedAsSuccess nextFailed refused < <(
    cat "$work"/counts.* | awk '{ for (i = 1; i <= NF; i++) s[i] += $i } END { for (i = 1; i <= NF; i++) printf "%d ", s[i]; print "" }')
killLeft=$((killLeft + sharedKillLeft))
nextFailed=$((nextFailed + ${sharedNextFailed:-0}))
changed=$((changed + runChanged))
left=$((left + sharedLeft))

echo "workers: $jobs; tallyrow runs: $tallyrowRuns (one undisturbed run $runMicros us), viewer runs: $viewerRunsDone ($viewMicros us), tallyrow-top runs: $topRunsDone ($topMicros us)"
echo "runs over one of their own inputs: $overInputs (all three programs), of them refused with error 5 by tallyrow: $refused"
echo "tallyrow runs ended by a signal: $signalled, completed first: $completed, other ends: $otherEnds"
echo "temporary files killed runs left for the next run: $killLeft"
echo "partial outputs: $partial"
echo "leftovers after the next run: $left"
echo "inputs changed: $changed"
echo "runs over their inputs that reported success: $refusedAsSuccess"
echo "next runs after a kill that failed: $nextFailed"
[ $((partial + left + changed + refusedAsSuccess + nextFailed)) -eq 0 ]
