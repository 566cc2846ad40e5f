/*
 * Places a movie job's captions on their start frames and draws the running caption into 24-bit
 * frames. A caption's text is rendered once into a mask three frames wide, and its text rows are
 * measured after that. To blend a frame, captionBand chooses the mask rows and their vertical
 * shift, blendBands chooses the columns from the motion and the counter j, and a pixel loop mixes
 * in the colour by mask byte. CaptionState carries mask, colour and counter from frame to frame,
 * and AdvanceCaption steps it.
 */
#include "movie/Captions.h"

#include "document/FrameRoles.h"
#include "document/FrameSettings.h"
#include "document/VemoDoc.h"
#include "movie/MovieOutputJob.h"
#include "platform/IntegerText.h"
#include "platform/TextRasterizer.h"
#include "platform/media/AviWriter.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kCaptionFontWeight = 500;
constexpr int kScrollBandRows = 180;
constexpr int kScrollBandTop = 19; // mask rows below the top where the scroll band starts
constexpr int kScrollFrames = 1000;

} // namespace

CaptionMotionKind CaptionMotion(const std::u16string& text) {
    if (text == u"→") return kCaptionSlide;
    if (text == u"∼") return kCaptionFade;
    if (text == u"↔") return kCaptionScroll;
    return kCaptionRise;
}

MovieCaption ReadCaptionLine(const MovieCaptionLine& line) {
    return {line.text, CaptionMotion(line.motion), ParseEditInt(line.time),
            ParseEditInt(line.height), ParseEditInt(line.duration)};
}

// With n of 0 or less the four vectors stay empty; otherwise they hold n entries, and height and
// duration count only where caption is not -1.
CaptionSchedule BuildCaptionSchedule(const MovieOutputJob& job, int n) {
    CaptionSchedule s;
    if (n <= 0) return s;
    s.caption.assign(size_t(n), -1);
    s.motion.assign(size_t(n), kCaptionRise);
    s.height.assign(size_t(n), 0);
    s.duration.assign(size_t(n), 0);
    for (size_t c = 0; c < job.m_captions.size(); ++c) {
        const MovieCaption& line = job.m_captions[c];
        if (line.time < 0) continue;
        // With 300 frames a start of 50 gives frame 150; a start of 100 gives 300, which is
        // brought back to 299, the last valid index.
        const int f = std::min(int(int64_t(line.time) * float(n) / 100), n - 1);
        s.caption[f] = int(c);
        s.motion[f] = line.motion;
        s.height[f] = line.height;
        s.duration[f] = line.duration;
    }
    return s;
}

// With 100 frames a quarter is 25: j 10 gives 0.4, j 25 to 79 give 1, j 90 gives 1 - 10/25 = 0.6.
// The fall has only the last fifth of the frames, so j 99 still has 0.24.
double CaptionEnvelope(int j, int frames) {
    const double quarter = 0.25 * frames;
    if (quarter <= 0) return 1;
    if (j < quarter) return j / quarter;
    if (j < 0.8 * frames) return 1;
    return std::max(0.0, 1 - (j - 0.8 * frames) / quarter);
}

int RenderCaptionMask(CVemoDoc& scratch, const AppSettings& settings, const ToolState& tools, int y,
                      const std::u16string& text, int maskRowLength, int rows,
                      std::vector<uint8_t>& mask, RgbValue* colour) {
    scratch.UpdateTitle(u"동영상 삽입");
    TextFont font;
    font.face = settings.m_strFontFace;
    font.height = settings.m_nFontHeight;
    font.weight = kCaptionFontWeight;
    const std::u16string cut = text.substr(0, kCaptionTextLimit);
    // Each caption rebuilds the one text layer, so the scratch document never fills up.
    const int cur = scratch.CurLayer();
    const bool rebuild = cur >= 0 && scratch.State().layers[cur].kind == kLayerText;
    const int drawn =
        scratch.PlaceText(0, y, &font, cut.c_str(), int(cut.size()), rebuild, settings.m_crText,
                          settings.m_nFontHeight, tools.m_dLineSpacing, tools.m_nTextWidthRatio,
                          uint32_t(tools.m_nTextAlign));
    // Cleared before the early returns below, so a caption that draws nothing leaves no text of
    // the previous one behind.
    mask.assign(size_t(int64_t(maskRowLength) * std::max(0, rows)), 0);
    const int layer = scratch.CurLayer();
    if (layer < 0) return drawn;
    const LayerRecord& r = scratch.State().layers[layer];
    if (colour) *colour = r.textColour;
    if (!r.alphaPlane || r.width <= 0 || r.height <= 0) return drawn;
    // Canvas row = layer row - posY, canvas column = layer column + posX.
    for (int row = 0; row < rows; ++row) {
        const int64_t lr = int64_t(row) + r.posY;
        if (lr < 0 || lr >= r.height) continue;
        // The copy is clipped to the layer and to the mask row: a layer 100 wide at posX -10 fills
        // mask columns 0 to 89 from its columns 10 to 99.
        const int64_t first = std::max<int64_t>(0, r.posX);
        const int64_t last = std::min<int64_t>(maskRowLength, int64_t(r.width) + r.posX);
        if (first >= last) continue;
        std::memcpy(mask.data() + int64_t(row) * maskRowLength + first,
                    r.alphaPlane.get() + lr * r.width + (first - r.posX), size_t(last - first));
    }
    return drawn;
}

