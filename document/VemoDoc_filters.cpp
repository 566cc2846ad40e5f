#include "document/VemoDoc.h"

#include "document/DialogServices.h"
#include "document/DocumentFrame.h"
#include "document/FilterTable.h"
#include "image/PackedIndex.h"
#include "platform/CheckedSize.h"
#include "platform/Prompter.h"
#include "res/DocumentTexts.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

namespace {

// 3 x 3 kernels, the first row applying to the layer row below the pixel.
constexpr int kSharpen[9] = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
constexpr int kOutline[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};

// A slider value held to the dialog's range for it (its default included), so that a
// value from elsewhere cannot run the library's loops away.
int inRange(int commandId, int slider, int value) {
    const FilterEntry* f = FindFilterByCommand(commandId);
    if (!f || !f->sliders[slider].Enabled()) return value;
    const FilterSlider& s = f->sliders[slider];
    return std::clamp(value, std::min(s.minimum, s.defaultValue),
                      std::max(s.maximum, s.defaultValue));
}

// Calls visit for each layer of the list from the head, while it answers true.
template <typename Visit> void forEachListedLayer(CVemoDoc& doc, Visit visit) {
    int layer = doc.HeadLayer();
    for (int steps = 0; steps < kMaxLayers && doc.IsLayerInList(layer); ++steps) {
        const int next = doc.State().layers[layer].NextLayer();
        if (!visit(layer)) return;
        layer = next;
    }
}

// Many effect routines paint every pixel of the layer. With a selection the user means the
// selected pixels only, so inside the edit bracket the others get the layer's own bytes back
// (the layer itself is unchanged until EndEdit).
void keepUnselectedPixels(CVemoDoc& doc, ImageState& s) {
    if (!doc.SelectionActive() && !doc.BlinkPaused()) return;
    if (!LayerStack::IsValidLayer(doc.CurLayer())) return;
    const LayerRecord& r = s.layers[doc.CurLayer()];
    const int64_t pixels = int64_t(r.width) * r.height;
    const int bits = IsTextKind(r.kind) ? 8 : s.bitsPerPixel;
    const int64_t rowNeed = (int64_t(r.width) * bits + 7) / 8;
    if (r.width <= 0 || r.height <= 0 || !s.selectionMask || s.maskWidth != r.width ||
        s.maskHeight != r.height || s.maskBytes < pixels || !r.colourRows || !r.alphaPlane ||
        !s.workColour || !s.workAlpha || s.workSize != r.colourBytes ||
        s.workAlphaBytes != r.alphaBytes || r.alphaBytes < pixels || r.rowBytes < rowNeed ||
        int64_t(r.rowBytes) * r.height > r.colourBytes)
        return;
    const uint8_t* mask = s.selectionMask.get();
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* maskRow = mask + int64_t(y) * r.width;
        const uint8_t* layerRow = r.colourRows.get() + int64_t(y) * r.rowBytes;
        uint8_t* workRow = s.workColour.get() + int64_t(y) * r.rowBytes;
        const uint8_t* layerAlpha = r.alphaPlane.get() + int64_t(y) * r.width;
        uint8_t* workAlpha = s.workAlpha.get() + int64_t(y) * r.width;
        for (int x = 0; x < r.width; ++x) {
            if (maskRow[x] != 0) continue;
            workAlpha[x] = layerAlpha[x];
            if (bits % 8 == 0) {
                const int bytes = bits / 8;
                std::memcpy(workRow + int64_t(x) * bytes, layerRow + int64_t(x) * bytes,
                            size_t(bytes));
            } else {
                WritePackedIndex(workRow, bits, x, ReadPackedIndex(layerRow, bits, x));
            }
        }
    }
}

// The current layer's pixel count, or nothing when it has no planes to speak of.
std::optional<int64_t> currentLayerPixels(const CVemoDoc& doc) {
    if (!LayerStack::IsValidLayer(doc.CurLayer())) return std::nullopt;
    const LayerRecord& r = doc.State().layers[doc.CurLayer()];
    if (PictureSizeError(r.width, r.height)) return std::nullopt;
    return CheckedProduct(r.width, r.height, kMaxPicturePixels);
}

// The edge mask of a 3 x 3 edge kernel with the given centre and divisor over the current
// layer, as the confetti and oil-paint passes read it.
// False when it could not be built.
bool buildKernelEdgeMask(CVemoDoc& doc, ImageState& state, int centre, int divisor) {
    const std::optional<int64_t> pixels = currentLayerPixels(doc);
    if (!pixels || !doc.Engine()) return false;
    std::unique_ptr<uint32_t[]> colours(new (std::nothrow)
                                            uint32_t[static_cast<size_t>(*pixels)]());
    if (!colours) return false;
    int kernel[9] = {-1, -1, -1, -1, centre, -1, -1, -1, -1};
    if (!doc.Engine()->Convolve(kernel, 3, divisor, 0, state, doc.CurLayer(), colours.get(), false))
        return false;
    doc.Engine()->BuildEdgeMask(colours.get(), state, doc.CurLayer(), 0);
    return true;
}

} // namespace

