#include "document/VemoDoc.h"

#include "document/DialogServices.h"
#include "document/DocumentView.h"
#include "document/FrameServices.h"
#include "platform/Prompter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::u16string_view kColourStep = u"색상조정";
constexpr std::u16string_view kAutoColourStep = u"자동 색상 조정";
constexpr std::u16string_view kBrightnessStep = u"명도·대비 조절";
constexpr std::u16string_view kShadowStep = u"레이어효과(그림자)";
constexpr std::u16string_view kRedEyeStep = u"적안 제거";

constexpr int kBlinkMilliseconds = 400;
constexpr uint8_t kPresetShadowSize = 3;

// The selection outline's blink stops while the layer is swapped between snapshots.
void pauseBlink(const CVemoDoc& doc, DocumentView* view) {
    if (doc.m_bSelectionActive && view) view->KillTimer(DocumentView::kBlinkTimer);
}

void resumeBlink(const CVemoDoc& doc, DocumentView* view) {
    if (doc.m_bSelectionActive && view)
        view->SetTimer(DocumentView::kBlinkTimer, kBlinkMilliseconds);
}

} // namespace

void CVemoDoc::OnHistogram() {
    if (RefuseTextLayer() || !m_frame.SelectTool(Cmd::kHistogram)) return;
    m_frame.m_nToolWinY = m_frame.BarMiddlePlus6();
    DocumentView* view = activeView();
    pauseBlink(*this, view);
    RestoreCommittedLayer(true, m_nCurLayer);
    SavePreviewBase(m_nCurLayer);
    resumeBlink(*this, view);
    if (m_frame.GetDialogs().RunHistogramDialog(*this)) {
        pauseBlink(*this, view);
        RestorePreviewBase(true, m_nCurLayer);
        PushUndo(kColourStep, kUndoLayerChanged, m_nCurLayer);
        resumeBlink(*this, view);
    } else {
        RestoreCommittedLayer(true, m_nCurLayer);
    }
    m_frame.ResetToolButtons();
    m_frame.m_nCurTool = -1;
}

void CVemoDoc::OnAutoColor() {
    if (RefuseTextLayer()) return;
    ApplyAutoColor(0, -1, -1);
}

void CVemoDoc::ApplyAutoColor(int channel, int low, int high) {
    if (!m_pEngine || !BeginEdit(-1)) return;
    // A flat layer leaves the levels alone, yet the step is recorded all the same.
    m_pEngine->AutoLevels(m_state, m_nCurLayer, channel, low, high, 0);
    EndEdit(-1, true);
    PushUndo(kAutoColourStep, kUndoLayerChanged, m_nCurLayer);
}

void CVemoDoc::OnRedEyeTool() {
    DialogServices& dialogs = m_frame.GetDialogs();
    if (!dialogs.HasPanel(DialogServices::kRedEyePanel)) return;
    if (m_frame.m_nCurTool == Cmd::kRedEye) {
        dialogs.ShowPanel(DialogServices::kRedEyePanel, false);
        m_frame.m_nCurTool = -1;
        m_frame.ResetToolButtons();
        return;
    }
    m_frame.m_nToolWinY = m_frame.BarThreeQuarters();
    if (dialogs.IsPanelVisible(DialogServices::kRedEyePanel)) {
        dialogs.ShowPanel(DialogServices::kRedEyePanel, false);
    } else {
        dialogs.ShowPanel(DialogServices::kRedEyePanel, true);
        m_frame.SelectTool(-1);
    }
}

void CVemoDoc::ApplyRedEyeRemoval(int level) {
    if (!m_pEngine || !BeginEdit(-1)) return;
    const Rect& r = m_rcSelection;
    m_pEngine->RemoveRedEye(m_state, m_nCurLayer, std::min(r.left, r.right),
                            std::min(r.top, r.bottom), std::max(r.left, r.right),
                            std::max(r.top, r.bottom), level / 10.0);
    EndEdit(-1, true);
    PushUndo(kRedEyeStep, kUndoLayerChanged, kNoLayer);
}

void CVemoDoc::OnLayerShadow() {
    if (RefuseTextLayer() || !m_frame.SelectTool(Cmd::kDropShadow)) return;
    if (!LayerStack::IsValidLayer(m_nCurLayer)) return;
    m_frame.m_nToolWinY = m_frame.BarMiddlePlus6();
    // The preset is taken back by the restore that follows; the dialog sets its own size.
    m_state.layers[m_nCurLayer].shadowSize = kPresetShadowSize;
    DocumentView* view = activeView();
    pauseBlink(*this, view);
    RestoreCommittedLayer(true, m_nCurLayer);
    if (!m_frame.GetDialogs().RunLayerEffectDialog(*this)) {
        RestoreCommittedLayer(true, m_nCurLayer);
        resumeBlink(*this, view);
        return;
    }
    LayerRecord& r = m_state.layers[m_nCurLayer];
    const int32_t angle = r.shadowAngle;
    const uint8_t strength = r.shadowStrength;
    const uint8_t size = r.shadowSize;
    const RgbValue colour = r.shadowColour;
    const int32_t softness = r.shadowSoftness;
    RestoreCommittedLayer(true, m_nCurLayer);
    LayerRecord& restored = m_state.layers[m_nCurLayer];
    restored.shadowAngle = angle;
    restored.shadowStrength = strength;
    restored.shadowSize = size;
    restored.shadowColour = colour;
    restored.shadowSoftness = softness;
    if (restored.effectPlane && restored.alphaBytes > 0)
        std::memset(restored.effectPlane.get(), 0, static_cast<size_t>(restored.alphaBytes));
    ApplyLayerEffect();
    PushUndo(kShadowStep, kUndoLayerChanged, m_nCurLayer);
    resumeBlink(*this, view);
}

