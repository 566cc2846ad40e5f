// The flat canvas at zoom 1 for saving, flattening and merging: the same bytes as the
// view's composite over the whole canvas, made a band of rows at a time with every layer
// folded in before the next band, so the band stays in the cache while forty layers pass.
#include "image/FlatFoldRows.h"
#include "image/FloatBlend.h"
#include "image/PackedIndex.h"
#include "image/ZuGrim.h"

#include "platform/CheckedSize.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define BRISCA_FOLD_AVX2 1
#endif

namespace {

inline uint8_t combineAlpha(uint8_t below, uint8_t v) {
    if (below == 0) return v;
    return static_cast<uint8_t>(std::min<int>(255, int(below) * (int(v) + 1)));
}

#if BRISCA_FOLD_AVX2

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The weights as the vector kernel computes them, lane for lane.
__attribute__((target("avx2"))) inline __m256 vectorWeight(__m256i v, __m256 opacity) {
    return _mm256_mul_ps(_mm256_div_ps(_mm256_cvtepi32_ps(v), _mm256_set1_ps(255.0f)), opacity);
}

__attribute__((target("avx2"))) bool vectorWeightsMatch(const LayerFold& fold) {
    const __m256 opacity = _mm256_set1_ps(fold.opacity);
    const __m256 one = _mm256_set1_ps(1.0f);
    for (int v = 0; v < 256; v += 8) {
        const __m256i values =
            _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256 w = vectorWeight(values, opacity);
        float weights[8], rests[8];
        _mm256_storeu_ps(weights, w);
        _mm256_storeu_ps(rests, _mm256_sub_ps(one, w));
        if (std::memcmp(weights, fold.weight + v, sizeof weights) != 0 ||
            std::memcmp(rests, fold.rest + v, sizeof rests) != 0)
            return false;
    }
    return true;
}

// The low eight bytes as floats.
__attribute__((target("avx2"))) inline __m256 widen(__m128i bytes) {
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
}

// Eight three-byte pixels: bytes 0..15 in the low half, 8..23 in the high half, so that
// pixels 4..7 sit at 4..15 there and nothing past the 24 bytes is read.
__attribute__((target("avx2"))) inline __m256i load24(const uint8_t* s) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
}

// Within each 128-bit half: four BGRA pixels to four blues, four greens, four reds, four
// alphas, and back, as the shuffle is its own inverse.
__attribute__((target("avx2"))) inline __m256i transposeMask() {
    return _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                            9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
}

// Of load24's bytes, pixels 0..3 from the first load and 4..7 from the second as four
// blues, greens and reds each.
__attribute__((target("avx2"))) inline __m256i gather24Mask() {
    return _mm256_setr_epi8(0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11, -1, -1, -1, -1, 4, 7, 10, 13, 5,
                            8, 11, 14, 6, 9, 12, 15, -1, -1, -1, -1);
}

// The 32-bit groups of both transposed halves in channel order: blues, greens, reds, alphas.
__attribute__((target("avx2"))) inline __m256i channelOrderMask() {
    return _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
}

// Eight alpha bytes as one word, so that a run of empty pixels is passed at once.
inline uint64_t eightAlphas(const uint8_t* alpha) {
    uint64_t alphas;
    std::memcpy(&alphas, alpha, sizeof alphas);
    return alphas;
}

// Eight source pixels of step bytes (3 or 4) as eight blues, greens, reds and (of four-byte
// pixels) alphas.
template <int step>
__attribute__((target("avx2"))) inline __m256i sourceChannels(const uint8_t* s) {
    __m256i sc;
    if constexpr (step == 3)
        sc = _mm256_shuffle_epi8(load24(s), gather24Mask());
    else
        sc = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)),
                                 transposeMask());
    return _mm256_permutevar8x32_epi32(sc, channelOrderMask());
}

