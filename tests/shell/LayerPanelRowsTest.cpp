/*
 * Checks how the layer panel's rows are counted, worded and placed, along with blend names, scroll
 * targets and history lines. The functions under test turn a layer record or a few numbers into
 * plain values, so the tests need no panel and share no state.
 */
#include "shell/LayerPanelRows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace LayerRows;

// Clears the whole buffer first, so a shorter name leaves no units of a longer one behind it. The
// name must fit into r.name.
void setName(LayerRecord& r, std::u16string_view name) {
    std::memset(r.name, 0, sizeof r.name);
    std::copy(name.begin(), name.end(), r.name);
}

TEST(LayerRows, RowsFitTheClientHeight) {
    const struct {
        // The table agrees with (height - 125) / 65 rounded down and never below 0: 189 gives 0,
        // 190 gives 1, and 780 gives 655 / 65 = 10.
        int height, rows;
    } cases[] = {{0, 0},    {65, 0},   {130, 0},  {189, 0},  {190, 1},
                 {254, 1},  {255, 2},  {780, 10}, {845, 11}, {900, 11}};
    for (const auto& c : cases)
        EXPECT_EQ(VisibleRows(c.height), c.rows) << c.height;
}

TEST(LayerRows, LabelsTagsAndIcons) {
    LayerRecord r;
    r.visible = 1;
    r.kind = kLayerPicture;
    setName(r, u"배경영상");
    RowText row = MakeRowText(r);
    EXPECT_EQ(row.label, u"배경영상 ");
    EXPECT_EQ(row.eyeIcon, kIconEyeOpen);
    EXPECT_EQ(row.editIcon, 0);

    setName(r, u"아홉글자의이름이다");
    // Nine characters are cut to six. A picture layer has no tag, so the label ends in the blank
    // that would precede one.
    EXPECT_EQ(MakeRowText(r).label, u"아홉글자의이 ");

    r.kind = kLayerText;
    setName(r, u"가나");
    const std::u16string text = u"안녕하세요 여러분";
    r.textLength = int32_t(text.size());
    // The buffer has no terminating zero, so textLength alone tells where the text ends.
    r.textBuffer = std::make_unique<char16_t[]>(text.size());
    std::copy(text.begin(), text.end(), r.textBuffer.get());
    row = MakeRowText(r);
    EXPECT_EQ(row.label, u"가나 [글]");
    EXPECT_EQ(row.preview, u"안녕하세요");
    EXPECT_EQ(row.editIcon, kIconEditText);

    r.kind = kLayerBalloon;
    row = MakeRowText(r);
    EXPECT_EQ(row.label, u"가나 [말풍선]");
    EXPECT_EQ(row.editIcon, kIconEditBalloon);

    r.kind = kLayerRaster;
    setName(r, u"[ImgFrame]");
    EXPECT_EQ(MakeRowText(r).label, u"[액자틀]");
    setName(r, u"[LinePattern]");
    EXPECT_EQ(MakeRowText(r).label, u"//빗살무뉘//");

    r.visible = 0;
    EXPECT_EQ(MakeRowText(r).eyeIcon, kIconEyeClosed);

    // The layer is still hidden from the step above, yet a floating row shows no eye at all, and a
    // fixed label replaces its name.
    r.kind = kLayerFloating;
    row = MakeRowText(r);
    EXPECT_EQ(row.label, u"[영역 이동 표시]");
    EXPECT_EQ(row.eyeIcon, 0);
    EXPECT_TRUE(row.floating);
}

TEST(LayerRows, CraftedNamesAndTextsStayInTheirBuffers) {
    LayerRecord r;
    std::fill(std::begin(r.name), std::end(r.name), u'가'); // no terminating 0
    EXPECT_EQ(LayerName(r).size(), size_t(LayerRecord::kNameUnits));
    r.kind = kLayerText;
    r.textLength = 1000; // longer than the buffer: only the preview's units are read
    r.textBuffer = std::make_unique<char16_t[]>(3);
    r.textBuffer[0] = u'a';
    // The zero ends the preview at "a", so the b behind it is not shown. A negative length or a
    // missing buffer gives an empty preview.
    r.textBuffer[1] = u'\0';
    r.textBuffer[2] = u'b';
    EXPECT_EQ(MakeRowText(r).preview, u"a");
    r.textLength = -4;
    EXPECT_EQ(MakeRowText(r).preview, u"");
    r.textBuffer.reset();
    r.textLength = 5;
    EXPECT_EQ(MakeRowText(r).preview, u"");
}

