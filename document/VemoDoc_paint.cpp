/*
 * Switches between the painting tools and carries out their work on the current layer. A tool
 * command makes its tool current and sets the option rows; a paint function then refuses text
 * layers, turns view points into layer points where needed, opens an edit on the layer, draws
 * through m_pEngine and closes the edit. Brush, colour and gradient settings are read from the
 * frame at the moment of painting. Undo steps are pushed apart from the drawing, by ApplyGradient
 * and RecordStroke.
 */
#include "document/VemoDoc.h"

#include "document/DialogServices.h"
#include "document/DocumentFrame.h"
#include "document/DocumentView.h"
#include "document/HistorySteps.h"
#include "image/EffectPixels.h"
#include "platform/Prompter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::u16string_view kClickNotDrag = u"클릭이 아닌 드래깅으로 기준선을 먼저 잡으세요";

constexpr int kSprayRadius = 20;

int truncateToInt(double v) {
    // NaN is the one value that differs from itself. It becomes 0, and values beyond the int range
    // stop at its limits, because converting either directly is undefined. 3000000000.0 gives
    // 2147483647.
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

// Each channel times f, truncated.
RgbValue scaledColour(ColorRef colour, double f) {
    // A ColorRef keeps red and blue in the opposite order, so it is swapped before the channels
    // are taken apart. A channel of 201 at f 0.5 gives 100.5 and is stored as 100.
    const RgbValue c = SwapRedBlueOrder(colour);
    return MakeRgbValue(static_cast<uint8_t>(RgbRed(c) * f), static_cast<uint8_t>(RgbGreen(c) * f),
                        static_cast<uint8_t>(RgbBlue(c) * f));
}

// The straight gradient's colour at position t (1 at the foreground's edge): "전경" fades the
// foreground to black, "전경+배경" mixes it into the background, as the slanted one does.
RgbValue gradientColour(ColorRef foreground, ColorRef background, double t, int colours) {
    if (colours == 1) return scaledColour(foreground, t);
    const RgbValue one = SwapRedBlueOrder(foreground), two = SwapRedBlueOrder(background);
    // Weighted by t: a foreground channel of 200 over a background of 100 at t 0.25 gives 0.75 *
    // 100 + 0.25 * 200 = 125.
    auto mix = [t](int a, int b) { return static_cast<uint8_t>((1.0 - t) * b + t * a); };
    return MakeRgbValue(mix(RgbRed(one), RgbRed(two)), mix(RgbGreen(one), RgbGreen(two)),
                        mix(RgbBlue(one), RgbBlue(two)));
}

// Where a row or column at sits along a straight gradient of span pixels: linear from the
// foreground's edge (the far one when reversed), or mirrored about the middle, the
// foreground at both edges.
double straightGradientPosition(int at, int span, bool reversed, int kind) {
    // With a span of 100, row 0 gives 1.0 and row 99 gives 0.01; reversed, they give 0.0 and 0.99.
    // The far end therefore stops one step short.
    if (kind == 1) return reversed ? double(at) / span : double(span - at) / span;
    const int half = span / 2;
    const int d = std::abs(half - at);
    if (d > half) return 1.0;
    // With a span of 100 the half is 50, so position 25 gives 0.5 and position 50 gives 0.0. A
    // span of 1 has a half of 0 and must not be divided by.
    return half != 0 ? double(d) / half : 0.0;
}

} // namespace

// ---- Tool commands

namespace {

// Makes tool current unless it is already (when that ends the command) or the frame refuses.
bool startTool(ToolState& tools, int tool, bool returnWhenCurrent) {
    if (returnWhenCurrent && tools.m_nCurTool == tool) return false;
    // Asked before m_nCurTool is written, so a refusal keeps the old tool and ends the command
    // before its options change.
    if (!tools.SelectTool(tool)) return false;
    tools.m_nCurTool = tool;
    return true;
}

} // namespace