// A pass that answers false failed: the layer keeps what it had, and the user is told. The
// pass runs as the frame's long work, between the bracket's two ends on the window's thread.
template <typename Pass> void CVemoDoc::runFilter(int commandId, bool restoreFirst, Pass pass) {
    m_frame.tools.m_nCurTool = commandId;
    m_bFilterFailed = 0;
    if (!m_pEngine) return;
    if (restoreFirst) RestoreCommittedLayer(false, m_nCurLayer);
    if (!BeginEdit(-1)) {
        // The work planes are all the bracket's beginning needs of the system.
        m_bFilterFailed = 1;
        if (LayerStack::IsValidLayer(m_nCurLayer))
            m_frame.resources.GetPrompter().ShowMessage(DocumentText::kOutOfMemory);
        return;
    }
    static_assert(std::is_same_v<decltype(pass(*m_pEngine, m_state, 0)), bool>,
                  "a pass answers whether its routine made its picture");
    const int layer = m_nCurLayer;
    auto refused = std::make_shared<bool>(false);
    RunLongWork(
        m_frame.work,
        [this, pass, layer, refused](ProgressSink*) {
            // The reason told is this pass's own.
            m_pEngine->SetLastError(nullptr);
            if (!pass(*m_pEngine, m_state, layer)) {
                *refused = true;
                return false;
            }
            keepUnselectedPixels(*this, m_state);
            return true;
        },
        [this, commandId, layer, refused](bool made) {
            if (!made) {
                m_bFilterFailed = 1;
                // The layer shows what it held before the command, earlier previews' runs
                // undone: no step holds a half-made or a stale picture.
                RestoreCommittedLayer(true, layer);
                // A pass that threw is told so by the frame.
                if (!*refused) return;
                const FilterEntry* filter = FindFilterByCommand(commandId);
                TellRoutineFailure(filter ? filter->name : std::u16string_view());
                return;
            }
            EndPreviewEdit(-1);
        });
}

bool CVemoDoc::buildDirectionMap() {
    m_pDirectionMap.reset();
    m_nDirectionMapSize = 0;
    const std::optional<int64_t> pixels = currentLayerPixels(*this);
    if (!pixels || !m_pEngine) return false;
    m_pDirectionMap.reset(new (std::nothrow) float[static_cast<size_t>(*pixels)]());
    if (!m_pDirectionMap) return false;
    m_nDirectionMapSize = *pixels;
    return m_pEngine->EdgeDetect(m_state, m_nCurLayer, m_pDirectionMap.get());
}

// Maps that could not be made fail the filter: they are made of nothing but memory, which
// is told (by the frame when the making threw).
template <typename Make, typename Then> void CVemoDoc::makeMapsThen(Make make, Then then) {
    auto refused = std::make_shared<bool>(false);
    RunLongWork(
        m_frame.work,
        [make, refused](ProgressSink*) {
            *refused = !make();
            return !*refused;
        },
        [this, then, refused](bool made) {
            if (!made) {
                m_bFilterFailed = 1;
                RestoreCommittedLayer(true, m_nCurLayer);
                if (*refused)
                    m_frame.resources.GetPrompter().ShowMessage(DocumentText::kOutOfMemory);
                return;
            }
            then();
        });
}

void CVemoDoc::OnFilterDialog() {
    if (RefuseTextLayer()) return;
    m_frame.tools.ResetToolButtons();
    m_frame.tools.m_nCurTool = -1;
    const std::u16string name = m_frame.bar.GetFilterListText();
    m_bBusy = 1;
    m_bFilterFailed = 0;
    const FilterEntry* filter = FindFilter(name);
    // After a failed last run the layer is the committed one, and there is nothing to record.
    if (m_frame.resources.GetDialogs().RunFilterDialog(*this, filter, std::u16string()) &&
        !m_bFilterFailed)
        PushUndo(filter ? filter->undoName : std::u16string_view(name), kUndoLayerChanged,
                 kNoLayer);
    m_bBusy = 0;
}

