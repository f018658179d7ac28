#!/usr/bin/env bash
# run_target.sh TARGET SEEDS WORK SECONDS
# Runs one fuzz target for SECONDS on the seeds in SEEDS. WORK gets the growing corpus
# (WORK/corpus, kept between runs so a later run picks up where one stopped), any faulting
# input (WORK/artifacts) and the log (WORK/log).
# Prints one summary line; the exit status is non-zero when the target found a fault.
set -uo pipefail
target=$1 seeds=$2 work=$3 seconds=$4
name=$(basename "$target")
mkdir -p "$work/corpus" "$work/artifacts"
rm -f "$work/artifacts"/*
# A single input that takes more than 60 s is a hang (the machine may be busy: no lower);
# 2 GB is far beyond any sane input.
"$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds" >"$work/log" 2>&1
status=$?
execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
corpus=$(find "$work/corpus" -type f | wc -l)
faults=$(find "$work/artifacts" -type f | wc -l)
if [ "$status" -eq 0 ] && [ "$faults" -eq 0 ]; then
    result=clean
else
    result="FAULT (exit $status, $faults input(s) in $work/artifacts)"
    tail -n 40 "$work/log" >&2
fi
printf '%-22s %8ss  executions %-12s corpus %-6s %s\n' "$name" "$seconds" "${execs:-?}" \
    "$corpus" "$result"
[ "$result" = clean ]
