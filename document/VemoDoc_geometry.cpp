#include "document/VemoDoc.h"

#include "document/DialogServices.h"
#include "document/DocumentFrame.h"
#include "document/DocumentView.h"
#include "document/HistorySteps.h"
#include "document/PlaneRoom.h"
#include "document/StateCopy.h"
#include "image/Resample.h"
#include "image/RowPool.h"
#include "platform/CheckedSize.h"
#include "platform/ProgressSink.h"
#include "platform/Prompter.h"
#include "res/CommandIds.h"
#include "res/DocumentTexts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr char16_t kCanvasHasText[] =
    u"[글] 또는 [말풍선] 레이어가 포함되어 있습니다. [레스터 형식 변환] 후 다시 실행하십시요.";
constexpr char16_t kLayerIsText[] = u"[글]레이어 입니다. [레스터 형식 변환] 후 다시 실행하십시요.";
constexpr char16_t kLayerIsBalloon[] =
    u"[말풍선]레이어 입니다. [레스터 형식 변환] 후 다시 실행하십시요.";

std::vector<int> layerList(const CVemoDoc& doc) {
    std::vector<int> layers;
    for (int layer = doc.HeadLayer();
         LayerStack::IsValidLayer(layer) && layers.size() < size_t(kMaxLayers);
         layer = doc.State().layers[layer].NextLayer())
        layers.push_back(layer);
    return layers;
}

// The selection mask a row at a time, as ZuGrim::GetMaskValue reads it: 0 beyond the
// mask's own size.
class MaskRows {
public:
    explicit MaskRows(const ImageState& s)
        : m_mask(s.selectionMask.get()), m_width(s.maskWidth), m_height(s.maskHeight),
          m_bytes(s.maskBytes) {}
    // Null beyond the mask; columns holds how many of the row's values exist.
    const uint8_t* Row(int y, int& columns) const {
        columns = 0;
        if (!m_mask || m_width <= 0 || y < 0 || y >= m_height) return nullptr;
        const int64_t start = int64_t(y) * m_width;
        columns = int(std::clamp<int64_t>(m_bytes - start, 0, m_width));
        return columns > 0 ? m_mask + start : nullptr;
    }

private:
    const uint8_t* m_mask;
    int m_width;
    int m_height;
    int64_t m_bytes;
};

bool isIndexedDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8;
}

