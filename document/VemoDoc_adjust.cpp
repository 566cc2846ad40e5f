#include "document/VemoDoc.h"

#include "document/ChannelPictures.h"
#include "document/DialogServices.h"
#include "document/DocumentFrame.h"
#include "document/DocumentView.h"
#include "document/HistorySteps.h"
#include "platform/CheckedSize.h"
#include "platform/Prompter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace {

constexpr std::u16string_view kOutOfMemory = u"메모리 배정 문제로 진행이 불가합니다.";

constexpr int kBlinkMilliseconds = 400;

// The selection outline's blink stops while the layer is swapped between snapshots.
void pauseBlink(const CVemoDoc& doc, DocumentView* view) {
    if (doc.SelectionActive() && view) view->KillTimer(DocumentView::kBlinkTimer);
}

void resumeBlink(const CVemoDoc& doc, DocumentView* view) {
    if (doc.SelectionActive() && view)
        view->SetTimer(DocumentView::kBlinkTimer, kBlinkMilliseconds);
}

// An adjustment's OK: its pass on the current layer runs as the frame's long work inside the
// edit bracket, whose ends stay on the window's thread; then after runs there with whether
// the pass was made. False, with nothing run, when the bracket cannot begin.
template <typename Pass, typename After>
bool runAdjustPass(CVemoDoc& doc, ImageState& state, Pass pass, After after) {
    if (!doc.Engine() || !doc.BeginEdit(-1)) return false;
    const int layer = doc.CurLayer();
    doc.RunLongWork(
        doc.Frame().work,
        [&doc, &state, pass, layer](ProgressSink*) {
            pass(*doc.Engine(), state, layer);
            return true;
        },
        [&doc, after](bool made) {
            if (made) doc.EndPreviewEdit(-1);
            after(made);
        });
    return true;
}

// The layer's shadow plane from its size and angle inside the edit bracket (none without a
// size); false when it cannot be built.
bool buildEffectPlane(ZuGrim& engine, ImageState& state, int layer, int size, double angle) {
    if (size > 0) return engine.BuildLayerEffectMask(state, layer, size, angle);
    ZuGrim::ClearLayerEffectMask(state, layer);
    return true;
}

// The bracket's end after the shadow plane was built.
void endEffectEdit(CVemoDoc& doc) {
    // The shadow is drawn from the effect plane, which the pixels' comparison does not see.
    const bool redraw = doc.Redraw();
    if (!doc.EndEdit(-1, false)) return;
    doc.SetRedraw(redraw);
    doc.ShowWholeLayerChange(doc.CurLayer());
}

} // namespace

void CVemoDoc::OnHistogram() {
    if (RefuseTextLayer() || !m_frame.tools.SelectTool(Cmd::kHistogram)) return;
    DocumentView* view = activeView();
    pauseBlink(*this, view);
    RestorePreviewLayer(m_nCurLayer, m_committed);
    SavePreviewBase(m_nCurLayer);
    resumeBlink(*this, view);
    if (m_frame.resources.GetDialogs().RunHistogramDialog(*this)) {
        pauseBlink(*this, view);
        RestorePreviewLayer(m_nCurLayer, m_previewBase);
        PushUndo(kStepColourAdjust, kUndoLayerChanged, m_nCurLayer);
        resumeBlink(*this, view);
    } else {
        RestorePreviewLayer(m_nCurLayer, m_committed);
    }
    m_frame.tools.ResetToolButtons();
    m_frame.tools.m_nCurTool = -1;
}

void CVemoDoc::OnAutoColor() {
    if (RefuseTextLayer()) return;
    ApplyAutoColor(0, -1, -1);
}

void CVemoDoc::ApplyAutoColor(int channel, int low, int high) {
    // A flat layer leaves the levels alone, yet the step is recorded all the same.
    runAdjustPass(
        *this, m_state,
        [channel, low, high](ZuGrim& e, ImageState& s, int layer) {
            e.AutoLevels(s, layer, channel, low, high, 0);
        },
        [this](bool made) {
            if (made) PushUndo(kStepAutoColour, kUndoLayerChanged, m_nCurLayer);
        });
}

