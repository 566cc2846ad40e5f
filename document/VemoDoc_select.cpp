/*
 * Makes, changes and erases the selection on the current layer. A tool command switches the tool,
 * drops the old selection and sets the two option rows; mouse points then go through ViewToLayer,
 * which may enlarge the layer to hold them. The outline, wand and colour range methods fit the
 * selection mask, one byte per pixel, to the layer and let the engine mark it between BeginEdit
 * and EndEdit. Growing replaces the layer's planes and the mask together, so points are mapped
 * before an edit begins. In the mask 0 is unselected, and CommitProvisionalSelection turns a 2
 * into a plain 1.
 */
#include "document/VemoDoc.h"

#include "document/DialogServices.h"
#include "document/DocumentFrame.h"
#include "document/DocumentView.h"
#include "document/HistorySteps.h"
#include "image/PackedIndex.h"
#include "image/RowPool.h"
#include "platform/CheckedSize.h"
#include "platform/Prompter.h"
#include "res/DocumentTexts.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr std::u16string_view kFeather = u"경계퍼짐";
constexpr std::u16string_view kWandTolerance = u"포함한계치";
constexpr std::u16string_view kRowOffLabels[2] = {u"임계치0", u"임계치1"};
// The names under which a failed wand or outline fill is told.
constexpr std::u16string_view kWandName = u"자동선택";
constexpr std::u16string_view kOutlineFillName = u"선택영역";
constexpr const char* kNoMemory = "can't allocate memory";

constexpr int kBlinkMilliseconds = 400;
// A grown layer gets this much room beyond the point that made it grow.
constexpr int64_t kGrowthMargin = 15;

// Row 0 feeds m_nToolOption1 and carries the bounds; the other row feeds m_nToolOption2 and leaves
// minimum and maximum alone. Switching a row off changes just its flag and label, so the last
// value stays in place. ToolOptionRowChanged comes last, when the row is complete.
void setOptionRow(ToolState& tools, int row, bool enable, std::u16string_view label, int value,
                  int minimum, int maximum) {
    ToolState::ToolOptionRow& r = tools.m_toolOptionRows[row];
    r.enabled = enable;
    r.label.assign(label);
    if (enable) {
        r.value = value;
        (row == 0 ? tools.m_nToolOption1 : tools.m_nToolOption2) = value;
        if (row == 0) {
            r.minimum = minimum;
            r.maximum = maximum;
        }
    }
    tools.ToolOptionRowChanged(row);
}

// Copies width pixels of bits each from one row to another, the target starting shift
// pixels in.
void copyPixels(const uint8_t* from, uint8_t* to, int bits, int width, int64_t shift) {
    // Whole-byte pixels move in one copy: at 24 bits a shift of 15 pixels is 45 bytes. Packed
    // pixels may start in the middle of a target byte, where a byte copy would misplace them, so
    // they go one index at a time.
    if (bits % 8 == 0) {
        const int64_t bytes = bits / 8;
        std::memcpy(to + shift * bytes, from, static_cast<size_t>(width * bytes));
        return;
    }
    for (int x = 0; x < width; ++x)
        WritePackedIndex(to, bits, x + shift, ReadPackedIndex(from, bits, x));
}

std::u16string asciiToUtf16(const char* text) {
    std::u16string out;
    // The step through unsigned char keeps a byte above 127 from being sign-extended into a wrong
    // 16-bit unit. Each byte becomes one unit, which is right for ASCII text alone.
    for (const char* p = text; *p; ++p)
        out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return out;
}

} // namespace

// ---- Option rows and the tool commands

void CVemoDoc::SetToolOption1(bool enable, std::u16string_view label, int value, int minimum,
                              int maximum) {
    setOptionRow(m_frame.tools, 0, enable, enable ? label : kRowOffLabels[0], value, minimum,
                 maximum);
}

void CVemoDoc::SetToolOption2(bool enable, std::u16string_view label, int value) {
    setOptionRow(m_frame.tools, 1, enable, enable ? label : kRowOffLabels[1], value, 0, 0);
}