uint8_t readIndex(const uint8_t* row, int bits, int x) {
    if (bits == 8) return row[x];
    if (bits == 4) return static_cast<uint8_t>((row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F);
    return static_cast<uint8_t>((row[x / 8] >> (7 - (x & 7))) & 1);
}

// The layer's old planes, taken out of its record while it is rebuilt.
LayerBuffers takePlanes(LayerRecord& r) {
    LayerBuffers old;
    old.colourRows = std::move(r.colourRows);
    old.alphaPlane = std::move(r.alphaPlane);
    old.effectPlane = std::move(r.effectPlane);
    old.textBuffer = std::move(r.textBuffer);
    old.width = r.width;
    old.height = r.height;
    old.rowBytes = r.rowBytes;
    old.colourBytes = r.colourBytes;
    old.alphaBytes = r.alphaBytes;
    old.textLength = r.textLength;
    return old;
}

void givePlanesBack(LayerRecord& r, LayerBuffers& old) {
    r.colourRows = std::move(old.colourRows);
    r.alphaPlane = std::move(old.alphaPlane);
    r.effectPlane = std::move(old.effectPlane);
    r.textBuffer = std::move(old.textBuffer);
    r.width = old.width;
    r.height = old.height;
    r.rowBytes = old.rowBytes;
    r.colourBytes = old.colourBytes;
    r.alphaBytes = old.alphaBytes;
    r.textLength = old.textLength;
}

// A rebuilt layer's size as InitLayer makes it: never smaller than the canvas.
bool layerSizeAllowed(int64_t width, int64_t height, int canvasWidth, int canvasHeight) {
    return !PictureSizeError(width, height) &&
           !PictureSizeError(std::max<int64_t>(width, canvasWidth),
                             std::max<int64_t>(height, canvasHeight));
}

// Whether the layers fit rebuilt at the sizes newSize gives (never smaller than the canvas):
// each layer's growth, and one layer's new planes while its old ones still stand. When
// not, the refusal names the new canvas.
template <typename NewSize>
bool roomForRebuild(CVemoDoc& doc, const std::vector<int>& layers, int canvasWidth,
                    int canvasHeight, NewSize newSize) {
    const ImageState& s = doc.State();
    uint64_t growth = 0, largest = 0;
    for (int layer : layers) {
        const LayerRecord& r = s.layers[layer];
        const auto [width, height] = newSize(r);
        const uint64_t after =
            LayerMemoryBytes(int(std::max<int64_t>(width, canvasWidth)),
                             int(std::max<int64_t>(height, canvasHeight)), s.bitsPerPixel);
        const uint64_t before = LayerMemoryBytes(r.width, r.height, s.bitsPerPixel);
        growth += after > before ? after - before : 0;
        largest = std::max(largest, after);
    }
    return RoomForPicture(&doc.Frame().resources.GetPrompter(), canvasWidth, canvasHeight,
                          growth + largest);
}

// Rotation terms of the image library's turns (positive degrees clockwise on screen in
// the bottom-up frame), with quarter turns exact.
void rotationTerms(double degrees, double& c, double& s) {
    const double a = -degrees * std::acos(-1.0) / 180.0;
    c = std::cos(a);
    s = std::sin(a);
    if (std::fabs(c - std::round(c)) < 1e-9) c = std::round(c);
    if (std::fabs(s - std::round(s)) < 1e-9) s = std::round(s);
}

// A side scaled by factor, rounded.
int64_t scaledSide(double factor, int value) {
    return static_cast<int64_t>(factor * value + 0.5);
}

int clampToInt(double v) {
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

} // namespace

// Rebuilds the layer with blank planes at a new size and place, handing its old planes
// to old; its text stays with it. False, with the layer as it was, when that fails. When
// the committed copy was the layer itself, oldIsCommitted says that old's planes are that
// copy's: the caller hands them over with keepOldAsCommitted once it has read them, in
// place of a copy made before the layer changed.
bool CVemoDoc::rebuildLayerHandingOldPlanes(int layer, int width, int height, int x, int y,
                                            int canvasWidth, int canvasHeight, LayerBuffers& old,
                                            bool& oldIsCommitted) {
    ImageState& s = m_state;
    LayerRecord& r = s.layers[layer];
    const int savedCanvasWidth = s.canvasWidth, savedCanvasHeight = s.canvasHeight;
    const int savedX = r.posX, savedY = r.posY;
    oldIsCommitted = m_committedIsLive[size_t(layer)];
    const LayerRecord& c = m_committed.layers[layer];
    // As MaterializeCommitted: the copy's planes are the layer's sizes.
    if (oldIsCommitted && (r.colourBytes != c.colourBytes || r.alphaBytes != c.alphaBytes))
        return false;
    CheckCommittedIsLive(layer);
    old = takePlanes(r);
    LayerStack::InitArgs a = LayerStack::InitArgs::ForSlot(s, layer);
    a.x = x;
    a.y = y;
    a.width = width;
    a.height = height;
    a.canvasWidth = canvasWidth;
    a.canvasHeight = canvasHeight;
    a.hasPicture = r.hasPicture;
    a.kind = r.kind;
    a.baseLayer = r.baseLayer;
    if (!Layers().InitLayer(a)) {
        givePlanesBack(r, old);
        s.canvasWidth = savedCanvasWidth;
        s.canvasHeight = savedCanvasHeight;
        r.posX = savedX;
        r.posY = savedY;
        return false;
    }
    if (IsTextKind(r.kind) && old.textBuffer) {
        r.textBuffer = std::move(old.textBuffer);
        r.textLength = old.textLength;
    }
    if (oldIsCommitted) m_committedIsLive[size_t(layer)] = false;
    return true;
}

// The committed copy takes the planes the layer had before rebuildLayerHandingOldPlanes, which
// nothing has written since: the bytes a copy made then would hold.
void CVemoDoc::keepOldAsCommitted(int layer, LayerBuffers& old) {
    LayerRecord& c = m_committed.layers[layer];
    c.colourRows = std::move(old.colourRows);
    c.alphaPlane = std::move(old.alphaPlane);
    c.effectPlane = std::move(old.effectPlane);
}

// ---- Flips

namespace {

enum class Flip { kHorizontal, kVertical };

bool flipLayer(CVemoDoc& doc, ImageState& s, int layer, Flip flip) {
    if (!doc.Engine() || !doc.BeginEdit(layer)) return false;
    ZuGrim& engine = *doc.Engine();
    if (flip == Flip::kHorizontal)
        engine.FlipLayerHorizontal(s, layer);
    else
        engine.FlipLayerVertical(s, layer);
    // The library paints text planes as full coverage, which would turn the letters into
    // blocks; their coverage is mirrored like the alpha instead.
    const LayerRecord& r = s.layers[layer];
    if (IsTextKind(r.kind) && r.colourRows && s.workColour && s.workSize == r.colourBytes &&
        int64_t(r.rowBytes) * r.height <= r.colourBytes && r.rowBytes >= r.width) {
        for (int y = 0; y < r.height; ++y) {
            const int from = flip == Flip::kVertical ? r.height - 1 - y : y;
            const uint8_t* in = r.colourRows.get() + int64_t(from) * r.rowBytes;
            uint8_t* out = s.workColour.get() + int64_t(y) * r.rowBytes;
            if (flip == Flip::kHorizontal)
                std::reverse_copy(in, in + r.width, out);
            else
                std::memcpy(out, in, size_t(r.width));
        }
    }
    doc.EndEdit(layer, true);
    return true;
}

} // namespace

void CVemoDoc::OnCanvasFlipHorizontal() {
    if (!m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer)) return;
    dropSelectionForGeometry();
    SaveAllLayersToUndoStep();
    FlipAllLayers(true);
    PushUndo(kStepFlipHorizontal, kUndoCanvasRotated, kNoLayer);
    endGeometryTool();
}

void CVemoDoc::OnCanvasFlipVertical() {
    if (!m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer)) return;
    dropSelectionForGeometry();
    SaveAllLayersToUndoStep();
    FlipAllLayers(false);
    PushUndo(kStepFlipVertical, kUndoCanvasRotated, kNoLayer);
    endGeometryTool();
}

void CVemoDoc::OnLayerFlipHorizontal() {
    if (!IsLayerInList(m_nCurLayer)) return;
    dropSelectionForGeometry();
    if (flipLayer(*this, m_state, m_nCurLayer, Flip::kHorizontal))
        PushUndo(kStepLayerFlipHorizontal, kUndoLayerChanged, kNoLayer);
    endGeometryTool();
}

void CVemoDoc::OnLayerFlipVertical() {
    if (!IsLayerInList(m_nCurLayer)) return;
    dropSelectionForGeometry();
    if (flipLayer(*this, m_state, m_nCurLayer, Flip::kVertical))
        PushUndo(kStepLayerFlipVertical, kUndoLayerChanged, kNoLayer);
    endGeometryTool();
}

void CVemoDoc::FlipAllLayers(bool horizontal) {
    for (int layer : layerList(*this))
        if (!flipLayer(*this, m_state, layer, horizontal ? Flip::kHorizontal : Flip::kVertical))
            break;
}

// ---- Quarter and free turns of whole layers

