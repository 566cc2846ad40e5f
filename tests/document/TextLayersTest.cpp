/*
 * Checks how a CVemoDoc makes, edits and refuses text, balloon and calendar layers. The fake
 * rasterizer draws glyphs as solid boxes of one size, so expected pixels can be computed. A test
 * puts the dialogs' answers into the fake frame, calls an input command or a drawing method, then
 * reads the layer, the undo history or the strings given to the rasterizer. Alpha rows count from
 * the bottom, so a lower line of text has a smaller row. The balloon and calendar fixtures build
 * on the plain one.
 */
#include "DocumentFakes.h"
#include "TestSupport.h"

#include "platform/TextRasterizer.h"
#include "platform/Utf.h"
#include "res/CommandIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kGlyphW = FixedBoxRasterizer::kGlyphWidth;
constexpr int kGlyphH = FixedBoxRasterizer::kGlyphHeight;
constexpr ColorRef kRed = MakeColorRef(200, 10, 20);

struct TextDocument {
    // With blank false no picture is made; the reopening test needs such a document to load a file
    // into.
    explicit TextDocument(int width = 120, int height = 80, bool blank = true)
        : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        frame.layerPanel = &panel;
        view.document = &doc;
        frame.m_strFontFace = u"굴림";
        frame.m_nFontHeight = 24;
        if (blank) {
            EXPECT_TRUE(MakeBlankDocument(doc, frame, width, height, 0xFFFFFF, u"그림"));
        }
    }
    const LayerRecord& current() const { return doc.State().layers[doc.CurLayer()]; }
    uint8_t alpha(int x, int y) const {
        const LayerRecord& r = current();
        return r.alphaPlane[int64_t(y) * r.width + x];
    }
    // Passes on PlaceText's result: the height of the text block, or 0 when the text is refused.
    // With edit true the current text layer is rebuilt, with false a new layer is added.
    int place(const std::u16string& text, double spacing = 1.0, bool edit = false,
              Point at = {10, 50}) {
        return doc.PlaceText(at.x, at.y, nullptr, text.data(), int(text.size()), edit, kRed, 20,
                             spacing, 100, DT_LEFT);
    }
    // ASSERT_TRUE returns from this helper only: a failed AddLayer ends the loop, but the calling
    // test goes on.
    void fillToFortyLayers() {
        while (doc.GetLayerCount() < kMaxLayers)
            ASSERT_TRUE(doc.AddLayer(doc.CurLayer()));
    }
    FakeFrame frame;
    FakeView view;
    FakeLayerPanel panel;
    CVemoDoc doc;
};

// Copies the whole buffer, which can be longer than the text and is then filled up with zeros.
// Callers checking the text therefore cut the result with substr.
std::u16string layerText(const LayerRecord& r) {
    return std::u16string(r.textBuffer.get(), size_t(r.textLength));
}

TEST(TextLayers, TwoLinesMakeATextLayerLargeEnoughForBoth) {
    TextDocument t;
    const int before = t.doc.CurLayer();
    EXPECT_EQ(t.place(u"ab\ncd"), 2 * kGlyphH);

    const LayerRecord& r = t.current();
    EXPECT_NE(t.doc.CurLayer(), before);
    EXPECT_EQ(t.doc.GetLayerCount(), 2);
    EXPECT_EQ(r.kind, kLayerText);
    EXPECT_GE(r.width, 120);
    EXPECT_GE(r.height, 80);
    EXPECT_GE(r.height, r.textY + 2 * kGlyphH);
    EXPECT_EQ(r.textColour, MakeRgbValue(200, 10, 20));
    EXPECT_EQ(std::u16string(r.fontFace), u"굴림");
    EXPECT_EQ(r.fontHeight, 24);
    // The first line at the origin, the second one line lower on the picture.
    EXPECT_EQ(t.alpha(r.textX, r.textY), 255);
    // The boxes of "ab" cover columns textX to textX + 2 * kGlyphW - 1. textY is the lowest row of
    // the first line, so the second line starts at textY - kGlyphH.
    EXPECT_EQ(t.alpha(r.textX + 2 * kGlyphW - 1, r.textY + kGlyphH - 1), 255);
    EXPECT_EQ(t.alpha(r.textX, r.textY - kGlyphH), 255);
    EXPECT_EQ(t.alpha(r.textX + 2 * kGlyphW, r.textY), 0);
    EXPECT_EQ(t.frame.rasterizer.drawn, (std::vector<std::u16string>{u"ab", u"cd"}));
}