// Choosing the brush while it is current runs the set-up again, because false is passed; the line
// tool passes true and keeps its state.
void CVemoDoc::OnToolBrush() {
    if (!startTool(m_frame.tools, Cmd::kBrush, false)) return;
    m_ptEraseLast = kUnset;
    SetToolOption1(false, {}, 0, 0, 0);
    SetToolOption2(false, {}, 0);
}

void CVemoDoc::OnToolLine() {
    if (!startTool(m_frame.tools, Cmd::kLine, true)) return;
    m_ptEraseLast = kUnset;
    SetToolOption1(false, {}, 0, 0, 0);
    SetToolOption2(false, {}, 0);
}

void CVemoDoc::OnToolPolyline() {
    if (!startTool(m_frame.tools, Cmd::kPolyline, false)) return;
    m_ptAnchor = kUnset;
    SetToolOption1(false, {}, 0, 0, 0);
    SetToolOption2(false, {}, 0);
}

void CVemoDoc::OnToolCircle() {
    if (!startTool(m_frame.tools, Cmd::kCircle, true)) return;
    SetToolOption1(false, {}, 0, 0, 0);
    SetToolOption2(false, {}, 0);
}

void CVemoDoc::OnToolSpray() {
    if (!startTool(m_frame.tools, Cmd::kSpray, false)) return;
    m_ptEraseLast = kUnset;
    SetToolOption1(false, {}, 0, 0, 0);
    SetToolOption2(false, {}, 0);
}

void CVemoDoc::OnToolEraser() {
    if (!startTool(m_frame.tools, Cmd::kEraser, false)) return;
    m_ptEraseLast = kUnset;
    SetToolOption1(false, {}, 0, 0, 0);
    SetToolOption2(false, {}, 0);
}

void CVemoDoc::OnToolWaterDrop() {
    if (!startTool(m_frame.tools, Cmd::kWaterDrop, true)) return;
    SetToolOption1(true, u"퍼짐정도", 10, 5, 30);
}

void CVemoDoc::OnToolPickColor() {
    startTool(m_frame.tools, Cmd::kColourPick, false);
}

void CVemoDoc::OnToolText() {
    if (!startTool(m_frame.tools, Cmd::kText, true)) return;
    ResetSelection();
    SetToolOption1(false, {}, 0, 0, 0);
    SetToolOption2(false, {}, 0);
}

void CVemoDoc::OnToolMove() {
    if (!startTool(m_frame.tools, Cmd::kMove, true)) return;
    if (DocumentView* view = activeView()) view->SetFocus();
    m_ptMoveRef = kUnset;
    SetToolOption1(false, {}, 0, 0, 0);
    SetToolOption2(false, {}, 0);
}

// Works as a switch: the first choice opens the gradient panel, and a second one closes it and
// leaves no tool current. It sets the tool numbers itself instead of going through startTool.
void CVemoDoc::OnToolGradient() {
    DialogServices& dialogs = m_frame.resources.GetDialogs();
    if (m_frame.tools.m_nCurTool == Cmd::kGradient) {
        dialogs.ShowPanel(DialogServices::kGradientPanel, false);
        m_frame.tools.m_nCurTool = -1;
        m_frame.tools.ResetToolButtons();
        return;
    }
    m_frame.tools.m_nPrevTool = m_frame.tools.m_nCurTool;
    m_frame.tools.m_nCurTool = Cmd::kGradient;
    m_frame.tools.ResetToolButtons();
    m_bGradientLine = 0;
    // Start and end become equal, so PaintGradient asks for a drag until a line has been set.
    m_ptAnchor = m_ptGradientStart = m_ptGradientEnd = kUnset;
    dialogs.ShowPanel(DialogServices::kGradientPanel, true);
}

void CVemoDoc::OnToolFill() {
    if (!startTool(m_frame.tools, Cmd::kFill, true)) return;
    SetToolOption1(true, u"포함한계치", 10, 0, 60);
    // The row starts from the present feather, the same value FloodFill passes to the engine.
    SetToolOption2(true, u"경계퍼짐", m_frame.tools.m_nToolFeather);
}