namespace {

// A layer's turn: its box (the turned layer's own size) and its new place.
struct TurnPlan {
    int layer, width, height, x, y;
};

// What a turned layer is made of, got before the first layer changes: planes of its new
// size, each either new or the committed copy's, which the committed copy gives up when
// it takes the layer's old planes.
struct TurnTarget {
    LayerRecord geometry;
    PlaneBytes colour, alpha, effect, mask;
    bool colourFromCommitted = false, alphaFromCommitted = false, effectFromCommitted = false;
    bool masksLikePrevious = false; // the layer before leaves it a mask of its size
};

bool prepareTurnTargets(const CVemoDoc& doc, const std::vector<TurnPlan>& plans, int canvasWidth,
                        int canvasHeight, bool selectionActive, std::vector<TurnTarget>& targets) {
    const ImageState& s = doc.State();
    targets.resize(plans.size());
    for (size_t i = 0; i < plans.size(); ++i) {
        const TurnPlan& plan = plans[i];
        TurnTarget& t = targets[i];
        // Never smaller than the canvas, as a rebuilt layer is.
        ZuGrim::SetLayerGeometry(t.geometry, s.bitsPerPixel, std::max(plan.width, canvasWidth),
                                 std::max(plan.height, canvasHeight));
        const LayerRecord& c = doc.Committed().layers[plan.layer];
        t.colourFromCommitted = c.colourRows && c.colourBytes == t.geometry.colourBytes;
        t.alphaFromCommitted = c.alphaPlane && c.alphaBytes == t.geometry.alphaBytes;
        t.effectFromCommitted = c.effectPlane && c.alphaBytes == t.geometry.alphaBytes;
        const size_t colourBytes = size_t(t.geometry.colourBytes),
                     alphaBytes = size_t(t.geometry.alphaBytes);
        if (!t.colourFromCommitted && !(t.colour = AllocateBytes(colourBytes))) return false;
        if (!t.alphaFromCommitted && !(t.alpha = AllocateBytes(alphaBytes))) return false;
        if (!t.effectFromCommitted && !(t.effect = AllocateBytes(alphaBytes))) return false;
        // Without a selection every rebuilt layer gets a mask that selects it whole; a layer
        // of the previous one's size takes that one over, as only the last mask stays.
        if (!selectionActive) {
            t.masksLikePrevious =
                i > 0 && targets[i - 1].geometry.alphaBytes == t.geometry.alphaBytes;
            if (!t.masksLikePrevious) {
                if (!(t.mask = AllocateBytes(alphaBytes))) return false;
                std::memset(t.mask.get(), 1, alphaBytes);
            }
        }
    }
    return true;
}

// The committed copy takes the layer's planes and fields as a commit would copy them, and
// hands back the planes it held.
void commitByMove(ImageState& s, ImageState& committed, bool& committedIsLive, int layer,
                  LayerBuffers& released) {
    LayerRecord& r = s.layers[layer];
    LayerRecord& c = committed.layers[layer];
    released.colourRows = std::move(c.colourRows);
    released.alphaPlane = std::move(c.alphaPlane);
    released.effectPlane = std::move(c.effectPlane);
    c.colourRows = std::move(r.colourRows);
    c.alphaPlane = std::move(r.alphaPlane);
    c.effectPlane = std::move(r.effectPlane);
    c.textBuffer = std::move(r.textBuffer);
    c.CopyFieldsFrom(r);
    committedIsLive = false;
    committed.bitsPerPixel = s.bitsPerPixel;
    committed.paletteEntries = s.paletteEntries;
    committed.sourceType = s.sourceType;
    committed.imageBytes = s.imageBytes;
    committed.pixelCount = s.pixelCount;
    committed.canvasHeight = s.canvasHeight;
    committed.canvasWidth = s.canvasWidth;
}

// Fills what the turn leaves unwritten with a blank layer's bytes (white, transparent):
// the row ends past the pixels and whatever of the layer lies beyond the turned box. Only
// 24-bit rows are written whole by the turn; other depths start from a blank plane.
void fillBesideTurn(const LayerRecord& r, int bitsPerPixel, int boxWidth, int boxHeight,
                    uint8_t* colour, uint8_t* alpha) {
    const int columns = std::clamp(boxWidth, 0, r.width), rows = std::clamp(boxHeight, 0, r.height);
    if (bitsPerPixel != 24) {
        std::memset(colour, 0xFF, size_t(r.colourBytes));
        if (!isIndexedDepth(bitsPerPixel)) {
            std::memset(alpha, 0, size_t(r.alphaBytes));
            return;
        }
    }
    for (int y = 0; y < r.height; ++y) {
        const int written = y < rows ? columns : 0;
        if (bitsPerPixel == 24) {
            uint8_t* row = colour + int64_t(y) * r.rowBytes;
            std::memset(row + int64_t(written) * 3, 0xFF,
                        size_t(r.rowBytes - int64_t(written) * 3));
        }
        uint8_t* alphaRow = alpha + int64_t(y) * r.width;
        std::memset(alphaRow + written, 0, size_t(r.width - written));
    }
}

// Turns every planned layer: the committed copy takes each layer's old planes and is the
// turn's source, and the turn writes the new planes once. False, with the document as it
// was, when the new planes cannot be had.
bool turnLayers(CVemoDoc& doc, ImageState& s, ImageState& committed,
                std::array<bool, kMaxLayers>& committedIsLive, const std::vector<TurnPlan>& plans,
                double degrees, int canvasWidth, int canvasHeight) {
    const bool selectionActive = doc.SelectionActive();
    std::unique_ptr<RgbQuad[]> palette;
    if (s.paletteEntries > 0 && s.palette) {
        bool failed = false;
        palette = CopyBuffer(s.palette.get(), s.paletteEntries, failed);
        if (failed) return false;
    }
    std::vector<TurnTarget> targets;
    if (!prepareTurnTargets(doc, plans, canvasWidth, canvasHeight, selectionActive, targets)) {
        doc.Engine()->SetLastError("out of memory");
        return false;
    }
    if (palette) committed.palette = std::move(palette);

    for (size_t i = 0; i < plans.size(); ++i) {
        const TurnPlan& plan = plans[i];
        TurnTarget& t = targets[i];
        LayerRecord& r = s.layers[plan.layer];
        LayerBuffers released;
        commitByMove(s, committed, committedIsLive[size_t(plan.layer)], plan.layer, released);

        // The new geometry and canvas header, as a rebuild at the new size makes them.
        s.canvasWidth = canvasWidth;
        s.canvasHeight = canvasHeight;
        r.textLength = 0;
        r.width = t.geometry.width;
        r.height = t.geometry.height;
        r.rowBytes = t.geometry.rowBytes;
        r.alphaBytes = t.geometry.alphaBytes;
        r.colourBytes = t.geometry.colourBytes;
        r.posX = plan.x;
        r.posY = plan.y;
        r.shadowSize = 0;
        s.imageBytes = canvasHeight * ZuGrim::CalcRowBytes(s.bitsPerPixel, canvasWidth);
        s.pixelCount = canvasWidth * canvasHeight;
        if (s.paletteEntries == 0) s.palette.reset();
        if (t.mask)
            s.AdoptMask(std::move(t.mask), r);
        else if (t.masksLikePrevious)
            s.AdoptMask(std::move(s.selectionMask), r);

        // The turn writes through the edit buffers: the new planes stand in for them.
        s.workColour = t.colourFromCommitted ? std::move(released.colourRows) : std::move(t.colour);
        s.workAlpha = t.alphaFromCommitted ? std::move(released.alphaPlane) : std::move(t.alpha);
        s.workSize = r.colourBytes;
        s.workAlphaBytes = r.alphaBytes;
        r.effectPlane =
            t.effectFromCommitted ? std::move(released.effectPlane) : std::move(t.effect);
        ZeroBytes(r.effectPlane.get(), size_t(r.alphaBytes));
        fillBesideTurn(r, s.bitsPerPixel, plan.width, plan.height, s.workColour.get(),
                       s.workAlpha.get());
        doc.Engine()->RotateLayer(committed, s, plan.layer, float(degrees));
        r.colourRows = std::move(s.workColour);
        r.alphaPlane = std::move(s.workAlpha);
        s.workSize = 0;
        s.workAlphaBytes = 0;
        s.MarkLayerChanged(plan.layer);
    }
    return true;
}

} // namespace