TEST(TextLayers, LineSpacingBelowHalfIsUsedAsHalf) {
    struct Case {
        double spacing;
        int blockHeight;
        int lineStep;
    };
    // 0.3 is raised to 0.5, so the first two cases expect the same. The step is cut to a whole
    // number before it is multiplied by the two lines, hence 2 * (kGlyphH / 2) and not kGlyphH.
    for (const Case c :
         {Case{0.3, 2 * (kGlyphH / 2), kGlyphH / 2}, Case{0.5, 2 * (kGlyphH / 2), kGlyphH / 2},
          Case{2.0, 4 * kGlyphH, 2 * kGlyphH}}) {
        TextDocument t;
        EXPECT_EQ(t.place(u"x\ny", c.spacing), c.blockHeight) << c.spacing;
        const LayerRecord& r = t.current();
        EXPECT_EQ(t.alpha(r.textX, r.textY - c.lineStep), 255) << c.spacing;
    }
}

// Two lines hold text, so the block is two glyphs high, yet "b" is drawn two steps below "a"
// because the empty line still moves the position down.
TEST(TextLayers, EmptyLinesCountForTheStepButNotForTheBlock) {
    TextDocument t;
    EXPECT_EQ(t.place(u"a\n\nb"), 2 * kGlyphH);
    const LayerRecord& r = t.current();
    EXPECT_EQ(t.alpha(r.textX, r.textY - 2 * kGlyphH), 255);
    EXPECT_EQ(t.alpha(r.textX, r.textY - kGlyphH), 0);
}

TEST(TextLayers, TextBufferHoldsTwiceTheCharactersUpToSevenHundred) {
    struct Case {
        size_t characters;
        int32_t textLength;
    };
    // 3 characters get 6 units. 400 would get 800 and are held to 700, which leaves 300 zeros
    // after the text; 700 fill the buffer without a zero at the end.
    for (const Case c : {Case{3, 6}, Case{400, 700}, Case{700, 700}}) {
        TextDocument t(4000, 80);
        const std::u16string text(c.characters, u'가');
        t.place(text);
        const LayerRecord& r = t.current();
        ASSERT_EQ(r.textLength, c.textLength) << c.characters;
        const std::u16string stored = layerText(r);
        const size_t kept = std::min<size_t>(c.characters, size_t(c.textLength));
        EXPECT_EQ(stored.substr(0, kept), text.substr(0, kept));
        EXPECT_EQ(stored.substr(kept), std::u16string(size_t(c.textLength) - kept, u'\0'));
    }
}

TEST(TextLayers, PercentSignsAreDrawnAsTyped) {
    TextDocument t;
    t.place(u"%d%s 100%");
    EXPECT_EQ(t.frame.rasterizer.drawn, std::vector<std::u16string>{u"%d%s 100%"});
}

TEST(TextLayers, TextStepsAreRecordedForEnteredAndEditedText) {
    TextDocument t;
    DialogServices::TextInput answer;
    answer.text = u"안녕";
    answer.colour = kRed;
    answer.fontHeight = 30;
    answer.fontFace = u"돋움";
    answer.lineSpacing = 1.5;
    answer.widthPercent = 80;
    answer.alignment = 1;
    t.frame.dialogs.textInput = answer;
    t.doc.InputText(Point{10, 40}, false);

    ASSERT_EQ(t.doc.GetLayerCount(), 2);
    const int textLayer = t.doc.CurLayer();
    EXPECT_EQ(t.doc.StepName(t.doc.History().Position()), u"글자입력");
    EXPECT_EQ(t.doc.History().Step(t.doc.History().Position()).kind, kUndoTextEntered);
    // The spacing is stored as a whole number of tenths, so 1.5 becomes 15.
    EXPECT_EQ(t.current().lineSpacing, 15);
    EXPECT_EQ(t.current().widthPercent, 80);
    EXPECT_EQ(t.current().textFormat, 1);
    EXPECT_EQ(t.current().fontHeight, 30);
    EXPECT_EQ(t.frame.m_strFontFace, u"돋움");

    // Editing shows the layer's text and settings, whatever the frame held since.
    t.frame.m_nFontHeight = 12;
    // The frame's values differ from the layer's on purpose, 12 against 30, 1.0 against 1.5 and 0
    // against 1, so a dialog seeded from the frame would show.
    t.frame.m_dLineSpacing = 1.0;
    t.frame.m_nTextAlign = 0;
    answer.text = u"안녕하세요";
    t.frame.dialogs.textInput = answer;
    t.doc.InputText(Point{-1, 0}, true);
    const DialogServices::TextInput& seed = t.frame.dialogs.textSeeds.back();
    // The layer's buffer has 4 units for these two characters; the dialog must get the text
    // without the zeros behind it.
    EXPECT_EQ(seed.text, u"안녕");
    EXPECT_EQ(seed.colour, kRed);
    EXPECT_EQ(seed.fontHeight, 30);
    EXPECT_EQ(seed.fontFace, u"돋움");
    EXPECT_DOUBLE_EQ(seed.lineSpacing, 1.5);
    EXPECT_EQ(seed.alignment, 1);
    EXPECT_EQ(t.doc.CurLayer(), textLayer);
    EXPECT_EQ(t.doc.GetLayerCount(), 2);
    EXPECT_EQ(layerText(t.current()).substr(0, 5), u"안녕하세요");
    EXPECT_EQ(t.doc.StepName(t.doc.History().Position()), u"글자수정");
    EXPECT_EQ(t.doc.History().Step(t.doc.History().Position()).kind, kUndoTextEdited);
}