// True means the user has been told and the caller must stop. An invalid current layer gives
// false, without a message, so callers that go on to use the layer check its index themselves.
bool CVemoDoc::RefuseTextLayer() {
    if (!LayerStack::IsValidLayer(m_nCurLayer) || !IsTextKind(m_state.layers[m_nCurLayer].kind))
        return false;
    m_frame.resources.GetPrompter().ShowMessage(DocumentText::kTextLayerRefused);
    return true;
}

namespace {

// What differs between the five tools: the command that becomes m_nCurTool, the number stored in
// m_nSelectMode, and whether the tool being left is remembered in m_nPrevTool.
struct SelectionTool {
    int tool;
    int mode;
    bool keepPrevious;
};

} // namespace

// The common start of the five selection tools; false when the tool does not change.
static bool startSelectionTool(CVemoDoc& doc, ToolState& tools, const SelectionTool& t) {
    // Choosing the tool that is already current ends here, and since the commands return on false,
    // the selection and the option values survive. The selection is reset at the very end, so a
    // refused text layer or a failed SelectTool does not cost the user the selection.
    if (tools.m_nCurTool == t.tool) return false;
    if (doc.RefuseTextLayer()) return false;
    if (!tools.SelectTool(t.tool)) return false;
    // Must stand before the assignment to m_nCurTool, or the tool being left would be lost.
    if (t.keepPrevious) tools.m_nPrevTool = tools.m_nCurTool;
    tools.m_nCurTool = t.tool;
    tools.m_nSelectMode = t.mode;
    doc.ResetSelection();
    return true;
}

void CVemoDoc::OnSelectRect() {
    if (!startSelectionTool(*this, m_frame.tools, {Cmd::kRectSelection, 0, false})) return;
    SetToolOption1(true, kFeather, m_frame.tools.m_nToolFeather, 0, 30);
    SetToolOption2(false, {}, 0);
}

void CVemoDoc::OnSelectEllipse() {
    if (!startSelectionTool(*this, m_frame.tools, {Cmd::kEllipseSelection, 1, false})) return;
    SetToolOption1(true, kFeather, m_frame.tools.m_nToolFeather, 0, 30);
    SetToolOption2(false, {}, 0);
}

void CVemoDoc::OnSelectFree() {
    if (!startSelectionTool(*this, m_frame.tools, {Cmd::kFreeSelection, 2, true})) return;
    SetToolOption1(true, kFeather, m_frame.tools.m_nToolFeather, 0, 30);
    SetToolOption2(false, {}, 0);
}

void CVemoDoc::OnSelectMagicWand() {
    if (!startSelectionTool(*this, m_frame.tools, {Cmd::kMagicWand, 3, true})) return;
    // The first row holds the tolerance here, starting at 25 within 0 to 60 whenever the tool is
    // picked, so the feather moves to the second row. MagicWandAt reads the tolerance back from
    // m_nToolOption1.
    SetToolOption1(true, kWandTolerance, 25, 0, 60);
    SetToolOption2(true, kFeather, m_frame.tools.m_nToolFeather);
    if (ResizeSelectionMask(m_nCurLayer) && m_state.selectionMask)
        std::fill_n(m_state.selectionMask.get(), m_state.maskBytes, uint8_t(0));
}

void CVemoDoc::OnSelectPolygon() {
    if (!startSelectionTool(*this, m_frame.tools, {Cmd::kPolygonSelection, 4, true})) return;
    SetToolOption1(true, kFeather, m_frame.tools.m_nToolFeather, 0, 30);
    SetToolOption2(false, {}, 0);
    m_bToolStart = 0;
}

void CVemoDoc::OnSelectColorRange() {
    if (!m_frame.tools.SelectTool(Cmd::kColourRangeTool)) return;
    m_frame.tools.m_nCurTool = m_frame.tools.m_nPrevTool = Cmd::kColourRangeTool;
    // The preview base is taken from the committed layer, so leftovers of an earlier preview do
    // not enter it. It has to exist before the panel opens, because SelectColorRange begins by
    // restoring it.
    RestoreCommittedLayer(false, m_nCurLayer);
    SavePreviewBase(m_nCurLayer);
    ResetSelection();
    if (ResizeSelectionMask(m_nCurLayer) && m_state.selectionMask)
        std::fill_n(m_state.selectionMask.get(), m_state.maskBytes, uint8_t(0));
    m_frame.resources.GetDialogs().ShowPanel(DialogServices::kColourRangePanel, true);
}