// ---- Rotations

void CVemoDoc::OnCanvasRotateRight() {
    RotateCommand(kStepCanvasRotateRight, 90, true);
}

void CVemoDoc::OnCanvasRotateLeft() {
    RotateCommand(kStepCanvasRotateLeft, -90, true);
}

void CVemoDoc::OnCanvasRotate180() {
    RotateCommand(kStepCanvasRotate180, 180, true);
}

void CVemoDoc::OnLayerRotateRight() {
    RotateCommand(kStepLayerRotateRight, 90, false);
}

void CVemoDoc::OnLayerRotateLeft() {
    RotateCommand(kStepLayerRotateLeft, -90, false);
}

void CVemoDoc::OnLayerRotate180() {
    RotateCommand(kStepLayerRotate180, 180, false);
}

bool CVemoDoc::RotateCommand(std::u16string_view stepName, double degrees, bool wholeCanvas) {
    if (wholeCanvas) SaveAllLayersToUndoStep();
    dropSelectionForGeometry();
    const bool done = RotateLayers(degrees, wholeCanvas);
    if (done) {
        m_dLastAngle = degrees;
        PushUndo(stepName, wholeCanvas ? kUndoCanvasRotated : kUndoLayerChanged, kNoLayer);
    }
    endGeometryTool();
    return done;
}

bool CVemoDoc::RotateLayers(double degrees, bool wholeCanvas) {
    WaitCursor wait(activeView());
    if (!m_pEngine || !IsLayerInList(m_nCurLayer)) return false;
    ImageState& s = m_state;
    std::vector<int> targets;
    int canvasWidth = s.canvasWidth, canvasHeight = s.canvasHeight;
    Point canvasCorners[4];
    if (wholeCanvas) {
        targets = layerList(*this);
        for (int layer : targets)
            if (IsTextKind(s.layers[layer].kind)) {
                m_frame.resources.GetPrompter().ShowMessage(kCanvasHasText);
                return false;
            }
        ZuGrim::CalcRotation(true, s.canvasWidth, s.canvasHeight, float(degrees), canvasCorners,
                             canvasWidth, canvasHeight);
    } else {
        const uint8_t kind = s.layers[m_nCurLayer].kind;
        if (kind == kLayerText || kind == kLayerBalloon) {
            m_frame.resources.GetPrompter().ShowMessage(kind == kLayerText ? kLayerIsText
                                                                           : kLayerIsBalloon);
            return false;
        }
        targets = {m_nCurLayer};
    }
    if (!activeView()) return false;

    // Every new size and place is worked out and checked before the first layer changes.
    std::vector<TurnPlan> plans;
    if (const char* error = PictureSizeError(canvasWidth, canvasHeight)) {
        m_pEngine->SetLastError(error);
        return false;
    }
    double c = 1, sn = 0;
    rotationTerms(degrees, c, sn);
    for (int layer : targets) {
        const LayerRecord& r = s.layers[layer];
        Point corners[4];
        int width = 0, height = 0;
        ZuGrim::CalcRotation(true, r.width, r.height, float(degrees), corners, width, height);
        if (!layerSizeAllowed(width, height, canvasWidth, canvasHeight)) {
            m_pEngine->SetLastError("image too large");
            return false;
        }
        TurnPlan plan{layer, width, height, r.posX, r.posY};
        if (wholeCanvas) {
            // The layer goes where turning the whole canvas takes it: its bottom-left
            // corner sits at (posX, -posY) in the canvas's bottom-up frame.
            const double ox = r.posX, oy = -double(r.posY);
            const int tx = clampToInt(std::round(ox * c - oy * sn));
            const int ty = clampToInt(std::round(ox * sn + oy * c));
            plan.x = corners[0].x + tx - canvasCorners[0].x;
            plan.y = -(corners[0].y + ty - canvasCorners[0].y);
        }
        plans.push_back(plan);
    }

    if (!turnLayers(*this, m_state, m_committed, m_committedIsLive, plans, degrees, canvasWidth,
                    canvasHeight))
        return false;
    m_nEditAreaLayer = kNoLayer;
    // The compositor keeps its last picture while a selection is shown; the layers are new.
    m_bRedraw = 1;
    if (ProgressSink* progress = m_frame.bar.GetProgressSink()) progress->SetProgress(0);
    if (DocumentView* view = activeView()) view->Invalidate(true);
    ResizeSelectionMask(m_nCurLayer);
    finishCanvasChange();
    return true;
}