void CVemoDoc::OnBinaryImage() {
    m_frame.tools.ResetToolButtons();
    m_frame.tools.m_nCurTool = -1;
    // The threshold changes every layer: each starts from what is shown now, and the history
    // files them all first, so that Cancel and one undo both bring every layer back.
    forEachListedLayer(*this, [this](int layer) {
        CommitLayer(layer);
        return true;
    });
    SaveAllLayersToUndoStep();
    m_frame.bar.EnableFilterList(false);
    m_bBusy = 1;
    const FilterEntry* threshold = FindFilter(kThresholdFilter);
    if (m_frame.resources.GetDialogs().RunFilterDialog(*this, threshold,
                                                       std::u16string(ThresholdModes()[0])))
        PushUndo(threshold->undoName, kUndoImageResized, kNoLayer);
    m_bBusy = 0;
    m_frame.bar.EnableFilterList(true);
}

bool CVemoDoc::ApplyFilter(const FilterEntry& filter, int v1, int v2, int v3) {
    if (!filter.run) return false;
    filter.run(*this, v1, v2, v3);
    return true;
}

void CVemoDoc::ApplyBlur(int n) {
    n = inRange(Cmd::kFilterBlur, 0, n);
    runFilter(Cmd::kFilterBlur, false,
              [n](ZuGrim& e, ImageState& s, int layer) { return e.Blur(n, 1, s, layer); });
}

void CVemoDoc::ApplySoften(int n) {
    n = inRange(Cmd::kFilterSoften, 0, n);
    runFilter(Cmd::kFilterSoften, false,
              [n](ZuGrim& e, ImageState& s, int layer) { return e.Blur(n, n * n, s, layer); });
}

void CVemoDoc::ApplySharpen(int bias) {
    bias = inRange(Cmd::kFilterSharpen, 0, bias);
    runFilter(Cmd::kFilterSharpen, true, [bias](ZuGrim& e, ImageState& s, int layer) {
        return e.Convolve(kSharpen, 3, 7, bias, s, layer, nullptr, false);
    });
}

void CVemoDoc::ApplyOutline(int divisor, int bias) {
    divisor = inRange(Cmd::kFilterOutline, 0, divisor);
    bias = inRange(Cmd::kFilterOutline, 1, bias);
    runFilter(Cmd::kFilterOutline, false, [divisor, bias](ZuGrim& e, ImageState& s, int layer) {
        return e.Convolve(kOutline, 3, divisor, bias, s, layer, nullptr, true);
    });
}

void CVemoDoc::ApplyEmboss(int strength, int divisor) {
    strength = inRange(Cmd::kFilterEmboss, 0, strength);
    divisor = inRange(Cmd::kFilterEmboss, 1, divisor);
    runFilter(Cmd::kFilterEmboss, false, [strength, divisor](ZuGrim& e, ImageState& s, int layer) {
        const int kernel[9] = {-strength, 0, 0, 0, 0, 0, 0, 0, strength};
        return e.Convolve(kernel, 3, divisor, 0, s, layer, nullptr, false);
    });
}

void CVemoDoc::ApplyErode(int n) {
    n = inRange(Cmd::kFilterShrink, 0, n);
    runFilter(Cmd::kFilterShrink, false,
              [n](ZuGrim& e, ImageState& s, int layer) { return e.Erode(n, s, layer); });
}

void CVemoDoc::ApplyDilate(int n) {
    n = inRange(Cmd::kFilterGrow, 0, n);
    runFilter(Cmd::kFilterGrow, false,
              [n](ZuGrim& e, ImageState& s, int layer) { return e.Dilate(n, s, layer); });
}

void CVemoDoc::ApplyNoiseRemovalA(int n) {
    n = inRange(Cmd::kFilterDenoiseA, 0, n);
    runFilter(Cmd::kFilterDenoiseA, true,
              [n](ZuGrim& e, ImageState& s, int layer) { return e.NoiseRemovalA(n, s, layer); });
}

void CVemoDoc::ApplyNoiseRemovalB(int size, int strength) {
    size = inRange(Cmd::kFilterDenoiseB, 0, size);
    strength = inRange(Cmd::kFilterDenoiseB, 1, strength);
    runFilter(Cmd::kFilterDenoiseB, true, [size, strength](ZuGrim& e, ImageState& s, int layer) {
        return e.NoiseRemovalB(s, layer, size, strength);
    });
}

void CVemoDoc::ApplyEdgeEmphasis(int amount, int strength) {
    amount = inRange(Cmd::kFilterEdgeEnhance, 0, amount);
    strength = inRange(Cmd::kFilterEdgeEnhance, 1, strength);
    runFilter(Cmd::kFilterEdgeEnhance, true,
              [amount, strength](ZuGrim& e, ImageState& s, int layer) {
                  return e.EdgeEmphasis(amount, strength, s, layer);
              });
}