void CVemoDoc::OnSelectInvert() {
    m_bSelectionInverted = !m_bSelectionInverted;
    ImageState& s = m_state;
    if (!s.selectionMask || s.maskBytes <= 0) return;
    uint8_t* mask = s.selectionMask.get();
    // Any nonzero mark counts as selected, so marks of 0, 1 and 2 become 1, 0 and 0. After
    // inverting, provisional marks can no longer be told from settled ones.
    for (int32_t i = 0; i < s.maskBytes; ++i)
        mask[i] = mask[i] == 0 ? 1 : 0;
    m_bRedraw = 1;
}

void CVemoDoc::OnSelectNone() {
    if (DocumentView* view = activeView()) view->ReleaseSelection();
    // The frame resets the buttons for its current tool.
    m_frame.tools.m_nCurTool = -1;
    m_frame.tools.ResetToolButtons();
}

void CVemoDoc::OnEditCut() {
    m_frame.tools.m_nPrevTool = m_frame.tools.m_nCurTool;
    // The copy must come before the erase, which changes the very pixels being copied. The undo
    // step is pushed after both.
    OnEditCopy();
    EraseSelection();
    PushUndo(kStepCut, 0, -1);
}

// ---- View points and layer growth

Point CVemoDoc::ViewToLayer(Point canvasPoint, bool flip, bool commit) {
    const int layer = m_nCurLayer;
    Point q = ZuGrim::ViewToImage(flip, m_dZoom, m_state, layer, canvasPoint.x, canvasPoint.y);
    if (!LayerStack::IsValidLayer(layer) || !m_state.layers[layer].inUse) return q;
    const LayerRecord& r = m_state.layers[layer];
    // A point exactly one past the last column or row stays; callers check their bounds.
    const int64_t dx = q.x < 0 ? q.x : q.x > r.width ? int64_t(q.x) - r.width : 0;
    // dx and dy tell how far the point lies outside, with the sign giving the side: in a layer 100
    // wide, x = 110 gives 10, x = -4 gives -4 and x = 100 gives 0. Growing to the left or top
    // moves the layer's origin, so the same canvas point is mapped a second time. If growing
    // fails, the point outside the layer is returned as it is.
    const int64_t dy = q.y < 0 ? q.y : q.y > r.height ? int64_t(q.y) - r.height : 0;
    if ((dx != 0 || dy != 0) && GrowCurrentLayer(dx, dy, commit))
        q = ZuGrim::ViewToImage(flip, m_dZoom, m_state, layer, canvasPoint.x, canvasPoint.y);
    return q;
}

// The shift is the part of the growth that goes before the old pixels. For dx = -4, addX is 4 + 15
// = 19 and shiftX is 4, so old column 0 lands in column 4 and 15 new columns follow the old ones.
// For dx = 10, addX is 25 and shiftX is 0. A dx of 0 adds nothing on that axis.
CVemoDoc::LayerGrowth CVemoDoc::GrowthToHold(int64_t dx, int64_t dy) {
    return LayerGrowth{dx != 0 ? std::llabs(dx) + kGrowthMargin : 0,
                       dy != 0 ? std::llabs(dy) + kGrowthMargin : 0, dx < 0 ? -dx : 0,
                       dy < 0 ? -dy : 0};
}

bool CVemoDoc::GrowCurrentLayer(int64_t dx, int64_t dy, bool commit) {
    return GrowCurrentLayerBy(GrowthToHold(dx, dy), commit);
}