// Eight pixels a step, channels apart: blue, green, red and alpha each in eight 32-bit
// lanes, so that every pixel meets its own weight without a shuffle. Step is the colour's
// bytes a pixel, 0 for the one colour of a text layer.
template <int step, bool head>
__attribute__((target("avx2"))) void foldRowAvx2(const LayerFold& fold, uint8_t* out,
                                                 const uint8_t* colour, const uint8_t* alpha,
                                                 int count) {
    const __m256i transpose = transposeMask();
    // Pixels 0..3 and 4..7 as BGR0 each, from the same two loads.
    const __m256i spread24 =
        _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 4, 5, 6, -1, 7, 8, 9,
                         -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m256i channelOrder = channelOrderMask();
    const __m256 opacity = _mm256_set1_ps(fold.opacity);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i oneI = _mm256_set1_epi32(1);
    const __m256i byteMax = _mm256_set1_epi32(255);
    const __m256 constB = _mm256_set1_ps(float(fold.constant[0]));
    const __m256 constG = _mm256_set1_ps(float(fold.constant[1]));
    const __m256 constR = _mm256_set1_ps(float(fold.constant[2]));

    // Where the layer covers at full weight the pixel becomes its colour at alpha 255, the
    // head's too (1 x s is s, and 255 combined with anything is 255).
    const bool opaqueCopies = fold.weight[255] == 1.0f;
    const __m256i alphaByte = _mm256_set1_epi32(int(0xFF000000u));
    // Runs of equal alpha (a whole layer at one value is common) keep their weights.
    uint64_t lastAlphas = 0;
    __m256i v = zero;
    __m256 w = _mm256_setzero_ps(), r = head ? _mm256_setzero_ps() : one;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint64_t alphas = eightAlphas(alpha + i);
        if (alphas == 0) continue;
        uint8_t* d = out + size_t(i) * 4;
        if constexpr (step != 0) {
            if (alphas == ~uint64_t(0) && opaqueCopies) {
                const uint8_t* s = colour + size_t(i) * step;
                __m256i pixels;
                if constexpr (step == 3) {
                    pixels = _mm256_shuffle_epi8(load24(s), spread24);
                } else {
                    pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
                }
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                                    _mm256_or_si256(pixels, alphaByte));
                continue;
            }
        }
        if (alphas != lastAlphas) {
            lastAlphas = alphas;
            v = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(alphas)));
            w = vectorWeight(v, opacity);
            if (!head) r = _mm256_sub_ps(one, w);
        }

        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        const __m256i dc =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(raw, transpose), channelOrder);
        const __m128i dLow = _mm256_castsi256_si128(dc), dHigh = _mm256_extracti128_si256(dc, 1);
        const __m256i da = _mm256_cvtepu8_epi32(_mm_srli_si128(dHigh, 8));

        __m256 sb = constB, sg = constG, sr = constR;
        if constexpr (step != 0) {
            const __m256i sc = sourceChannels<step>(colour + size_t(i) * step);
            const __m128i sLow = _mm256_castsi256_si128(sc);
            sb = widen(sLow);
            sg = widen(_mm_srli_si128(sLow, 8));
            sr = widen(_mm256_extracti128_si256(sc, 1));
        }

        __m256i ob, og, orr;
        if constexpr (head) {
            ob = _mm256_cvttps_epi32(_mm256_mul_ps(w, sb));
            og = _mm256_cvttps_epi32(_mm256_mul_ps(w, sg));
            orr = _mm256_cvttps_epi32(_mm256_mul_ps(w, sr));
        } else {
            const __m256 db = widen(dLow), dg = widen(_mm_srli_si128(dLow, 8)), dr = widen(dHigh);
            ob = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(w, sb), _mm256_mul_ps(r, db)));
            og = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(w, sg), _mm256_mul_ps(r, dg)));
            orr = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(w, sr), _mm256_mul_ps(r, dr)));
        }
        const __m256i product =
            _mm256_min_epi32(_mm256_mullo_epi32(da, _mm256_add_epi32(v, oneI)), byteMax);
        const __m256i oa = _mm256_blendv_epi8(product, v, _mm256_cmpeq_epi32(da, zero));

        __m256i packed =
            _mm256_packus_epi16(_mm256_packs_epi32(ob, og), _mm256_packs_epi32(orr, oa));
        packed = _mm256_shuffle_epi8(packed, transpose);
        // The head layer paints over what lies below: a pixel it does not cover keeps it.
        if constexpr (head) packed = _mm256_blendv_epi8(packed, raw, _mm256_cmpeq_epi32(v, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), packed);
    }
    if (i < count)
        FoldRowPlain(fold, out + size_t(i) * 4, step != 0 ? colour + size_t(i) * step : nullptr,
                     step != 0 ? step : 3, alpha + i, count - i);
}