void CVemoDoc::OnRedEyeTool() {
    DialogServices& dialogs = m_frame.resources.GetDialogs();
    if (!dialogs.HasPanel(DialogServices::kRedEyePanel)) return;
    if (m_frame.tools.m_nCurTool == Cmd::kRedEye) {
        dialogs.ShowPanel(DialogServices::kRedEyePanel, false);
        m_frame.tools.m_nCurTool = -1;
        m_frame.tools.ResetToolButtons();
        return;
    }
    if (dialogs.IsPanelVisible(DialogServices::kRedEyePanel)) {
        dialogs.ShowPanel(DialogServices::kRedEyePanel, false);
    } else {
        dialogs.ShowPanel(DialogServices::kRedEyePanel, true);
        m_frame.tools.SelectTool(-1);
    }
}

void CVemoDoc::ApplyRedEyeRemoval(int level) {
    const Rect& r = m_rcSelection;
    const int x0 = std::min(r.left, r.right), y0 = std::min(r.top, r.bottom);
    const int x1 = std::max(r.left, r.right), y1 = std::max(r.top, r.bottom);
    const double strength = level / 10.0;
    runAdjustPass(
        *this, m_state,
        [x0, y0, x1, y1, strength](ZuGrim& e, ImageState& s, int layer) {
            (void)e.RemoveRedEye(s, layer, x0, y0, x1, y1, strength);
        },
        [this](bool made) {
            if (made) PushUndo(kStepRedEye, kUndoLayerChanged, kNoLayer);
        });
}

void CVemoDoc::OnLayerShadow() {
    if (RefuseTextLayer() || !m_frame.tools.SelectTool(Cmd::kDropShadow)) return;
    if (!LayerStack::IsValidLayer(m_nCurLayer)) return;
    // The dialog opens a layer without a shadow on its own small preset.
    DocumentView* view = activeView();
    pauseBlink(*this, view);
    RestorePreviewLayer(m_nCurLayer, m_committed);
    if (!m_frame.resources.GetDialogs().RunLayerEffectDialog(*this)) {
        RestorePreviewLayer(m_nCurLayer, m_committed);
        resumeBlink(*this, view);
        return;
    }
    LayerRecord& r = m_state.layers[m_nCurLayer];
    const int32_t angle = r.shadowAngle;
    const uint8_t strength = r.shadowStrength;
    const uint8_t size = r.shadowSize;
    const RgbValue colour = r.shadowColour;
    const int32_t softness = r.shadowSoftness;
    RestorePreviewLayer(m_nCurLayer, m_committed);
    if (!MaterializeCommitted(m_nCurLayer)) {
        resumeBlink(*this, view);
        return;
    }
    LayerRecord& restored = m_state.layers[m_nCurLayer];
    restored.shadowAngle = angle;
    restored.shadowStrength = strength;
    restored.shadowSize = size;
    restored.shadowColour = colour;
    restored.shadowSoftness = softness;
    if (restored.effectPlane && restored.alphaBytes > 0)
        ZeroBytes(restored.effectPlane.get(), static_cast<size_t>(restored.alphaBytes));
    // A shadow that cannot be built leaves the layer, its shadow and the history as they were.
    // The plane is built as the frame's long work.
    if (!m_pEngine || !BeginEdit(-1)) {
        PushUndo(kStepShadow, kUndoLayerChanged, m_nCurLayer);
        resumeBlink(*this, view);
        return;
    }
    const int layer = m_nCurLayer;
    auto refused = std::make_shared<bool>(false);
    RunLongWork(
        m_frame.work,
        [this, layer, size, angle, refused](ProgressSink*) {
            *refused = !buildEffectPlane(*m_pEngine, m_state, layer, size, angle);
            return !*refused;
        },
        [this, refused](bool built) {
            if (built) {
                endEffectEdit(*this);
                PushUndo(kStepShadow, kUndoLayerChanged, m_nCurLayer);
            } else {
                // Running out of memory is told by the frame.
                if (*refused) TellRoutineFailure(kStepShadow);
                RestorePreviewLayer(m_nCurLayer, m_committed);
            }
            resumeBlink(*this, activeView());
        });
}