namespace {

// The mask rows [low, high] a motion blends, frame row = mask row + shift.
struct BandRows {
    int low = 0;
    int high = -1;
    int shift = 0;
};

BandRows captionBand(const CaptionState& s, int H) {
    const int band = std::min(kCaptionBandRows, H);
    // A height this far off the frame lands where any such height lands; the bound keeps
    // the row arithmetic in range.
    const int height = std::clamp(s.height, -(H + 2 * kCaptionBandRows), H + 2 * kCaptionBandRows);
    BandRows rule;
    switch (s.motion) {
    case kCaptionRise: // rises one row per frame from the bottom
        // With H 720 mask row 520 lands on frame row j, so at j 0 the band covers the bottom 200
        // rows.
        rule = {H - band, H - 1, s.j - (H - band)};
        break;
    case kCaptionSlide: // the band's top mask row at frame row height + 199
    case kCaptionFade:
        rule = {H - band, H - 1, height + kCaptionBandRows - H};
        break;
    case kCaptionScroll: // 180 rows from mask row H - 19 down, from frame row height + 199 down
        // With H 720 and height 100 these are mask rows 522 to 701, shifted by -402 to frame rows
        // 120 to 299.
        rule = {H - kScrollBandTop - kScrollBandRows + 1, H - kScrollBandTop,
                height + kCaptionBandRows - 1 - (H - kScrollBandTop)};
        break;
    default:
        return {};
    }
    if (s.inkLow < 0 || s.inkHigh < s.inkLow) return rule;
    const bool holdsText = s.inkLow >= rule.low && s.inkHigh <= rule.high;
    // The rise is exempt because its band moves out over the top of the frame as j grows; the
    // other motions keep their rows, and blendBands would cut off whatever lies outside.
    const bool insideFrame =
        s.motion == kCaptionRise || (rule.low + rule.shift >= 0 && rule.high + rule.shift < H);
    if (holdsText && insideFrame) return rule;
    BandRows text{s.inkLow, s.inkHigh, 0};
    if (s.motion == kCaptionRise) {
        text.shift = s.j - s.inkLow;
    } else {
        // With H 720, text rows 600 to 639 and height 700, the limit is 719 - 39 = 680, so the
        // text lands on frame rows 680 to 719.
        const int bottom = std::clamp(height, 0, std::max(0, H - 1 - (s.inkHigh - s.inkLow)));
        text.shift = bottom - s.inkLow;
    }
    return text;
}

// The bands a caption's motion blends, each as one mask row into one frame row: mask
// columns from maskCol on into frame columns [firstCol, lastCol), clamped to the frame.
// Rows outside the frame or the mask are left out.
template <class BlendRow>
void blendBands(const CaptionState& s, uint8_t* frame, int W, int H, BlendRow blendRow) {
    const int maskRow = 3 * W;
    // The row pointers below rely on a full 3W x H mask; a smaller or empty one draws nothing.
    if (int64_t(s.mask.size()) < int64_t(maskRow) * H || W <= 0 || H <= 0) return;
    const int64_t rowW = RowBytes24(W);
    auto row = [&](int maskRowIndex, int fr, int firstCol, int lastCol, int maskCol) {
        if (fr < 0 || fr >= H || maskRowIndex < 0 || maskRowIndex >= H) return;
        blendRow(s.mask.data() + int64_t(maskRowIndex) * maskRow, frame + fr * rowW,
                 std::max(firstCol, 0), std::min(lastCol, W), maskCol);
    };
    const BandRows band = captionBand(s, H);
    for (int mr = band.low; mr <= band.high; ++mr) {
        const int fr = mr + band.shift;
        switch (s.motion) {
        case kCaptionRise:
        case kCaptionFade:
            row(mr, fr, 0, W, 0);
            break;
        case kCaptionSlide: // moves one column per frame to the right
            row(mr, fr, s.j, W, 0);
            break;
        // With W 640, j 100 puts mask columns 0 to 99 into frame columns 540 to 639, and j 700
        // fills the whole width from mask column 60 on. Both cases agree at j 640.
        case kCaptionScroll: // enters from the right edge, then scrolls on through the mask
            if (s.j < W)
                row(mr, fr, W - s.j, W, 0);
            else
                row(mr, fr, 0, W, s.j - W);
            break;
        default:
            break;
        }
    }
}

double captionStrength(const CaptionState& s) {
    return (s.motion == kCaptionFade || s.motion == kCaptionScroll) ? CaptionEnvelope(s.j, s.frames)
                                                                    : 1.0;
}

} // namespace