// The watercolour's, rice paper's and bath glass's sliders have no effect.
void CVemoDoc::ApplyWatercolor(int, int) {
    runFilter(Cmd::kFilterWatercolour, false,
              [](ZuGrim& e, ImageState& s, int layer) { return e.Watercolor(s, layer); });
}

void CVemoDoc::ApplyRicePaper(int, int) {
    if (m_pEngine) m_pEngine->SetProgressSink(m_frame.bar.GetProgressSink());
    runFilter(Cmd::kFilterHanji, true,
              [](ZuGrim& e, ImageState& s, int layer) { return e.RicePaper(s, layer); });
}

void CVemoDoc::ApplyRaindrops(int size, int frequency) {
    size = inRange(Cmd::kFilterRaindrops, 0, size);
    frequency = inRange(Cmd::kFilterRaindrops, 1, frequency);
    runFilter(Cmd::kFilterRaindrops, false, [size, frequency](ZuGrim& e, ImageState& s, int layer) {
        return e.Raindrops(size, frequency, s, layer);
    });
}

void CVemoDoc::ApplyFrostedGlass(int radius) {
    radius = inRange(Cmd::kFilterFrostedGlass, 0, radius);
    runFilter(Cmd::kFilterFrostedGlass, false, [radius](ZuGrim& e, ImageState& s, int layer) {
        return e.FrostedGlass(radius, s, layer);
    });
}

void CVemoDoc::ApplySoftenB() {
    runFilter(Cmd::kFilterFrostedGlass, false,
              [](ZuGrim& e, ImageState& s, int layer) { return e.SoftenB(s, layer); });
}

void CVemoDoc::ApplyDalmatian(int size, int count) {
    size = inRange(Cmd::kFilterDalmatian, 0, size);
    count = inRange(Cmd::kFilterDalmatian, 1, count);
    runFilter(Cmd::kFilterDalmatian, false, [size, count](ZuGrim& e, ImageState& s, int layer) {
        return e.Dalmatian(size, count, s, layer);
    });
}

void CVemoDoc::ApplyBathGlass(int, int) {
    runFilter(Cmd::kFilterBathroom, false, [](ZuGrim& e, ImageState& s, int layer) {
        const LayerRecord& r = s.layers[layer];
        return e.LensEffect(4, false, 0.0f, 0.0f, 0, r.width, 0, r.height, s, layer);
    });
}

// The bath-glass routine's radial lens (type 0) over the whole layer.
void CVemoDoc::ApplyLensEffect() {
    m_frame.tools.m_nCurTool = Cmd::kLensEffect;
    if (!m_pEngine || !BeginEdit(-1)) return;
    const LayerRecord& r = m_state.layers[m_nCurLayer];
    m_pEngine->LensEffect(0, false, 0.0f, 0.0f, 0, r.width, 0, r.height, m_state, m_nCurLayer);
    keepUnselectedPixels(*this, m_state);
    EndPreviewEdit(-1);
}

void CVemoDoc::ApplyLineColoring(int length, int repeats) {
    length = inRange(Cmd::kFilterLineColour, 0, length);
    repeats = inRange(Cmd::kFilterLineColour, 1, repeats);
    m_frame.tools.m_nCurTool = Cmd::kFilterLineColour;
    makeMapsThen([this] { return buildDirectionMap(); },
                 [this, length, repeats] {
                     if (m_pEngine) m_pEngine->SetProgressSink(m_frame.bar.GetProgressSink());
                     runFilter(Cmd::kFilterLineColour, false,
                               [this, length, repeats](ZuGrim& e, ImageState& s, int layer) {
                                   return e.LineColoring(m_pDirectionMap.get(), s, layer, length,
                                                         repeats);
                               });
                 });
}

// The outline slider has no effect.
void CVemoDoc::ApplyStamp(int, int length, int colour) {
    length = inRange(Cmd::kFilterStamp, 1, length);
    colour = inRange(Cmd::kFilterStamp, 2, colour);
    m_frame.tools.m_nCurTool = Cmd::kFilterStamp;
    // The brightness mask is built and then emptied: with no marks every stroke is drawn.
    makeMapsThen(
        [this] {
            if (!m_pEngine || !currentLayerPixels(*this)) return false;
            m_pEngine->BuildBrightnessMask(m_state, m_nCurLayer, 0);
            const LayerRecord& r = m_state.layers[m_nCurLayer];
            if (!m_pEngine->EffectMaskOfSize(r.width, r.height)) return false;
            std::memset(m_pEngine->m_pEffectMask.get(), 0, size_t(r.width) * size_t(r.height));
            return true;
        },
        [this, length, colour] {
            if (m_pEngine) m_pEngine->SetProgressSink(m_frame.bar.GetProgressSink());
            runFilter(Cmd::kFilterStamp, true,
                      [length, colour](ZuGrim& e, ImageState& s, int layer) {
                          return e.StampScatter(length, colour, s, layer);
                      });
        });
}

