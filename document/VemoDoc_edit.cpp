#include "document/VemoDoc.h"

#include "document/DocumentFrame.h"
#include "document/DocumentView.h"
#include "document/PlaneBands.h"
#include "document/StateCopy.h"
#include "image/RowPool.h"
#include "platform/ProgressSink.h"
#include "platform/Prompter.h"
#include "platform/Utf.h"
#include "res/DocumentTexts.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

bool CVemoDoc::BeginEdit(int layer) {
    m_workHold->CheckWindowWrite("BeginEdit");
    if (layer == -1) layer = m_nCurLayer;
    m_nEditAreaLayer = kNoLayer;
    if (!LayerStack::IsValidLayer(layer)) return false;
    // Nothing writes a layer between brackets but what gives its committed copy planes first.
    CheckCommittedIsLive(layer);
    const LayerRecord& r = m_state.layers[layer];
    ImageState& s = m_state;
    // Consecutive brackets on layers of one size reuse the buffers.
    if (r.colourBytes != s.workSize || r.alphaBytes != s.workAlphaBytes) {
        m_sparePlanes.Keep(std::move(s.workColour), s.workSize);
        m_sparePlanes.Keep(std::move(s.workAlpha), s.workAlphaBytes);
        s.workSize = 0;
        s.workAlphaBytes = 0;
        if (r.colourBytes <= 0 || r.alphaBytes <= 0) return false;
        auto colour = m_sparePlanes.Take(r.colourBytes);
        auto alpha = m_sparePlanes.Take(r.alphaBytes);
        if (!colour || !alpha) return false;
        s.workColour = std::move(colour);
        s.workAlpha = std::move(alpha);
        s.workSize = r.colourBytes;
        s.workAlphaBytes = r.alphaBytes;
    }
    if (!r.colourRows || !r.alphaPlane || !s.workColour || !s.workAlpha) return false;
    // A bracket right after a restore, or a routine that left the alpha alone, finds most
    // of the bytes in place already.
    RefreshPlaneBytes(s.workColour.get(), r.colourRows.get(), r.colourBytes);
    RefreshPlaneBytes(s.workAlpha.get(), r.alphaPlane.get(), r.alphaBytes);
    return true;
}

namespace {

constexpr std::u16string_view kRoutineFailed = u"] 작업을 마치지 못해 그림을 그대로 두었습니다.";

} // namespace

void CVemoDoc::TellRoutineFailure(std::u16string_view command) {
    // EndEdit, which resets the progress bar, is not reached.
    if (ProgressSink* progress = m_frame.bar.GetProgressSink()) progress->SetProgress(0);
    std::u16string message(1, u'[');
    message.append(command).append(kRoutineFailed);
    // The engine's reason is English; it follows on a line of its own.
    if (const char* why = m_pEngine ? m_pEngine->GetLastError() : nullptr; why && *why)
        message.append(1, u'\n').append(DocumentText::kLibraryTextMark).append(Utf8ToUtf16(why));
    m_frame.resources.GetPrompter().ShowMessage(message);
}

bool CVemoDoc::EndEdit(int layer, bool redraw) {
    m_workHold->CheckWindowWrite("EndEdit");
    if (layer == -1) layer = m_nCurLayer;
    m_nEditAreaLayer = kNoLayer;
    if (!LayerStack::IsValidLayer(layer)) return false;
    LayerRecord& r = m_state.layers[layer];
    const ImageState& s = m_state;
    if (r.colourBytes != s.workSize || r.alphaBytes != s.workAlphaBytes || !r.colourRows ||
        !r.alphaPlane || !s.workColour || !s.workAlpha || !MaterializeCommitted(layer))
        return false;
    RefreshPlaneBytes(r.colourRows.get(), s.workColour.get(), r.colourBytes);
    RefreshPlaneBytes(r.alphaPlane.get(), s.workAlpha.get(), r.alphaBytes);
    m_state.MarkLayerChanged(layer);
    // The compositor keeps its last picture while a selection is shown; the layer is new.
    m_bRedraw = 1;
    if (ProgressSink* progress = m_frame.bar.GetProgressSink()) progress->SetProgress(0);
    if (!redraw) return true;
    DocumentView* view = activeView();
    if (!view) return false;
    view->Invalidate(true);
    return true;
}