bool CVemoDoc::GrowCurrentLayerBy(const LayerGrowth& growth, bool commit) {
    const int layer = m_nCurLayer;
    if (!LayerStack::IsValidLayer(layer)) return false;
    LayerRecord& r = m_state.layers[layer];
    if (!r.colourRows || !r.alphaPlane || r.width <= 0 || r.height <= 0) return false;
    // The shift is contained in the added size, and the row copy relies on it: the blank part
    // after the old pixels is addX - shiftX wide, and a negative width would turn into a huge
    // memset length.
    if (growth.shiftX < 0 || growth.shiftY < 0 || growth.addX < growth.shiftX ||
        growth.addY < growth.shiftY || (!commit && !MaterializeCommitted(layer)))
        return false;
    const int64_t width = int64_t(r.width) + growth.addX, height = int64_t(r.height) + growth.addY;
    const int64_t shiftX = growth.shiftX, shiftY = growth.shiftY;
    // The position moves against the shift so that the old pixels keep their place on the canvas.
    // The signs differ because posY counts upwards: with posX 10, posY 50 and a shift of 4 both
    // ways, the layer goes to 6 and 54. As posX can only fall and posY only rise, one limit is
    // checked for each.
    const int64_t posX = int64_t(r.posX) - shiftX, posY = int64_t(r.posY) + shiftY;
    const char* error = PictureSizeError(width, height);
    if (!error && (posX < INT32_MIN || posY > INT32_MAX)) error = "image too large";
    if (error) {
        if (m_pEngine) m_pEngine->SetLastError(error);
        return false;
    }

    const bool text = IsTextKind(r.kind);
    const int bits = text ? 8 : m_state.bitsPerPixel;
    LayerRecord geometry;
    ZuGrim::SetLayerGeometry(geometry, bits, static_cast<int>(width), static_cast<int>(height));
    // A text layer's colour plane holds one byte per pixel without row padding, just like its
    // alpha plane, so the sizes from SetLayerGeometry are replaced.
    if (text) {
        geometry.colourBytes = geometry.alphaBytes;
        geometry.rowBytes = geometry.width;
    }
    // The bits are rounded up to whole bytes: 13 pixels of 1 bit need (13 + 7) / 8 = 2 bytes. A
    // record whose byte counts are too small for its width and height is refused, since the row
    // copies would read past its planes.
    const int64_t oldRowNeed = (int64_t(r.width) * bits + 7) / 8;
    if (r.rowBytes < oldRowNeed || int64_t(r.rowBytes) * r.height > r.colourBytes ||
        int64_t(r.width) * r.height > r.alphaBytes)
        return false;

    // A preview's growth comes again with the next move, most often a little larger (a
    // rotation frame grows with its angle): new planes get room for twice the size.
    const int64_t room = commit ? 0 : 2;
    ImageState& s = m_state;
    // The mask of the old size first: the mask it lets go of serves the new one.
    ResizeSelectionMask(layer);
    auto colour = m_sparePlanes.Take(geometry.colourBytes, room * geometry.colourBytes);
    auto alpha = m_sparePlanes.Take(geometry.alphaBytes, room * geometry.alphaBytes);
    auto effect = m_sparePlanes.Take(geometry.alphaBytes, room * geometry.alphaBytes);
    auto mask = m_sparePlanes.Take(geometry.alphaBytes, room * geometry.alphaBytes);
    // All four planes are in hand before the layer gives up any of its own, so running out of
    // memory leaves its pixels, size and position as they were.
    if (!colour || !alpha || !effect || !mask) {
        if (m_pEngine) m_pEngine->SetLastError("out of memory");
        return false;
    }
    // The effect plane is not carried over from the old size. It starts blank, while growRow
    // writes the other three planes.
    std::memset(effect.get(), 0, static_cast<size_t>(geometry.alphaBytes));

    const bool maskFits = s.selectionMask && s.maskWidth == r.width && s.maskHeight == r.height &&
                          int64_t(s.maskBytes) >= int64_t(r.width) * r.height;
    // Without a selection every pixel may be painted; a selection (a lifted one too) does
    // not take in the pixels the layer grows by.
    const bool selection = maskFits && (m_bSelectionActive || m_bFloatingPaste);
    const uint8_t grown = selection ? 0 : 1;
    // The new planes are written once: the old rows where they land, blank (and selected
    // unless a selection is shown) around them. Packed pixels share bytes with their
    // neighbours and start from a blank plane.
    const bool wholeBytes = bits % 8 == 0;
    if (!wholeBytes) std::memset(colour.get(), 0, static_cast<size_t>(geometry.colourBytes));
    const int64_t pixelBytes = bits / 8, oldRowBytes = int64_t(r.width) * pixelBytes;
    // Here to is a row of the new planes and y the old row that lands there. With 50 old rows,
    // shiftY 4 and addY 19, the new layer has 69 rows: 0 to 3 are blank, 4 to 53 take old rows 0
    // to 49, and 54 to 68 are blank.
    auto growRow = [&](int64_t to) {
        uint8_t* colourRow = colour.get() + to * geometry.rowBytes;
        uint8_t* alphaRow = alpha.get() + to * geometry.width;
        uint8_t* maskRow = mask.get() + to * geometry.width;
        const int64_t y = to - shiftY;
        if (y < 0 || y >= r.height) {
            if (wholeBytes) std::memset(colourRow, 0, static_cast<size_t>(geometry.rowBytes));
            std::memset(alphaRow, 0, static_cast<size_t>(geometry.width));
            std::memset(maskRow, grown, static_cast<size_t>(geometry.width));
            return;
        }
        const int64_t after = geometry.width - shiftX - r.width;
        if (wholeBytes) {
            std::memset(colourRow, 0, static_cast<size_t>(shiftX * pixelBytes));
            // The clearing runs to rowBytes rather than to the last pixel, so padding at the end
            // of the row is blanked along with the new columns.
            std::memset(colourRow + shiftX * pixelBytes + oldRowBytes, 0,
                        static_cast<size_t>(geometry.rowBytes - shiftX * pixelBytes - oldRowBytes));
        }
        copyPixels(r.colourRows.get() + y * r.rowBytes, colourRow, bits, r.width, shiftX);
        const int64_t from = y * r.width;
        std::memset(alphaRow, 0, static_cast<size_t>(shiftX));
        std::memcpy(alphaRow + shiftX, r.alphaPlane.get() + from, static_cast<size_t>(r.width));
        std::memset(alphaRow + shiftX + r.width, 0, static_cast<size_t>(after));
        std::memset(maskRow, grown, static_cast<size_t>(shiftX));
        // A mask that does not match the old layer size cannot be copied row by row; the old area
        // then counts as wholly selected.
        if (maskFits)
            std::memcpy(maskRow + shiftX, s.selectionMask.get() + from,
                        static_cast<size_t>(r.width));
        else
            std::memset(maskRow + shiftX, 1, static_cast<size_t>(r.width));
        std::memset(maskRow + shiftX + r.width, grown, static_cast<size_t>(after));
    };
    // Each row is written from its own source row alone: a big layer's grows on every core.
    RowPool::Shared().Run(geometry.height, 64, [&](int first, int last) {
        for (int to = first; to < last; ++to)
            growRow(to);
    });

    // The planes of the old size serve the restore of the next preview move.
    m_sparePlanes.Keep(std::move(r.colourRows), r.colourBytes);
    m_sparePlanes.Keep(std::move(r.alphaPlane), r.alphaBytes);
    m_sparePlanes.Keep(std::move(r.effectPlane), r.alphaBytes);
    m_sparePlanes.Keep(std::move(s.selectionMask), s.maskBytes);
    // The record changes only after the rows are copied and the old planes handed over, because
    // growRow reads the old width, height and row length and Keep needs the old byte counts.
    // AdoptMask gets the record with its new size.
    r.width = geometry.width;
    r.height = geometry.height;
    r.rowBytes = geometry.rowBytes;
    r.alphaBytes = geometry.alphaBytes;
    r.colourBytes = geometry.colourBytes;
    r.posX = static_cast<int32_t>(posX);
    r.posY = static_cast<int32_t>(posY);
    r.colourRows = std::move(colour);
    r.alphaPlane = std::move(alpha);
    r.effectPlane = std::move(effect);
    s.AdoptMask(std::move(mask), r);
    if (commit) CommitLayer(layer);
    return true;
}