void BlendCaptionPlain(const CaptionState& s, uint8_t* frame, int W, int H) {
    const int maskRow = 3 * W;
    const double g = captionStrength(s);
    const int cb = int(RgbBlue(s.colour)), cg = int(RgbGreen(s.colour)), cr = int(RgbRed(s.colour));
    blendBands(s, frame, W, H,
               [&](const uint8_t* m, uint8_t* p, int firstCol, int lastCol, int maskCol) {
                   for (int x = firstCol; x < lastCol; ++x) {
                       const int mc = maskCol + (x - firstCol);
                       // In a narrow frame the scroll runs past the mask: with W 320 the mask row
                       // ends at 960, while j 999 asks for columns up to 998.
                       if (mc < 0 || mc >= maskRow) continue;
                       const uint8_t v = m[mc];
                       if (!v) continue;
                       const double alpha = g * v / 255.0, keep = 1 - alpha;
                       uint8_t* q = p + 3 * x;
                       q[0] = uint8_t(int(cb * alpha + q[0] * keep));
                       q[1] = uint8_t(int(cg * alpha + q[1] * keep));
                       q[2] = uint8_t(int(cr * alpha + q[2] * keep));
                   }
               });
}

// The strength is fixed for one frame, so the factors depend only on the mask byte and fit tables
// of 256 entries. The ink stays a double until the sum is cut to int; cutting it earlier could
// give other pixels than BlendCaptionPlain.
void BlendCaption(const CaptionState& s, uint8_t* frame, int W, int H) {
    const int maskRow = 3 * W;
    // A mask byte's strength and its ink, as the plain rule computes them per pixel.
    const double g = captionStrength(s);
    const int cb = int(RgbBlue(s.colour)), cg = int(RgbGreen(s.colour)), cr = int(RgbRed(s.colour));
    double keepOf[256], inkB[256], inkG[256], inkR[256];
    for (int v = 0; v < 256; ++v) {
        const double alpha = g * v / 255.0;
        keepOf[v] = 1 - alpha;
        inkB[v] = cb * alpha;
        inkG[v] = cg * alpha;
        inkR[v] = cr * alpha;
    }
    blendBands(s, frame, W, H,
               [&](const uint8_t* m, uint8_t* p, int firstCol, int lastCol, int maskCol) {
                   // Frame columns whose mask column lies within the mask row.
                   const int64_t shift = int64_t(maskCol) - firstCol;
                   // Adding shift to a frame column gives its mask column, so the mask's bounds
                   // become loop bounds. With W 320 and j 999 shift is 679, and the loop ends at
                   // 960 - 679 = 281 instead of 320.
                   const int begin = int(std::max<int64_t>(firstCol, -shift));
                   const int end = int(std::min<int64_t>(lastCol, maskRow - shift));
                   for (int x = begin; x < end; ++x) {
                       const uint8_t v = m[x + shift];
                       if (!v) continue;
                       const double keep = keepOf[v];
                       uint8_t* q = p + 3 * x;
                       q[0] = uint8_t(int(inkB[v] + q[0] * keep));
                       q[1] = uint8_t(int(inkG[v] + q[1] * keep));
                       q[2] = uint8_t(int(inkR[v] + q[2] * keep));
                   }
               });
}

// The marks are reset first, so a mask too small for the frame leaves -1 rather than the previous
// caption's rows. Measure again whenever the mask changes.
void MeasureCaptionInk(CaptionState& s, int W, int H) {
    s.inkLow = s.inkHigh = -1;
    const int64_t maskRow = 3 * int64_t(W);
    if (W <= 0 || H <= 0 || int64_t(s.mask.size()) < maskRow * H) return;
    for (int r = 0; r < H; ++r) {
        const uint8_t* m = s.mask.data() + r * maskRow;
        if (std::none_of(m, m + maskRow, [](uint8_t v) { return v != 0; })) continue;
        if (s.inkLow < 0) s.inkLow = r;
        s.inkHigh = r;
    }
}

void AdvanceCaption(CaptionState& s) {
    ++s.j;
    // The counter then runs from -59 to -1, 59 frames on which CaptionDraws is false, before it
    // reaches 0 again. The other motions count on past their last frame and stay undrawn.
    if (s.motion == kCaptionScroll && s.j >= s.frames) s.j = -kScrollPause;
}

int CaptionFrames(int motion, int duration) {
    if (motion == kCaptionScroll) return kScrollFrames;
    // A duration of 3 gives 300 frames. The 64-bit product lets a huge duration stop at INT32_MAX
    // instead of overflowing; a negative one gives 0 frames and never draws.
    return int(std::clamp<int64_t>(int64_t(duration) * 100, 0, INT32_MAX));
}