TEST(TextLayers, CancelOrAnEmptyTextChangesNothing) {
    for (const bool cancel : {true, false}) {
        TextDocument t;
        const int position = t.doc.History().Position();
        // An unset textInput stands for a cancelled dialog, a default TextInput for one confirmed
        // without characters.
        if (!cancel) t.frame.dialogs.textInput = DialogServices::TextInput{};
        t.doc.InputText(Point{10, 10}, false);
        EXPECT_EQ(t.doc.GetLayerCount(), 1) << cancel;
        EXPECT_EQ(t.doc.History().Position(), position) << cancel;
    }
}

TEST(TextLayers, AtFortyLayersTextLeavesTheCurrentLayerAlone) {
    TextDocument t;
    t.fillToFortyLayers();
    const int current = t.doc.CurLayer();
    LayerRecord& r = DocumentFixture::State(t.doc).layers[current];
    // A mark on the current layer. When no layer can be added, the text must not be drawn into
    // this one instead.
    r.alphaPlane[5] = 77;
    const int position = t.doc.History().Position();
    t.frame.dialogs.textInput = DialogServices::TextInput{};
    t.frame.dialogs.textInput->text = u"글";
    t.doc.InputText(Point{10, 10}, false);

    EXPECT_EQ(t.frame.prompter.messages.back(),
              u"레이어수 과다... 기존 레이어의 병합 혹은 제거하신 후에 다시 시도.");
    EXPECT_EQ(t.doc.CurLayer(), current);
    EXPECT_EQ(r.kind, kLayerRaster);
    EXPECT_EQ(r.alphaPlane[5], 77);
    EXPECT_EQ(r.textLength, 0);
    EXPECT_EQ(t.doc.History().Position(), position);
}

TEST(TextLayers, TextGeometryThatNoLayerCanHoldIsRefused) {
    TextDocument t;
    t.place(u"ab");
    const int textLayer = t.doc.CurLayer();
    LayerRecord& r = DocumentFixture::State(t.doc).layers[textLayer];
    const int32_t width = r.width, height = r.height;
    // As a file may give them: an origin outside the layer is moved to the layer's place.
    r.textX = 1'000'000;
    // Moving the origin to the layer's place brings in this offset, so the layer would have to
    // span about 2,000,000,000 columns. The result is 0, and size and text stay as they were.
    r.posX = 2'000'000'000;
    EXPECT_EQ(t.place(u"cd", 1.0, true), 0);
    EXPECT_EQ(r.width, width);
    EXPECT_EQ(r.height, height);
    EXPECT_EQ(layerText(r).substr(0, 2), u"ab");

    // Spacing whose block is higher than any picture: no layer is even added.
    const int count = t.doc.GetLayerCount();
    EXPECT_EQ(t.place(u"a\nb", 1e6), 0);
    // 1e300 fits no integer type, and converting it to one is undefined, so the block's height has
    // to be judged while it is still a double.
    EXPECT_EQ(t.place(u"a\nb", 1e300), 0);
    EXPECT_EQ(t.doc.GetLayerCount(), count);
    EXPECT_EQ(t.doc.CurLayer(), textLayer);
}