// ---- Canvas size

void CVemoDoc::OnCanvasSize() {
    if (!m_frame.tools.SelectTool(Cmd::kCanvasSize)) return;
    const std::optional<DialogServices::CanvasSize> answer =
        m_frame.resources.GetDialogs().RunCanvasSizeDialog(*this, m_state.canvasWidth,
                                                           m_state.canvasHeight);
    if (!answer || !m_frame.windows.HasActiveChildWindow()) return;
    m_frame.answers.m_nResultWidth = answer->width;
    m_frame.answers.m_nResultHeight = answer->height;
    m_frame.answers.m_nCanvasAnchor = answer->anchor;
    dropSelectionForGeometry();
    SaveAllLayersToUndoStep();
    if (ResizeCanvas(answer->width, answer->height, answer->anchor))
        PushUndo(kStepCanvasSize, kUndoImageResized, kNoLayer);
    m_frame.tools.ResetToolButtons();
    endGeometryTool();
}

bool CVemoDoc::ResizeCanvas(int width, int height, int anchor) {
    ImageState& s = m_state;
    if (width == s.canvasWidth && height == s.canvasHeight) return false;
    if (!m_pEngine || anchor < 0 || anchor > 8) return false;
    const std::vector<int> layers = layerList(*this);
    if (const char* error = PictureSizeError(width, height)) {
        m_pEngine->SetLastError(error);
        return false;
    }
    for (int layer : layers)
        if (!layerSizeAllowed(s.layers[layer].width, s.layers[layer].height, width, height)) {
            m_pEngine->SetLastError("image too large");
            return false;
        }
    const auto grown = [&](const LayerRecord& r) {
        return std::pair<int64_t, int64_t>(std::max(r.width, width), std::max(r.height, height));
    };
    if (!roomForRebuild(*this, layers, width, height, grown)) {
        m_pEngine->SetLastError("not enough memory");
        return false;
    }
    if (ProgressSink* progress = m_frame.bar.GetProgressSink()) progress->SetProgress(0);
    WaitCursor wait(activeView());

    // Twice the share of the size difference that goes left of (below) the old canvas.
    const int shareX = anchor % 3;     // left 0, centre 1, right 2
    const int shareY = 2 - anchor / 3; // rows count upward: top 2, middle 1, bottom 0
    for (int layer : layers) {
        LayerRecord& r = s.layers[layer];
        const int oldWidth = r.width, oldHeight = r.height;
        const int dx = width - oldWidth, dy = height - oldHeight;
        const int column = std::max(shareX * dx / 2, 0);
        const int row = std::max(shareY * dy / 2, 0);
        const int x = r.posX - std::max(shareX * -dx / 2, 0);
        const int y = r.posY + std::max(shareY * -dy / 2, 0);
        LayerBuffers old;
        bool oldIsCommitted = false;
        if (!rebuildLayerHandingOldPlanes(layer, std::max(oldWidth, width),
                                          std::max(oldHeight, height), x, y, width, height, old,
                                          oldIsCommitted))
            break;
        const bool began = BeginEdit(layer);
        if (began) {
            PlaceOldPlanes(layer, old, column, row);
            EndEdit(layer, true);
        }
        if (oldIsCommitted) keepOldAsCommitted(layer, old);
        if (!began) break;
    }
    ResizeSelectionMask(m_nCurLayer);
    finishCanvasChange();
    return true;
}

void CVemoDoc::PlaceOldPlanes(int layer, const LayerBuffers& old, int column, int row) {
    ImageState& s = m_state;
    LayerRecord& r = s.layers[layer];
    if (!s.workColour || !s.workAlpha || !old.colourRows || !old.alphaPlane) return;
    const bool text = IsTextKind(r.kind);
    const int bits = text ? 8 : s.bitsPerPixel;
    const int pixelBytes = text ? 1 : 3;
    const MaskRows mask(s);
    r.hasPicture = 1;
    // Old pixels land inside the new planes for every anchor; the clip only guards.
    const int columns = std::min(old.width, r.width - column);
    const int rows = std::min(old.height, r.height - row);
    for (int y = 0; y < rows; ++y) {
        const int ty = y + row;
        int maskColumns = 0;
        const uint8_t* m = mask.Row(ty, maskColumns);
        if (!m) continue;
        const int n = std::min(columns, maskColumns - column);
        const uint8_t* inColour = old.colourRows.get() + int64_t(y) * old.rowBytes;
        const uint8_t* inAlpha = old.alphaPlane.get() + int64_t(y) * old.width;
        uint8_t* outColour = s.workColour.get() + int64_t(ty) * r.rowBytes;
        uint8_t* outAlpha = s.workAlpha.get() + int64_t(ty) * r.width + column;
        m += column;
        if (isIndexedDepth(bits) && !text) {
            for (int x = 0; x < n; ++x)
                if (m[x]) {
                    ZuGrim::PutIndexInRows(outColour, bits, 0, 0, x + column,
                                           readIndex(inColour, bits, x));
                    outAlpha[x] = inAlpha[x];
                }
            continue;
        }
        if (!text && bits != 24) continue;
        outColour += int64_t(column) * pixelBytes;
        for (int x = 0; x < n; ++x)
            if (m[x]) {
                std::memcpy(outColour + int64_t(x) * pixelBytes, inColour + int64_t(x) * pixelBytes,
                            size_t(pixelBytes));
                outAlpha[x] = inAlpha[x];
            }
    }
}