namespace {

// The area cut to the layer, empty when nothing of it is left.
Rect clipToLayer(const LayerRecord& r, const Rect& area) {
    Rect out{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, r.width),
             std::min(area.bottom, r.height)};
    if (out.IsEmpty()) out = Rect{};
    return out;
}

// Copies the area of a layer's geometry from one pair of colour and alpha planes into
// another pair of the same sizes.
void copyAreaPlanes(const LayerRecord& r, int bitsPerPixel, const Rect& area,
                    const uint8_t* fromColour, const uint8_t* fromAlpha, uint8_t* toColour,
                    uint8_t* toAlpha) {
    const int bits = IsTextKind(r.kind) ? 8 : bitsPerPixel;
    const int64_t first = int64_t(area.left) * bits / 8;
    const int64_t end = std::min<int64_t>((int64_t(area.right) * bits + 7) / 8, r.rowBytes);
    for (int y = area.top; y < area.bottom; ++y) {
        const int64_t row = int64_t(y) * r.rowBytes;
        const int64_t alphaRow = int64_t(y) * r.width + area.left;
        if (end > first && row + end <= r.colourBytes)
            std::memcpy(toColour + row + first, fromColour + row + first, size_t(end - first));
        if (alphaRow + area.Width() <= r.alphaBytes)
            std::memcpy(toAlpha + alphaRow, fromAlpha + alphaRow, size_t(area.Width()));
    }
}

// Copies the area between a layer's planes and the work buffers of the same sizes.
void copyArea(const ImageState& s, const LayerRecord& r, const Rect& area, bool toWork) {
    if (toWork)
        copyAreaPlanes(r, s.bitsPerPixel, area, r.colourRows.get(), r.alphaPlane.get(),
                       s.workColour.get(), s.workAlpha.get());
    else
        copyAreaPlanes(r, s.bitsPerPixel, area, s.workColour.get(), s.workAlpha.get(),
                       r.colourRows.get(), r.alphaPlane.get());
}

// A pair of colour and alpha planes of a layer's geometry.
struct PlanePair {
    uint8_t* colour;
    uint8_t* alpha;
};

// The pixels where two pairs of colour and alpha planes of a layer's geometry differ, in
// the layer's coordinates; empty when they are equal. Each pair in `refresh` takes B's
// rows where they differ in the same pass (whole rows, padding too; the planes' bytes past
// the last row are the caller's).
Rect differingPixels(const LayerRecord& r, int bitsPerPixel, const uint8_t* colourA,
                     const uint8_t* alphaA, const uint8_t* colourB, const uint8_t* alphaB,
                     const std::vector<PlanePair>& refresh = {}) {
    const int bits = IsTextKind(r.kind) ? 8 : bitsPerPixel;
    const int64_t rowNeed = (int64_t(r.width) * bits + 7) / 8;
    auto span = [](const uint8_t* a, const uint8_t* b, int64_t n, int64_t& first, int64_t& last) {
        if (std::memcmp(a, b, size_t(n)) == 0) return false;
        first = 0;
        while (a[first] == b[first])
            ++first;
        last = n - 1;
        while (a[last] == b[last])
            --last;
        return true;
    };
    // Each band finds its own rectangle; their union is the rectangle of all rows.
    Rect out{r.width, r.height, 0, 0};
    std::mutex outLock;
    RowPool::Shared().Run(r.height, 64, [&](int firstRow, int lastRow) {
        Rect band{r.width, r.height, 0, 0};
        auto note = [&](int first, int last, int y) {
            band.left = std::min(band.left, first);
            band.right = std::max(band.right, last + 1);
            band.top = std::min(band.top, y);
            band.bottom = y + 1;
        };
        for (int y = firstRow; y < lastRow; ++y) {
            const int64_t row = int64_t(y) * r.rowBytes, alphaRow = int64_t(y) * r.width;
            int64_t first = 0, last = 0;
            if (bits > 0 && rowNeed > 0 && row + rowNeed <= r.colourBytes &&
                span(colourA + row, colourB + row, rowNeed, first, last))
                note(int(first * 8 / bits), int(std::min<int64_t>(last * 8 / bits, r.width - 1)),
                     y);
            if (alphaRow + r.width <= r.alphaBytes &&
                span(alphaA + alphaRow, alphaB + alphaRow, r.width, first, last))
                note(int(first), int(last), y);
            // B's row is in the cache from the comparison; a padding byte shows nowhere but
            // is the layer's all the same.
            const int64_t colourRow = std::min<int64_t>(r.rowBytes, r.colourBytes - row);
            const int64_t alphaRowBytes = std::min<int64_t>(r.width, r.alphaBytes - alphaRow);
            for (const PlanePair& to : refresh) {
                if (colourRow > 0 &&
                    std::memcmp(to.colour + row, colourB + row, size_t(colourRow)) != 0)
                    std::memcpy(to.colour + row, colourB + row, size_t(colourRow));
                if (alphaRowBytes > 0 &&
                    std::memcmp(to.alpha + alphaRow, alphaB + alphaRow, size_t(alphaRowBytes)) != 0)
                    std::memcpy(to.alpha + alphaRow, alphaB + alphaRow, size_t(alphaRowBytes));
            }
        }
        if (band.right <= band.left) return;
        const std::lock_guard<std::mutex> hold(outLock);
        out.left = std::min(out.left, band.left);
        out.right = std::max(out.right, band.right);
        out.top = std::min(out.top, band.top);
        out.bottom = std::max(out.bottom, band.bottom);
    });
    return out.right > out.left ? out : Rect{};
}