TEST(TextLayers, OriginIsKeptInsideTheLayer) {
    TextDocument t;
    // The block would reach above the layer: it is lowered; x is made at least 0.
    t.place(u"a\nb\nc", 1.0, false, Point{-30, 79});
    const LayerRecord& r = t.current();
    // Row 79 of 80 leaves no room for three lines, so the origin moves down until textY + 3 *
    // kGlyphH fits; the layer is not made higher.
    EXPECT_EQ(r.textX, 0);
    EXPECT_LE(r.textY + 3 * kGlyphH, r.height);
    EXPECT_EQ(r.height, 80);
}

TEST(TextLayers, EditingRebuildsOnlyTextLayers) {
    TextDocument t;
    const int picture = t.doc.CurLayer();
    EXPECT_EQ(t.place(u"ab", 1.0, true), 0);
    EXPECT_EQ(t.doc.State().layers[picture].kind, kLayerPicture);
    EXPECT_EQ(t.doc.State().layers[picture].textLength, 0);
}

TEST(TextLayers, BalloonToolsMakeBalloonLayersWithTheirOutline) {
    TextDocument t(200, 120);
    t.frame.m_nCurTool = Cmd::kBalloon;
    DialogServices::TextInput answer;
    answer.text = u"말풍선";
    t.frame.dialogs.textInput = answer;
    t.doc.InputBalloonText(Point{60, 60}, false);

    const LayerRecord& r = t.current();
    EXPECT_EQ(r.kind, kLayerBalloon);
    EXPECT_EQ(r.boxWidth, 3 * kGlyphW - 1);
    EXPECT_EQ(r.boxHeight, kGlyphH - 1);
    // The outline stands int(0.3 * boxHeight) above and below the box, and the tail ends half the
    // outline's height under it. With a boxHeight of 19 the margin is 5, the outline 29 high and
    // its half 14, so tailY is boxY - 19.
    EXPECT_EQ(r.tailY,
              r.boxY - int(0.3 * r.boxHeight) - (r.boxHeight + 2 * int(0.3 * r.boxHeight)) / 2);
    EXPECT_EQ(t.frame.selectedTools.back(), Cmd::kBalloonEdit);
    EXPECT_EQ(t.doc.PathPoints(), 0);
}

TEST(TextLayers, EditingTheBalloonTailSkipsTheText) {
    TextDocument t;
    // Choice 2 goes straight to the balloon edit tool without opening the text dialog. The unset
    // choice further down is a cancelled dialog and leaves the tool at -1.
    t.frame.dialogs.balloonChoice = 2;
    t.doc.InputBalloonText(Point{-1, 0}, true);
    EXPECT_TRUE(t.frame.dialogs.textSeeds.empty());
    EXPECT_EQ(t.frame.m_nCurTool, Cmd::kBalloonEdit);

    t.frame.m_nCurTool = -1;
    t.frame.dialogs.balloonChoice.reset();
    t.doc.InputBalloonText(Point{-1, 0}, true);
    EXPECT_EQ(t.frame.m_nCurTool, -1);
}

// What a user sees of a balloon layer and what its file keeps of it.
struct BalloonBytes {
    uint8_t kind;
    int32_t width, height, boxX, boxY, boxWidth, boxHeight, tailX, tailY;
    std::vector<uint8_t> alpha, colour;
    std::u16string text;
    // A field added to the struct joins this comparison by itself, but balloonBytes fills the
    // struct by position and has to be extended in the same place.
    bool operator==(const BalloonBytes&) const = default;
};
// GoogleTest finds this through the argument's namespace and calls it when a comparison fails, so
// the message shows a summary and not the bytes of two planes.
void PrintTo(const BalloonBytes& b, std::ostream* os) {
    const auto covered = std::count_if(b.alpha.begin(), b.alpha.end(), [](uint8_t a) { return a; });
    *os << "kind " << int(b.kind) << ", " << b.width << " x " << b.height << ", box at " << b.boxX
        << "," << b.boxY << " of " << b.boxWidth << " x " << b.boxHeight << ", tail at " << b.tailX
        << "," << b.tailY << ", " << covered << " pixels covered, " << b.text.size()
        << " text units";
}

BalloonBytes balloonBytes(const LayerRecord& r) {
    BalloonBytes b{r.kind,      r.width, r.height, r.boxX, r.boxY, r.boxWidth,
                   r.boxHeight, r.tailX, r.tailY,  {},     {},     layerText(r)};
    if (r.alphaPlane) b.alpha.assign(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes);
    if (r.colourRows) b.colour.assign(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
    return b;
}

// Pixels of the layer drawn outside its text box: the box's outline and the tail.
int outlinePixels(const LayerRecord& r) {
    int count = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            // Both ends of the box are inclusive, because boxWidth is one less than the number of
            // columns: three glyphs give 3 * kGlyphW - 1.
            const bool inBox =
                x >= r.boxX && x <= r.boxX + r.boxWidth && y >= r.boxY && y <= r.boxY + r.boxHeight;
            count += !inBox && r.alphaPlane[int64_t(y) * r.width + x] != 0;
        }
    return count;
}