template <int step>
void foldRowAvx2(const LayerFold& fold, uint8_t* out, const uint8_t* colour, const uint8_t* alpha,
                 int count) {
    if (fold.head)
        foldRowAvx2<step, true>(fold, out, colour, alpha, count);
    else
        foldRowAvx2<step, false>(fold, out, colour, alpha, count);
}

#endif

} // namespace

void FoldModeRowPlain(const LayerFold& fold, int mode, const uint8_t* table, uint8_t* out,
                      const uint8_t* colour, int colourStep, const uint8_t* alpha, int count) {
    for (int i = 0; i < count; ++i) {
        const uint8_t v = alpha[i];
        if (v == 0) continue;
        const uint8_t* s = colour ? colour + size_t(i) * size_t(colourStep) : fold.constant;
        uint8_t* d = out + size_t(i) * 4;
        if (d[3] != 0) {
            if (table) {
                d[0] = table[size_t(s[0]) * 256 + d[0]];
                d[1] = table[size_t(s[1]) * 256 + d[1]];
                d[2] = table[size_t(s[2]) * 256 + d[2]];
            } else {
                d[0] = ZuGrim::BlendByte(mode, s[0], d[0]);
                d[1] = ZuGrim::BlendByte(mode, s[1], d[1]);
                d[2] = ZuGrim::BlendByte(mode, s[2], d[2]);
            }
        } else {
            // Blending against an empty pixel's black would turn a merged lower layer black.
            BlendThreeChannels(d, s, fold.weight[v], d, fold.rest[v]);
        }
        d[3] = combineAlpha(d[3], v);
    }
}

