/*
 * Keeps a document's views, title and selection mask in step with its layers, and ties long work
 * to one of the document's own views. RunLongWork picks that view before the work takes the hold,
 * and activeView answers with it for as long as the hold lasts. Title changes end in SetTitle,
 * which tells the frame only when the text differs.
 */
#include "document/VemoDoc.h"

#include "document/DocumentFrame.h"
#include "document/DocumentView.h"
#include "document/LayerPanel.h"
#include "platform/Locations.h"

#include <algorithm>
#include <string>

namespace {

std::u16string asciiNumber(long long value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

CVemoDoc::CVemoDoc(const DocumentFrame& frame)
    : m_frame(frame), m_history(Locations::TempFolder()) {
    m_frame.tools.SelectTool(-1);
    m_frame.tools.m_nCurTool = -1;
    listenToHistoryWriter();
}

CVemoDoc::~CVemoDoc() {
    hideLayerRows();
}

DocumentView* CVemoDoc::activeView() {
    // Another picture's window may have become the active one during the work.
    if (m_workHold->Holding()) return m_workView;
    return m_frame.windows.HasActiveChildWindow() ? m_frame.windows.GetActiveView() : nullptr;
}

void CVemoDoc::RunLongWork(LongWork& work, LongWork::Work body, LongWork::Done done) {
    // Work started while another still holds the document keeps the view chosen for the first.
    if (!m_workHold->Holding()) {
        DocumentView* active = activeView();
        const bool own = std::find(m_views.begin(), m_views.end(), active) != m_views.end();
        // When the active view shows another document the first own view stands in, or null if
        // there is none.
        m_workView = own ? active : m_views.empty() ? nullptr : m_views.front();
    }
    work.RunLongWorkOf(m_workHold, std::move(body), std::move(done));
}

void CVemoDoc::hideLayerRows() {
    if (LayerPanel* panel = m_frame.windows.GetLayerPanel()) panel->HideLayerRows();
}

void CVemoDoc::AddView(DocumentView* view) {
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CVemoDoc::RemoveView(DocumentView* view) {
    // Otherwise activeView would hand out a removed view while the work still holds the document.
    if (m_workView == view) m_workView = nullptr;
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CVemoDoc::UpdateAllViews(int hint) {
    m_workHold->CheckWindowWrite("UpdateAllViews");
    m_state.MarkChanged();
    for (DocumentView* view : m_views)
        view->OnUpdate(hint);
}

void CVemoDoc::SetTitle(std::u16string title) {
    if (title == m_strTitle) return;
    m_strTitle = std::move(title);
    m_frame.windows.DocumentTitleChanged(*this);
}

void CVemoDoc::UpdateTitle(const char16_t* extra) {
    std::u16string title = m_szDisplayTitle;
    title += u' ';
    // The cast drops the fraction: a zoom of 0.125 gives 12.5 and shows as 12.
    title += asciiNumber(static_cast<long long>(m_dZoom * 100));
    title += u" %";
    title += (m_bSelectionActive && m_bSelectionFilled) ? u" 영역선택중" : u" ";
    if (extra) {
        title += u' ';
        title += extra;
    }
    SetTitle(std::move(title));
}

void CVemoDoc::UpdateLayerTitle() {
    if (!LayerStack::IsValidLayer(m_nCurLayer) || !m_state.layers[m_nCurLayer].inUse)
        return UpdateTitle();
    UpdateTitle(m_state.layers[m_nCurLayer].name);
}

bool CVemoDoc::ResizeSelectionMask(int layer) {
    if (!LayerStack::IsValidLayer(layer)) return false;
    const LayerRecord& r = m_state.layers[layer];
    ImageState& s = m_state;
    // At an unchanged size the mask bytes, and so the selection, stay; only the position follows
    // the layer.
    if (s.selectionMask && s.maskWidth == r.width && s.maskHeight == r.height) {
        s.maskX = r.posX;
        s.maskY = r.posY;
        return true;
    }
    if (r.alphaBytes <= 0) return false;
    // A preview that restores and regrows the layer move after move resizes the mask each time.
    auto mask = m_sparePlanes.Take(r.alphaBytes);
    // Nothing of the old mask has been touched yet, so a failure here leaves the selection as it
    // was.
    if (!mask) return false;
    std::fill_n(mask.get(), r.alphaBytes, uint8_t(1));
    // The old mask is handed over while maskBytes still gives its size, before the new one is
    // adopted.
    m_sparePlanes.Keep(std::move(s.selectionMask), s.maskBytes);
    s.AdoptMask(std::move(mask), r);
    return true;
}