// ---- Selection tools

void CVemoDoc::TrackSelectionOutline() {
    // An anchor x of -1 means there is no starting point, and an anchor equal to the drag end has
    // no extent to outline. In both cases the previous rectangle stays.
    if (!m_bTrackSelection || m_ptAnchor.x == -1 || m_ptAnchor == m_ptDragEnd) return;
    if (!m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer)) return;
    const Point a = ViewToLayer(m_ptAnchor), b = ViewToLayer(m_ptDragEnd);
    Point topLeft, bottomRight;
    ZuGrim::NormalizeRect(a.x, a.y, b.x, b.y, topLeft, bottomRight);
    // Kept in layer coordinates with both corners included; FillRectSelection later turns this
    // rectangle into the mask.
    m_rcSelection = Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    if (!BeginEdit(m_nCurLayer)) return;
    ImageState& s = m_state;
    if (ResizeSelectionMask(m_nCurLayer) && s.selectionMask)
        std::fill_n(s.selectionMask.get(), s.maskBytes, uint8_t(1));
    const Rect& rc = m_rcSelection;
    ZuGrim& engine = *m_pEngine;
    engine.MarkSelectionLine(rc.left, rc.top, rc.right, rc.top, s, m_nCurLayer);
    engine.MarkSelectionLine(rc.left, rc.top, rc.left, rc.bottom, s, m_nCurLayer);
    engine.MarkSelectionLine(rc.left, rc.bottom, rc.right, rc.bottom, s, m_nCurLayer);
    engine.MarkSelectionLine(rc.right, rc.top, rc.right, rc.bottom, s, m_nCurLayer);
    EndEdit(m_nCurLayer, true);
}