// ---- Image size

void CVemoDoc::SetResolution(int dpi) {
    if (!m_pEngine) return;
    if (m_pEngine->m_nXDpi != dpi || m_pEngine->m_nYDpi != dpi) MarkChangedWithoutStep();
    m_pEngine->SetXDpi(dpi);
    m_pEngine->SetYDpi(dpi);
}

bool CVemoDoc::ApplyImageSize(int dpi, int width, int height) {
    const int oldDpi = m_pEngine ? m_pEngine->m_nXDpi : 0;
    const bool newResolution =
        m_pEngine && (m_pEngine->m_nXDpi != dpi || m_pEngine->m_nYDpi != dpi);
    if (m_pEngine) {
        m_pEngine->SetXDpi(dpi);
        m_pEngine->SetYDpi(dpi);
    }
    DocumentView* view = activeView();
    if (!view) return false;
    const bool newSize = width != m_state.canvasWidth || height != m_state.canvasHeight;
    if (!newSize && !newResolution) return false;
    m_frame.answers.m_nResultWidth = width;
    m_frame.answers.m_nResultHeight = height;
    dropSelectionForGeometry();
    const auto refuse = [this, oldDpi] {
        if (m_pEngine) {
            m_pEngine->SetXDpi(oldDpi);
            m_pEngine->SetYDpi(oldDpi);
        }
        return false;
    };
    const auto noteResolution = [this, oldDpi, dpi, newResolution] {
        if (!newResolution) return;
        UndoStep& step = m_history.Step(m_history.Position());
        step.dpiBefore = oldDpi;
        step.dpiAfter = dpi;
    };
    if (!newSize) {
        // A resolution alone is a step too, so that it can be taken back.
        SaveAllLayersToUndoStep();
        view->Invalidate(true);
        if (!PushUndo(kStepImageSize, kUndoImageResized, kNoLayer)) return false;
        noteResolution();
        return true;
    }
    std::optional<std::vector<int>> layers = beginResize(width, height);
    if (!layers) {
        SaveAllLayersToUndoStep();
        return refuse();
    }
    // The answer is known here when the work ran at once; with a worker, the work started.
    auto answer = std::make_shared<std::optional<bool>>();
    // Whether every layer was filed before the step, and whether one has changed since.
    struct Progress {
        bool filed = false, changed = false, refused = false;
    };
    auto progress = std::make_shared<Progress>();
    RunLongWork(
        m_frame.work,
        [this, layers = std::move(*layers), width, height, progress](ProgressSink*) {
            // Every layer is filed as it was before the step, a write of the whole picture:
            // the worker's, before the layers change. A write that failed behind an earlier
            // step is told by the step this one pushes.
            progress->filed = m_history.SaveAllLayers(m_state, m_nHeadLayer);
            progress->changed = true;
            progress->refused = !resizeLayers(layers, width, height);
            return !progress->refused;
        },
        [this, refuse, answer, noteResolution, progress](bool made) {
            if (!made && progress->changed && progress->filed) {
                // The layers resized so far go back to what the position filed.
                m_history.RestoreAllLayersFromStep(m_state, m_history.Position(),
                                                   m_bSelectionActive != 0);
                m_state.MarkChanged();
            }
            endResize();
            if (!made) {
                // A work that threw is told so by the frame.
                if (progress->refused)
                    m_frame.resources.GetPrompter().ShowMessage(DocumentText::kOutOfMemory);
                *answer = refuse();
                return;
            }
            if (DocumentView* shown = activeView()) shown->Invalidate(true);
            // The step files every layer at its new size: the work's too.
            PushUndoAsLongWork(kStepImageSize, kUndoImageResized, kNoLayer,
                               [answer, noteResolution](bool pushed) {
                                   if (pushed) noteResolution();
                                   *answer = pushed;
                               });
        });
    return answer->value_or(true);
}

bool CVemoDoc::ResizeImage(int width, int height) {
    const std::optional<std::vector<int>> layers = beginResize(width, height);
    if (!layers) return false;
    const bool resized = resizeLayers(*layers, width, height);
    endResize();
    return resized;
}

void CVemoDoc::ResizeImageAsLongWork(int width, int height, std::function<void(bool)> then) {
    std::optional<std::vector<int>> layers = beginResize(width, height);
    if (!layers) return then(false);
    RunLongWork(
        m_frame.work,
        [this, layers = std::move(*layers), width, height](ProgressSink*) {
            return resizeLayers(layers, width, height);
        },
        [this, then = std::move(then)](bool made) {
            endResize();
            then(made);
        });
}

std::optional<std::vector<int>> CVemoDoc::beginResize(int width, int height) {
    ImageState& s = m_state;
    if (width == s.canvasWidth && height == s.canvasHeight) return std::nullopt;
    if (!m_pEngine || s.canvasWidth <= 0 || s.canvasHeight <= 0) return std::nullopt;
    if (const char* error = PictureSizeError(width, height)) {
        m_pEngine->SetLastError(error);
        return std::nullopt;
    }
    const double sx = double(width) / s.canvasWidth, sy = double(height) / s.canvasHeight;
    std::vector<int> layers = layerList(*this);
    for (int layer : layers) {
        const LayerRecord& r = s.layers[layer];
        if (!layerSizeAllowed(std::max<int64_t>(scaledSide(sx, r.width), 1),
                              std::max<int64_t>(scaledSide(sy, r.height), 1), width, height)) {
            m_pEngine->SetLastError("image too large");
            return std::nullopt;
        }
    }
    const auto resized = [&](const LayerRecord& r) {
        return std::pair<int64_t, int64_t>(std::max<int64_t>(scaledSide(sx, r.width), 1),
                                           std::max<int64_t>(scaledSide(sy, r.height), 1));
    };
    if (!roomForRebuild(*this, layers, width, height, resized)) {
        m_pEngine->SetLastError("not enough memory");
        return std::nullopt;
    }
    if (ProgressSink* progress = m_frame.bar.GetProgressSink()) progress->SetProgress(0);
    return layers;
}

