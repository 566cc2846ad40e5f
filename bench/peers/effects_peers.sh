#!/bin/bash
# Our effects against vips, ImageMagick 6 and GraphicsMagick on the same 4000 x 3000
# pixels, every program on one thread, all in one run. Times are CPU seconds (user +
# system) of the process, ours from the benchmark's CPU time, so that a busy machine
# stretches neither side: the wall clock under load had the peers' operations cost less
# than their own plain copies. A peer's time per MP is (median of the runs with the
# operation - median of the runs of a plain copy of the same file) / MP, so reading and
# writing the PPM does not count; an operation that costs no more than the copy prints
# as "-". Prints one markdown table: ours, each peer, and peer time / our time (above 1:
# ours is faster).
#
#   bench/peers/effects_peers.sh [build folder] [runs] [rows]
# rows, an extended regular expression, keeps the rows whose benchmark name it matches.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
rows=${3:-.}
bench="$build/bench/bench_effects_bench"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 1; }
# /usr/local/bin/convert may be a stand-in; name ImageMagick 6 itself.
im=$(command -v convert-im6.q16 || true)
gm=$(command -v gm || true)
vips=$(command -v vips || true)
[ -n "$im" ] || echo "convert-im6.q16 not found: its column stays empty" >&2
[ -n "$gm" ] || echo "gm not found: its column stays empty" >&2
[ -n "$vips" ] || echo "vips not found: its column stays empty" >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/effects-peers.XXXXXX")
trap 'rm -rf "$work"' EXIT
in="$work/in.ppm"
out="$work/out.ppm"
"$bench" --write-ppm="$in"
mp=12

export VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1

printf '3 3 7 0\n-1 -1 -1\n-1 15 -1\n-1 -1 -1\n' > "$work/sharpen.mat"
printf '3 3 9 0\n1 1 1\n1 1 1\n1 1 1\n' > "$work/box3.mat"
printf '3 3 17 0\n1 1 1\n1 9 1\n1 1 1\n' > "$work/soften3.mat"
{
    echo "9 9 81 0"
    for _ in 1 2 3 4 5 6 7 8 9; do echo "1 1 1 1 1 1 1 1 1"; done
} > "$work/box9.mat"

# Median CPU seconds (user + system) of $runs runs of the command.
median_time() {
    local times=() t
    for ((i = 0; i < runs; ++i)); do
        t=$({
            TIMEFORMAT='%3U %3S'
            time "$@" >/dev/null 2>&1 || echo failed
        } 2>&1 | awk '/failed/ { print "nan"; exit } NF == 2 { printf "%.3f\n", $1 + $2 }')
        [ "$t" != nan ] || { echo "failed: $*" >&2; echo nan; return; }
        times+=("$t")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

copy_vips=$([ -n "$vips" ] && median_time "$vips" copy "$in" "$out" || echo nan)
copy_im=$([ -n "$im" ] && median_time "$im" -limit thread 1 "$in" "$out" || echo nan)
copy_gm=$([ -n "$gm" ] && median_time "$gm" convert -limit threads 1 "$in" "$out" || echo nan)

# ms per MP of one peer command: vips|im|gm followed by its operation arguments.
peer_ms() {
    local kind=$1
    shift
    local t base
    case $kind in
    vips)
        [ -n "$vips" ] || { echo nan; return; }
        local op=$1
        shift
        t=$(median_time "$vips" "$op" "$in" "$out" "$@")
        base=$copy_vips
        ;;
    im)
        [ -n "$im" ] || { echo nan; return; }
        t=$(median_time "$im" -limit thread 1 "$in" "$@" "$out")
        base=$copy_im
        ;;
    gm)
        [ -n "$gm" ] || { echo nan; return; }
        t=$(median_time "$gm" convert -limit threads 1 "$in" "$@" "$out")
        base=$copy_gm
        ;;
    esac
    awk -v t="$t" -v b="$base" -v mp="$mp" \
        'BEGIN { if (t == "nan" || b == "nan") print "nan"; else if (t - b <= 0.0005) print "copy"; else printf "%.3f\n", (t - b) * 1000 / mp }'
}

# Our ms per MP for the named benchmarks, read from one run of the benchmark program.
ours_json="$work/ours.json"
"$bench" --benchmark_filter='^(Sharpen/bias:0|Blur/n:(3|9)|Soften/n:3|OilPaint/length:5/detail:50|AutoLevels/all/given|Erode/n:(9|20)|Dilate/n:(9|20)|NoiseRemovalA/n:5|Watercolor|FrostedGlass/radius:3|Threshold/level:128|OrderedDither/density:75|FloydSteinbergDither/level:128|AutoLevels/all/1%|ColorBalance/20,-10,5|BrightnessContrast/20,30|AdjustSaturation/50)/' \
    --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out="$ours_json" --benchmark_out_format=json >/dev/null
ours_ms() {
    python3 - "$ours_json" "$1" "$mp" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
name, mp = sys.argv[2] + "/real_time_median", float(sys.argv[3])
for b in data["benchmarks"]:
    if b["name"] == name:
        scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]
        print("%.3f" % (b["cpu_time"] * scale / mp))
        break
else:
    print("nan")
PY
}