// A balloon made with the balloon tool in a fresh picture of 200 x 120.
struct BalloonDocument : TextDocument {
    BalloonDocument() : TextDocument(200, 120) {
        frame.m_nCurTool = Cmd::kBalloon;
        frame.dialogs.textInput = DialogServices::TextInput{};
        frame.dialogs.textInput->text = u"말풍선";
        doc.InputBalloonText(Point{60, 60}, false);
        balloon = doc.CurLayer();
    }
    int balloon = kNoLayer;
};

// The balloon's text edited through the balloon edit dialog's "문구 수정".
void editBalloonText(TextDocument& t, const std::u16string& text) {
    // Choice 1 leads on to the text dialog, which takes its answer from textInput, so both must be
    // set before the call.
    t.frame.dialogs.balloonChoice = 1;
    t.frame.dialogs.textInput = DialogServices::TextInput{};
    t.frame.dialogs.textInput->text = text;
    t.doc.InputBalloonText(Point{-1, -1}, true);
}

TEST(TextLayers, AnEditedBalloonKeepsItsBoxAndTailWhateverToolIsCurrent) {
    for (const bool reopened : {false, true}) {
        for (const int tool : {Cmd::kMove, Cmd::kText, -1, Cmd::kBalloonEdit}) {
            SCOPED_TRACE(std::string(reopened ? "reopened, tool " : "never saved, tool ") +
                         std::to_string(tool));
            ScratchDir dir;
            BalloonDocument made;
            ASSERT_EQ(made.current().kind, kLayerBalloon);
            ASSERT_GT(outlinePixels(made.current()), 0);
            TextDocument opened(200, 120, false);
            TextDocument& t = reopened ? opened : made;
            int balloon = made.balloon;
            if (reopened) {
                const std::u16string path = Utf8ToUtf16(dir.File("balloon.vqd"));
                ASSERT_TRUE(made.doc.SaveToFile(path));
                ASSERT_TRUE(opened.doc.OnOpenDocument(path));
                // The balloon was added after the picture, so it is the last layer of the file. It
                // is made current because the edit works on the current layer.
                balloon = opened.doc.Layers().GetLastLayer();
                ASSERT_TRUE(opened.doc.SetCurrentLayer(balloon));
                ASSERT_EQ(opened.current().kind, kLayerBalloon);
            }
            const BalloonBytes before = balloonBytes(t.current());
            const int position = t.doc.History().Position();

            t.frame.m_nCurTool = tool;
            editBalloonText(t, u"말풍선!!");
            ASSERT_EQ(t.doc.CurLayer(), balloon);
            EXPECT_EQ(t.current().kind, kLayerBalloon);
            EXPECT_EQ(layerText(t.current()).substr(0, 5), u"말풍선!!");
            EXPECT_GT(outlinePixels(t.current()), 0) << "box and tail drawn again";
            EXPECT_EQ(t.doc.History().Position(), position + 1);
            const BalloonBytes edited = balloonBytes(t.current());

            // Undo brings the balloon back as it was, redo the edited one.
            ASSERT_TRUE(t.doc.OnEditUndo());
            // Read by index, so the check does not depend on which layer is current after the
            // undo.
            EXPECT_EQ(balloonBytes(t.doc.State().layers[balloon]), before);
            ASSERT_TRUE(t.doc.OnEditRedo());
            EXPECT_EQ(balloonBytes(t.doc.State().layers[balloon]), edited);
        }
    }
}

TEST(TextLayers, CancellingABalloonsTextChangesNothing) {
    struct Case {
        const char* name;
        std::optional<DialogServices::TextInput> answer;
    };
    DialogServices::TextInput empty;
    const Case cases[] = {{"cancel", std::nullopt}, {"no characters", empty}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BalloonDocument t;
        const BalloonBytes before = balloonBytes(t.current());
        const int position = t.doc.History().Position();
        t.frame.dialogs.balloonChoice = 1;
        t.frame.dialogs.textInput = c.answer;
        t.doc.InputBalloonText(Point{-1, -1}, true);
        EXPECT_EQ(balloonBytes(t.current()), before);
        EXPECT_EQ(t.doc.History().Position(), position);

        // A later edit draws one outline around its text, as on a balloon never cancelled.
        editBalloonText(t, u"말풍선");
        // The same text gives the same bytes again, so an outline left over from the cancelled
        // edit would show as a difference.
        EXPECT_EQ(balloonBytes(t.current()), before);
        ASSERT_TRUE(t.doc.OnEditUndo());
        EXPECT_EQ(balloonBytes(t.current()), before);
    }
}