// The canvas's header, which a snapshot keeps beside each layer it saves.
void copyHeader(ImageState& to, const ImageState& from) {
    to.bitsPerPixel = from.bitsPerPixel;
    to.paletteEntries = from.paletteEntries;
    to.sourceType = from.sourceType;
    to.imageBytes = from.imageBytes;
    to.pixelCount = from.pixelCount;
    to.canvasHeight = from.canvasHeight;
    to.canvasWidth = from.canvasWidth;
}

// The canvas's header and the layer's fields as a snapshot holds them, but for what the
// user set since (visibility, transparency) and the layer's place in the order.
void takeHeaderAndFields(ImageState& s, int layer, const ImageState& snapshot) {
    copyHeader(s, snapshot);
    LayerRecord& r = s.layers[layer];
    const LayerRecord& saved = snapshot.layers[layer];
    const int32_t inUse = r.inUse ? 1 : 0;
    // Text planes hold one byte a pixel: a kind of the other layout comes back with them.
    const uint8_t kind = IsTextKind(r.kind) == IsTextKind(saved.kind) ? r.kind : saved.kind;
    const LayerLinks links = LayerOrder::LinksOf(r);
    const uint8_t transparency = r.transparency;
    const int32_t visible = r.visible ? 1 : 0;
    r.CopyFieldsFrom(saved);
    r.inUse = inUse;
    r.kind = kind;
    LayerOrder::SetLinks(r, links);
    r.transparency = transparency;
    r.visible = visible;
}

bool workMatches(const ImageState& s, const LayerRecord& r) {
    return r.colourBytes == s.workSize && r.alphaBytes == s.workAlphaBytes && r.colourRows &&
           r.alphaPlane && s.workColour && s.workAlpha;
}

} // namespace

Rect CVemoDoc::SegmentArea(Point a, Point b, int reach) {
    auto clampInt = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    return Rect{clampInt(int64_t(std::min(a.x, b.x)) - reach),
                clampInt(int64_t(std::min(a.y, b.y)) - reach),
                clampInt(int64_t(std::max(a.x, b.x)) + reach + 1),
                clampInt(int64_t(std::max(a.y, b.y)) + reach + 1)};
}

bool CVemoDoc::BeginEditArea(int layer, const Rect& area) {
    m_workHold->CheckWindowWrite("BeginEditArea");
    if (layer == -1) layer = m_nCurLayer;
    if (!LayerStack::IsValidLayer(layer)) return false;
    const LayerRecord& r = m_state.layers[layer];
    if (!workMatches(m_state, r) || r.colourBytes <= 0 || r.alphaBytes <= 0)
        return BeginEdit(layer);
    copyArea(m_state, r, clipToLayer(r, area), true);
    return true;
}