void CVemoDoc::OnToolBalloon() {
    if (!startTool(m_frame.tools, Cmd::kBalloon, true)) return;
    ResetSelection();
    // Both rows off with nothing in their labels.
    for (int row = 0; row < 2; ++row) {
        ToolState::ToolOptionRow& r = m_frame.tools.m_toolOptionRows[row];
        r.enabled = false;
        r.label.clear();
        m_frame.tools.ToolOptionRowChanged(row);
    }
}

// ---- Tool functions

bool CVemoDoc::DrawStroke(int alphaMode, Point from, Point to, bool inLayer) {
    const int tool = m_frame.tools.m_nCurTool;
    // The balloon tools may draw on layers that RefuseTextLayer would turn away, and their points
    // are taken as given, without conversion from the view.
    const bool balloon = tool == Cmd::kBalloon || tool == Cmd::kBalloonEdit;
    if (!balloon && RefuseTextLayer()) return false;
    if (!m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer)) return false;
    const bool restoreBrush = tool == Cmd::kHistoryBrush;
    if (restoreBrush) {
        // A new source lies where the layer lay when it was taken; a layer of the source's
        // size has not grown since, and its pixels match the source's one for one.
        const LayerRecord& r = m_state.layers[m_nCurLayer];
        // The origin is taken again when the source's rows are a new buffer or the layer still has
        // the source's size. Otherwise the earlier origin stands: a source of 100 by 80 taken at
        // (10, 20) stays tied to that place after the layer grows to 120 wide. The remembered
        // pointer is only compared, not read through.
        if (m_pBrushSource.rows.get() != m_pBrushSourceSeen ||
            (r.width == m_pBrushSource.width && r.height == m_pBrushSource.height)) {
            m_pBrushSourceSeen = m_pBrushSource.rows.get();
            m_ptBrushSourceOrigin = Point{r.posX, r.posY};
        }
    }
    if (!inLayer && !balloon) {
        from = ViewToLayer(from);
        to = ViewToLayer(to);
    }
    // The width is settled before the area, because the area must hold the whole stamp. Balloon
    // lines are held to 1 to 3 pixels whatever the setting says.
    const int width = tool == Cmd::kGradient ? 1
                      : balloon              ? std::clamp(m_frame.tools.m_nBalloonLine, 1, 3)
                                             : m_frame.settings.m_nBrushWidth;
    // A stamp of the brush reaches at most 25 pixels from its centre.
    const Rect area = SegmentArea(from, to, std::clamp(width, 1, 25) + 1);
    // The restoring brush paints the layer's own planes.
    if (restoreBrush && !MaterializeCommitted(m_nCurLayer)) return false;
    // The restoring brush opens the whole layer, since it scans all of it for coverage below;
    // other tools open just the area round the segment.
    if (!(restoreBrush ? BeginEdit(m_nCurLayer) : BeginEditArea(m_nCurLayer, area))) return false;
    ImageState& s = m_state;
    // Cleared so that after DrawLine a nonzero byte means this segment covered the pixel. Old
    // coverage would be restored along with it.
    if (restoreBrush && s.workAlpha)
        std::memset(s.workAlpha.get(), 0, static_cast<size_t>(s.workAlphaBytes));
    m_pEngine->DrawLine(static_cast<uint8_t>(alphaMode), 0, from.x, from.y, to.x, to.y,
                        m_frame.settings.m_crForeground, width, s, m_nCurLayer, true,
                        m_frame.settings.m_nBrushMode != 0, 1.0);
    if (!restoreBrush) return EndEditArea(m_nCurLayer, area, true);

    // The work buffers only told which pixels the brush covers; the source gives their
    // colour where it reaches them, by canvas position, whatever the layer's size now.
    const LayerRecord& r = s.layers[m_nCurLayer];
    const BrushSource& src = m_pBrushSource;
    // The copy below reads three bytes per source pixel and one coverage byte per layer pixel, so
    // both buffers must be large enough. A source 100 pixels wide needs rows of at least 300
    // bytes.
    if (!src.rows || s.bitsPerPixel != 24 || src.width <= 0 || src.height <= 0 ||
        int64_t(src.rowBytes) < int64_t(src.width) * 3 || !s.workAlpha ||
        int64_t(s.workAlphaBytes) < int64_t(r.width) * r.height)
        return true;
    // These offsets turn a layer pixel into a source pixel. Vertical positions run against the row
    // numbers, so the second difference is taken the other way round. With the origin at (10, 20)
    // and the layer now at (7, 24) they are -3 and -4: layer pixel (5, 6) reads source pixel (2,
    // 2), and pixel (1, 6) falls outside and is left alone.
    const int64_t offsetX = int64_t(r.posX) - m_ptBrushSourceOrigin.x;
    const int64_t offsetY = int64_t(m_ptBrushSourceOrigin.y) - r.posY;
    for (int y = 0; y < r.height; ++y) {
        const int64_t sy = y + offsetY;
        if (sy < 0 || sy >= src.height) continue;
        const uint8_t* coverage = s.workAlpha.get() + int64_t(y) * r.width;
        const uint8_t* sourceRow = src.rows.get() + sy * src.rowBytes;
        for (int x = 0; x < r.width; ++x) {
            if (coverage[x] == 0) continue;
            const int64_t sx = x + offsetX;
            if (sx < 0 || sx >= src.width) continue;
            const uint8_t* p = sourceRow + sx * 3;
            // The source stores blue, green, red, so the bytes go in from last to first.
            m_pEngine->PaintLayerPixel(x, y, MakeColorRef(p[2], p[1], p[0]), s, m_nCurLayer);
        }
    }
    if (DocumentView* view = activeView()) view->Invalidate(true);
    return true;
}