// ---- Calendar

struct CalendarDocument : TextDocument {
    CalendarDocument() : TextDocument(200, 200) {}
    // firstWeekday counts from Sunday as 0, in the order of the drawn names from 일 to 토, so 6 is
    // Saturday. y is the row of the title.
    bool draw(int firstWeekday, int y, int x = 20) {
        return doc.DrawCalendar(2026, 8, firstWeekday, 31, x, y, nullptr, u"measure", false, kRed,
                                kSize);
    }
    static constexpr int kSize = 16;
    static constexpr int kCell = kSize + kSize / 4;
};

TEST(TextLayers, CalendarStartingOnSaturdayWrapsAfterTheFirstDay) {
    CalendarDocument t;
    ASSERT_TRUE(t.draw(6, 150));
    const int cell = CalendarDocument::kCell;
    // With a cell of 16 + 4 = 20 the shift is 5. The title is at row 150, the weekday names at 130
    // and the day rows at 110 and 90. Day 1 is at column 20 + 120 + 5 = 145, day 2 at column 25.
    const int shift = cell / 4;
    const LayerRecord& r = t.current();
    EXPECT_EQ(std::u16string(r.name), u" [달력] 8월");
    EXPECT_EQ(r.kind, kLayerText);
    EXPECT_EQ(t.doc.CalendarLayer(), t.doc.CurLayer());
    // Day 1 in the seventh column of the first day row, day 2 in the first of the next.
    EXPECT_EQ(t.alpha(20 + 6 * cell + shift, 150 - 2 * cell), 255);
    EXPECT_EQ(t.alpha(20 + shift, 150 - 2 * cell), 0);
    EXPECT_EQ(t.alpha(20 + shift, 150 - 3 * cell), 255);
    // The title and the weekday names above.
    EXPECT_EQ(t.alpha(20, 150), 255);
    EXPECT_EQ(t.alpha(20 + cell, 150 - cell), 255);
    const std::vector<std::u16string>& drawn = t.frame.rasterizer.drawn;
    // The title, seven weekday names and day 1 make nine strings; with fewer the test stops before
    // reading drawn[8].
    ASSERT_GE(drawn.size(), 9u);
    EXPECT_EQ(drawn[0], u"2026년 8월");
    EXPECT_EQ(drawn[1], u"일");
    EXPECT_EQ(drawn[7], u"토");
    EXPECT_EQ(drawn[8], u"1");
    EXPECT_EQ(drawn.back(), u"31");
}

TEST(TextLayers, CalendarRowsBelowTheLayerAreCutOff) {
    CalendarDocument t;
    const int cell = CalendarDocument::kCell;
    // The second day row lies below row 0; it must not come back higher up.
    const int y = 2 * cell + 5;
    // y is 45, so the first day row is at 45 - 40 = 5 and the second at -15. The loop checks
    // column 25, where day 2 would be, over rows 0 to 24, just below the weekday names at row 25.
    ASSERT_TRUE(t.draw(6, y));
    EXPECT_EQ(t.alpha(20 + 6 * cell + cell / 4, 5), 255);
    for (int row = 0; row < y - cell; ++row)
        EXPECT_EQ(t.alpha(20 + cell / 4, row), 0) << row;
}

TEST(TextLayers, CalendarTooLargeForAPictureChangesNothing) {
    CalendarDocument t;
    const int current = t.doc.CurLayer();
    // An x of 40000 would need a layer wider than a picture may be.
    EXPECT_FALSE(t.draw(0, 100, 40000));
    EXPECT_EQ(t.doc.GetLayerCount(), 1);
    EXPECT_EQ(t.doc.CurLayer(), current);

    t.fillToFortyLayers();
    const int last = t.doc.CurLayer();
    EXPECT_FALSE(t.draw(0, 100));
    EXPECT_EQ(t.doc.CurLayer(), last);
    EXPECT_EQ(t.current().kind, kLayerRaster);
}

} // namespace