bool CVemoDoc::EndEditArea(int layer, const Rect& area, bool redraw) {
    m_workHold->CheckWindowWrite("EndEditArea");
    if (layer == -1) layer = m_nCurLayer;
    if (!LayerStack::IsValidLayer(layer)) return false;
    LayerRecord& r = m_state.layers[layer];
    if (!workMatches(m_state, r) || !MaterializeCommitted(layer)) return false;
    const Rect changed = clipToLayer(r, area);
    copyArea(m_state, r, changed, false);
    m_state.MarkLayerChanged(layer);
    m_nEditAreaLayer = layer;
    m_rcEditArea = changed;
    if (ProgressSink* progress = m_frame.bar.GetProgressSink()) progress->SetProgress(0);
    if (!redraw) return true;
    DocumentView* view = activeView();
    if (!view) return false;
    if (!changed.IsEmpty()) view->InvalidateLayerArea(layer, changed);
    return true;
}

bool CVemoDoc::EndEditShowingChanges(int layer) {
    if (layer == -1) layer = m_nCurLayer;
    if (!LayerStack::IsValidLayer(layer)) return false;
    const LayerRecord& r = m_state.layers[layer];
    const ImageState& s = m_state;
    if (!workMatches(s, r) || s.paletteEntries > 0) return EndEdit(layer, true);
    const Rect changed = differingPixels(r, s.bitsPerPixel, r.colourRows.get(), r.alphaPlane.get(),
                                         s.workColour.get(), s.workAlpha.get());
    if (!EndEdit(layer, false)) return false;
    DocumentView* view = activeView();
    if (!view) return false;
    if (!changed.IsEmpty()) view->InvalidateLayerChange(layer, changed);
    return true;
}

bool CVemoDoc::differsFromCommittedInPlanesOnly(int layer) {
    if (!IsLayerInList(layer)) return false;
    const ImageState& s = m_state;
    const LayerRecord& r = s.layers[layer];
    const LayerRecord& c = m_committed.layers[layer];
    // Fields that move, size or shade the layer, a palette or a text change more than the
    // pixels they hold. Whether the layer was painted on shows nothing, and a restore takes
    // it back with the other fields.
    return s.paletteEntries == 0 && m_committed.paletteEntries == 0 &&
           m_committed.bitsPerPixel == s.bitsPerPixel && m_committed.canvasWidth == s.canvasWidth &&
           m_committed.canvasHeight == s.canvasHeight && !IsTextKind(r.kind) &&
           !IsTextKind(c.kind) && r.colourRows && r.alphaPlane &&
           (m_committedIsLive[layer] || (c.colourRows && c.alphaPlane)) && r.shadowSize == 0 &&
           c.shadowSize == 0 && r.kind == c.kind && r.blendMode == c.blendMode &&
           r.baseLayer == c.baseLayer && r.posX == c.posX && r.posY == c.posY &&
           r.width == c.width && r.height == c.height && r.rowBytes == c.rowBytes &&
           r.colourBytes == c.colourBytes && r.alphaBytes == c.alphaBytes;
}

void CVemoDoc::RestoreCommittedLayerShowingChanges(int layer) {
    if (layer == -1) layer = m_nCurLayer;
    if (!IsLayerInList(layer)) return;
    const ImageState& s = m_state;
    const LayerRecord& r = s.layers[layer];
    const LayerRecord& c = m_committed.layers[layer];
    if (!differsFromCommittedInPlanesOnly(layer)) {
        RestoreCommittedLayer(true, layer);
        return;
    }
    const Rect changed =
        m_committedIsLive[layer]
            ? Rect{}
            : differingPixels(r, s.bitsPerPixel, r.colourRows.get(), r.alphaPlane.get(),
                              c.colourRows.get(), c.alphaPlane.get());
    RestoreCommittedLayer(false, layer);
    if (changed.IsEmpty()) return;
    if (DocumentView* view = activeView()) view->InvalidateLayerChange(layer, changed);
}