void CVemoDoc::ApplyConfetti(int outline, int length, int colour) {
    outline = inRange(Cmd::kFilterConfetti, 0, outline);
    length = inRange(Cmd::kFilterConfetti, 1, length);
    colour = inRange(Cmd::kFilterConfetti, 2, colour);
    m_frame.tools.m_nCurTool = Cmd::kFilterConfetti;
    makeMapsThen([this, outline] { return buildKernelEdgeMask(*this, m_state, outline, 0); },
                 [this, length, colour] {
                     runFilter(Cmd::kFilterConfetti, false,
                               [length, colour](ZuGrim& e, ImageState& s, int layer) {
                                   return e.StampScatter(length, colour, s, layer);
                               });
                 });
}

void CVemoDoc::ApplyDropletColoring(int size) {
    size = inRange(Cmd::kFilterBubbleColour, 0, size);
    if (m_pEngine) m_pEngine->SetProgressSink(m_frame.bar.GetProgressSink());
    runFilter(Cmd::kFilterBubbleColour, false, [size](ZuGrim& e, ImageState& s, int layer) {
        return e.DropletColoring(size, s, layer);
    });
}

void CVemoDoc::ApplyOilPaint(int length, int detail) {
    length = inRange(Cmd::kFilterOilPaint, 0, length);
    detail = inRange(Cmd::kFilterOilPaint, 1, detail);
    m_frame.tools.m_nCurTool = Cmd::kFilterOilPaint;
    // The direction map reads the layer as it shows (a preview's strokes included), the edge
    // mask the committed layer.
    makeMapsThen([this] { return buildDirectionMap(); },
                 [this, length, detail] {
                     RestoreCommittedLayer(false, m_nCurLayer);
                     makeMapsThen(
                         [this, detail] { return buildKernelEdgeMask(*this, m_state, 8, detail); },
                         [this, length] {
                             if (m_pEngine)
                                 m_pEngine->SetProgressSink(m_frame.bar.GetProgressSink());
                             runFilter(Cmd::kFilterOilPaint, true,
                                       [this, length](ZuGrim& e, ImageState& s, int layer) {
                                           return e.OilPaint(m_pDirectionMap.get(), s, layer,
                                                             length);
                                       });
                         });
                 });
}

void CVemoDoc::ApplyAreaExpand(int tolerance) {
    tolerance = inRange(Cmd::kFilterAreaGrow, 0, tolerance);
    runFilter(Cmd::kFilterAreaGrow, true, [tolerance](ZuGrim& e, ImageState& s, int layer) {
        return e.AreaExpand(s, layer, tolerance);
    });
}

void CVemoDoc::RestoreCommittedLayers(bool redraw) {
    m_workHold->CheckWindowWrite("RestoreCommittedLayers");
    forEachListedLayer(*this, [this, redraw](int layer) {
        RestoreCommittedLayer(redraw, layer);
        return true;
    });
}

void CVemoDoc::ApplyThreshold(int level, int mode) {
    if (!m_pEngine || mode < 0 || mode > 2) return;
    // Each run starts every layer from its committed state: a second pass over the last
    // run's two levels would invert the dither and threshold them again.
    RestoreCommittedLayers(false);
    const uint8_t byte = static_cast<uint8_t>(level & 0xFF);
    forEachListedLayer(*this, [this, byte, mode](int layer) {
        // Text and balloon layers hold one coverage byte per pixel: nothing to make two-level.
        if (IsTextKind(m_state.layers[layer].kind)) return true;
        // The routines read the committed planes while the layer takes their result.
        if (!MaterializeCommitted(layer) || !BeginEdit(layer)) return false;
        switch (mode) {
        case 0:
            m_frame.tools.m_nCurTool = Cmd::kFloydSteinberg;
            m_pEngine->FloydSteinbergDither(byte, m_state, m_committed, layer);
            break;
        case 1:
            m_frame.tools.m_nCurTool = Cmd::kOrderedDither;
            m_pEngine->OrderedDither(byte, m_state, m_committed, layer);
            break;
        default:
            m_frame.tools.m_nCurTool = Cmd::kThreshold;
            m_pEngine->Threshold(byte, m_state, m_committed, layer);
            break;
        }
        EndEdit(layer, true);
        return true;
    });
}
