/*
 * Runs the brightness, colour and histogram dialogs on one of two identical pictures and checks
 * that OK leaves the same bytes as a direct document call on the other. A case table pairs a
 * dialog run with a direct call and a step name, and the test loop takes every case through OK and
 * Cancel on fresh pictures. The dialog handler is queued before the command opens its dialog, and
 * the outcome is read once the command has returned. The direct call has to follow the run,
 * because the histogram case learns its channel from the dialog.
 */
#include "AdjustTestSupport.h"

#include "dialogs/BrightContrastDialog.h"
#include "dialogs/ColourAdjustDialog.h"
#include "dialogs/HistogramDialog.h"
#include "res/DialogIds.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Two documents holding the same noisy layer with alpha of every level: the dialog works
// on the first, the second takes the dialog's last values directly.
struct TwinNoisyPictures {
    TwinNoisyPictures() : t({{29, 17}, {29, 17}}) {
        for (auto& doc : t.docs) {
            LayerRecord& r = DocumentFixture::State(*doc).layers[doc->CurLayer()];
            PaintNoise(r, 13);
            // 53 is odd, so i * 53 modulo 256 takes every level once in any 256 bytes in a row;
            // byte 5, for example, gets 265 - 256 = 9.
            for (int64_t i = 0; i < r.alphaBytes; ++i)
                r.alphaPlane[i] = uint8_t(i * 53);
            // Previews start from the committed snapshot, so the noise must be committed in both
            // documents before either is adjusted.
            doc->CommitLayer(doc->CurLayer());
        }
    }
    CVemoDoc& doc() { return *t.docs[0]; }
    CVemoDoc& twin() { return *t.docs[1]; }
    OpenDocuments t;
};

// The sizes come first because SameBytes takes one length for both buffers; unequal sizes end the
// comparison before a byte is read. A plane absent on both sides counts as equal, absent on one
// side as different.
bool sameLayerPlanes(const CVemoDoc& a, const CVemoDoc& b) {
    const LayerRecord& x = a.State().layers[a.CurLayer()];
    const LayerRecord& y = b.State().layers[b.CurLayer()];
    return x.colourBytes == y.colourBytes && x.alphaBytes == y.alphaBytes &&
           SameBytes(x.colourRows, y.colourRows, x.colourBytes) &&
           SameBytes(x.alphaPlane, y.alphaPlane, x.alphaBytes) &&
           SameBytes(x.effectPlane, y.effectPlane, x.alphaBytes);
}

void clickButton(QWidget* modal, int id) {
    QTest::mouseClick(ControlById<CShadeButton>(modal, id), Qt::LeftButton);
}

