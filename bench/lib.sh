# Paired timing for the bench scripts; sourced, never run.
#
#   source "$(dirname "$0")/lib.sh"
#   bench_pair LABEL GOAL FLOOR TOOL [PREPARE]
#
# FLOOR and TOOL are commands of no arguments (a shell function's name, most
# often) that do one run each; PREPARE, when given, runs untimed before every
# timed run of either (to put an input back, say). bench_pair first makes
# BENCH_WARMUP untimed runs of each (default 2), then BENCH_RUNS pairs
# (default 21), the two taking turns, and which goes first in a pair taking
# turns as well: FLOOR TOOL, TOOL FLOOR, FLOOR TOOL ... (a run that always
# follows the other gains from it: a command against itself gave 0.90x).
# Each pair's ratio is TOOL's time over FLOOR's, so that a machine that is busy for a
# moment slows both halves of a pair alike; the figure is the median of those
# ratios, with their minimum and the number of pairs:
#
#   LABEL: median 1.07x, minimum 1.01x over 21 pairs (floor 104.2 ms, tool 111.5 ms); goal <= 1.10x: met
#
# (the times are the medians of each side). The clock is bash's EPOCHREALTIME,
# so each time includes the fork and exec of a process, alike on both sides.
# GOAL "none" shows a figure for scale alone ("goal: none"). Returns 0 when
# the median ratio is within GOAL, 1 when it is not; a command
# that fails ends the script with status 2. The figures are left in
# BENCH_MEDIAN, BENCH_MINIMUM and BENCH_PAIRS for the caller.
#
# A bench script that sources this ends with status 0 when every goal is
# met, 1 when one is not, 2 when it could not measure.

BENCH_WARMUP=${BENCH_WARMUP:-2}
BENCH_RUNS=${BENCH_RUNS:-21}

# Runs the command once and leaves its time in microseconds in bench_us; ends
# the script with status 2 when the command fails.
bench_time_one() {
    local start end
    start=$EPOCHREALTIME
    if ! "$@" >/dev/null; then
        echo "bench: $* failed" >&2
        exit 2
    fi
    end=$EPOCHREALTIME
    # EPOCHREALTIME is seconds with six decimals: its digits are microseconds.
    bench_us=$((10#${end/./} - 10#${start/./}))
}

# Runs PREPARE (when not empty) untimed, then times the command as
# bench_time_one does.
bench_prepared_one() {
    [[ -z $1 ]] || $1
    bench_time_one "${@:2}"
}

# The median of the numbers on standard input, one a line.
bench_median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

bench_pair() {
    local _bp_label=$1 _bp_goal=$2 _bp_a=$3 _bp_b=$4 _bp_prepare=${5:-}
    local _bp_i _bp_ta _bp_tb _bp_as= _bp_bs= _bp_ratios=
    for ((_bp_i = 0; _bp_i < BENCH_WARMUP; _bp_i++)); do
        bench_prepared_one "$_bp_prepare" $_bp_a
        bench_prepared_one "$_bp_prepare" $_bp_b
    done
    for ((_bp_i = 0; _bp_i < BENCH_RUNS; _bp_i++)); do
        # Which of the two goes first takes turns as well, so that neither
        # side gains from always following the other.
        if ((_bp_i % 2 == 0)); then
            bench_prepared_one "$_bp_prepare" $_bp_a && _bp_ta=$bench_us
            bench_prepared_one "$_bp_prepare" $_bp_b && _bp_tb=$bench_us
        else
            bench_prepared_one "$_bp_prepare" $_bp_b && _bp_tb=$bench_us
            bench_prepared_one "$_bp_prepare" $_bp_a && _bp_ta=$bench_us
        fi
        ((_bp_ta > 0)) || _bp_ta=1
        _bp_as+="$_bp_ta"$'\n'
        _bp_bs+="$_bp_tb"$'\n'
        _bp_ratios+=$(awk -v a="$_bp_ta" -v b="$_bp_tb" 'BEGIN { printf "%.6f", b / a }')$'\n'
    done
    BENCH_PAIRS=$BENCH_RUNS
    BENCH_MEDIAN=$(printf '%s' "$_bp_ratios" | bench_median)
    BENCH_MINIMUM=$(printf '%s' "$_bp_ratios" | sort -g | head -n 1)
    awk -v label="$_bp_label" -v goal="$_bp_goal" -v m="$BENCH_MEDIAN" -v lo="$BENCH_MINIMUM" \
        -v n="$BENCH_PAIRS" -v f="$(printf '%s' "$_bp_as" | bench_median)" \
        -v t="$(printf '%s' "$_bp_bs" | bench_median)" 'BEGIN {
        printf "%s: median %.2fx, minimum %.2fx over %d pairs (floor %.3f ms, tool %.3f ms); ",
            label, m, lo, n, f / 1000, t / 1000
        if (goal == "none") { print "goal: none"; exit 0 }
        met = m <= goal + 0
        printf "goal <= %.2fx: %s\n", goal, met ? "met" : "NOT met"
        exit met ? 0 : 1
    }'
}