TEST(LayerRows, ThumbnailPlaces) {
    const struct {
        int w, h, x, y, width, height;
    } cases[] = {
        {640, 480, 1, 7, 58, 45}, {480, 640, 7, 1, 45, 58}, {100, 100, 1, 1, 58, 58},
        {1000, 1, 1, 21, 58, 18}, {1, 1000, 21, 1, 18, 58}, {32767, 32767, 1, 1, 58, 58},
    };
    // The places agree with scaling the longer side to 60, holding each side within 18 to 58 and
    // centring the result in a 60 by 60 square. For 640 x 480 the height is 60 * 480 / 640 = 45
    // and y is (60 - 45) / 2 = 7.
    for (const auto& c : cases) {
        const auto place = ThumbRect(c.w, c.h);
        ASSERT_TRUE(place) << c.w << "x" << c.h;
        EXPECT_EQ(place->x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(place->y, c.y) << c.w << "x" << c.h;
        EXPECT_EQ(place->width, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(place->height, c.height) << c.w << "x" << c.h;
    }
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, 10}, {10, -5}, {0, 0}})
        EXPECT_FALSE(ThumbRect(w, h)) << w << "x" << h;
}

TEST(LayerRows, BlendEntriesWriteTheirModes) {
    // Mode 1 has no entry, so from the second name on the mode is the index plus one. An unknown
    // name gives 0, the same as the first entry.
    const int expected[] = {0, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < kBlendEntries; ++i)
        EXPECT_EQ(BlendModeForName(kBlendNames[size_t(i)]), expected[i]);
    EXPECT_EQ(BlendModeForName(u"없는이름"), 0);
}

TEST(LayerRows, ScrollStepsMoveFromTheFirstRow) {
    // The numbers are the first row shown, the thumb's place and the row count. A page moves two
    // rows here. Thumb place 6 of 6 rows is held at the last row, 5, but a line up from row 0
    // gives -1, which a caller has to expect.
    EXPECT_EQ(ScrollTarget(Scroll::LineDown, 2, 0, 6), 3);
    EXPECT_EQ(ScrollTarget(Scroll::PageDown, 1, 0, 6), 3);
    EXPECT_EQ(ScrollTarget(Scroll::PageUp, 3, 0, 6), 1);
    // One step up from where the panel is, not back to the head.
    EXPECT_EQ(ScrollTarget(Scroll::LineUp, 2, 0, 6), 1);
    EXPECT_EQ(ScrollTarget(Scroll::Thumb, 0, 4, 6), 4);
    EXPECT_EQ(ScrollTarget(Scroll::Thumb, 0, 6, 6), 5);
    EXPECT_EQ(ScrollTarget(Scroll::Top, 4, 0, 6), 0);
    EXPECT_EQ(ScrollTarget(Scroll::Bottom, 0, 0, 6), 5);
    EXPECT_EQ(ScrollTarget(Scroll::LineUp, 0, 0, 6), -1);
    EXPECT_FALSE(ScrollTarget(Scroll::EndScroll, 2, 0, 6));
}

TEST(LayerHistory, Lines) {
    EXPECT_EQ(HistoryLine(0, 0, u"Opening...."),
              u"  0" + std::u16string(12, u' ') + u"(처음이미지)");
    EXPECT_EQ(HistoryLine(3, 256, u"흐리게"),
              u"  3 256 칼라 " + std::u16string(10, u' ') + u"흐리게");
    const std::u16string longName = u"RGB 컬러영상으로 변환";
    EXPECT_EQ(HistoryLine(12, 0, longName), u" 12      " + longName);
}

} // namespace
