/*
 * Tests the photo-frame and hatch-pattern dialogs by running their document commands and acting on
 * the modal dialog that opens. Each preview paints one specially named layer, which OK turns into
 * a single undo step and cancel removes. Results are compared as byte copies of whole layers, for
 * the frames against a second document painted by the same routine, for the patterns against line
 * positions worked out here. The last tests cover a document that is already full of layers and a
 * frame without a document.
 */
#include "ProgramFrame.h"

#include "dialogs/ImageFrameDialog.h"
#include "dialogs/PatternLayerDialog.h"
#include "res/DialogIds.h"
#include "shell/qt/ShadeButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <string>
#include <vector>

namespace {

namespace FrameId = DialogId::ImageFrame;
namespace PatternId = DialogId::PatternLayer;

// A ColorRef holds red in its lowest byte, so this is red 0xC0, green 0x40, blue 0x20. The three
// differ so that swapped channels would show up.
constexpr ColorRef kMain = 0x2040C0;
constexpr ColorRef kSub = 0x30A050;
constexpr std::u16string_view kTooManyLayers =
    u"레이어수 과다... 기존 레이어의 병합 혹은 제거하신 후에 다시 시도.";

// Every byte of a layer that a picture shows: its colour and alpha planes.
struct LayerBytes {
    std::u16string name;
    std::vector<uint8_t> colour;
    std::vector<uint8_t> alpha;
    // Compares name, colour bytes and alpha bytes, sizes included, so layers of different
    // dimensions are unequal as well.
    bool operator==(const LayerBytes&) const = default;
};

// Takes copies, so a result stays valid as a snapshot while later previews repaint the layer. The
// slot must be a real one, not kNoLayer; a plane that is not allocated gives an empty vector.
LayerBytes BytesOf(const CVemoDoc& doc, int slot) {
    const LayerRecord& r = doc.State().layers[slot];
    LayerBytes b;
    b.name = r.name;
    if (r.colourRows) b.colour.assign(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
    if (r.alphaPlane) b.alpha.assign(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
    return b;
}

std::vector<LayerBytes> AllLayers(const CVemoDoc& doc) {
    std::vector<LayerBytes> all;
    // Follows the links from the head layer, so the result also fixes the order and the number of
    // the layers, not just their contents.
    for (int l = doc.HeadLayer(); l != kNoLayer; l = doc.State().layers[l].NextLayer())
        all.push_back(BytesOf(doc, l));
    return all;
}

int CountNamed(const CVemoDoc& doc, std::u16string_view name) {
    int n = 0;
    for (const LayerBytes& b : AllLayers(doc))
        n += b.name == name;
    return n;
}

void Click(QWidget* dialog, int id) {
    auto* button = ControlById<CShadeButton>(dialog, id);
    // An assertion in a helper leaves the helper alone: the test carries on after a missing
    // button, with the id in the failure text.
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

void Spin(QWidget* dialog, bool upper, int times = 1) {
    // Expects a single pair of arrows in the dialog; upper picks the one that raises the value.
    auto* spin = dialog->findChild<CSpinArrows*>();
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(spin->Arrow(upper), Qt::LeftButton);
}

void TypeText(QWidget* dialog, const QString& value) {
    auto* edit = dialog->findChild<QLineEdit*>();
    edit->setFocus();
    edit->selectAll();
    // The field is emptied and then typed key by key, so the dialog reads each prefix on the way:
    // "50" is first seen as "5".
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, value);
}

// The whole text at once, as a paste puts it, so that no shorter prefix is read on the way.
void ReplaceText(QWidget* dialog, const QString& value) {
    auto* edit = dialog->findChild<QLineEdit*>();
    edit->setFocus();
    edit->selectAll();
    // Replaces the selected text in one change. Typing "400" would pass through "40", a valid
    // thickness, and preview it.
    edit->insert(value);
}

// A click on the dialog's own area, away from every control.
void ClickAt(QWidget* dialog, QPoint at) {
    QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, at);
}

// Two documents of the same size: the first runs the command, the second paints the
// expected layer through the document's own routine.
struct Decor {
    Decor() : t({{64, 48}, {64, 48}}) {
        // Set before a command runs, because the dialogs take their starting colours from the
        // frame when they open.
        frame().m_crForeground = kMain;
        frame().m_crBackground = kSub;
        // Both documents start from a committed layer, so what is uncommitted later comes from a
        // preview.
        for (auto& d : t.docs)
            d->CommitLayer(d->CurLayer());
    }
    ProgramFrame& frame() { return t.frame; }
    CVemoDoc& doc() { return *t.docs[0]; }
    CVemoDoc& reference() { return *t.docs[1]; }
    LayerBytes expectedFrame(ColorRef main, ColorRef sub, int style, int width) {
        CVemoDoc& r = reference();
        // The base has to be saved before painting, because this stands in for the dialog's own
        // preparation of the document.
        r.SavePreviewBase(r.CurLayer());
        EXPECT_TRUE(r.PaintImageFrameLayer(main, sub, style, width));
        return BytesOf(r, r.FindImageFrameLayer());
    }
    // Needs a preview or an accepted frame to exist, since BytesOf would otherwise be handed
    // kNoLayer as a slot. The same holds for patternLayer.
    LayerBytes frameLayer() { return BytesOf(doc(), doc().FindImageFrameLayer()); }
    LayerBytes patternLayer() { return BytesOf(doc(), doc().FindLinePatternLayer()); }
    // The step at the current history position, so after an undo this is the step before the one
    // undone.
    std::u16string lastStep() { return doc().StepName(doc().History().Position()); }

    OpenDocuments t;
};

// Runs the photo-frame command with action on its dialog.
void RunFrame(Decor& d, std::function<void(CDlg_ImgFrame&)> action) {
    // Registered before the command below, which opens the dialog modally and returns when it has
    // been closed.
    OnNextDialog([action](QWidget* modal) {
        auto* dialog = qobject_cast<CDlg_ImgFrame*>(modal);
        ASSERT_NE(dialog, nullptr);
        action(*dialog);
        // Ends a dialog that the action left open, for instance after a refused OK. Without it the
        // modal loop would never finish. It also means that such a test ends as a cancel, with the
        // preview layer removed.
        if (dialog->isVisible()) dialog->reject();
    });
    d.doc().OnInsertPhotoFrame();
}

// Works as RunFrame does, cancelling a dialog left open, but for the pattern command.
void RunPattern(Decor& d, std::function<void(CDlg_Pattern_Layer&)> action) {
    OnNextDialog([action](QWidget* modal) {
        auto* dialog = qobject_cast<CDlg_Pattern_Layer*>(modal);
        ASSERT_NE(dialog, nullptr);
        action(*dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    d.doc().OnPatternLayer();
}

// A colour dialog that gives the answers in turn, nothing (Cancel) once they run out.
ColourChooser Scripted(std::deque<std::optional<ColorRef>> answers, std::vector<ColorRef>* seeds) {
    // The queue is shared because a std::function may be copied; with a queue in each copy, the
    // answers would start again from the first.
    auto queue = std::make_shared<std::deque<std::optional<ColorRef>>>(std::move(answers));
    return [queue, seeds](ColorRef seed) -> std::optional<ColorRef> {
        // Noted before the answer is looked up, so cancelled openings are recorded too. The vector
        // must outlive the chooser; null records nothing.
        if (seeds) seeds->push_back(seed);
        if (queue->empty()) return std::nullopt;
        const std::optional<ColorRef> answer = queue->front();
        queue->pop_front();
        return answer;
    };
}

// ---- Photo frame

TEST(ImageFrameDialog, OpensWithTheFramesColoursAndThirtyAndPaintsNothing) {
    Decor d;
    const std::vector<LayerBytes> before = AllLayers(d.doc());
    RunFrame(d, [](CDlg_ImgFrame& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("      액자틀 만들기"));
        EXPECT_EQ(dialog.ValueEdit()->text(), "30");
        EXPECT_EQ(dialog.m_crMain, kMain);
        EXPECT_EQ(dialog.m_crSub, kSub);
        // Style buttons have consecutive ids, so a style's button is kFirstStyle plus its number.
        EXPECT_EQ(ControlById<CShadeButton>(&dialog, FrameId::kFirstStyle + 2)->toolTip(),
                  QStringLiteral("사진틀 2 선택"));
        Click(&dialog, FrameId::kCancelButton);
    });
    EXPECT_EQ(AllLayers(d.doc()), before);
    EXPECT_EQ(d.doc().History().Position(), 0);
    EXPECT_EQ(d.frame().m_nCurTool, -1);
}

TEST(ImageFrameDialog, StylesRepaintOneFrameLayerAndOkRecordsIt) {
    Decor d;
    // Painted straight in style 0 on the other document, which never had style 2. Equality
    // therefore shows that going through style 2 leaves nothing behind in the layer.
    const LayerBytes expected = d.expectedFrame(kMain, kSub, 0, 30);
    RunFrame(d, [&](CDlg_ImgFrame& dialog) {
        Click(&dialog, FrameId::kFirstStyle + 2);
        Click(&dialog, FrameId::kFirstStyle);
        EXPECT_EQ(CountNamed(d.doc(), u"[ImgFrame]"), 1);
        EXPECT_EQ(d.frameLayer(), expected);
        Click(&dialog, DialogId::kOk);
    });
    EXPECT_EQ(d.frameLayer(), expected);
    EXPECT_EQ(d.doc().History().Position(), 1);
    EXPECT_EQ(d.lastStep(), u"사진틀 넣기");
    // The picture's own layer and the frame layer.
    EXPECT_EQ(d.doc().GetLayerCount(), 2);
    d.doc().OnEditUndo();
    EXPECT_EQ(d.doc().GetLayerCount(), 1);
    EXPECT_EQ(d.doc().FindImageFrameLayer(), kNoLayer);
}

TEST(ImageFrameDialog, SpinStopsAtFiveAndPassesThreeHundredWhichOkRefuses) {
    Decor d;
    RunFrame(d, [&](CDlg_ImgFrame& dialog) {
        // From 30 it takes 25 clicks to reach 5, so the last five of these must have no effect.
        Spin(&dialog, false, 30);
        EXPECT_EQ(dialog.m_nThickness, 5);
        EXPECT_EQ(dialog.ValueEdit()->text(), "5");
        TypeText(&dialog, "300");
        // The arrow has a lower stop but none at 300, so the value can leave the range this way,
        // and OK is the place that refuses it.
        Spin(&dialog, true);
        EXPECT_EQ(dialog.ValueEdit()->text(), "301");
        // The spin previews what it shows, past the range as well.
        EXPECT_EQ(d.frameLayer(), d.expectedFrame(kMain, kSub, 0, 301));
        Click(&dialog, DialogId::kOk);
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(d.frame().prompter.messages.size(), 1u);
        EXPECT_EQ(d.frame().prompter.messages[0], u"5 ~ 300 사이의 정수를 입력하세요.");
        // Back to 300, which is still inside the range, so the same button now accepts.
        Spin(&dialog, false);
        Click(&dialog, DialogId::kOk);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(d.frameLayer(), d.expectedFrame(kMain, kSub, 0, 300));
    EXPECT_EQ(d.doc().History().Position(), 1);
}

TEST(ImageFrameDialog, SecondarySwatchTakesTheColourOnOkAndKeepsItOnCancel) {
    Decor d;
    std::vector<ColorRef> seeds;
    RunFrame(d, [&](CDlg_ImgFrame& dialog) {
        // The first click on the swatch gets a colour, the second gets a cancel.
        dialog.m_chooseColour = Scripted({ColorRef(0x112233), std::nullopt}, &seeds);
        Click(&dialog, FrameId::kFirstStyle + 2);
        const QPoint sub(110, 140);
        ClickAt(&dialog, sub);
        EXPECT_EQ(dialog.m_crSub, 0x112233u);
        const LayerBytes chosen = d.expectedFrame(kMain, 0x112233, 2, 30);
        EXPECT_EQ(d.frameLayer(), chosen);
        // Shows that style 2 really uses the secondary colour; otherwise the comparison above
        // could pass with the old one.
        EXPECT_NE(chosen, d.expectedFrame(kMain, kSub, 2, 30));
        ClickAt(&dialog, sub);
        EXPECT_EQ(dialog.m_crSub, 0x112233u);
        EXPECT_EQ(d.frameLayer(), chosen);
        Click(&dialog, DialogId::kOk);
    });
    // The second opening is seeded with the colour chosen in the first, not with the frame's
    // background colour.
    EXPECT_EQ(seeds, (std::vector<ColorRef>{kSub, 0x112233}));
}

TEST(ImageFrameDialog, AClickAwayFromTheControlsPreviewsToo) {
    Decor d;
    RunFrame(d, [&](CDlg_ImgFrame& dialog) {
        // An empty script answers with cancel, so no real colour dialog can open and no colour can
        // change during the click.
        dialog.m_chooseColour = Scripted({}, nullptr);
        ClickAt(&dialog, QPoint(200, 240));
        EXPECT_EQ(d.frameLayer(), d.expectedFrame(kMain, kSub, 0, 30));
        Click(&dialog, DialogId::kOk);
    });
    EXPECT_EQ(d.doc().History().Position(), 1);
}

TEST(ImageFrameDialog, TypedThicknessPreviewsAndStaysAfterOk) {
    Decor d;
    RunFrame(d, [&](CDlg_ImgFrame& dialog) {
        Click(&dialog, FrameId::kFirstStyle + 1);
        // The prefix "5" is a valid thickness too and is previewed first; the check is that the
        // layer follows on to 50.
        TypeText(&dialog, "50");
        EXPECT_EQ(d.frameLayer(), d.expectedFrame(kMain, kSub, 1, 50));
        Click(&dialog, DialogId::kOk);
    });
    EXPECT_EQ(d.frameLayer(), d.expectedFrame(kMain, kSub, 1, 50));
    EXPECT_EQ(d.doc().History().Position(), 1);
}

TEST(ImageFrameDialog, TypedThicknessOutsideTheRangePreviewsNothingAndIsRefused) {
    struct Case {
        const char* typed;
        std::u16string_view message;
    };
    // Two ways to fail, with separate messages: a whole number outside 5 to 300, and text that is
    // not entirely a number. "60x" belongs to the second although it begins with a valid value.
    for (const Case& c : {Case{"400", u"5 ~ 300 사이의 정수를 입력하세요."},
                          Case{"1", u"5 ~ 300 사이의 정수를 입력하세요."},
                          Case{"abc", u"정수를 입력하세요."}, Case{"60x", u"정수를 입력하세요."}}) {
        Decor d;
        RunFrame(d, [&](CDlg_ImgFrame& dialog) {
            Click(&dialog, FrameId::kFirstStyle + 3);
            const LayerBytes before = d.frameLayer();
            // Put in at once, since typing "60x" would preview 6 and 60 on the way and spoil the
            // comparison with before.
            ReplaceText(&dialog, c.typed);
            EXPECT_EQ(d.frameLayer(), before) << c.typed;
            Click(&dialog, DialogId::kOk);
            EXPECT_TRUE(dialog.isVisible()) << c.typed;
            ASSERT_EQ(d.frame().prompter.messages.size(), 1u) << c.typed;
            EXPECT_EQ(d.frame().prompter.messages[0], c.message) << c.typed;
        });
        // The dialog was still open when the action ended, so RunFrame cancelled it: no step, and
        // the style preview is gone.
        EXPECT_EQ(d.doc().History().Position(), 0) << c.typed;
        EXPECT_EQ(d.doc().FindImageFrameLayer(), kNoLayer) << c.typed;
    }
}

TEST(ImageFrameDialog, OkWithNothingTouchedRecordsNoStep) {
    Decor d;
    const std::vector<LayerBytes> before = AllLayers(d.doc());
    // OK records what was previewed. Nothing was, so it must neither add a layer nor leave an
    // empty undo step.
    RunFrame(d, [](CDlg_ImgFrame& dialog) { Click(&dialog, DialogId::kOk); });
    EXPECT_EQ(AllLayers(d.doc()), before);
    EXPECT_EQ(d.doc().History().Position(), 0);
}

TEST(ImageFrameDialog, ARepaintedEarlierFrameComesBackWithOneUndo) {
    Decor d;
    RunFrame(d, [](CDlg_ImgFrame& dialog) {
        Click(&dialog, FrameId::kFirstStyle + 2);
        Click(&dialog, DialogId::kOk);
    });
    const std::vector<LayerBytes> first = AllLayers(d.doc());
    RunFrame(d, [](CDlg_ImgFrame& dialog) {
        Click(&dialog, FrameId::kFirstStyle + 1);
        Click(&dialog, DialogId::kOk);
    });
    // The second run paints into the layer left by the first and does not add another.
    EXPECT_EQ(CountNamed(d.doc(), u"[ImgFrame]"), 1);
    EXPECT_NE(AllLayers(d.doc()), first);
    // One undo has to bring back the bytes of the earlier frame. Removing the layer would not be
    // enough, because it existed before the second run.
    d.doc().OnEditUndo();
    EXPECT_EQ(AllLayers(d.doc()), first);
}

// ---- Hatch pattern

TEST(PatternLayerDialog, ButtonsChooseKindsFiveFourSevenSix) {
    Decor d;
    RunPattern(d, [&](CDlg_Pattern_Layer& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("      빗살무뉘넣기"));
        EXPECT_EQ(dialog.ValueEdit()->text(), "6");
        EXPECT_EQ(dialog.m_crColor, kMain);
        struct Case {
            int id;
            int kind;
            const char* tip;
        };
        // The kinds do not follow the order of the buttons: the tips count 0 to 3 while the kinds
        // run 5, 4, 7, 6. The stored kind therefore must not be derived from a button's position.
        for (const Case& c :
             {Case{PatternId::kVertical, 5, "패턴0"}, Case{PatternId::kHorizontal, 4, "패턴1"},
              Case{PatternId::kAntiDiagonal, 7, "패턴2"}, Case{PatternId::kDiagonal, 6, "패턴3"}}) {
            Click(&dialog, c.id);
            EXPECT_EQ(dialog.m_nKind, c.kind) << c.id;
            EXPECT_EQ(ControlById<CShadeButton>(&dialog, c.id)->toolTip(),
                      QString::fromUtf8(c.tip));
        }
        // The leftmost button draws vertical lines, 6 apart.
        Click(&dialog, PatternId::kVertical);
        const LayerRecord& r = d.doc().State().layers[d.doc().FindLinePatternLayer()];
        // Thirteen columns take in the lines at 0, 6 and 12 and the gaps between them. The alpha
        // plane has one byte a pixel, so row 10 begins at 10 * width.
        for (int x = 0; x < 13; ++x)
            EXPECT_EQ(r.alphaPlane[int64_t(10) * r.width + x], x % 6 == 0 ? 255 : 0) << x;
    });
    // The dialog was left open, so RunPattern cancelled it and the preview layer went with it.
    EXPECT_EQ(CountNamed(d.doc(), u"[LinePattern]"), 0);
}

TEST(PatternLayerDialog, HorizontalLinesEverySixthRowAndTheSpinStopsAtTwo) {
    Decor d;
    RunPattern(d, [&](CDlg_Pattern_Layer& dialog) {
        Click(&dialog, PatternId::kHorizontal);
        const LayerRecord& r = d.doc().State().layers[d.doc().FindLinePatternLayer()];
        for (int y = 0; y < r.height; ++y) {
            EXPECT_EQ(r.alphaPlane[int64_t(y) * r.width + 7], y % 6 == 0 ? 255 : 0) << y;
            if (y % 6 == 0) {
                // kMain read as blue, green, red. Colour is checked on the lines alone, where
                // alpha is 255.
                EXPECT_EQ(LayerPixel(d.doc(), d.doc().FindLinePatternLayer(), 7, y),
                          (std::vector<uint8_t>{0x20, 0x40, 0xC0}));
            }
        }
        // Four clicks take 6 down to 2; the remaining six must not move it, as 2 is the smallest
        // spacing.
        Spin(&dialog, false, 10);
        EXPECT_EQ(dialog.m_nSpacing, 2);
        EXPECT_EQ(dialog.ValueEdit()->text(), "2");
        Click(&dialog, DialogId::kOk);
    });
    EXPECT_EQ(d.doc().History().Position(), 1);
    EXPECT_EQ(d.lastStep(), u"패턴 레이어 넣기");
}

TEST(PatternLayerDialog, CancelAfterPreviewsRemovesOnlyThePatternLayer) {
    Decor d;
    ASSERT_TRUE(d.doc().AddLayer(d.doc().CurLayer()));
    // Noise gives the layer above the first uneven contents, so a preview that touched or shifted
    // it would show in the byte comparison.
    PaintNoise(DocumentFixture::State(d.doc()).layers[d.doc().CurLayer()], 7);
    d.doc().CommitLayer(d.doc().CurLayer());
    const std::vector<LayerBytes> before = AllLayers(d.doc());
    RunPattern(d, [&](CDlg_Pattern_Layer& dialog) {
        Click(&dialog, PatternId::kDiagonal);
        Spin(&dialog, true, 3);
        EXPECT_EQ(CountNamed(d.doc(), u"[LinePattern]"), 1);
        Click(&dialog, DialogId::kCancel);
    });
    EXPECT_EQ(AllLayers(d.doc()), before);
    EXPECT_EQ(d.doc().History().Position(), 0);
}

TEST(PatternLayerDialog, TypedSpacingPreviewsAndBadSpacingsAreRefused) {
    Decor d;
    RunPattern(d, [&](CDlg_Pattern_Layer& dialog) {
        Click(&dialog, PatternId::kHorizontal);
        // The prefix "1" is below the smallest spacing and must not stop the preview of 10 that
        // follows it.
        TypeText(&dialog, "10");
        const LayerRecord& r = d.doc().State().layers[d.doc().FindLinePatternLayer()];
        for (int y = 0; y < 21; ++y)
            EXPECT_EQ(r.alphaPlane[int64_t(y) * r.width], y % 10 == 0 ? 255 : 0) << y;
        const LayerBytes ten = d.patternLayer();
        struct Case {
            const char* typed;
            std::u16string_view message;
        };
        for (const Case& c :
             {Case{"1", u"2 이상의 정수를 입력하세요."}, Case{"0", u"2 이상의 정수를 입력하세요."},
              Case{"-5", u"2 이상의 정수를 입력하세요."}, Case{"abc", u"정수를 입력하세요."}}) {
            // Each case expects exactly one message, so those of the case before are dropped.
            d.frame().prompter.messages.clear();
            ReplaceText(&dialog, c.typed);
            // A refused spacing leaves the last good pattern on view.
            EXPECT_EQ(d.patternLayer(), ten) << c.typed;
            Click(&dialog, DialogId::kOk);
            EXPECT_TRUE(dialog.isVisible()) << c.typed;
            ASSERT_EQ(d.frame().prompter.messages.size(), 1u) << c.typed;
            EXPECT_EQ(d.frame().prompter.messages[0], c.message) << c.typed;
        }
        // Puts back a valid spacing so that OK can close the dialog.
        TypeText(&dialog, "10");
        Click(&dialog, DialogId::kOk);
    });
    // Looked up afresh, since the layer is now the accepted one. Row 10 has a line and row 6 has
    // none, which tells the typed spacing from the starting 6.
    const LayerRecord& r = d.doc().State().layers[d.doc().FindLinePatternLayer()];
    EXPECT_EQ(r.alphaPlane[int64_t(10) * r.width], 255);
    EXPECT_EQ(r.alphaPlane[int64_t(6) * r.width], 0);
    EXPECT_EQ(d.lastStep(), u"패턴 레이어 넣기");
}

TEST(PatternLayerDialog, TheLargestSpacingDrawsTheFirstLineOnly) {
    Decor d;
    RunPattern(d, [&](CDlg_Pattern_Layer& dialog) {
        TypeText(&dialog, QString::number(INT_MAX));
        // The diagonals are clicked to run their arithmetic at the largest int. Horizontal comes
        // last because the loop below checks rows: with a spacing far beyond the 48 rows, row 0
        // alone is drawn.
        for (int id : {PatternId::kDiagonal, PatternId::kAntiDiagonal, PatternId::kHorizontal}) {
            Click(&dialog, id);
            EXPECT_EQ(dialog.m_nSpacing, INT_MAX);
        }
        const LayerRecord& r = d.doc().State().layers[d.doc().FindLinePatternLayer()];
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                ASSERT_EQ(r.alphaPlane[int64_t(y) * r.width + x], y == 0 ? 255 : 0)
                    << x << "," << y;
        // One more would overflow an int, so the arrow must leave the value as it is.
        Spin(&dialog, true);
        EXPECT_EQ(dialog.ValueEdit()->text(), QString::number(INT_MAX));
        Click(&dialog, DialogId::kOk);
    });
    EXPECT_EQ(d.doc().History().Position(), 1);
}

// ---- Both, at the limit of layers

TEST(DecorationDialogs, AtFortyLayersOkChangesNothingAndTheLimitMessageComesOnce) {
    for (const bool frameDialog : {true, false}) {
        Decor d;
        // Fills the document to the limit, so a preview finds no room for its layer.
        while (d.doc().GetLayerCount() < kMaxLayers)
            ASSERT_TRUE(d.doc().AddLayer(d.doc().CurLayer()));
        const std::vector<LayerBytes> before = AllLayers(d.doc());
        // Three attempts at a preview followed by OK. After the first refusal the dialog stops
        // trying, which keeps the message from coming back at each click.
        auto clicks = [&](QWidget* dialog, int button) {
            Click(dialog, button);
            ClickAt(dialog, QPoint(5, 130));
            Click(dialog, button);
            Click(dialog, DialogId::kOk);
        };
        if (frameDialog)
            RunFrame(d, [&](CDlg_ImgFrame& dialog) {
                clicks(&dialog, FrameId::kFirstStyle + 1);
                EXPECT_TRUE(dialog.PreviewsStopped());
            });
        else
            RunPattern(
                d, [&](CDlg_Pattern_Layer& dialog) { clicks(&dialog, PatternId::kHorizontal); });
        EXPECT_EQ(AllLayers(d.doc()), before) << frameDialog;
        EXPECT_EQ(d.doc().History().Position(), 0) << frameDialog;
        // Compares the whole list, so a repeated message fails as surely as a different one.
        EXPECT_EQ(d.frame().prompter.messages,
                  (std::vector<std::u16string>{std::u16string(kTooManyLayers)}))
            << frameDialog;
    }
}

TEST(DecorationDialogs, WithoutADocumentNothingIsPreviewed) {
    // Qt needs its application object before a font is read or a widget is built, so this has to
    // come first.
    TestApplication();
    ProgramFrame frame;
    CDlg_Pattern_Layer dialog({.settings = frame, .windows = frame, .resources = frame},
                              QApplication::font());
    dialog.OnInitDialog();
    dialog.show();
    Click(&dialog, PatternId::kHorizontal);
    TypeText(&dialog, "12");
    // The value is taken from the text even though there is no document to paint on.
    EXPECT_EQ(dialog.m_nSpacing, 12);
    // Having no document is not the same as a failed preview, so previews do not count as stopped
    // and OK still accepts.
    EXPECT_FALSE(dialog.PreviewsStopped());
    Click(&dialog, DialogId::kOk);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
