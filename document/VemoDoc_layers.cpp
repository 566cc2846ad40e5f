/*
 * Adds and removes layers and builds the picture that saving uses. Layers are slots in
 * m_state.layers, linked into an order by their previous and next numbers, with m_nHeadLayer as
 * its start. For saving, RunViewComposite has the order rendered into a buffer of its own and then
 * hands that buffer to the document. BuildFlatImage turns the stored composite into the engine's
 * picture, so the composite has to be placed before it runs.
 */
#include "document/VemoDoc.h"

#include "document/DocumentFrame.h"
#include "document/DocumentView.h"
#include "document/HistorySteps.h"
#include "document/LayerPanel.h"
#include "document/PlaneRoom.h"
#include "platform/Prompter.h"
#include "res/DocumentTexts.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::u16string_view kOnlyOneLayer = u"레이어가 1개 밖에 없습니다";
constexpr std::u16string_view kFlatFailed = u"변환을 성공하지 못했습니다.";

std::u16string layerName(int slot) {
    const std::string digits = std::to_string(slot);
    return u"레이어 " + std::u16string(digits.begin(), digits.end());
}

} // namespace

// With slot equal to kNoLayer the first free slot is taken and placed right after the given layer,
// and the prev and next passed in are overwritten. Otherwise the caller's own slot and neighbours
// are used. With after 2, whose next is 5, and slot 3 free, the order becomes 2, 3, 5.
bool CVemoDoc::AddLayer(int after, int slot, int prev, int next, LayerBuffers* planes) {
    if (!LayerStack::IsValidLayer(after)) return false;
    if (slot == kNoLayer) {
        for (int i = 0; i < kMaxLayers && slot == kNoLayer; ++i)
            if (!m_state.layers[i].inUse) slot = i;
        if (slot == kNoLayer) {
            m_frame.resources.GetPrompter().ShowMessage(DocumentText::kTooManyLayers);
            return false;
        }
        prev = after;
        next = m_state.layers[after].NextLayer();
    }
    if (!LayerStack::IsValidLayer(slot)) return false;
    // The planes come first, so that running out of memory leaves the order as it was.
    const int width = m_state.canvasWidth, height = m_state.canvasHeight;
    const uint64_t bytes = LayerMemoryBytes(width, height, m_state.bitsPerPixel);
    if (!RoomForPicture(&m_frame.resources.GetPrompter(), width, height, bytes)) return false;
    // A new layer in the slot is no longer what its committed copy was committed as.
    m_committedIsLive[size_t(slot)] = false;
    LayerStack::InitArgs blank = LayerStack::InitArgs::ForSlot(m_state, slot);
    blank.planes = planes;
    if (!(planes ? Layers().InitLayer(blank) : Layers().InitBlankLayer(u"", slot, 0))) {
        m_frame.resources.GetPrompter().ShowMessage(NotEnoughMemoryText(width, height, bytes));
        return false;
    }

    LayerRecord& r = m_state.layers[slot];
    Order().InsertBetween(slot, prev, next);

    r.transparency = 0;
    r.visible = 1;
    r.shadowSize = 0;
    r.blendMode = 0;
    r.inUse = 1;
    r.kind = kLayerRaster;
    r.lineSpacing = 10;
    r.widthPercent = 100;
    r.textFormat = 0;
    r.boxX = r.boxY = r.tailX = r.tailY = -1;
    const std::u16string name = layerName(slot);
    // The whole array is cleared first, so a shorter name leaves no tail of the slot's earlier
    // one.
    std::fill(std::begin(r.name), std::end(r.name), u'\0');
    std::copy(name.begin(), name.end(), r.name);
    UpdateTitle(r.name);

    // The new layer is already marked in use, so a count of 1 means it stands alone and must
    // become the head.
    const int used =
        static_cast<int>(std::count_if(m_state.layers.begin(), m_state.layers.end(),
                                       [](const LayerRecord& l) { return l.inUse != 0; }));
    if (used == 1) Order().SetHead(slot);
    SetCurrentLayer(slot);
    return true;
}