bool CVemoDoc::mapFromCommitted(const std::function<void()>& map) {
    const int layer = m_nCurLayer;
    if (!LayerStack::IsValidLayer(layer) || !differsFromCommittedInPlanesOnly(layer) ||
        !activeView() || !MaterializeCommitted(layer))
        return false;
    ImageState& s = m_state;
    LayerRecord& r = s.layers[layer];
    LayerRecord& c = m_committed.layers[layer];
    const bool effectsMatch =
        (!r.effectPlane && !c.effectPlane) || (r.effectPlane && c.effectPlane);
    if (!workMatches(s, r) || !effectsMatch || r.textBuffer || c.textBuffer) return false;

    // The map reads the layer's planes and writes the work buffers, keeping what they hold
    // where it paints nothing: lent the committed planes over work buffers that hold them,
    // it makes what a restore and a bracket make, without the restore's copy into the layer.
    const uint8_t redraw = m_bRedraw;
    takeHeaderAndFields(s, layer, m_committed);
    if (r.effectPlane) RefreshPlaneBytes(r.effectPlane.get(), c.effectPlane.get(), r.alphaBytes);
    RefreshPlaneBytes(s.workColour.get(), c.colourRows.get(), r.colourBytes);
    RefreshPlaneBytes(s.workAlpha.get(), c.alphaPlane.get(), r.alphaBytes);
    std::swap(r.colourRows, c.colourRows);
    std::swap(r.alphaPlane, c.alphaPlane);
    map();
    std::swap(r.colourRows, c.colourRows);
    std::swap(r.alphaPlane, c.alphaPlane);

    // Where the layer showed the same before, the screen holds the new pixels already. The
    // preview base takes the new rows in the same pass, while they are in the cache, when
    // its planes have the layer's sizes and the rest of its copy needs no new buffer.
    LayerRecord& base = m_previewBase.layers[layer];
    const bool baseInPass = base.colourRows && base.colourBytes == r.colourBytes &&
                            base.alphaPlane && base.alphaBytes == r.alphaBytes &&
                            (!r.effectPlane || base.effectPlane);
    std::vector<PlanePair> refresh{{r.colourRows.get(), r.alphaPlane.get()}};
    if (baseInPass) refresh.push_back({base.colourRows.get(), base.alphaPlane.get()});
    const Rect changed = differingPixels(r, s.bitsPerPixel, r.colourRows.get(), r.alphaPlane.get(),
                                         s.workColour.get(), s.workAlpha.get(), refresh);
    const int64_t colourRows =
        std::min<int64_t>(int64_t(r.rowBytes) * std::max(r.height, 0), r.colourBytes);
    const int64_t alphaRows =
        std::min<int64_t>(int64_t(r.width) * std::max(r.height, 0), r.alphaBytes);
    for (const PlanePair& to : refresh) {
        RefreshPlaneBytes(to.colour + colourRows, s.workColour.get() + colourRows,
                          r.colourBytes - colourRows);
        RefreshPlaneBytes(to.alpha + alphaRows, s.workAlpha.get() + alphaRows,
                          r.alphaBytes - alphaRows);
    }
    if (baseInPass && CopyLayerRecordBesidePlanes(base, r))
        copyHeader(m_previewBase, s);
    else
        SavePreviewBase(layer);
    m_nEditAreaLayer = kNoLayer;
    s.MarkLayerChanged(layer);
    m_bRedraw = m_bSelectionActive ? 1 : redraw;
    if (ProgressSink* progress = m_frame.bar.GetProgressSink()) progress->SetProgress(0);
    if (!changed.IsEmpty()) activeView()->InvalidateLayerChange(layer, changed);
    return true;
}