bool CVemoDoc::resizeLayers(const std::vector<int>& layers, int width, int height) {
    ImageState& s = m_state;
    const double sx = double(width) / s.canvasWidth, sy = double(height) / s.canvasHeight;
    for (int layer : layers) {
        LayerRecord& r = s.layers[layer];
        const int newWidth = int(std::max<int64_t>(scaledSide(sx, r.width), 1));
        const int newHeight = int(std::max<int64_t>(scaledSide(sy, r.height), 1));
        const int x = clampToInt(sx * r.posX + 0.5), y = clampToInt(sy * r.posY + 0.5);
        LayerBuffers old;
        bool oldIsCommitted = false;
        if (!rebuildLayerHandingOldPlanes(layer, newWidth, newHeight, x, y, width, height, old,
                                          oldIsCommitted))
            return false;
        if (IsTextKind(r.kind)) {
            r.textX = clampToInt(r.textX * sx + 0.5);
            r.textY = clampToInt(r.textY * sy + 0.5);
            r.fontHeight = clampToInt(r.fontHeight * std::min(sx, sy));
        }
        const bool began = BeginEdit(layer);
        if (began) {
            ResampleRows(std::min(newWidth, r.width), std::min(newHeight, r.height), 1 / sx, 1 / sy,
                         layer, old);
            // No window is reached from here: the end repaints.
            EndEdit(layer, false);
        }
        if (oldIsCommitted) keepOldAsCommitted(layer, old);
        if (!began) return false;
    }
    return true;
}

void CVemoDoc::endResize() {
    if (DocumentView* view = activeView()) view->Invalidate(true);
    ResizeSelectionMask(m_nCurLayer);
    finishCanvasChange();
}

void CVemoDoc::ResampleRows(int width, int height, double xStep, double yStep, int layer,
                            const LayerBuffers& source) {
    ImageState& s = m_state;
    if (!LayerStack::IsValidLayer(layer) || !m_pEngine) return;
    LayerRecord& r = s.layers[layer];
    if (!s.workColour || !s.workAlpha || !source.colourRows || !source.alphaPlane) return;
    width = std::min(width, r.width);
    height = std::min(height, r.height);
    if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return;
    const bool text = IsTextKind(r.kind);
    const int bits = s.bitsPerPixel;
    if (!text && bits != 24 && !isIndexedDepth(bits)) return;
    PixelBuffer in;
    in.rows = source.colourRows.get();
    in.alpha = source.alphaPlane.get();
    in.width = source.width;
    in.height = source.height;
    in.rowBytes = source.rowBytes;
    const float fx = float(xStep), fy = float(yStep);
    // Each target column's source position and the column its alpha comes from.
    std::vector<float> sourceX(static_cast<size_t>(width));
    std::vector<int> nearestX(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        sourceX[size_t(x)] = fx * (float(x) + 0.5f) - 0.5f;
        nearestX[size_t(x)] = std::clamp(static_cast<int>(sourceX[size_t(x)]), 0, source.width - 1);
    }
    ProgressSink* progress = m_frame.bar.GetProgressSink();
    const MaskRows mask(s);
    const ZuGrim& engine = *m_pEngine;
    AreaShrinkRows shrink;
    const bool byRows = !text && bits == 24 && s.paletteEntries == 0 &&
                        shrink.Prepare(in, sourceX.data(), width, fx, fy);
    r.hasPicture = 1;
    int shown = -1;
    // Rows are independent: bands of them run on the shared pool, each with its own copy of
    // the row sampler's sums. The palette search of indexed canvases stays on one thread.
    const int minRows = isIndexedDepth(bits) && !text ? height : 16;
    RowPool::Shared().Run(
        height, minRows,
        [&](int firstRow, int lastRow) {
            AreaShrinkRows bandShrink = shrink;
            for (int y = firstRow; y < lastRow; ++y) {
                int maskColumns = 0;
                const uint8_t* m = mask.Row(y, maskColumns);
                if (!m) continue;
                const int n = std::min(width, maskColumns);
                const float sy = fy * (float(y) + 0.5f) - 0.5f;
                const int nearestY = std::clamp(static_cast<int>(sy), 0, source.height - 1);
                const uint8_t* inAlpha = source.alphaPlane.get() + int64_t(nearestY) * source.width;
                uint8_t* outColour = s.workColour.get() + int64_t(y) * r.rowBytes;
                uint8_t* outAlpha = s.workAlpha.get() + int64_t(y) * r.width;
                if (text) {
                    // Coverage, not colour: the nearest sample, as the alpha.
                    const uint8_t* inCoverage =
                        source.colourRows.get() + int64_t(nearestY) * source.rowBytes;
                    for (int x = 0; x < n; ++x)
                        if (m[x]) {
                            outColour[x] = inCoverage[nearestX[size_t(x)]];
                            outAlpha[x] = inAlpha[nearestX[size_t(x)]];
                        }
                    continue;
                }
                if (byRows && bandShrink.Row(sy, n, m, outColour)) {
                    for (int x = 0; x < n; ++x)
                        if (m[x]) outAlpha[x] = inAlpha[nearestX[size_t(x)]];
                    continue;
                }
                for (int x = 0; x < n; ++x) {
                    if (!m[x]) continue;
                    RgbValue c = 0;
                    engine.GetAreaColor(c, sourceX[size_t(x)], sy, fx, fy, s, in);
                    if (bits == 24) {
                        uint8_t* p = outColour + int64_t(x) * 3;
                        p[0] = static_cast<uint8_t>(c);
                        p[1] = static_cast<uint8_t>(c >> 8);
                        p[2] = static_cast<uint8_t>(c >> 16);
                    } else {
                        ZuGrim::PutIndexInRows(outColour, bits, 0, 0, x,
                                               ZuGrim::FindCanvasPaletteIndex(s, c));
                    }
                    outAlpha[x] = inAlpha[nearestX[size_t(x)]];
                }
            }
        },
        [&](int done) {
            const int percent = int(int64_t(100) * done / height);
            if (progress && percent != shown && percent < 100)
                progress->SetProgress(shown = percent);
        });
    if (progress) progress->SetProgress(0);
}