void CVemoDoc::OnClearLayerEffect() {
    if (!LayerStack::IsValidLayer(m_nCurLayer)) return;
    if (m_state.layers[m_nCurLayer].shadowSize != 0) MarkChangedWithoutStep();
    m_state.layers[m_nCurLayer].shadowSize = 0;
    ShowWholeLayerChange(m_nCurLayer);
}

void CVemoDoc::OnViewGrid() {
    m_frame.tools.m_bShowGrid = !m_frame.tools.m_bShowGrid;
    const int32_t gap = std::abs(m_frame.settings.m_nGridGap);
    m_frame.settings.m_nGridGap = m_frame.tools.m_bShowGrid ? gap : -gap;
    if (DocumentView* view = activeView()) view->Invalidate(true);
}

bool CVemoDoc::ApplyLayerEffect() {
    // The effect plane is written in the layer itself, not through the bracket's buffers.
    if (!m_pEngine || !MaterializeCommitted(-1) || !BeginEdit(-1)) return true;
    const LayerRecord& r = m_state.layers[m_nCurLayer];
    if (!buildEffectPlane(*m_pEngine, m_state, m_nCurLayer, r.shadowSize, double(r.shadowAngle))) {
        TellRoutineFailure(kStepShadow);
        return false;
    }
    endEffectEdit(*this);
    return true;
}

void CVemoDoc::ApplySaturation(int amount) {
    // The colour dialog previews on text layers too; their one-byte planes have no colour.
    if (!m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer) ||
        IsTextKind(m_state.layers[m_nCurLayer].kind))
        return;
    if (!BeginEdit(-1)) return;
    m_pEngine->AdjustSaturation(m_state, m_nCurLayer, amount);
    EndPreviewEdit(-1);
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
    EndPreviewEdit(-1);
}

void CVemoDoc::ApplyColorBalance(int red, int green, int blue) {
    if (RefuseTextLayer() || !m_pEngine || !BeginEdit(-1)) return;
    m_pEngine->ColorBalance(red, green, blue, m_state, m_nCurLayer);
    EndPreviewEdit(-1);
}

void CVemoDoc::PreviewColorBalance(int red, int green, int blue) {
    if (m_pEngine &&
        mapFromCommitted([&] { m_pEngine->ColorBalance(red, green, blue, m_state, m_nCurLayer); }))
        return;
    RestorePreviewLayer(m_nCurLayer, m_committed);
    ApplyColorBalance(red, green, blue);
    SavePreviewBase(m_nCurLayer);
}

void CVemoDoc::PreviewBrightnessContrast(int brightness, int contrast) {
    if (m_pEngine && mapFromCommitted([&] {
            m_pEngine->BrightnessContrast(m_state, m_nCurLayer, brightness, contrast, 255);
        })) {
        m_nLastBrightness = brightness;
        m_nLastContrast = contrast;
        return;
    }
    RestorePreviewLayer(m_nCurLayer, m_committed);
    ApplyBrightnessContrast(brightness, contrast);
    SavePreviewBase(m_nCurLayer);
}

void CVemoDoc::PreviewSaturation(int amount) {
    if (m_pEngine &&
        mapFromCommitted([&] { m_pEngine->AdjustSaturation(m_state, m_nCurLayer, amount); }))
        return;
    RestorePreviewLayer(m_nCurLayer, m_committed);
    ApplySaturation(amount);
    SavePreviewBase(m_nCurLayer);
}

void CVemoDoc::PreviewLevelsFromCommitted(int channel, int low, int high) {
    if (m_pEngine && mapFromCommitted([&] {
            m_pEngine->AutoLevels(m_state, m_nCurLayer, channel, low, high, 0);
        }))
        return;
    RestorePreviewLayer(m_nCurLayer, m_committed);
    PreviewAutoLevels(channel, low, high);
    SavePreviewBase(m_nCurLayer);
}