echo "| ours | ms/MP | MP/s | peer | ms/MP | MP/s | peer / ours |"
echo "|---|---|---|---|---|---|---|"
# row: our benchmark name, then pairs of "label" and "kind args..." separated by ';'.
row() {
    local ours=$1
    shift
    grep -Eq -- "$rows" <<<"$ours" || return 0
    local o
    o=$(ours_ms "$ours")
    local first=1
    while [ $# -gt 0 ]; do
        local label=$1 peer_args=$2
        shift 2
        # shellcheck disable=SC2086
        local p
        p=$(eval peer_ms $peer_args)
        local cells
        cells=$(awk -v o="$o" -v p="$p" 'BEGIN {
            os = (o == "nan" || o <= 0) ? "-" : sprintf("%.1f", 1000 / o)
            if (p == "nan") { print os "|-|-|-"; exit }
            if (p == "copy") { print os "|-|-|-"; exit }
            ps = p > 0 ? sprintf("%.1f", 1000 / p) : "inf"
            r = (o == "nan" || o <= 0) ? "-" : (p > 0 ? sprintf("%.2f", p / o) : "0")
            printf "%s|%.2f|%s|%s\n", os, p, ps, r }')
        IFS='|' read -r omps pms pmps ratio <<<"$cells"
        if [ $first = 1 ]; then
            echo "| $ours | $o | $omps | $label | $pms | $pmps | $ratio |"
            first=0
        else
            echo "| | | | $label | $pms | $pmps | $ratio |"
        fi
    done
}

row Sharpen/bias:0 \
    "vips conv 3x3" "vips conv $work/sharpen.mat --precision integer" \
    "convert -morphology Convolve" "im -morphology Convolve '3x3: -1,-1,-1 -1,15,-1 -1,-1,-1'" \
    "gm -convolve" "gm -convolve -1,-1,-1,-1,15,-1,-1,-1,-1"
row Blur/n:3 \
    "vips conv 3x3 box" "vips conv $work/box3.mat --precision integer" \
    "convert -statistic Mean 3x3" "im -statistic Mean 3x3"
row Soften/n:3 \
    "vips conv 3x3 centre 9" "vips conv $work/soften3.mat --precision integer" \
    "convert -morphology Convolve" "im -define convolve:scale=! -morphology Convolve '3x3: 1,1,1 1,9,1 1,1,1'"
row OilPaint/length:5/detail:50 \
    "convert -paint 3" "im -paint 3" \
    "gm -paint 3" "gm -paint 3"
row AutoLevels/all/given \
    "vips linear --uchar" "vips linear '1.59375 1.59375 1.59375' ' -63.75 -63.75 -63.75' --uchar" \
    "convert -level 40,200" "im -level 40,200" \
    "gm -level 40,1,200" "gm -level 40,1,200"
row Blur/n:9 \
    "vips conv 9x9 box" "vips conv $work/box9.mat --precision integer" \
    "convert -statistic Mean 9x9" "im -statistic Mean 9x9"
for n in 9 20; do
    row Erode/n:$n \
        "vips rank $n $n 0" "vips rank $n $n 0" \
        "convert -statistic Minimum ${n}x$n" "im -statistic Minimum ${n}x$n"
    row Dilate/n:$n \
        "vips rank $n $n $((n * n - 1))" "vips rank $n $n $((n * n - 1))" \
        "convert -statistic Maximum ${n}x$n" "im -statistic Maximum ${n}x$n"
done
row NoiseRemovalA/n:5 \
    "vips rank 5 5 12" "vips rank 5 5 12" \
    "convert -statistic Median 5x5" "im -statistic Median 5x5" \
    "gm -median 2" "gm -median 2"
row Watercolor \
    "convert -paint 3" "im -paint 3" \
    "gm -paint 3" "gm -paint 3"
row FrostedGlass/radius:3 \
    "convert -spread 3" "im -spread 3" \
    "gm -spread 3" "gm -spread 3"
row Threshold/level:128 \
    "vips relational_const more 128" "vips relational_const more 128" \
    "convert -threshold 50%" "im -threshold 50%" \
    "gm -threshold 50%" "gm -threshold 50%"
row OrderedDither/density:75 \
    "convert -ordered-dither o4x4" "im -ordered-dither o4x4" \
    "gm -ordered-dither intensity 4x4" "gm -ordered-dither intensity 4x4"
# vips has no error diffusion outside its palette writers, so this row has no vips peer.
row FloydSteinbergDither/level:128 \
    "convert -dither FloydSteinberg -monochrome" "im -dither FloydSteinberg -monochrome" \
    "gm -monochrome" "gm -monochrome"
# Per channel a histogram, then every pixel through a table made from it: vips's
# equalisation does the same two passes.
row AutoLevels/all/1% \
    "vips hist_equal" "vips hist_equal" \
    "convert -contrast-stretch 1%x1%" "im -channel RGB -contrast-stretch 1%x1%" \
    "gm -normalize" "gm -normalize"
row ColorBalance/20,-10,5 \
    "vips linear --uchar" "vips linear '1 1 1' '20 -10 5' --uchar" \
    "gm -operator Add" "gm -operator Red Add 20 -operator Green Subtract 10 -operator Blue Add 5"
row BrightnessContrast/20,30 \
    "vips linear --uchar" "vips linear 1.1176 5.0 --uchar" \
    "convert -brightness-contrast" "im -brightness-contrast 8x12" \
    "gm -operator Multiply, Add" "gm -operator All Multiply 1.1176 -operator All Add 5"
row AdjustSaturation/50 \
    "convert -modulate 100,150" "im -modulate 100,150" \
    "gm -modulate 100,150" "gm -modulate 100,150"