void CVemoDoc::Spray(Point p) {
    if (RefuseTextLayer() || !m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer)) return;
    const Point q = ViewToLayer(p);
    // The rings and the stamp window the gaps are mended in stay within the radius.
    const Rect area = SegmentArea(q, q, kSprayRadius + 2);
    if (!BeginEditArea(m_nCurLayer, area)) return;
    m_pEngine->Spray(q.x, q.y, m_frame.settings.m_crForeground, kSprayRadius, m_state, m_nCurLayer);
    EndEditArea(m_nCurLayer, area, true);
}

// The circle is centred on p, and press lies on its edge. Layer points (0, 0) for press and (30,
// 40) for p give a radius of 50.
void CVemoDoc::DrawCircle(Point press, Point p, bool) {
    if (RefuseTextLayer() || !m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer)) return;
    const Point a = ViewToLayer(press), c = ViewToLayer(p);
    const double dx = double(c.x) - a.x, dy = double(c.y) - a.y;
    const int radius = truncateToInt(std::sqrt(dx * dx + dy * dy));
    // Brings back the committed pixels first, so a circle from an earlier call that was not
    // committed does not remain under the new one.
    RestoreCommittedLayer(true, m_nCurLayer);
    if (!BeginEdit(m_nCurLayer)) return;
    m_pEngine->DrawCircle(c.x, c.y, radius, m_frame.settings.m_crForeground,
                          m_frame.settings.m_nBrushWidth, m_state, m_nCurLayer);
    EndEdit(m_nCurLayer, true);
}