bool CVemoDoc::DeleteLayer(int layer, bool record) {
    if (!LayerStack::IsValidLayer(layer)) return false;
    if (GetLayerCount() <= 1) {
        m_frame.resources.GetPrompter().ShowMessage(kOnlyOneLayer);
        return false;
    }
    // Unlinking a slot outside the order would cut the order somewhere else.
    if (!IsLayerInList(layer)) return false;
    DocumentView* view = activeView();
    // The blink timer is stopped while the layers change and is started again at the end if a
    // selection is active.
    if (m_bSelectionActive && view) view->KillTimer(DocumentView::kBlinkTimer);

    LayerRecord& r = m_state.layers[layer];
    r.inUse = 0;
    // Read before Remove unlinks the slot, because these two decide which layer becomes current.
    const int prev = r.PrevLayer(), next = r.NextLayer();
    Order().Remove(layer);
    if (!LayerStack::IsValidLayer(prev) && !LayerStack::IsValidLayer(next)) {
        ForgetCurrentLayer();
        return false;
    }

    // The following layer is preferred, and the preceding one serves when the last was deleted. In
    // the order 2, 5, 3, deleting 5 makes 3 current, and deleting 3 makes 5 current.
    SetCurrentLayer(LayerStack::IsValidLayer(next) ? next : prev);
    if (LayerPanel* panel = m_frame.windows.GetLayerPanel()) {
        panel->HideLayerRows();
        panel->HideCurrentLayerRow();
    }
    if (LayerStack::IsValidLayer(m_nCurLayer)) UpdateTitle(m_state.layers[m_nCurLayer].name);

    if (record && !m_bFloatingPaste) PushUndo(kStepLayerDelete, 1, layer);
    // A floating paste records no undo step here, but it turns the selection on, so the timer
    // below starts even if none was active before.
    if (m_bFloatingPaste) m_bSelectionActive = 1;
    if (m_bSelectionActive && view) view->SetTimer(DocumentView::kBlinkTimer, 400);
    return true;
}

bool CVemoDoc::RunViewComposite(int command) {
    // Flattening is served elsewhere; here only the picture for saving is made.
    if (command != kToolSaveComposite) return false;
    // Rendered into a local buffer, so a failed render leaves the stored composite and the current
    // layer untouched.
    std::vector<uint8_t> picture;
    if (!renderSavePicture(picture)) return false;
    placeSavePicture(std::move(picture));
    return true;
}

bool CVemoDoc::renderSavePicture(std::vector<uint8_t>& picture) {
    if (!IsLayerInList(m_nHeadLayer)) return false;
    // This document's own layers, so that a document that is not the active one (closing
    // the program asks to save each) writes its own picture.
    ZuGrim scratch(kFormatBmp);
    ZuGrim& compositor = m_pEngine ? *m_pEngine : scratch;
    return compositor.RenderSavePicture(m_state, m_nHeadLayer, -1, m_nHeadLayer, picture);
}

void CVemoDoc::placeSavePicture(std::vector<uint8_t> picture) {
    m_nCompositeStart = m_nHeadLayer;
    m_nCompositeCount = -1;
    m_pCompositeBuffer = std::move(picture);
    const int start = m_nCompositeStart;
    SetCurrentLayer(start);
    Order().SetHead(start);
    CommitLayer(m_nCurLayer);
    hideLayerRows();
}

// The new picture is built beside the engine and is taken over only after the checks pass, so a
// refusal leaves m_pEngine as it was.
bool CVemoDoc::BuildFlatImage() {
    const ImageState& s = m_state;
    auto flat =
        std::make_unique<ZuGrim>(s.canvasWidth, s.canvasHeight, s.bitsPerPixel, s.sourceType);
    if (m_pEngine) {
        flat->SetXDpi(m_pEngine->m_nXDpi);
        flat->SetYDpi(m_pEngine->m_nYDpi);
    }
    if (!LayerStack::IsValidLayer(m_nHeadLayer)) return false;
    const int64_t rowBytes = ZuGrim::GetCanvasRowBytes(s);
    const int64_t bytes = rowBytes * s.canvasHeight;
    const bool sized =
        flat->HasPicture() && flat->m_nRowBytes == rowBytes && flat->GetHeight() == s.canvasHeight;
    // The composite holds four bytes per pixel, so a 640 by 480 canvas needs 1,228,800 bytes. A
    // buffer of another size is ignored and the rows stay as they are.
    const bool composite =
        m_pCompositeBuffer.size() == static_cast<size_t>(s.canvasWidth) * s.canvasHeight * 4;
    if (!sized || bytes <= 0) {
        m_frame.resources.GetPrompter().ShowMessage(kFlatFailed);
        return false;
    }
    // Rows start white; the composite, when there is one of the canvas size, covers them.
    if (composite)
        ZuGrim::Convert32ToCanvasRows(s, s.bitsPerPixel, flat->GetPixelBits(),
                                      m_pCompositeBuffer.data());
    if (s.paletteEntries > 0 && s.palette)
        flat->SetPaletteFromQuads(s.palette.get(), s.paletteEntries);
    if (!m_pEngine) m_pEngine = std::make_unique<ZuGrim>(s.sourceType);
    m_parkedWorkImage.Discard();
    m_pEngine->TakeOverFrom(*flat);
    return true;
}