void CVemoDoc::FillRectSelection() {
    ImageState& s = m_state;
    if (m_rcSelection.left == -1 || !ResizeSelectionMask(m_nCurLayer) || !s.selectionMask) return;
    std::fill_n(s.selectionMask.get(), s.maskBytes, uint8_t(0));
    // Points may lie one past the layer: only the part inside the mask is set.
    const Rect& rc = m_rcSelection;
    const int left = std::max(rc.left, 0), right = std::min(rc.right, s.maskWidth - 1);
    // Here bottom is the smaller row number and top the larger, so the loop runs upwards whichever
    // way round the rectangle was stored. In a mask 100 wide and 50 high, columns 90 to 100 and
    // rows 40 to 50 are cut to 90 to 99 and 40 to 49.
    const int bottom = std::max(std::min(rc.top, rc.bottom), 0);
    const int top = std::min(std::max(rc.top, rc.bottom), s.maskHeight - 1);
    if (left <= right)
        for (int y = bottom; y <= top; ++y)
            std::fill_n(s.selectionMask.get() + int64_t(y) * s.maskWidth + left, right - left + 1,
                        uint8_t(1));
    m_bRedraw = 1;
    m_bSelectionFilled = 1;
    UpdateLayerTitle();
}

void CVemoDoc::SelectCircle(Point press, Point p) {
    if (!LayerStack::IsValidLayer(m_nCurLayer)) return;
    // The circle is centred on p and passes through press: press (10, 10) and p (13, 14) give a
    // radius of 5 around (13, 14). The distance is cut to a whole number, and below one pixel the
    // earlier mask is left untouched.
    const Point a = ViewToLayer(press), c = ViewToLayer(p);
    const double dx = double(c.x) - a.x, dy = double(c.y) - a.y;
    const double distance = std::sqrt(dx * dx + dy * dy);
    const int radius = distance < INT_MAX ? static_cast<int>(distance) : INT_MAX;
    if (radius == 0) return;
    ImageState& s = m_state;
    if (!ResizeSelectionMask(m_nCurLayer) || !s.selectionMask) return;
    std::fill_n(s.selectionMask.get(), s.maskBytes, uint8_t(0));
    ZuGrim::MarkMaskCircle(c.x, c.y, radius, s, m_nCurLayer);
    const auto clampInt = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
    };
    // The sums are made in 64 bits because a radius near INT_MAX would overflow an int. Right and
    // bottom stop at the mask's size, while left and top may be negative.
    m_rcSelection = Rect{clampInt(int64_t(c.x) - radius), clampInt(int64_t(c.y) - radius),
                         clampInt(std::min<int64_t>(s.maskWidth, int64_t(c.x) + radius)),
                         clampInt(std::min<int64_t>(s.maskHeight, int64_t(c.y) + radius))};
}

void CVemoDoc::DrawFreeSelection(Point from, Point to) {
    if (!m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer) ||
        Layers().GetLastVisibleLayer() == kNoLayer)
        return;
    // Going back to the committed layer comes before sizing the mask, since the layer may return
    // with another size. DrawSelectionLine skips this step and adds its line to what is already
    // there.
    RestoreCommittedLayer(false, m_nCurLayer);
    ResizeSelectionMask(m_nCurLayer);
    const Point a = ViewToLayer(from), b = ViewToLayer(to);
    if (!BeginEdit(m_nCurLayer)) return;
    m_pEngine->MarkSelectionLine(a.x, a.y, b.x, b.y, m_state, m_nCurLayer);
    EndEdit(m_nCurLayer, false);
}