void CVemoDoc::RestoreLayerFromSnapshot(bool redraw, int layer, ImageState* snapshot) {
    m_workHold->CheckWindowWrite("RestoreLayerFromSnapshot");
    if (layer == -1) layer = m_nCurLayer;
    if (!snapshot || !IsLayerInList(layer) || !m_state.layers[layer].inUse) return;
    DocumentView* view = activeView();
    if (!view) return;
    const LayerRecord& saved = snapshot->layers[layer];
    const LayerRecord& now = m_state.layers[layer];
    // A committed copy that is the layer itself gives back its fields alone; any other
    // snapshot writes the layer, whose committed copy must stay.
    const bool live = snapshot == &m_committed && m_committedIsLive[layer];
    if (live)
        CheckCommittedIsLive(layer);
    else if (snapshot != &m_committed && !MaterializeCommitted(layer))
        return;
    // A slot never saved into the snapshot has nothing to give back; nor has a copy that was
    // to be the layer itself when the layer's planes are no longer of its sizes.
    if (!(live ? now.colourRows : saved.colourRows)) return;
    if (live && (now.colourBytes != saved.colourBytes || now.alphaBytes != saved.alphaBytes))
        return;

    // Planes of the sizes the layer already has are copied into its own buffers (and only
    // where they differ, as a drag's restore mostly finds them equal); the others are
    // made aside first, so that a failure leaves the layer as it is.
    const bool sameColour =
        live || (now.colourRows && saved.colourRows && now.colourBytes == saved.colourBytes);
    const bool sameAlpha =
        live || (now.alphaPlane && saved.alphaPlane && now.alphaBytes == saved.alphaBytes);
    const bool sameEffect =
        live || (now.effectPlane && saved.effectPlane && now.alphaBytes == saved.alphaBytes);
    bool failed = false;
    // A preview that grew the layer gets its planes of the restored size back from the
    // growth before.
    auto copyOf = [&](const uint8_t* from, int64_t bytes) {
        if (!from || bytes <= 0) return PlaneBytes();
        auto plane = m_sparePlanes.Take(bytes);
        if (!plane)
            failed = true;
        else
            CopyPlaneBytes(plane.get(), from, bytes);
        return plane;
    };
    auto colour = sameColour ? nullptr : copyOf(saved.colourRows.get(), saved.colourBytes);
    auto alpha = sameAlpha ? nullptr : copyOf(saved.alphaPlane.get(), saved.alphaBytes);
    auto effect = sameEffect ? nullptr : copyOf(saved.effectPlane.get(), saved.alphaBytes);
    auto text = CopyBuffer(saved.textBuffer.get(), saved.textLength, failed);
    std::unique_ptr<RgbQuad[]> palette;
    if (snapshot->paletteEntries > 0 && m_state.palette)
        palette = CopyBuffer(snapshot->palette.get(), snapshot->paletteEntries, failed);
    if (failed) return;

    const int64_t oldColourBytes = now.colourBytes, oldAlphaBytes = now.alphaBytes;
    ImageState& s = m_state;
    takeHeaderAndFields(s, layer, *snapshot);
    if (palette) s.palette = std::move(palette);
    LayerRecord& r = s.layers[layer];
    auto intoOwn = [live](uint8_t* own, const uint8_t* from, int64_t bytes) {
        if (!live) RefreshPlaneBytes(own, from, bytes);
    };
    auto replace = [&](PlaneBytes& own, PlaneBytes with, int64_t ownBytes) {
        m_sparePlanes.Keep(std::move(own), ownBytes);
        own = std::move(with);
    };
    if (sameColour)
        intoOwn(r.colourRows.get(), saved.colourRows.get(), saved.colourBytes);
    else
        replace(r.colourRows, std::move(colour), oldColourBytes);
    if (sameAlpha)
        intoOwn(r.alphaPlane.get(), saved.alphaPlane.get(), saved.alphaBytes);
    else
        replace(r.alphaPlane, std::move(alpha), oldAlphaBytes);
    if (sameEffect)
        intoOwn(r.effectPlane.get(), saved.effectPlane.get(), saved.alphaBytes);
    else
        replace(r.effectPlane, std::move(effect), oldAlphaBytes);
    r.textBuffer = std::move(text);
    // The canvas's header came back with the layer: the whole picture may differ.
    if (s.paletteEntries > 0) s.MarkChanged();
    s.MarkLayerChanged(layer);
    m_bRedraw = 1; // "시작 영상" and every restore show at once, also under a selection

    if (BeginEdit(layer) && redraw) view->Invalidate(true);
}

void CVemoDoc::SaveLayerToSnapshot(ImageState* snapshot, int layer) {
    if (layer == -1) layer = m_nCurLayer;
    if (!snapshot || !IsLayerInList(layer)) return;
    const ImageState& s = m_state;
    if (s.paletteEntries > 0 && s.palette) {
        bool failed = false;
        auto palette = CopyBuffer(s.palette.get(), s.paletteEntries, failed);
        if (failed) return;
        snapshot->palette = std::move(palette);
    }
    if (!CopyLayerRecord(snapshot->layers[layer], s.layers[layer])) return;
    copyHeader(*snapshot, s);
}

