#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time on a copy of its seed corpus.
set -euo pipefail
build=${1:?fuzz build folder}
seconds=${2:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for target in "$build"/fuzz/fuzz_*; do
    [[ -x "$target" ]] || continue
    name=$(basename "$target"); name=${name#fuzz_}
    work="$build/corpus/$name"
    mkdir -p "$work"
    if [[ -d "$root/fuzz/corpus/$name" ]]; then cp -n "$root/fuzz/corpus/$name"/* "$work"/ 2>/dev/null || true; fi
    echo "== fuzz $name (${seconds}s)"
    if ! "$target" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
            -print_final_stats=1 -artifact_prefix="$build/crash-$name-" 2>"$build/fuzz-$name.log"; then
        tail -40 "$build/fuzz-$name.log"
        echo "fuzz target $name found a fault"
        status=1
    else
        grep -E 'stat::number_of_executed_units' "$build/fuzz-$name.log" || true
    fi
done
exit $status