// Returns false only when the engine's fill fails. A click that is refused, lies outside the layer
// or misses the selection counts as handled and gives true.
bool CVemoDoc::FloodFill(Point p) {
    if (RefuseTextLayer() || !m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer)) return true;
    const Point q = ViewToLayer(p);
    if (!ZuGrim::IsInsideLayer(m_state, m_nCurLayer, q.x, q.y)) return true;
    if (ZuGrim::GetMaskValue(m_state, q.x, q.y) == 0) return true;
    // The fill writes the layer's alpha itself, beside the bracket's buffers.
    if (!MaterializeCommitted(m_nCurLayer) || !BeginEdit(m_nCurLayer)) return true;
    m_pEngine->SetProgressSink(m_frame.bar.GetProgressSink());
    if (!m_pEngine->FloodFill(q.x, q.y, m_frame.settings.m_crForeground, m_state, m_nCurLayer,
                              m_frame.tools.m_nToolOption1, m_frame.tools.m_nToolFeather)) {
        TellRoutineFailure(kStepFill);
        return false;
    }
    EndEdit(m_nCurLayer, true);
    return true;
}

void CVemoDoc::PickColor(Point p) {
    if (RefuseTextLayer() || !m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer)) return;
    const Point q = ViewToLayer(p);
    if (!ZuGrim::IsInsideLayer(m_state, m_nCurLayer, q.x, q.y)) return;
    const RgbValue colour = m_pEngine->GetLayerPixelColor(m_state, m_nCurLayer, q.x, q.y);
    // The top byte is cut off before the swap, so just the three colour channels reach the tool's
    // foreground.
    m_frame.tools.SetForegroundColor(ZuGrim::SwapRedBlue(colour & 0xFFFFFF));
}

void CVemoDoc::ApplyGradient() {
    // A refused gradient, such as a click without a drag, ends here and leaves neither a commit
    // nor an undo step.
    if (!PaintGradient()) return;
    CommitLayer(m_nCurLayer);
    PushUndo(kStepGradient, 0, -1);
}

void CVemoDoc::DropSelection(bool keepMask) {
    m_bBlinkPaused = m_bSelectionActive = m_bSelectionFilled = 0;
    m_bSelectionInverted = 0;
    if (keepMask) return;
    ImageState& s = m_state;
    // Filled with 1 and not 0, because FloodFill and PaintGradient take 0 as outside the
    // selection. With the whole mask at 1, painting is open everywhere again.
    if (s.selectionMask && s.maskWidth > 0 && s.maskHeight > 0)
        std::fill_n(s.selectionMask.get(), size_t(s.maskWidth) * size_t(s.maskHeight), uint8_t(1));
}

bool CVemoDoc::RecordStroke(CanvasStroke& stroke) {
    // Taken before the stroke is replaced, and used after it, so the text it views must not live
    // inside the stroke. An empty step still closes the stroke but pushes nothing.
    const std::u16string_view step = stroke.Step();
    // Closed first: the step's repaint may reach the view that holds the stroke.
    stroke = CanvasStroke{};
    return !step.empty() && PushUndo(step, 0, kNoLayer);
}