void CVemoDoc::RestoreCommittedLayer(bool redraw, int layer) {
    RestoreLayerFromSnapshot(redraw, layer, &m_committed);
}

void CVemoDoc::RestorePreviewBase(bool redraw, int layer) {
    RestoreLayerFromSnapshot(redraw, layer, &m_previewBase);
}

void CVemoDoc::CommitLayer(int layer) {
    m_workHold->CheckWindowWrite("CommitLayer");
    // A commit ends the preview whose restores and growths the spare planes served.
    m_sparePlanes.Clear();
    std::vector<Point>().swap(m_warpGrid);
    if (layer == -1) layer = m_nCurLayer;
    if (!IsLayerInList(layer)) return;
    const ImageState& s = m_state;
    const LayerRecord& r = s.layers[layer];
    bool failed = false;
    std::unique_ptr<RgbQuad[]> palette;
    if (s.paletteEntries > 0 && s.palette)
        palette = CopyBuffer(s.palette.get(), s.paletteEntries, failed);
    auto text = CopyBuffer(r.textBuffer.get(), r.textLength, failed);
    if (failed) return;
    if (palette) m_committed.palette = std::move(palette);
    // The copy equals the layer until something writes it, which takes its planes first.
    LayerRecord& c = m_committed.layers[layer];
    c.colourRows = nullptr;
    c.alphaPlane = nullptr;
    c.effectPlane = nullptr;
    c.textBuffer = std::move(text);
    c.CopyFieldsFrom(r);
    copyHeader(m_committed, s);
    m_committedIsLive[layer] = true;
    NoteCommittedIsLive(layer);
}

bool CVemoDoc::MaterializeCommitted(int layer) {
    if (layer == -1) layer = m_nCurLayer;
    if (!LayerStack::IsValidLayer(layer) || !m_committedIsLive[layer]) return true;
    CheckCommittedIsLive(layer);
    const LayerRecord& r = m_state.layers[layer];
    LayerRecord& c = m_committed.layers[layer];
    // The copy's fields may differ from the layer's since (a move, a name); its planes not.
    if (r.colourBytes != c.colourBytes || r.alphaBytes != c.alphaBytes) return false;
    LayerRecord planes;
    if (!CopyLayerRecord(planes, r)) return false;
    c.colourRows = std::move(planes.colourRows);
    c.alphaPlane = std::move(planes.alphaPlane);
    c.effectPlane = std::move(planes.effectPlane);
    m_committedIsLive[layer] = false;
    return true;
}

namespace {

#ifdef BRISCA_CHECK_COMMITTED
uint64_t hashPlane(uint64_t h, const uint8_t* bytes, int64_t n) {
    h = (h ^ uint64_t(bytes ? n : -1)) * 0x100000001b3ull;
    if (!bytes) return h;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i)
        h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

uint64_t hashLivePlanes(const LayerRecord& r) {
    uint64_t h = 0xcbf29ce484222325ull;
    h = hashPlane(h, r.colourRows.get(), r.colourBytes);
    h = hashPlane(h, r.alphaPlane.get(), r.alphaBytes);
    return hashPlane(h, r.effectPlane.get(), r.alphaBytes);
}
#endif

} // namespace

void CVemoDoc::NoteCommittedIsLive(int layer) {
#ifdef BRISCA_CHECK_COMMITTED
    m_committedHash[size_t(layer)] = hashLivePlanes(m_state.layers[layer]);
#else
    (void)layer;
#endif
}

void CVemoDoc::CheckCommittedIsLive(int layer) const {
#ifdef BRISCA_CHECK_COMMITTED
    if (!m_committedIsLive[size_t(layer)] ||
        hashLivePlanes(m_state.layers[layer]) == m_committedHash[size_t(layer)])
        return;
    // Something wrote the layer without giving its committed copy planes of its own first.
    std::fprintf(stderr, "the committed copy of layer %d no longer equals the layer\n", layer);
    std::abort();
#else
    (void)layer;
#endif
}