void CVemoDoc::DrawSelectionLine(Point from, Point to) {
    if (!m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer)) return;
    ResizeSelectionMask(m_nCurLayer);
    const Point a = ViewToLayer(from), b = ViewToLayer(to);
    if (!BeginEdit(m_nCurLayer)) return;
    m_pEngine->MarkSelectionLine(a.x, a.y, b.x, b.y, m_state, m_nCurLayer);
    EndEdit(m_nCurLayer, true);
}

// Run before a pass that adds to the selection, in the wand's add mode and in the colour range
// modes other than 0, so that marks of the pass before count as settled.
void CVemoDoc::CommitProvisionalSelection() {
    ImageState& s = m_state;
    if (!s.selectionMask) return;
    uint8_t* mask = s.selectionMask.get();
    for (int32_t i = 0; i < s.maskBytes; ++i)
        if (mask[i] == 2) mask[i] = 1;
}

// False is kept for failures the user has already been told about. When there is nothing to work
// on, such as a text layer or no mask, the result is true.
bool CVemoDoc::MagicWandAt(Point p) {
    if (!m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer)) return true;
    // The wand reads colour rows; the tool command keeps it off text layers.
    if (IsTextKind(m_state.layers[m_nCurLayer].kind)) return true;
    const Point q = ViewToLayer(p);
    ImageState& s = m_state;
    if (!ResizeSelectionMask(m_nCurLayer) || !s.selectionMask) return true;
    // The wand marks the mask as it grows: the selection as it was comes back from a copy
    // when the growth runs out of memory.
    const size_t maskBytes = s.maskBytes > 0 ? size_t(s.maskBytes) : 0;
    PlaneBytes before = AllocateBytes(maskBytes);
    if (!before) {
        m_pEngine->SetLastError(kNoMemory);
        TellRoutineFailure(kWandName);
        return false;
    }
    // Copied before the marks are settled or cleared below, so a failed wand brings back the
    // selection from before that step too.
    std::memcpy(before.get(), s.selectionMask.get(), maskBytes);
    if (m_bWandAddMode)
        CommitProvisionalSelection();
    else
        std::fill_n(s.selectionMask.get(), s.maskBytes, uint8_t(0));
    if (!BeginEdit(m_nCurLayer)) return true;
    if (!m_pEngine->MagicWand(q.x, q.y, s, m_nCurLayer, s.selectionMask.get(),
                              m_frame.tools.m_nToolOption1)) {
        std::memcpy(s.selectionMask.get(), before.get(), maskBytes);
        TellRoutineFailure(kWandName);
        return false;
    }
    EndEdit(m_nCurLayer, true);
    m_bRedraw = 1;
    return true;
}

void CVemoDoc::SelectColorRange(Point p) {
    if (!m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer)) return;
    if (RefuseTextLayer()) return;
    // The preview base comes back before the colour is sampled, so the sample is not read from the
    // changes of the last pass.
    RestorePreviewBase(true, m_nCurLayer);
    ImageState& s = m_state;
    // An x of -1 brings no new point, and a point outside the layer is ignored; either way the
    // search uses the colour sampled last. The sample is stored with red and blue swapped and is
    // swapped back for the search: 0x112233 is kept as 0x332211.
    if (p.x != -1) {
        const Point q = ViewToLayer(p);
        if (ZuGrim::IsInsideLayer(s, m_nCurLayer, q.x, q.y))
            m_frame.tools.m_crRangeSample = ZuGrim::SwapRedBlue(
                m_pEngine->GetLayerPixelColor(s, m_nCurLayer, q.x, q.y) & 0xFFFFFF);
    }
    DialogServices& dialogs = m_frame.resources.GetDialogs();
    const int tolerance = dialogs.GetColourRangeTolerance();
    if (!ResizeSelectionMask(m_nCurLayer) || !s.selectionMask) return;
    if (dialogs.GetColourRangeMode() == 0)
        ResetColourRange();
    else
        CommitProvisionalSelection();
    if (!BeginEdit(m_nCurLayer)) return;
    const int count = m_pEngine->SelectColorRange(
        ZuGrim::SwapRedBlue(m_frame.tools.m_crRangeSample), tolerance, s, m_nCurLayer);
    EndEdit(m_nCurLayer, true);

    const LayerRecord& r = s.layers[m_nCurLayer];
    // Worked out in doubles, as width times height may exceed an int. In a layer of 200 by 100,
    // 500 matching pixels give 2.50.
    const double share = double(count) / (double(r.width) * double(r.height)) * 100.0;
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%d   (%.2f)%s           ", count, share, "%");
    dialogs.SetColourRangeCaption(u"픽셀수 " + asciiToUtf16(numbers));

    // The result becomes the new preview base, on which the next pass builds in the adding modes.
    // Mode 0 goes back to the committed layer through ResetColourRange instead.
    SavePreviewBase(m_nCurLayer);
    m_bSelectionFilled = m_bSelectionActive = 1;
    UpdateLayerTitle();
    m_bRedraw = 1;
    if (DocumentView* view = activeView()) {
        view->Invalidate(true);
        view->SetTimer(DocumentView::kBlinkTimer, kBlinkMilliseconds);
    }
    // ResetColourRange goes through OnSelectNone, which sets m_nCurTool to -1, so the colour range
    // tool is made current again.
    m_frame.tools.m_nCurTool = Cmd::kColourRangeTool;
}