bool CVemoDoc::okAdjustment(std::u16string_view step, int stepLayer,
                            const std::function<bool(std::function<void(bool)>)>& run) {
    pauseBlink(*this, activeView());
    // The preview base is taken once the pass has ended: nothing reads it meanwhile.
    RestorePreviewLayer(m_nCurLayer, m_committed);
    // The answer is known here when the pass ran at once; with a worker, the pass started.
    auto answer = std::make_shared<std::optional<bool>>();
    const auto end = [this, answer, step = std::u16string(step), stepLayer](bool made) {
        SavePreviewBase(m_nCurLayer);
        const auto ended = [this, answer](bool recorded) {
            *answer = recorded;
            resumeBlink(*this, activeView());
            m_frame.tools.ResetToolButtons();
            m_frame.tools.m_nCurTool = -1;
        };
        if (!made) return ended(false);
        // The step's copy of the layer is made on the worker too.
        PushUndoAsLongWork(step, kUndoLayerChanged, stepLayer, ended);
    };
    bool started = false;
    {
        // Where the pass runs at once, it runs under the view's wait cursor.
        WaitCursor wait(activeView());
        started = run(end);
    }
    if (!started) end(true);
    return answer->value_or(true);
}

bool CVemoDoc::DoBrightnessContrast(int brightness, int contrast) {
    if (RefuseTextLayer()) return false;
    m_nLastBrightness = brightness;
    m_nLastContrast = contrast;
    return okAdjustment(kStepBrightContrast, m_nCurLayer, [&](std::function<void(bool)> end) {
        return LayerStack::IsValidLayer(m_nCurLayer) &&
               !IsTextKind(m_state.layers[m_nCurLayer].kind) &&
               runAdjustPass(
                   *this, m_state,
                   [brightness, contrast](ZuGrim& e, ImageState& s, int layer) {
                       e.BrightnessContrast(s, layer, brightness, contrast, 255);
                   },
                   end);
    });
}

bool CVemoDoc::DoColorAdjust(int mode, int red, int green, int blue, int contrast) {
    if (RefuseTextLayer()) return false;
    // The layer is the committed one when the pass runs, so the pass is what the preview of
    // the same values makes.
    return okAdjustment(kStepColourAdjust, kNoLayer, [&](std::function<void(bool)> end) {
        if (mode == 0)
            return runAdjustPass(
                *this, m_state,
                [red, green, blue](ZuGrim& e, ImageState& s, int layer) {
                    e.ColorBalance(red, green, blue, s, layer);
                },
                end);
        return LayerStack::IsValidLayer(m_nCurLayer) &&
               !IsTextKind(m_state.layers[m_nCurLayer].kind) &&
               runAdjustPass(
                   *this, m_state,
                   [contrast](ZuGrim& e, ImageState& s, int layer) {
                       e.AdjustSaturation(s, layer, contrast);
                   },
                   end);
    });
}

void CVemoDoc::PreviewAutoLevels(int channel, int low, int high) {
    if (!m_pEngine || !BeginEdit(-1)) return;
    // A channel of one level is left as it is.
    m_pEngine->AutoLevels(m_state, m_nCurLayer, channel, low, high, 0);
    EndPreviewEdit(-1);
}

bool CVemoDoc::MakeChannelPictures(ChannelPictures& pictures) {
    const int width = m_state.canvasWidth, height = m_state.canvasHeight;
    const std::optional<int64_t> pixels = CheckedProduct(width, height);
    if (!WorkImage() || width <= 0 || height <= 0 || !pixels) return false;
    pictures.width = width;
    pictures.height = height;
    for (auto& plane : pictures.planes) {
        plane = AllocateBytes(size_t(*pixels));
        if (!plane) return false;
    }
    if (!m_pEngine->SplitRGB(m_state, m_nCurLayer, pictures.planes[0].get(),
                             pictures.planes[1].get(), pictures.planes[2].get()))
        return false;
    for (int c = 0; c < 3; ++c) {
        auto& picture = pictures.channels[size_t(c)];
        picture = std::make_unique<ZuGrim>(m_pEngine->m_nFormatType);
        if (!picture->Create(width, height, 24, m_pEngine->m_nFormatType, true) ||
            !picture->MakeChannelImage(m_state, 0, pictures.planes[size_t(c)].get(), c))
            return false;
    }
    // The work image may have another size or depth than the canvas: only a canvas-sized
    // one is shown, always as 24-bit rows.
    pictures.composite = std::make_unique<ZuGrim>(m_pEngine->m_nFormatType);
    const ZuGrim& engine = *m_pEngine;
    if (engine.HasPicture() && engine.GetWidth() == width && engine.GetHeight() == height) {
        if (!pictures.composite->Create(width, height, 24, engine.m_nFormatType, true))
            return false;
        for (int y = 0; y < height; ++y) {
            uint8_t* out =
                pictures.composite->GetPixelBits() + int64_t(y) * pictures.composite->m_nRowBytes;
            if (engine.GetBpp() == 24) {
                std::memcpy(out, engine.GetPixelBits() + int64_t(y) * engine.m_nRowBytes,
                            size_t(width) * 3);
                continue;
            }
            for (int x = 0; x < width; ++x, out += 3) {
                const RgbValue c = engine.GetPixelColor(x, y);
                out[0] = uint8_t(c);
                out[1] = uint8_t(c >> 8);
                out[2] = uint8_t(c >> 16);
            }
        }
    }
    return true;
}