namespace {

#if BRISCA_FOLD_AVX2

// ZuGrim::BlendByte in sixteen 16-bit lanes of values 0..255 (a the layer's, b below),
// low byte kept as the byte cast keeps it.
__attribute__((target("avx2"))) inline __m256i modeRule(int mode, __m256i a, __m256i b) {
    const __m256i full = _mm256_set1_epi16(255);
    __m256i r;
    switch (mode) {
    case 2:
        r = _mm256_srli_epi16(_mm256_mullo_epi16(a, b), 8);
        break;
    case 3:
        r = _mm256_sub_epi16(
            full, _mm256_srli_epi16(
                      _mm256_mullo_epi16(_mm256_sub_epi16(full, a), _mm256_sub_epi16(full, b)), 8));
        break;
    case 4:
        r = _mm256_min_epu16(a, b);
        break;
    case 5:
        r = _mm256_max_epu16(a, b);
        break;
    case 6:
        r = _mm256_abs_epi16(_mm256_sub_epi16(b, a));
        break;
    case 7:
        r = _mm256_sub_epi16(full,
                             _mm256_abs_epi16(_mm256_sub_epi16(_mm256_sub_epi16(full, b), a)));
        break;
    case 8:
        r = _mm256_sub_epi16(_mm256_add_epi16(b, a),
                             _mm256_srli_epi16(_mm256_mullo_epi16(b, a), 7));
        break;
    case 9: {
        const __m256i dark = _mm256_srli_epi16(_mm256_mullo_epi16(b, a), 7);
        const __m256i light = _mm256_sub_epi16(
            full, _mm256_srli_epi16(
                      _mm256_mullo_epi16(_mm256_sub_epi16(full, b), _mm256_sub_epi16(full, a)), 7));
        r = _mm256_blendv_epi8(light, dark, _mm256_cmpgt_epi16(_mm256_set1_epi16(128), a));
        break;
    }
    default:
        r = a;
        break;
    }
    return _mm256_and_si256(r, full);
}

// Eight pixels a step where all of them are drawn over drawn pixels (the mode's rule
// alone); a step with an empty pixel on either side goes to the plain rule.
template <int step>
__attribute__((target("avx2"))) void
foldModeRowAvx2(const LayerFold& fold, int mode, const uint8_t* table, uint8_t* out,
                const uint8_t* colour, const uint8_t* alpha, int count) {
    const __m256i transpose = transposeMask();
    const __m256i channelOrder = channelOrderMask();
    // From blues, reds, greens, alphas (eight each, as the pack leaves them) to each half's
    // four blues, greens, reds and alphas, which the transpose turns into pixels.
    const __m256i pixelOrder = _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7);
    const __m256i byteMax = _mm256_set1_epi16(255);
    const __m256i oneW = _mm256_set1_epi16(1);
    const __m256i constantBg =
        _mm256_setr_epi16(fold.constant[0], fold.constant[0], fold.constant[0], fold.constant[0],
                          fold.constant[0], fold.constant[0], fold.constant[0], fold.constant[0],
                          fold.constant[1], fold.constant[1], fold.constant[1], fold.constant[1],
                          fold.constant[1], fold.constant[1], fold.constant[1], fold.constant[1]);
    const __m256i constantR = _mm256_set1_epi16(fold.constant[2]);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint64_t alphas = eightAlphas(alpha + i);
        if (alphas == 0) continue;
        uint8_t* d = out + size_t(i) * 4;
        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        const __m128i v8 = _mm_cvtsi64_si128(static_cast<long long>(alphas));
        const __m256i belowAlpha = _mm256_srli_epi32(raw, 24);
        const bool anyEmpty =
            (_mm_movemask_epi8(_mm_cmpeq_epi8(v8, _mm_setzero_si128())) & 0xFF) != 0 ||
            _mm256_movemask_epi8(_mm256_cmpeq_epi32(belowAlpha, _mm256_setzero_si256())) != 0;
        if (anyEmpty) {
            FoldModeRowPlain(fold, mode, table, d, step != 0 ? colour + size_t(i) * step : nullptr,
                             step != 0 ? step : 3, alpha + i, 8);
            continue;
        }
        const __m256i dc =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(raw, transpose), channelOrder);
        const __m256i dBg = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(dc));
        const __m256i dRa = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(dc, 1));
        __m256i sBg = constantBg, sR = constantR;
        if constexpr (step != 0) {
            const __m256i sc = sourceChannels<step>(colour + size_t(i) * step);
            sBg = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(sc));
            sR = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(sc, 1));
        }
        const __m256i bg = modeRule(mode, sBg, dBg);
        const __m256i r = modeRule(mode, sR, dRa);
        // The fourth byte: below x (v + 1), at most 255, as nothing below is empty here.
        const __m128i belowA = _mm256_extracti128_si256(dRa, 1);
        const __m128i v16 = _mm_cvtepu8_epi16(v8);
        const __m128i a16 =
            _mm_min_epu16(_mm_mullo_epi16(belowA, _mm_add_epi16(v16, _mm256_castsi256_si128(oneW))),
                          _mm256_castsi256_si128(byteMax));
        const __m256i ra = _mm256_inserti128_si256(r, a16, 1);
        const __m256i packed = _mm256_packus_epi16(bg, ra);
        const __m256i pixels =
            _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(packed, pixelOrder), transpose);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), pixels);
    }
    if (i < count)
        FoldModeRowPlain(fold, mode, table, out + size_t(i) * 4,
                         step != 0 ? colour + size_t(i) * step : nullptr, step != 0 ? step : 3,
                         alpha + i, count - i);
}

#endif

bool isLayerSlot(int layer) {
    return layer >= 0 && layer < kMaxLayers;
}

bool isCanvasDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

// What stays the same for a layer over every band.
struct FoldedLayer {
    int slot = -1;
    bool text = false;
    bool indexed = false;
    LayerFold fold;
    int mode = 0;
    std::vector<uint8_t> table; // blend modes 2..9 above the head
};

} // namespace

