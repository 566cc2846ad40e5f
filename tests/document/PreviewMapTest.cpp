#include "DocumentFakes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Remembers the rectangles a change repaints, so a test can check that they cover it.
class PreviewAreaView : public FakeView {
public:
    void InvalidateLayerChange(int, const Rect& area) override { areas.push_back(area); }
    void InvalidateLayerArea(int, const Rect& area) override { areas.push_back(area); }
    std::vector<Rect> areas;
};

// Every byte a preview may leave behind: the layer's planes and record, the work buffers
// and the redraw flag.
Bytes everything(const CVemoDoc& doc) {
    const ImageState& s = doc.State();
    const LayerRecord& r = s.layers[doc.CurLayer()];
    Bytes out(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
    out.insert(out.end(), r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
    if (r.effectPlane)
        out.insert(out.end(), r.effectPlane.get(), r.effectPlane.get() + r.alphaBytes);
    out.insert(out.end(), s.workColour.get(), s.workColour.get() + s.workSize);
    out.insert(out.end(), s.workAlpha.get(), s.workAlpha.get() + s.workAlphaBytes);
    Bytes record(LayerRecord::kStoredBytes);
    r.Store(record.data());
    out.insert(out.end(), record.begin(), record.end());
    out.push_back(doc.Redraw());
    return out;
}

// Every byte a snapshot keeps of a layer: its planes (or their absence), its record and the
// canvas's header beside it.
Bytes snapshotBytes(const ImageState& s, int layer) {
    const LayerRecord& r = s.layers[layer];
    Bytes out;
    auto plane = [&](const uint8_t* p, int64_t n) {
        out.push_back(p ? 1 : 0);
        if (p) out.insert(out.end(), p, p + n);
    };
    plane(r.colourRows.get(), r.colourBytes);
    plane(r.alphaPlane.get(), r.alphaBytes);
    plane(r.effectPlane.get(), r.alphaBytes);
    out.push_back(r.textBuffer ? 1 : 0);
    Bytes record(LayerRecord::kStoredBytes);
    r.Store(record.data());
    out.insert(out.end(), record.begin(), record.end());
    for (int64_t v : {int64_t(s.bitsPerPixel), int64_t(s.paletteEntries), int64_t(s.sourceType),
                      int64_t(s.imageBytes), int64_t(s.pixelCount), int64_t(s.canvasHeight),
                      int64_t(s.canvasWidth)})
        for (int shift = 0; shift < 64; shift += 8)
            out.push_back(uint8_t(v >> shift));
    return out;
}

// What the preview base holds of the layer when the next preview comes.
enum class Base { kEarlierPreview, kNeverSaved, kWithoutEffectPlane };

// A noisy layer of odd sizes over a second one, its alpha in all three kinds (none, some,
// full), committed; then an earlier preview and other bytes in the layer, the work buffers
// and the preview base, as a later preview may find them.
struct MapDocument {
    explicit MapDocument(bool selection, Base base = Base::kEarlierPreview)
        : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        view.document = &doc;
        EXPECT_TRUE(MakeBlankDocument(doc, frame, 37, 23, 0x808080));
        EXPECT_TRUE(doc.AddLayer(doc.CurLayer()));
        LayerRecord& r = DocumentFixture::State(doc).layers[doc.CurLayer()];
        PaintNoise(r, 7);
        uint32_t seed = 99;
        for (int64_t i = 0; i < r.alphaBytes; ++i) {
            seed = seed * 1103515245u + 12345u;
            const uint8_t v = uint8_t(seed >> 16);
            r.alphaPlane[i] = v < 60 ? 0 : v < 120 ? v : 255;
        }
        EXPECT_TRUE(doc.PushUndo(u"준비", 0, -1));
        if (selection) {
            ImageState& s = DocumentFixture::State(doc);
            EXPECT_TRUE(doc.ResizeSelectionMask(doc.CurLayer()));
            for (int y = 0; y < s.maskHeight; ++y)
                for (int x = 0; x < s.maskWidth; ++x)
                    s.selectionMask[size_t(y) * size_t(s.maskWidth) + size_t(x)] =
                        x >= 5 && x <= 20 && y >= 3 && y <= 15 ? 255 : 0;
            doc.SetSelectionActive(true);
        }
        doc.RestorePreviewFromCommitted();
        doc.PreviewColorBalance(-40, 25, 70);
        doc.SavePreviewBase(doc.CurLayer());
        // Bytes that no routine touches (padding, unselected and hidden pixels, the
        // alpha) come back from the committed layer all the same. The layer's upper rows
        // and the base's lower ones differ from the earlier preview, so that the base has
        // rows to take where the layer shows the same as before.
        LayerRecord& live = DocumentFixture::State(doc).layers[doc.CurLayer()];
        const int64_t half = live.height / 2;
        for (int64_t i = 0; i < half * live.rowBytes; i += 5)
            live.colourRows[i] ^= 0x5A;
        for (int64_t i = 0; i < half * live.width; i += 7)
            live.alphaPlane[i] ^= 0x21;
        LayerRecord& saved = DocumentFixture::PreviewBase(doc).layers[doc.CurLayer()];
        EXPECT_TRUE(saved.effectPlane);
        for (int64_t i = half * saved.rowBytes; i < saved.colourBytes; i += 3)
            saved.colourRows[i] ^= 0x3C;
        for (int64_t i = half * saved.width; i < saved.alphaBytes; i += 4)
            saved.alphaPlane[i] ^= 0x11;
        if (base == Base::kNeverSaved) saved = LayerRecord{};
        if (base == Base::kWithoutEffectPlane) saved.effectPlane.reset();
        EXPECT_TRUE(doc.BeginEdit(-1));
        doc.SetRedraw(false);
        view.areas.clear();
        view.invalidations = 0;
    }
    FakeFrame frame;
    PreviewAreaView view;
    CVemoDoc doc;
};

// The bytes a restore of the committed layer, then the routine in its bracket and a save of
// the preview base leave: the path the dialogs' previews took before.
using Step = std::function<void(CVemoDoc&)>;

TEST(PreviewMaps, MakeTheBytesOfARestoreTheRoutineAndTheBaseSaveAndRepaintWhereTheyChanged) {
    const struct {
        const char* what;
        Step preview;
        Step plain;
    } cases[] = {
        {"balance", [](CVemoDoc& d) { d.PreviewColorBalance(30, -20, 10); },
         [](CVemoDoc& d) {
             d.RestorePreviewFromCommitted();
             d.ApplyColorBalance(30, -20, 10);
             d.SavePreviewBase(d.CurLayer());
         }},
        {"brightness", [](CVemoDoc& d) { d.PreviewBrightnessContrast(35, -60); },
         [](CVemoDoc& d) {
             d.RestorePreviewFromCommitted();
             d.ApplyBrightnessContrast(35, -60);
             d.SavePreviewBase(d.CurLayer());
         }},
        {"saturation", [](CVemoDoc& d) { d.PreviewSaturation(-70); },
         [](CVemoDoc& d) {
             d.RestorePreviewFromCommitted();
             d.ApplySaturation(-70);
             d.SavePreviewBase(d.CurLayer());
         }},
        {"levels", [](CVemoDoc& d) { d.PreviewLevelsFromCommitted(0, 40, 180); },
         [](CVemoDoc& d) {
             d.RestorePreviewFromCommitted();
             d.PreviewAutoLevels(0, 40, 180);
             d.SavePreviewBase(d.CurLayer());
         }},
        {"one channel's levels", [](CVemoDoc& d) { d.PreviewLevelsFromCommitted(2, 10, 90); },
         [](CVemoDoc& d) {
             d.RestorePreviewFromCommitted();
             d.PreviewAutoLevels(2, 10, 90);
             d.SavePreviewBase(d.CurLayer());
         }},
    };
    const struct {
        Base base;
        const char* what;
    } bases[] = {{Base::kEarlierPreview, ""},
                 {Base::kNeverSaved, ", no base saved"},
                 {Base::kWithoutEffectPlane, ", a base without its effect plane"}};
    for (const auto& c : cases)
        for (bool selection : {false, true})
            for (const auto& b : bases) {
                SCOPED_TRACE(std::string(c.what) + (selection ? " in a selection" : "") + b.what);
                MapDocument plain(selection, b.base), mapped(selection, b.base);
                const LayerRecord& r = mapped.doc.State().layers[mapped.doc.CurLayer()];
                const Bytes before(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
                const Bytes alphaBefore(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
                c.plain(plain.doc);
                c.preview(mapped.doc);
                ASSERT_EQ(everything(mapped.doc), everything(plain.doc));
                const int layer = mapped.doc.CurLayer();
                EXPECT_EQ(snapshotBytes(mapped.doc.PreviewBase(), layer),
                          snapshotBytes(plain.doc.PreviewBase(), layer));
                EXPECT_EQ(snapshotBytes(mapped.doc.Committed(), layer),
                          snapshotBytes(plain.doc.Committed(), layer));
                EXPECT_EQ(mapped.doc.History().Position(), plain.doc.History().Position());
                EXPECT_EQ(mapped.doc.IsModified(), plain.doc.IsModified());
                // Every pixel that changed is inside a repainted rectangle.
                EXPECT_EQ(mapped.view.invalidations, 0);
                int changedPixels = 0;
                for (int y = 0; y < r.height; ++y)
                    for (int x = 0; x < r.width; ++x) {
                        const int64_t at = int64_t(y) * r.rowBytes + x * 3;
                        const bool changed =
                            !std::equal(before.begin() + at, before.begin() + at + 3,
                                        r.colourRows.get() + at) ||
                            alphaBefore[size_t(y) * size_t(r.width) + size_t(x)] !=
                                r.alphaPlane[int64_t(y) * r.width + x];
                        if (!changed) continue;
                        ++changedPixels;
                        bool shown = false;
                        for (const Rect& a : mapped.view.areas)
                            shown =
                                shown || (x >= a.left && x < a.right && y >= a.top && y < a.bottom);
                        ASSERT_TRUE(shown) << x << "," << y;
                    }
                // Equal bytes and covered changes hold of a preview that changes nothing too.
                EXPECT_GT(changedPixels, 0);
            }
}

// A layer whose fields differ from its committed state beyond its pixels (here moved) takes
// the restore's path, with the same bytes.
TEST(PreviewMaps, AMovedLayerTakesTheRestoresPath) {
    MapDocument plain(false), mapped(false);
    for (CVemoDoc* d : {&plain.doc, &mapped.doc})
        DocumentFixture::State(*d).layers[d->CurLayer()].posX += 3;
    plain.doc.RestorePreviewFromCommitted();
    plain.doc.ApplyBrightnessContrast(20, 20);
    plain.doc.SavePreviewBase(plain.doc.CurLayer());
    mapped.doc.PreviewBrightnessContrast(20, 20);
    EXPECT_EQ(everything(mapped.doc), everything(plain.doc));
    EXPECT_EQ(snapshotBytes(mapped.doc.PreviewBase(), mapped.doc.CurLayer()),
              snapshotBytes(plain.doc.PreviewBase(), plain.doc.CurLayer()));
    EXPECT_EQ(mapped.doc.State().layers[mapped.doc.CurLayer()].posX,
              mapped.doc.Committed().layers[mapped.doc.CurLayer()].posX);
}

} // namespace