// Several previews with other values first, then OK or Cancel: OK leaves the last values'
// layer and one step, Cancel the committed layer and no step.
TEST(AdjustDialogOutcome, OkAfterSeveralPreviewsTakesTheLastAndCancelTakesNone) {
    using Run = std::function<void(TwinNoisyPictures&, bool ok)>;
    using Direct = std::function<void(CVemoDoc&)>;
    // The histogram's channel as the dialog numbers it, read back for the direct stretch.
    int channel = -1;
    const struct {
        const char* what;
        Run run;
        Direct direct;
        std::u16string step;
    } cases[] = {
        {"brightness and contrast",
         [](TwinNoisyPictures& p, bool ok) {
             namespace Id = DialogId::BrightContrast;
             OnNextDialog([ok](QWidget* modal) {
                 TypeInto(ControlById<QLineEdit>(modal, Id::kBrightness), "40");
                 TypeInto(ControlById<QLineEdit>(modal, Id::kContrast), "-30");
                 // Replaces the 40 typed above: the outcome must be -25 and -30 applied once to
                 // the committed layer, with no trace of the first value.
                 TypeInto(ControlById<QLineEdit>(modal, Id::kBrightness), "-25");
                 clickButton(modal, ok ? DialogId::kOk : Id::kCancelButton);
             });
             WholePicture all(p.t);
             auto context = all.Context(p.t);
             RunBrightnessContrast(context);
         },
         [](CVemoDoc& d) { d.ApplyBrightnessContrast(-25, -30); }, u"명도·대비 조절"},
        {"colour balance",
         [](TwinNoisyPictures& p, bool ok) {
             namespace Id = DialogId::ColourAdjust;
             OnNextDialog([ok](QWidget* modal) {
                 TypeInto(ControlById<QLineEdit>(modal, Id::kRed), "60");
                 TypeInto(ControlById<QLineEdit>(modal, Id::kGreen), "-35");
                 TypeInto(ControlById<QLineEdit>(modal, Id::kRed), "20");
                 clickButton(modal, ok ? DialogId::kOk : Id::kCancelButton);
             });
             WholePicture all(p.t);
             auto context = all.Context(p.t);
             RunColourAdjust(context);
         },
         [](CVemoDoc& d) { d.ApplyColorBalance(20, -35, 0); }, u"색상조정"},
        {"saturation",
         [](TwinNoisyPictures& p, bool ok) {
             namespace Id = DialogId::ColourAdjust;
             OnNextDialog([ok](QWidget* modal) {
                 TypeInto(ControlById<QLineEdit>(modal, Id::kSaturation), "50");
                 TypeInto(ControlById<QLineEdit>(modal, Id::kSaturation), "-40");
                 clickButton(modal, ok ? DialogId::kOk : Id::kCancelButton);
             });
             WholePicture all(p.t);
             auto context = all.Context(p.t);
             RunColourAdjust(context);
         },
         [](CVemoDoc& d) { d.ApplySaturation(-40); }, u"색상조정"},
        {"histogram stretch",
         [&channel](TwinNoisyPictures& p, bool ok) {
             OnNextDialog([ok, &channel](QWidget* modal) {
                 auto* dialog = static_cast<CDlg_Histogram*>(modal);
                 QTest::mouseClick(dialog->ChannelBox(2), Qt::LeftButton);
                 // Captured by reference because the table is built before any dialog runs; a copy
                 // in the direct call would still hold -1.
                 channel = dialog->m_nChannel;
                 using H = CDlg_Histogram;
                 const QPoint inStrip(H::kStripLeft + 100, (H::kStripTop + H::kStripBottom) / 2);
                 // The marks are written straight into the dialog, and a release inside the strip
                 // follows each pair. Only the last pair, 60 and 150, may show in the result.
                 for (auto [low, high] : {std::pair{30, 200}, std::pair{60, 150}}) {
                     dialog->m_nMarkLow = low;
                     dialog->m_nMarkHigh = high;
                     QTest::mouseRelease(dialog, Qt::LeftButton, {}, inStrip);
                 }
                 clickButton(modal, ok ? DialogId::kOk : DialogId::Histogram::kCancelButton);
             });
             p.doc().OnHistogram();
         },
         [&channel](CVemoDoc& d) { d.PreviewAutoLevels(channel, 60, 150); }, u"색상조정"},
    };
    for (const auto& c : cases)
        for (bool ok : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (ok ? ", OK" : ", Cancel"));
            // A fresh pair for each run, so history positions count from 0 and no earlier run's
            // commit is the starting layer.
            TwinNoisyPictures p;
            const bool modified = p.doc().IsModified();
            c.run(p, ok);
            EXPECT_EQ(p.twin().History().Position(), 0);
            // A step leaves the modified flag as it found it; the history holds the change.
            EXPECT_EQ(p.doc().IsModified(), modified);
            if (!ok) {
                EXPECT_TRUE(LayerIsCommitted(p.doc(), p.doc().CurLayer()));
                EXPECT_EQ(p.doc().History().Position(), 0);
                continue;
            }
            // Asserted, not just expected, because the step name below can be read only when step
            // 1 exists.
            ASSERT_EQ(p.doc().History().Position(), 1);
            EXPECT_EQ(p.doc().StepName(1), c.step);
            c.direct(p.twin());
            // The direct call changes the live layer and leaves the snapshot alone. The difference
            // also proves that the values alter this picture, so the comparison below is not one
            // of two untouched layers.
            EXPECT_FALSE(LayerIsCommitted(p.twin(), p.twin().CurLayer()));
            EXPECT_TRUE(sameLayerPlanes(p.doc(), p.twin()));
            // The step committed what it shows, so the next preview starts from it.
            EXPECT_TRUE(LayerIsCommitted(p.doc(), p.doc().CurLayer()));
        }
}

} // namespace
