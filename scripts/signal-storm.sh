#!/usr/bin/env bash
# Signal storm: many chart runs on a tree with a UART port and a capture file,
# each sent a random ending signal (SIGKILL among them, or TERM, INT and HUP
# back to back) at a random moment; some runs on a terminal under tmux, and
# where strace is installed, some killed by SIGKILL at the very rename of the
# new chart. Counts what the runs leave behind: temporary files, charts that
# are neither the previous one nor complete, UART ports not restored (from
# TALLYROW_IO_TRACE) and terminals left without echo. Nothing survives
# SIGKILL's own moment, so a temporary file a killed run leaves is counted
# apart and must be gone after the next run of the chart; what is left after
# that counts as left. The four counts must be 0; the script exits 1
# otherwise.
#
#   scripts/signal-storm.sh [RUNS] [TERMINAL_RUNS] [RENAME_KILLS]
#                                           (default 1000, 60 and RUNS/20)
#
# Uses the programs of build/ (TALLYROW_BUILD to choose another build).
# Not a test: how often a signal lands in which step depends on the machine.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-1000}
terminalRuns=${2:-60}
renameKills=${3:-$((runs / 20))}
build=${TALLYROW_BUILD:-build}
tallyrow=$PWD/$build/tallyrow/tallyrow
sample=$PWD/$build/tools/tallyrow-sample-bbs
[ -x "$tallyrow" ] && [ -x "$sample" ] || { echo "build the programs first (cmake --workflow --preset default)"; exit 2; }
if [ "$terminalRuns" -gt 0 ] && ! command -v tmux >/dev/null; then
    echo "no tmux: terminal runs skipped"
    terminalRuns=0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tallyrow-storm.XXXXXX")
