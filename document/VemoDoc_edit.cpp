#include "document/VemoDoc.h"

#include "document/DocumentView.h"
#include "document/FrameServices.h"
#include "document/StateCopy.h"
#include "platform/ProgressSink.h"

#include <cstring>

bool CVemoDoc::BeginEdit(int layer) {
    if (layer == -1) layer = m_nCurLayer;
    if (!LayerStack::IsValidLayer(layer)) return false;
    const LayerRecord& r = m_state.layers[layer];
    ImageState& s = m_state;
    // Consecutive brackets on layers of one size reuse the buffers.
    if (r.colourBytes != s.workSize || r.alphaBytes != s.workAlphaBytes) {
        s.workColour.reset();
        s.workAlpha.reset();
        s.workSize = 0;
        s.workAlphaBytes = 0;
        if (r.colourBytes <= 0 || r.alphaBytes <= 0) return false;
        auto colour = AllocateBytes(static_cast<size_t>(r.colourBytes));
        auto alpha = AllocateBytes(static_cast<size_t>(r.alphaBytes));
        if (!colour || !alpha) return false;
        s.workColour = std::move(colour);
        s.workAlpha = std::move(alpha);
        s.workSize = r.colourBytes;
        s.workAlphaBytes = r.alphaBytes;
    }
    if (!r.colourRows || !r.alphaPlane || !s.workColour || !s.workAlpha) return false;
    std::memcpy(s.workColour.get(), r.colourRows.get(), static_cast<size_t>(r.colourBytes));
    std::memcpy(s.workAlpha.get(), r.alphaPlane.get(), static_cast<size_t>(r.alphaBytes));
    return true;
}

bool CVemoDoc::EndEdit(int layer, bool redraw) {
    if (layer == -1) layer = m_nCurLayer;
    if (!LayerStack::IsValidLayer(layer)) return false;
    LayerRecord& r = m_state.layers[layer];
    const ImageState& s = m_state;
    if (r.colourBytes != s.workSize || r.alphaBytes != s.workAlphaBytes || !r.colourRows ||
        !r.alphaPlane || !s.workColour || !s.workAlpha)
        return false;
    std::memcpy(r.colourRows.get(), s.workColour.get(), static_cast<size_t>(r.colourBytes));
    std::memcpy(r.alphaPlane.get(), s.workAlpha.get(), static_cast<size_t>(r.alphaBytes));
    // The compositor keeps its last picture while a selection is shown; the layer is new.
    m_bRedraw = 1;
    if (ProgressSink* progress = m_frame.GetProgressSink()) progress->SetProgress(0);
    if (!redraw) return true;
    DocumentView* view = activeView();
    if (!view) return false;
    view->Invalidate(true);
    return true;
}

void CVemoDoc::RestoreLayerFromSnapshot(bool redraw, int layer, ImageState* snapshot) {
    if (layer == -1) layer = m_nCurLayer;
    if (!snapshot || !IsLayerInList(layer) || !m_state.layers[layer].inUse) return;
    DocumentView* view = activeView();
    if (!view) return;
    const LayerRecord& saved = snapshot->layers[layer];
    // A slot never saved into the snapshot has nothing to give back.
    if (!saved.colourRows) return;

    bool failed = false;
    auto colour = CopyBuffer(saved.colourRows.get(), saved.colourBytes, failed);
    auto alpha = CopyBuffer(saved.alphaPlane.get(), saved.alphaBytes, failed);
    auto effect = CopyBuffer(saved.effectPlane.get(), saved.alphaBytes, failed);
    auto text = CopyBuffer(saved.textBuffer.get(), saved.textLength, failed);
    std::unique_ptr<RgbQuad[]> palette;
    if (snapshot->paletteEntries > 0 && m_state.palette)
        palette = CopyBuffer(snapshot->palette.get(), snapshot->paletteEntries, failed);
    if (failed) return;

    ImageState& s = m_state;
    s.bitsPerPixel = snapshot->bitsPerPixel;
    s.paletteEntries = snapshot->paletteEntries;
    s.sourceType = snapshot->sourceType;
    s.imageBytes = snapshot->imageBytes;
    s.pixelCount = snapshot->pixelCount;
    s.canvasHeight = snapshot->canvasHeight;
    s.canvasWidth = snapshot->canvasWidth;
    if (palette) s.palette = std::move(palette);

    // What the user set since the commit (visibility, transparency) and the layer's place
    // in the order stay as they are now.
    LayerRecord& r = s.layers[layer];
    const int32_t inUse = r.inUse ? 1 : 0;
    // Text planes hold one byte a pixel: a kind of the other layout comes back with them.
    const uint8_t kind = IsTextKind(r.kind) == IsTextKind(saved.kind) ? r.kind : saved.kind;
    const int16_t prev = r.prevLayer, next = r.nextLayer;
    const uint8_t transparency = r.transparency;
    const int32_t visible = r.visible ? 1 : 0;
    r.CopyFieldsFrom(saved);
    r.inUse = inUse;
    r.kind = kind;
    r.prevLayer = prev;
    r.nextLayer = next;
    r.transparency = transparency;
    r.visible = visible;
    r.colourRows = std::move(colour);
    r.alphaPlane = std::move(alpha);
    r.effectPlane = std::move(effect);
    r.textBuffer = std::move(text);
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
    snapshot->bitsPerPixel = s.bitsPerPixel;
    snapshot->paletteEntries = s.paletteEntries;
    snapshot->sourceType = s.sourceType;
    snapshot->imageBytes = s.imageBytes;
    snapshot->pixelCount = s.pixelCount;
    snapshot->canvasHeight = s.canvasHeight;
    snapshot->canvasWidth = s.canvasWidth;
}

void CVemoDoc::RestoreCommittedLayer(bool redraw, int layer) {
    RestoreLayerFromSnapshot(redraw, layer, &m_committed);
}

void CVemoDoc::RestorePreviewBase(bool redraw, int layer) {
    RestoreLayerFromSnapshot(redraw, layer, &m_previewBase);
}

void CVemoDoc::CommitLayer(int layer) {
    SaveLayerToSnapshot(&m_committed, layer);
}

void CVemoDoc::SavePreviewBase(int layer) {
    SaveLayerToSnapshot(&m_previewBase, layer);
}

void CVemoDoc::CancelToolPreview() {
    RestoreCommittedLayer(true, m_nCurLayer);
    m_bPathClosed = 0;
    m_nPathPoints = 0;
}

void CVemoDoc::OnRestoreStartImage() {
    RestoreCommittedLayer(true, m_nCurLayer);
}