void CVemoDoc::ResetColourRange() {
    RestoreCommittedLayer(true, m_nCurLayer);
    OnSelectNone();
    if (m_state.selectionMask && m_state.maskBytes > 0)
        std::fill_n(m_state.selectionMask.get(), m_state.maskBytes, uint8_t(0));
}

void CVemoDoc::CancelColourRange() {
    RestoreCommittedLayer(true, m_nCurLayer);
    // The command dropped any selection before the panel opened, so nothing the panel
    // selected may stay behind Cancel, neither in the title nor in the menus.
    OnSelectNone();
}

// Unlike OnSelectNone, this leaves the current tool alone, which lets startSelectionTool call it
// right after setting the new one.
void CVemoDoc::ResetSelection() {
    DocumentView* view = activeView();
    if (view) view->ReleaseSelection();
    if (view) view->Invalidate(true);
    m_bRedraw = 1;
}

void CVemoDoc::OnSelectionBlink(int, int mayFill, int closed) {
    if (!m_bTrackSelection) return;
    bool filled = false;
    // An outline is filled at the first blink that finds it closed and allowed to fill.
    // FillRectSelection and SelectColorRange set m_bSelectionFilled themselves, having already
    // written the mask, so no fill follows theirs.
    if (mayFill && closed && !m_bSelectionFilled) {
        // Set first, so that a failure is told once rather than at every blink.
        m_bSelectionFilled = 1;
        if (m_pEngine && LayerStack::IsValidLayer(m_nCurLayer) &&
            !m_pEngine->FillSelectionOutline(m_state, m_nCurLayer))
            TellRoutineFailure(kOutlineFillName);
        m_bRedraw = 1;
        filled = true;
    }
    // The compositor draws a shadow from the layer's effect plane, so a shadowed layer
    // needs no more than a repaint either; a blink alone, only the outline's.
    DocumentView* view = activeView();
    if (!view) return;
    if (filled)
        view->Invalidate(false);
    else
        view->InvalidateSelectionOutline();
}

void CVemoDoc::EraseSelection() {
    const int tool = m_frame.tools.m_nCurTool;
    // A closed path can stand in for a selection, but just while one of the two path tools is
    // current.
    const bool pathClosed =
        m_bPathClosed && (tool == Cmd::kMakePath || tool == Cmd::kMovePathPoint);
    if (!m_bSelectionActive && !pathClosed) return;
    if (!m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer)) return;
    RestoreCommittedLayer(true, m_nCurLayer);
    WaitCursor wait(activeView());
    // The feather writes the layer's effect plane itself; the committed layer gives it back.
    if (!MaterializeCommitted(m_nCurLayer) || !BeginEdit(m_nCurLayer)) return;
    // Erasing is done by the feathering itself, with a width of at least 3: a setting of 0 is used
    // as 3, a setting of 10 as it is.
    m_pEngine->FeatherSelection(m_state, m_nCurLayer, std::max(m_frame.tools.m_nToolFeather, 3));
    EndEdit(m_nCurLayer, true);
}