LayerFold MakeLayerFold(uint8_t transparency, bool head) {
    LayerFold f;
    f.opacity = static_cast<float>(255 - transparency) / 255.0f;
    for (int v = 0; v < 256; ++v) {
        f.weight[v] = (v == 255 ? 1.0f : static_cast<float>(v) / 255.0f) * f.opacity;
        f.rest[v] = 1.0f - f.weight[v];
    }
    f.head = head;
#if BRISCA_FOLD_AVX2
    f.vectorWeights = hasAvx2() && vectorWeightsMatch(f);
#endif
    return f;
}

void FoldRowPlain(const LayerFold& fold, uint8_t* out, const uint8_t* colour, int colourStep,
                  const uint8_t* alpha, int count) {
    for (int i = 0; i < count; ++i) {
        const uint8_t v = alpha[i];
        if (v == 0) continue;
        const uint8_t* s = colour ? colour + size_t(i) * size_t(colourStep) : fold.constant;
        uint8_t* d = out + size_t(i) * 4;
        const float a = fold.weight[v];
        if (fold.head) {
            d[0] = static_cast<uint8_t>(a * s[0]);
            d[1] = static_cast<uint8_t>(a * s[1]);
            d[2] = static_cast<uint8_t>(a * s[2]);
        } else {
            // Full weight gives the layer's colour itself (1 x s + 0 x d is s in floats).
            BlendThreeChannels(d, s, a, d, fold.rest[v]);
        }
        d[3] = combineAlpha(d[3], v);
    }
}

void FoldModeRow(const LayerFold& fold, int mode, const uint8_t* table, uint8_t* out,
                 const uint8_t* colour, int colourStep, const uint8_t* alpha, int count) {
#if BRISCA_FOLD_AVX2
    if (hasAvx2() && mode >= 2 && mode <= 9) {
        if (!colour) return foldModeRowAvx2<0>(fold, mode, table, out, colour, alpha, count);
        if (colourStep == 3)
            return foldModeRowAvx2<3>(fold, mode, table, out, colour, alpha, count);
        if (colourStep == 4)
            return foldModeRowAvx2<4>(fold, mode, table, out, colour, alpha, count);
    }
#endif
    FoldModeRowPlain(fold, mode, table, out, colour, colourStep, alpha, count);
}

void FoldRow(const LayerFold& fold, uint8_t* out, const uint8_t* colour, int colourStep,
             const uint8_t* alpha, int count) {
#if BRISCA_FOLD_AVX2
    if (fold.vectorWeights) {
        if (!colour) return foldRowAvx2<0>(fold, out, colour, alpha, count);
        if (colourStep == 3) return foldRowAvx2<3>(fold, out, colour, alpha, count);
        if (colourStep == 4) return foldRowAvx2<4>(fold, out, colour, alpha, count);
    }
#endif
    FoldRowPlain(fold, out, colour, colourStep, alpha, count);
}