bool CVemoDoc::PaintGradient() {
    if (RefuseTextLayer()) return false;
    const Point a = m_ptGradientStart, b = m_ptGradientEnd;
    if (a == b) {
        m_frame.resources.GetPrompter().ShowMessage(kClickNotDrag);
        return false;
    }
    if (!m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer)) return false;
    if (!BeginEdit(m_nCurLayer)) return false;
    ImageState& s = m_state;
    const int layer = m_nCurLayer;
    const ColorRef foreground = m_frame.settings.m_crForeground;
    EffectPixels px(*m_pEngine, s, layer);
    const int w = px.Width(), h = px.Height();

    // A drag along one axis sets just the direction: the colours run over the layer's full width
    // or height, not over the length of the drag. Equal points were turned away above, so exactly
    // one axis matches here.
    if (a.x == b.x || a.y == b.y) {
        // One selection-limited size-1 dab per pixel.
        const bool vertical = a.x == b.x;
        // A downward drag reverses the linear run, which puts the foreground's edge at the last
        // row.
        const bool downwards = a.y < b.y;
        const ColorRef background = m_frame.settings.m_crBackground;
        const int kind = m_frame.tools.m_nGradientKind, colours = m_frame.tools.m_nGradientColors;
        std::vector<RgbValue> columns;
        // A horizontal run has the same colours in each row, so they are worked out once per
        // column. A vertical run needs one colour per row and leaves this empty.
        if (!vertical) {
            columns.resize(static_cast<size_t>(std::max(w, 0)));
            for (int c = 0; c < w; ++c)
                columns[size_t(c)] = gradientColour(
                    foreground, background, straightGradientPosition(c, w, false, kind), colours);
        }
        for (int r = 0; r < h; ++r) {
            if (vertical) {
                const RgbValue colour =
                    gradientColour(foreground, background,
                                   straightGradientPosition(r, h, downwards, kind), colours);
                for (int c = 0; c < w; ++c)
                    px.Paint(c, r, colour, true);
            } else {
                for (int c = 0; c < w; ++c)
                    px.Paint(c, r, columns[size_t(c)], true);
            }
        }
    } else {
        // Neither difference is zero in this branch, so both divisions hold. p is the slope of the
        // lines at right angles to the drag: from (0, 0) to (10, 20) the slope is 2 and p is -0.5.
        const double slope = double(a.y - b.y) / double(a.x - b.x);
        const double p = -1.0 / slope;
        // Clears the coverage inside the selection, so that a 0 left after the lines marks a pixel
        // that none of them reached.
        if (s.workAlpha)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (px.Mask(x, y) != 0) s.workAlpha[int64_t(y) * w + x] = 0;
        Rect bounds;
        ZuGrim::GetSelectionBounds(bounds, s);
        const int mode = m_frame.tools.m_nGradientKind, fade = m_frame.tools.m_nGradientColors;
        auto lineThrough = [&](int x0, int y0) {
            // Extends the line through (x0, y0) to the layer's first and last columns. With p
            // -0.5, the point (4, 0) has the intercept 2, and in a layer 11 wide the ends are (0,
            // 2) and (10, -3).
            const double intercept = double(y0) - p * double(x0);
            const Point ends[2] = {Point{0, truncateToInt(intercept)},
                                   Point{w - 1, truncateToInt(intercept + p * double(w - 1))}};
            m_pEngine->DrawGradientLine(bounds.left, bounds.top, bounds.right, bounds.bottom, a.x,
                                        a.y, b.x, b.y, Point{x0, y0}, ends[0], ends[1], foreground,
                                        m_frame.settings.m_crBackground, s, layer, 1, m_dZoom,
                                        truncateToInt(intercept), p, mode, fade);
        };
        // Lines start from the top row, the bottom row and the right column. The left column needs
        // no pass: a slanted line entering there also leaves through one of the other three.
        for (int x = 0; x < w; ++x)
            lineThrough(x, 0);
        for (int x = 0; x < w; ++x)
            lineThrough(x, h - 1);
        for (int y = 0; y < h; ++y)
            lineThrough(w - 1, y);

        // Pixels no line reached take a painted neighbour's colour.
        if (s.workAlpha) {
            // Tried in this order, the four direct neighbours before the diagonal ones, and the
            // first painted one inside the layer and the selection gives the colour.
            static constexpr Point kNeighbours[8] = {{1, 0},   {0, 1},  {-1, 0}, {0, -1},
                                                     {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
            uint8_t* alpha = s.workAlpha.get();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (px.Mask(x, y) == 0 || alpha[int64_t(y) * w + x] == 255) continue;
                    for (const Point d : kNeighbours) {
                        const int nx = x + d.x, ny = y + d.y;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        if (px.Mask(nx, ny) == 0 || alpha[int64_t(ny) * w + nx] == 0) continue;
                        const RgbValue colour =
                            m_pEngine->GetWorkPixelColor(s, layer, nx, ny) & 0xFFFFFF;
                        px.Paint(x, y, colour, true);
                        // Marking the mended pixel lets it pass its colour on to pixels later in
                        // the scan, so gaps wider than one pixel can close too.
                        alpha[int64_t(y) * w + x] = 255;
                        break;
                    }
                }
        }
    }
    EndEdit(layer, true);
    return true;
}