void CVemoDoc::OnSplitRgb() {
    if (RefuseTextLayer() || !m_pEngine || !LayerStack::IsValidLayer(m_nCurLayer)) return;
    ChannelPictures pictures;
    if (!MakeChannelPictures(pictures)) {
        m_frame.resources.GetPrompter().ShowMessage(kOutOfMemory);
        return;
    }
    m_frame.resources.GetDialogs().RunChannelDialog(*this, pictures);
    if (pictures.slotWritten) PushUndo(kStepChannels, kUndoLayerChanged, 0);
}

void CVemoDoc::PutChannelPicture(ChannelPictures& pictures, int row) {
    const ZuGrim* picture = pictures.Row(row);
    if (!picture || !WorkImage() || picture->GetWidth() != m_state.canvasWidth ||
        picture->GetHeight() != m_state.canvasHeight)
        return;
    // Everything that can fail comes first, so that running out of memory changes nothing.
    ZuGrim fresh(*picture, true);
    if (!fresh.HasPicture()) {
        m_frame.resources.GetPrompter().ShowMessage(kOutOfMemory);
        return;
    }
    LayerRecord& r = m_state.layers[0];
    const bool writeSlot = r.inUse && !IsTextKind(r.kind) && m_state.bitsPerPixel == 24 &&
                           r.colourRows && r.rowBytes >= int64_t(r.width) * 3 &&
                           r.colourBytes >= int64_t(r.rowBytes) * r.height;
    if (writeSlot && (!MaterializeCommitted(0) || !Layers().FillLayerAlpha(0, 255))) {
        m_frame.resources.GetPrompter().ShowMessage(kOutOfMemory);
        return;
    }
    // The work image takes the picture and keeps its own resolution.
    const int xDpi = m_pEngine->m_nXDpi, yDpi = m_pEngine->m_nYDpi;
    m_pEngine->SwapPicture(fresh);
    m_pEngine->m_nRowBytes = fresh.m_nRowBytes;
    m_pEngine->SetXDpi(xDpi);
    m_pEngine->SetYDpi(yDpi);
    if (!writeSlot) return;

    std::memset(r.colourRows.get(), 0, size_t(r.colourBytes));
    if (r.effectPlane && r.alphaBytes > 0) ZeroBytes(r.effectPlane.get(), size_t(r.alphaBytes));
    // Layer column = canvas column - posX, layer row = canvas row + posY; what the slot
    // does not cover stays unwritten.
    const int64_t first = std::max<int64_t>(0, r.posX);
    const int64_t last = std::min<int64_t>(m_state.canvasWidth, int64_t(r.posX) + r.width);
    for (int y = 0; y < m_state.canvasHeight && first < last; ++y) {
        const int64_t layerRow = int64_t(y) + r.posY;
        if (layerRow < 0 || layerRow >= r.height) continue;
        const uint8_t* in = picture->GetPixelBits() + int64_t(y) * picture->m_nRowBytes + first * 3;
        uint8_t* out = r.colourRows.get() + layerRow * r.rowBytes + (first - r.posX) * 3;
        std::memcpy(out, in, size_t(last - first) * 3);
    }
    pictures.slotWritten = true;
    ShowWholeLayerChange(0);
}