bool CVemoDoc::editAreaMatchesCommitted(int layer) const {
    if (!LayerStack::IsValidLayer(layer) || layer != m_nEditAreaLayer) return false;
    const ImageState& s = m_state;
    const LayerRecord& r = s.layers[layer];
    const LayerRecord& c = m_committed.layers[layer];
    // A palette picture commits its palette too; strokes there take the whole commit.
    return s.paletteEntries == 0 && m_committed.bitsPerPixel == s.bitsPerPixel && r.colourRows &&
           r.alphaPlane && c.colourRows && c.alphaPlane && c.colourBytes == r.colourBytes &&
           c.alphaBytes == r.alphaBytes && c.width == r.width && c.height == r.height &&
           c.rowBytes == r.rowBytes && IsTextKind(c.kind) == IsTextKind(r.kind);
}

bool CVemoDoc::CommitEditArea(int layer) {
    if (layer == -1) layer = m_nCurLayer;
    if (!MaterializeCommitted(layer) || !editAreaMatchesCommitted(layer)) return false;
    const ImageState& s = m_state;
    const LayerRecord& r = s.layers[layer];
    LayerRecord& c = m_committed.layers[layer];
    copyAreaPlanes(r, s.bitsPerPixel, m_rcEditArea, r.colourRows.get(), r.alphaPlane.get(),
                   c.colourRows.get(), c.alphaPlane.get());
    m_nEditAreaLayer = kNoLayer;
    return true;
}

bool CVemoDoc::RestoreEditArea(int layer, bool redraw) {
    if (layer == -1) layer = m_nCurLayer;
    if (!MaterializeCommitted(layer) || !editAreaMatchesCommitted(layer)) return false;
    const ImageState& s = m_state;
    LayerRecord& r = m_state.layers[layer];
    const LayerRecord& c = m_committed.layers[layer];
    const Rect area = m_rcEditArea;
    copyAreaPlanes(r, s.bitsPerPixel, area, c.colourRows.get(), c.alphaPlane.get(),
                   r.colourRows.get(), r.alphaPlane.get());
    // The work buffers hold the layer between brackets; an area bracket relies on that.
    if (workMatches(s, r))
        copyAreaPlanes(r, s.bitsPerPixel, area, c.colourRows.get(), c.alphaPlane.get(),
                       s.workColour.get(), s.workAlpha.get());
    m_bRedraw = 1; // as a restore of the whole layer asks
    if (!redraw || area.IsEmpty()) return true;
    if (DocumentView* view = activeView()) view->InvalidateLayerArea(layer, area);
    return true;
}

void CVemoDoc::SavePreviewBase(int layer) {
    if (layer == -1) layer = m_nCurLayer;
    // A base of another size would be copied into fresh memory, whose first touch costs more
    // than the copy: planes a restore or a growth let go of take the copy, and the base's own
    // serve the next restore of their size.
    if (IsLayerInList(layer) && m_state.paletteEntries == 0) {
        LayerRecord& base = m_previewBase.layers[layer];
        const LayerRecord& r = m_state.layers[layer];
        if (base.colourRows && base.alphaPlane && r.colourRows && r.alphaPlane &&
            base.colourBytes != r.colourBytes && base.alphaBytes != r.alphaBytes) {
            LayerRecord next;
            next.colourRows = m_sparePlanes.Take(r.colourBytes);
            next.colourBytes = r.colourBytes;
            next.alphaPlane = m_sparePlanes.Take(r.alphaBytes);
            next.alphaBytes = r.alphaBytes;
            if (next.colourRows && next.alphaPlane && CopyLayerRecord(next, r)) {
                m_sparePlanes.Keep(std::move(base.colourRows), base.colourBytes);
                m_sparePlanes.Keep(std::move(base.alphaPlane), base.alphaBytes);
                base = std::move(next);
                copyHeader(m_previewBase, m_state);
                return;
            }
            m_sparePlanes.Keep(std::move(next.colourRows), r.colourBytes);
            m_sparePlanes.Keep(std::move(next.alphaPlane), r.alphaBytes);
        }
    }
    SaveLayerToSnapshot(&m_previewBase, layer);
}

void CVemoDoc::CancelToolPreview() {
    RestoreCommittedLayer(true, m_nCurLayer);
    m_bPathClosed = 0;
    m_nPathPoints = 0;
}