kept=${work}-kept  # traces of runs that left the port open, kept for a look
sentLast=
tmuxSocket="storm-$$"
cleanup() {
    tmux -L "$tmuxSocket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The sample BBS with the UART driver on port 1 at 2400 bit/s and capture on.
sed -e 's/^comDriver .*/comDriver         2/' -e 's/^comBaudRate .*/comBaudRate       2400/' \
    -e 's/^captureOn .*/captureOn         1/' sample/bbs.txt >"$work/bbs.txt"
"$sample" "$work/bbs.txt" "$work/TOLVEN" >/dev/null
mkdir -p "$work/TOLVEN/CAPTURE"
data=$work/TOLVEN/DATA
printf 'PREVIOUS CHART\r\n' >"$data/talrow.pcb"
previous=$(od -An -tx1 "$data/talrow.pcb")
export TOLVEN='C:\TOLVEN' TALLYROW_DRIVE_C=$work
unset TERM_PROGRAM
cd "$work"

signals=(HUP INT QUIT TERM ALRM USR1 USR2 VTALRM PROF XCPU SEGV BUS ILL FPE ABRT KILL)
# On a terminal: the signals a handler can see (SIGKILL leaves the terminal
# as the run had set it, whatever the program does).
terminalSignals=(HUP INT QUIT TERM ALRM USR1 USR2 VTALRM PROF XCPU SEGV BUS ILL FPE ABRT)
strace=$(command -v strace || true)
if [ "$renameKills" -gt 0 ] && [ -z "$strace" ]; then
    echo "no strace: kills at the rename skipped"
    renameKills=0
fi

# How long an undisturbed run takes, so the signals spread over all of it.
start=$(date +%s%N)
for _ in 1 2 3 4 5; do "$tallyrow" 1 >/dev/null 2>&1; done
runMicros=$(( ($(date +%s%N) - start) / 5000 ))
printf 'PREVIOUS CHART\r\n' >"$data/talrow.pcb"
# The host file calls of a run: the last one whose failure stops it.
calls=0
for n in $(seq 80); do
    TALLYROW_FAIL_CALL=$n:5 "$tallyrow" 1 >/dev/null 2>&1 || calls=$n
done
printf 'PREVIOUS CHART\r\n' >"$data/talrow.pcb"

sent=0 signalled=0 completed=0 otherEnd=0 tempLeft=0 partial=0 portsOpen=0 noEcho=0 kills=0 killLeft=0

# Whether the trace shows the port, once opened, closed as the normal end
# closes it: the vector set twice, nothing after the second, and the
# controller mask written back as it was read.
portRestored() {
    local trace=$1
    [ -s "$trace" ] || return 0
    local sets found last
    sets=$(grep -c '^setvect 0C$' "$trace" || true)
    [ "$sets" -eq 0 ] && return 0
    found=$(grep -m1 '^in 0021 ' "$trace" | cut -d' ' -f3)
    last=$(grep '^out 0021 ' "$trace" | tail -1 | cut -d' ' -f3)
    [ "$sets" -eq 2 ] && [ "$(tail -1 "$trace")" = "setvect 0C" ] && [ "$found" = "$last" ]
}

# After each run: the chart is the previous one or complete, no file is
# left beside it, and the port is restored.
checkRun() {
    local trace=$1
    local left
    left=$(find "$data" -name '.*' -type f | wc -l)
    if [ "$left" -gt 0 ]; then
        tempLeft=$((tempLeft + left))
        echo "  after a run sent $sentLast: $(find "$data" -name '.*' -type f -printf '%f ')"
        find "$data" -name '.*' -type f -delete
    fi
    if [ "$(od -An -tx1 "$data/talrow.pcb")" != "$previous" ]; then
        if [ "$(tail -c 7 "$data/talrow.pcb" | od -An -tx1 | tr -d ' \n')" != "a7405830370d0a" ]; then
            partial=$((partial + 1))
        fi
        printf 'PREVIOUS CHART\r\n' >"$data/talrow.pcb"
    fi
    if ! portRestored "$trace"; then
        portsOpen=$((portsOpen + 1))
        mkdir -p "$kept"
        cp "$trace" "$kept/trace.$portsOpen.$sentLast"
    fi
    rm -f "$trace"
}

# After a run ended by SIGKILL: its chart is the previous one or complete,
# the temporary files it left are counted apart, and the next run of the
# chart must remove them. The port is not looked at: no program restores
# anything on SIGKILL.
afterKill() {
    local trace=$1
    local left
    kills=$((kills + 1))
    rm -f "$trace"
    if [ "$(od -An -tx1 "$data/talrow.pcb")" != "$previous" ] &&
        [ "$(tail -c 7 "$data/talrow.pcb" | od -An -tx1 | tr -d ' \n')" != "a7405830370d0a" ]; then
        partial=$((partial + 1))
    fi
    left=$(find "$data" -name '.*' -type f | wc -l)
    if [ "$left" -gt 0 ]; then
        killLeft=$((killLeft + left))
        "$tallyrow" 1 >/dev/null 2>&1 || otherEnd=$((otherEnd + 1))
    fi
    printf 'PREVIOUS CHART\r\n' >"$data/talrow.pcb"
}

countEnd() {
    local status=$1
    if [ "$status" -eq 0 ]; then completed=$((completed + 1))
    elif [ "$status" -gt 128 ]; then signalled=$((signalled + 1))
    else otherEnd=$((otherEnd + 1)); fi
}

# A moment within an undisturbed run's time, in seconds.
delay() { printf '0.%06d' $(( (RANDOM * 32768 + RANDOM) % (runMicros + 1) )); }

# Four runs in five get one random signal from timeout(1), which times it
# without a shell in between; the fifth gets TERM, INT and HUP back to back.
# Job control on, so the background runs keep INT and QUIT.
set -m
for ((i = 1; i <= runs; i++)); do
    trace=$work/trace.$i
    status=0
    if ((RANDOM % 5 == 0)); then
        TALLYROW_IO_TRACE=$trace "$tallyrow" 1 >/dev/null 2>&1 &
        pid=$!
        sleep "$(delay)"
        for s in TERM INT HUP; do kill -"$s" "$pid" 2>/dev/null && sent=$((sent + 1)) || true; done
        sentLast=TERM-INT-HUP
        { wait "$pid"; } 2>/dev/null || status=$?
    else
        sent=$((sent + 1))
        sentLast=${signals[RANDOM % ${#signals[@]}]}
        # SIGKILL cannot be caught by timeout either: sent to the run alone,
        # so that timeout reaps it before it ends.
        foreground=
        [ "$sentLast" = KILL ] && foreground=--foreground
        { TALLYROW_IO_TRACE=$trace timeout $foreground --preserve-status -s "$sentLast" "$(delay)" \
            "$tallyrow" 1 >/dev/null 2>&1; } 2>/dev/null || status=$?
    fi
    countEnd "$status"
    [ "$sentLast" = KILL ] && [ "$status" -gt 128 ] && afterKill "$trace"
    checkRun "$trace"
done

# SIGKILL at the rename that puts the new chart in place, the one moment a
# killed run leaves its named temporary file.
for ((i = 1; i <= renameKills; i++)); do
    trace=$work/trace.k$i
    status=0
    sent=$((sent + 1))
    sentLast=KILL-at-rename
    { TALLYROW_IO_TRACE=$trace "$strace" -f -o /dev/null -e trace=rename,renameat,renameat2 \
        -e inject=rename,renameat,renameat2:signal=SIGKILL "$tallyrow" 1 >/dev/null 2>&1; } 2>/dev/null || status=$?
    countEnd "$status"
    afterKill "$trace"
    checkRun "$trace"
done
set +m

# On a terminal: each run in a tmux pane, whose shell records the terminal's
# settings after the run ended. (Background jobs have INT and QUIT ignored,
# so the run is the pane's foreground program.) Seeing the run start takes
# about as long as the run, so every other one is held before a random host
# file call (TALLYROW_FAIL_CALL=N:hold) and the signal lands there or on the
# way to it.
for ((i = 1; i <= terminalRuns; i++)); do
    trace=$work/trace.t$i
    rm -f "$work/pid" "$work/status" "$work/stty"
    hold=
    ((i % 2 == 0)) && hold="TALLYROW_FAIL_CALL=$((RANDOM % calls + 1)):hold"
    tmux -L "$tmuxSocket" new-session -d -x 80 -y 25 \
        "cd '$work' && env TERM=xterm TALLYROW_IO_TRACE='$trace' $hold sh -c 'echo \$\$ >pid.new && mv pid.new pid && exec \"$tallyrow\" 1 2>/dev/null'; echo \$? >status.new; mv status.new status; stty -a >stty; sleep 5"
    for _ in $(seq 2000); do [ -s "$work/pid" ] && break; sleep 0.001; done
    pid=$(cat "$work/pid")
    sleep "$(delay)"
    if ((RANDOM % 5 == 0)); then
        sentLast=TERM-INT-HUP-terminal
        for s in TERM INT HUP; do kill -"$s" "$pid" 2>/dev/null && sent=$((sent + 1)) || true; done
    else
        sentLast=${terminalSignals[RANDOM % ${#terminalSignals[@]}]}-terminal
        kill -"${sentLast%-terminal}" "$pid" 2>/dev/null && sent=$((sent + 1)) || true
    fi
    for _ in $(seq 500); do [ -s "$work/stty" ] && break; sleep 0.01; done
    countEnd "$(cat "$work/status" 2>/dev/null || echo 255)"
    if ! grep -qE '(^| )echo( |$)' "$work/stty" 2>/dev/null; then noEcho=$((noEcho + 1)); fi
    tmux -L "$tmuxSocket" kill-server 2>/dev/null || true
    checkRun "$trace"
done

echo "runs: $((runs + terminalRuns + renameKills)) ($terminalRuns on a terminal under tmux, $renameKills killed at the rename), one undisturbed run ${runMicros} us, $calls host file calls"
echo "signals sent: $sent (a signal sent after a run completed finds nothing); runs ended by a signal: $signalled, completed first: $completed, other ends: $otherEnd"
echo "runs ended by SIGKILL: $kills; temporary files they left for the next run: $killLeft"
echo "temporary files left: $tempLeft"
echo "partial charts: $partial"
echo "ports left open: $portsOpen"
[ "$portsOpen" -gt 0 ] && echo "  their traces: $kept"
echo "terminals left without echo: $noEcho"
[ $((tempLeft + partial + portsOpen + noEcho)) -eq 0 ]