void CVemoDoc::OnClearLayerEffect() {
    if (!LayerStack::IsValidLayer(m_nCurLayer)) return;
    m_state.layers[m_nCurLayer].shadowSize = 0;
    if (DocumentView* view = activeView()) view->Invalidate(true);
}

void CVemoDoc::OnViewGrid() {
    m_frame.m_bShowGrid = !m_frame.m_bShowGrid;
    const int32_t gap = std::abs(m_frame.m_nGridGap);
    m_frame.m_nGridGap = m_frame.m_bShowGrid ? gap : -gap;
    if (DocumentView* view = activeView()) view->Invalidate(true);
}

void CVemoDoc::ApplyLayerEffect() {
    if (!m_pEngine || !BeginEdit(-1)) return;
    const LayerRecord& r = m_state.layers[m_nCurLayer];
    if (r.shadowSize > 0)
        m_pEngine->BuildLayerEffectMask(m_state, m_nCurLayer, r.shadowSize, double(r.shadowAngle));
    else
        ZuGrim::ClearLayerEffectMask(m_state, m_nCurLayer);
    EndEdit(-1, true);
}

void CVemoDoc::ApplySaturation(int amount) {
    // The colour dialog previews on text layers too; their one-byte planes have no colour.
    if (!m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer) ||
        IsTextKind(m_state.layers[m_nCurLayer].kind))
        return;
    if (!BeginEdit(-1)) return;
    m_pEngine->AdjustSaturation(m_state, m_nCurLayer, amount);
    EndEdit(-1, true);
}

void CVemoDoc::ApplyBrightnessContrast(int brightness, int contrast) {
    m_nLastBrightness = brightness;
    m_nLastContrast = contrast;
    // As the saturation: the brightness dialog previews on text layers too.
    if (!m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer) ||
        IsTextKind(m_state.layers[m_nCurLayer].kind))
        return;
    if (!BeginEdit(-1)) return;
    m_pEngine->BrightnessContrast(m_state, m_nCurLayer, brightness, contrast, 255);
    EndEdit(-1, true);
}

void CVemoDoc::ApplyColorBalance(int red, int green, int blue) {
    if (RefuseTextLayer() || !m_pEngine || !BeginEdit(-1)) return;
    m_pEngine->ColorBalance(red, green, blue, m_state, m_nCurLayer);
    EndEdit(-1, true);
}

void CVemoDoc::PreviewColorBalance(int red, int green, int blue) {
    RestoreCommittedLayer(false, m_nCurLayer);
    ApplyColorBalance(red, green, blue);
}

bool CVemoDoc::DoBrightnessContrast(int brightness, int contrast) {
    if (RefuseTextLayer()) return false;
    DocumentView* view = activeView();
    pauseBlink(*this, view);
    RestoreCommittedLayer(true, m_nCurLayer);
    SavePreviewBase(m_nCurLayer);
    {
        WaitCursor wait(view);
        ApplyBrightnessContrast(brightness, contrast);
    }
    SavePreviewBase(m_nCurLayer);
    const bool recorded = PushUndo(kBrightnessStep, kUndoLayerChanged, m_nCurLayer);
    resumeBlink(*this, view);
    if (view) view->Invalidate(true);
    m_frame.ResetToolButtons();
    m_frame.m_nCurTool = -1;
    return recorded;
}

bool CVemoDoc::DoColorAdjust(int mode, int red, int green, int blue, int contrast) {
    if (RefuseTextLayer()) return false;
    DocumentView* view = activeView();
    pauseBlink(*this, view);
    RestoreCommittedLayer(true, m_nCurLayer);
    SavePreviewBase(m_nCurLayer);
    {
        WaitCursor wait(view);
        if (mode != 0)
            ApplyContrast(contrast);
        else
            PreviewColorBalance(red, green, blue);
    }
    SavePreviewBase(m_nCurLayer);
    const bool recorded = PushUndo(kColourStep, kUndoLayerChanged, kNoLayer);
    resumeBlink(*this, view);
    m_frame.ResetToolButtons();
    m_frame.m_nCurTool = -1;
    return recorded;
}