bool ZuGrim::CompositeCanvas(const ImageState& state, int startLayer, int layerCount, int headLayer,
                             uint8_t* out, const LayerPlaneSource* planeSource) {
    const int cw = state.canvasWidth, ch = state.canvasHeight;
    if (const char* error = PictureSizeError(cw, ch)) {
        SetLastError(error);
        return false;
    }
    if (!out) return false;
    LayerPlaneSource shadowed;
    if (!planeSource) {
        shadowed = ShadowPlaneSource();
        planeSource = &shadowed;
    }
    const int bits = state.bitsPerPixel;
    const size_t rowBytes = size_t(cw) * 4;

    std::vector<FoldedLayer> layers;
    try {
        // The order CompositeLayerList walks: hidden layers count, a link cycle ends.
        int layer = startLayer;
        for (int passed = 0; passed < kMaxLayers && isLayerSlot(layer); ++passed) {
            if (layerCount > 0 && passed >= layerCount) break;
            const LayerRecord& rec = state.layers[layer];
            if (rec.visible == 1) {
                FoldedLayer f;
                f.slot = layer;
                f.text = IsTextKind(rec.kind);
                f.indexed = !f.text && state.paletteEntries != 0;
                const bool head = layer == headLayer;
                f.fold = MakeLayerFold(rec.transparency, head);
                f.fold.constant[0] = static_cast<uint8_t>(rec.textColour);
                f.fold.constant[1] = static_cast<uint8_t>(rec.textColour >> 8);
                f.fold.constant[2] = static_cast<uint8_t>(rec.textColour >> 16);
                if (!head && rec.blendMode >= 2 && rec.blendMode <= 9) {
                    f.mode = rec.blendMode;
                    f.table.resize(256 * 256);
                    for (int a = 0; a < 256; ++a)
                        for (int b = 0; b < 256; ++b)
                            f.table[size_t(a) * 256 + b] = BlendByte(rec.blendMode, a, b);
                }
                // Layers that are never drawn are left out once here.
                if (f.text || isCanvasDepth(bits)) {
                    if (f.text || f.indexed || bits >= 24) layers.push_back(std::move(f));
                }
            }
            layer = rec.NextLayer();
        }
    } catch (const std::bad_alloc&) {
        SetLastError("not enough memory for the composite");
        return false;
    }

    std::vector<uint8_t> expanded;
    // About a quarter of a megabyte of canvas rows, which the caches keep while every layer
    // passes over them.
    const int bandRows = int(std::clamp<size_t>((size_t(256) << 10) / rowBytes, 1, size_t(ch)));
    for (int y0 = 0; y0 < ch; y0 += bandRows) {
        const int y1 = std::min(ch, y0 + bandRows);
        std::memset(out + size_t(y0) * rowBytes, 0, size_t(y1 - y0) * rowBytes);
        for (const FoldedLayer& f : layers) {
            // Asked again for every band: a shadowed layer's rows live in a copy that the
            // next shadowed layer takes over.
            const LayerPlanes planes = (*planeSource)(state, f.slot);
            if (!planes.alpha || planes.width <= 0 || planes.height <= 0) continue;
            if (!f.text && !planes.colourRows) continue;
            const int64_t x0 = std::max<int64_t>(0, planes.posX);
            const int64_t x1 = std::min<int64_t>(cw, int64_t(planes.posX) + planes.width);
            if (x0 >= x1) continue;
            const int count = int(x1 - x0);
            const int64_t firstColumn = x0 - planes.posX;
            const int64_t rowFrom = std::max<int64_t>(y0, -int64_t(planes.posY));
            const int64_t rowTo = std::min<int64_t>(y1, int64_t(planes.height) - planes.posY);
            int colourStep = 3;
            if (!f.text && !f.indexed) colourStep = bits / 8;
            if (f.indexed) {
                try {
                    expanded.resize(size_t(count) * 3);
                } catch (const std::bad_alloc&) {
                    SetLastError("not enough memory for the composite");
                    return false;
                }
            }
            for (int64_t j = rowFrom; j < rowTo; ++j) {
                const int lr = int(j + planes.posY);
                if (planes.prepareRow) planes.prepareRow(lr);
                const uint8_t* alphaRow = planes.alpha + int64_t(lr) * planes.width + firstColumn;
                const uint8_t* colourRow = nullptr;
                if (f.indexed) {
                    const uint8_t* src = planes.colourRows + int64_t(lr) * planes.rowBytes;
                    for (int i = 0; i < count; ++i)
                        PaletteBgr(state.palette.get(), state.paletteEntries,
                                   ReadPackedIndex(src, bits, firstColumn + i),
                                   &expanded[size_t(i) * 3]);
                    colourRow = expanded.data();
                } else if (!f.text) {
                    colourRow = planes.colourRows + int64_t(lr) * planes.rowBytes +
                                firstColumn * colourStep;
                }
                uint8_t* target = out + size_t(j) * rowBytes + size_t(x0) * 4;
                if (!f.table.empty())
                    FoldModeRow(f.fold, f.mode, f.table.data(), target, colourRow, colourStep,
                                alphaRow, count);
                else
                    FoldRow(f.fold, target, colourRow, colourStep, alphaRow, count);
            }
        }
    }
    return true;
}