// ---- Greyscale, invert, depth

void CVemoDoc::OnGrayscale() {
    if (!IsLayerInList(m_nCurLayer)) return;
    WaitCursor wait(activeView());
    CommitLayer(m_nCurLayer);
    // Every layer changes, so the step keeps them all.
    SaveAllLayersToUndoStep();
    if (GrayscaleAllLayers()) PushUndo(kStepGreyscale, kUndoCanvasRotated, kNoLayer);
    endGeometryTool();
}

bool CVemoDoc::GrayscaleAllLayers() {
    // Every layer turns grey or none does: each keeps its committed copy until all have.
    const std::vector<int> layers = layerList(*this);
    for (int layer : layers) {
        if (GrayscaleLayer(layer)) continue;
        RestoreCommittedLayers(true);
        m_frame.resources.GetPrompter().ShowMessage(DocumentText::kOutOfMemory);
        return false;
    }
    for (int layer : layers)
        CommitLayer(layer);
    return true;
}

bool CVemoDoc::GrayscaleLayer(int layer) {
    if (layer == kNoLayer) layer = m_nCurLayer;
    if (!LayerStack::IsValidLayer(layer) || !m_pEngine) return true;
    ImageState& s = m_state;
    LayerRecord& r = s.layers[layer];
    if (IsTextKind(r.kind)) {
        const RgbValue c = r.textColour;
        const uint32_t grey = (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3;
        r.textColour = (c & 0xFF000000u) | grey | (grey << 8) | (grey << 16);
        return true;
    }
    if (!BeginEdit(layer)) return false;
    const MaskRows mask(s);
    const int bits = s.bitsPerPixel;
    r.hasPicture = 1;
    for (int y = 0; y < r.height; ++y) {
        int maskColumns = 0;
        const uint8_t* m = mask.Row(y, maskColumns);
        if (!m) continue;
        const int n = std::min(r.width, maskColumns);
        const uint8_t* in = r.colourRows.get() + int64_t(y) * r.rowBytes;
        uint8_t* out = s.workColour.get() + int64_t(y) * r.rowBytes;
        if (bits == 24) {
            for (int x = 0; x < n; ++x, in += 3, out += 3)
                if (m[x])
                    out[0] = out[1] = out[2] = static_cast<uint8_t>((in[0] + in[1] + in[2]) / 3);
        } else if (isIndexedDepth(bits)) {
            for (int x = 0; x < n; ++x) {
                if (!m[x]) continue;
                const RgbValue c = m_pEngine->GetLayerPixelColor(s, layer, x, y);
                const uint8_t grey =
                    static_cast<uint8_t>((((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3);
                ZuGrim::PutIndexInRows(out, bits, 0, 0, x,
                                       ZuGrim::FindCanvasPaletteIndexRGB(s, grey, grey, grey));
            }
        }
    }
    if (!EndEdit(layer, false)) return false;
    if (DocumentView* view = activeView()) view->Invalidate(true);
    return true;
}

void CVemoDoc::OnInvertColors() {
    if (!IsLayerInList(m_nCurLayer) || !m_pEngine) return;
    RestoreCommittedLayer(false, m_nCurLayer);
    // The work planes are all the bracket's beginning needs of the system.
    if (!BeginEdit(m_nCurLayer)) {
        m_frame.resources.GetPrompter().ShowMessage(DocumentText::kOutOfMemory);
    } else if (!m_pEngine->InvertColors(m_state, m_nCurLayer)) {
        RestoreCommittedLayer(true, m_nCurLayer);
        TellRoutineFailure(kStepInvert);
    } else if (!EndEdit(m_nCurLayer, false)) {
        m_frame.resources.GetPrompter().ShowMessage(DocumentText::kOutOfMemory);
    } else {
        if (DocumentView* view = activeView()) view->Invalidate(true);
        PushUndo(kStepInvert, kUndoLayerChanged, kNoLayer);
    }
    endGeometryTool();
}

// ---- Stretch and squeeze panel

void CVemoDoc::OnStretchShrinkPanel() {
    if (!m_frame.tools.SelectTool(Cmd::kStretchSqueeze)) return;
    m_frame.tools.m_nCurTool = Cmd::kStretchSqueeze;
    SavePreviewBase(m_nCurLayer);
    CommitLayer(m_nCurLayer);
    m_frame.resources.GetDialogs().ShowStretchPanel(m_nCurLayer);
}

// ---- Shared steps

void CVemoDoc::dropSelectionForGeometry() {
    if (DocumentView* view = activeView()) view->ReleaseSelection();
    // The rebuilt planes are painted through the mask, so it must select everything.
    m_bSelectionActive = 0;
    m_bSelectionFilled = 0;
    ImageState& s = m_state;
    if (s.selectionMask && s.maskBytes > 0)
        std::fill_n(s.selectionMask.get(), s.maskBytes, uint8_t(1));
    ResizeSelectionMask(m_nCurLayer);
}

void CVemoDoc::endGeometryTool() {
    m_frame.tools.SelectTool(-1);
    m_frame.tools.m_nCurTool = -1;
}

void CVemoDoc::finishCanvasChange() {
    m_frame.answers.m_nNewWidth = m_state.canvasWidth;
    m_frame.answers.m_nNewHeight = m_state.canvasHeight;
    UpdateAllViews(DocumentView::kHintCanvasChanged);
    m_frame.windows.RefreshImageSizeStatus();
}
