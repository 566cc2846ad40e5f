#!/usr/bin/env bash
# Our geometry benchmark beside vips, ImageMagick 6 and GraphicsMagick on the same
# 4000 x 3000 pixels as PPM, one thread each. A peer's time per input megapixel is the
# median of 5 runs with the operation minus the median of 5 plain copies, in CPU seconds
# (user + system), so the file reading and writing drop out and a busy machine counts less.
#   bench/peers/geometry_peers.sh [build folder]
# BENCH_FILTER (a Google Benchmark filter) runs only some of our cases; the others' rows
# then show no figure of ours.
set -euo pipefail
build=${1:-build}
bench="$build/bench/bench_geometry_bench"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 1; }
# The plain `convert` may be another program; ask for ImageMagick 6 by name.
IM=${IM:-convert-im6.q16}
for tool in vips "$IM" gm python3; do command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }; done
export VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
in="$work/in.ppm"
MP=12

# The benchmark's pattern: blue x * 7, green y * 5, red (x + y) * 3.
python3 - "$in" <<'PY'
import sys
w, h = 4000, 3000
with open(sys.argv[1], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h))
    for y in range(h):
        f.write(bytes(v for x in range(w) for v in (((x + y) * 3) & 255, (y * 5) & 255, (x * 7) & 255)))
PY

cpu() {
    local TIMEFORMAT='%3U %3S'
    { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.3f\n", $1 + $2 }'
}
median5() {
    for _ in 1 2 3 4 5; do cpu "$@"; done | sort -n | sed -n 3p
}
out="$work/out.ppm"
vips_copy=$(median5 vips copy "$in" "$out")
im_copy=$(median5 "$IM" -limit thread 1 "$in" "$out")
gm_copy=$(median5 gm convert -limit threads 1 "$in" "$out")

# Peer megapixels per second, or "-" when the operation costs no more than the copy.
rate() {
    awk -v t="$1" -v c="$2" -v mp="$MP" 'BEGIN { d = t - c; if (d <= 0.0005) print "-"; else printf "%.1f\n", mp / d }'
}
declare -A ours
while IFS=, read -r name value; do ours[$name]=$value; done < <(
    "$bench" --benchmark_format=json ${BENCH_FILTER:+"--benchmark_filter=$BENCH_FILTER"} 2>/dev/null | python3 -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    print("%s,%.1f" % (b["name"].split("/iterations")[0], b["MP/s"]))')

printf "%-22s %9s  %-44s %9s %7s\n" operation "ours MP/s" peer "peer MP/s" ratio
row() {  # row operation our-benchmark peer-label copy-time command...
    local op=$1 key=$2 label=$3 copy=$4
    shift 4
    local t r ratio mine=${ours[$key]:-}
    t=$(median5 "$@")
    r=$(rate "$t" "$copy")
    ratio=$(awk -v a="$mine" -v b="$r" 'BEGIN { if (b == "-" || a == "") print "-"; else printf "%.2fx\n", a / b }')
    printf "%-22s %9s  %-44s %9s %7s\n" "$op" "$mine" "$label" "$r" "$ratio"
}
row "flip top-bottom" BM_FlipLayerVertical "vips flip vertical" "$vips_copy" vips flip "$in" "$out" vertical
row "flip top-bottom" BM_FlipLayerVertical "convert -flip" "$im_copy" "$IM" -limit thread 1 "$in" -flip "$out"
row "flip top-bottom" BM_FlipLayerVertical "gm convert -flip" "$gm_copy" gm convert -limit threads 1 "$in" -flip "$out"
row "flip left-right" BM_FlipLayerHorizontal "vips flip horizontal" "$vips_copy" vips flip "$in" "$out" horizontal
row "flip left-right" BM_FlipLayerHorizontal "convert -flop" "$im_copy" "$IM" -limit thread 1 "$in" -flop "$out"
row "flip left-right" BM_FlipLayerHorizontal "gm convert -flop" "$gm_copy" gm convert -limit threads 1 "$in" -flop "$out"
for key in BM_Rotate90Left/8 BM_RotateLayer/90; do
    row "quarter turn ($key)" "$key" "vips rot d90" "$vips_copy" vips rot "$in" "$out" d90
    row "quarter turn ($key)" "$key" "convert -rotate 90" "$im_copy" "$IM" -limit thread 1 "$in" -rotate 90 "$out"
    row "quarter turn ($key)" "$key" "gm convert -rotate 90" "$gm_copy" gm convert -limit threads 1 "$in" -rotate 90 "$out"
done
# The whole command on a 5-layer document, its edit bracket included (wall clock).
row "rotate command" Document/RotateCanvas90/real_time "vips rot d90" "$vips_copy" vips rot "$in" "$out" d90
row "30 degrees" BM_RotateLayer/30 "vips similarity --angle 30 nearest" "$vips_copy" \
    vips similarity "$in" "$out" --angle 30 --interpolate nearest
row "30 degrees" BM_RotateLayer/30 "convert -filter point +distort SRT 30" "$im_copy" \
    "$IM" -limit thread 1 "$in" -filter point +distort SRT 30 "$out"
row "50 %" BM_ResampleRows/50 "vips shrink 2 2" "$vips_copy" vips shrink "$in" "$out" 2 2
row "50 %" BM_ResampleRows/50 "convert -scale 50%" "$im_copy" "$IM" -limit thread 1 "$in" -scale 50% "$out"
row "50 %" BM_ResampleRows/50 "gm convert -scale 50%" "$gm_copy" gm convert -limit threads 1 "$in" -scale 50% "$out"
row "200 %" BM_ResampleRows/200 "vips resize 2 --kernel linear" "$vips_copy" vips resize "$in" "$out" 2 --kernel linear
row "200 %" BM_ResampleRows/200 "convert -filter Triangle -resize 200%" "$im_copy" \
    "$IM" -limit thread 1 "$in" -filter Triangle -resize 200% "$out"
# The same gentle distortion as the benchmark; for information only.
row "warp, exact" BM_FreeTransform/1 "convert -distort BilinearForward" "$im_copy" \
    "$IM" -limit thread 1 "$in" -distort BilinearForward \
    "0,0 0,0 3999,0 3999,100 3999,2999 3899,2999 0,2999 80,2849" "$out"
echo "fast warp preview 1920 x 1080: ${ours[BM_FreeTransformPreviewHd]:-?} MP/s (target: under 100 ms, 20.7 MP/s)"
