#include "shell/LayerPanelRows.h"

#include "image/LayerStack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace LayerRows;

// Links the slots into a list in the order given, head first.
std::unique_ptr<ImageState> linkedState(std::initializer_list<int> order, int& head) {
    auto state = std::make_unique<ImageState>();
    const std::vector<int> slots(order);
    for (size_t i = 0; i < slots.size(); ++i) {
        LayerRecord& r = state->layers[size_t(slots[i])];
        r.inUse = 1;
        r.visible = 1;
        r.prevLayer = int16_t(i == 0 ? kNoLayer : slots[i - 1]);
        r.nextLayer = int16_t(i + 1 == slots.size() ? kNoLayer : slots[i + 1]);
    }
    head = slots.empty() ? kNoLayer : slots.front();
    return state;
}

std::vector<int> listOrder(const ImageState& state, int head) {
    std::vector<int> order;
    for (int layer = head; layer != kNoLayer && order.size() < 41;
         layer = state.layers[size_t(layer)].nextLayer)
        order.push_back(layer);
    return order;
}

// Every prev link mirrors the next link before it.
bool linksAgree(const ImageState& state, int head) {
    int prev = kNoLayer;
    for (int layer : listOrder(state, head)) {
        if (state.layers[size_t(layer)].prevLayer != prev) return false;
        prev = layer;
    }
    return true;
}

void setName(LayerRecord& r, std::u16string_view name) {
    std::memset(r.name, 0, sizeof r.name);
    std::copy(name.begin(), name.end(), r.name);
}

TEST(LayerRows, RowsFitTheClientHeight) {
    const struct {
        int height, rows;
    } cases[] = {{65, 0}, {66, 1}, {130, 1}, {195, 2}, {780, 11}, {900, 11}, {0, -1}};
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
    EXPECT_EQ(MakeRowText(r).label, u"아홉글자의이 ");

    r.kind = kLayerText;
    setName(r, u"가나");
    const std::u16string text = u"안녕하세요 여러분";
    r.textLength = int32_t(text.size());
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
    const int expected[] = {0, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < kBlendEntries; ++i)
        EXPECT_EQ(BlendModeForName(kBlendNames[size_t(i)]), expected[i]);
    EXPECT_EQ(BlendModeForName(u"없는이름"), 0);
}

TEST(LayerRows, ScrollStepsMoveFromTheFirstRow) {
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

TEST(LayerExchange, SwapsPlacesInEveryArrangement) {
    const struct {
        const char* what;
        std::initializer_list<int> order;
        int current, target;
        std::vector<int> after;
        int newHead;
    } cases[] = {
        {"target right after", {0, 1, 2, 3}, 1, 2, {0, 2, 1, 3}, 0},
        {"target right before", {0, 1, 2, 3}, 2, 1, {0, 2, 1, 3}, 0},
        {"head after", {5, 1, 2}, 5, 1, {1, 5, 2}, 1},
        {"head before", {5, 1, 2}, 1, 5, {1, 5, 2}, 1},
        {"head with the fourth", {0, 1, 2, 3, 4}, 0, 3, {3, 1, 2, 0, 4}, 3},
        {"fourth with the head", {0, 1, 2, 3, 4}, 3, 0, {3, 1, 2, 0, 4}, 3},
        {"apart, last", {7, 8, 9, 10}, 8, 10, {7, 10, 9, 8}, 7},
        {"two layers", {4, 9}, 9, 4, {9, 4}, 9},
    };
    for (const auto& c : cases) {
        int head = kNoLayer;
        auto state = linkedState(c.order, head);
        const int oldHead = head;
        int first = head;
        ASSERT_TRUE(ExchangeLayers(*state, head, first, c.current, c.target)) << c.what;
        EXPECT_EQ(listOrder(*state, head), c.after) << c.what;
        EXPECT_TRUE(linksAgree(*state, head)) << c.what;
        EXPECT_EQ(head, c.newHead) << c.what;
        EXPECT_EQ(first, c.newHead == oldHead ? oldHead : c.newHead) << c.what;
    }
}

TEST(LayerExchange, RefusesBadLinksWithoutWriting) {
    struct Case {
        const char* what;
        int current, target;
        void (*spoil)(ImageState&);
    };
    const Case cases[] = {
        {"same layer", 1, 1, [](ImageState&) {}},
        {"target not in the list", 1, 7, [](ImageState& s) { s.layers[7].inUse = 1; }},
        {"current out of range", 45, 1, [](ImageState&) {}},
        {"negative target", 1, -3, [](ImageState&) {}},
        {"current's prev far away", 2, 0, [](ImageState& s) { s.layers[2].prevLayer = 500; }},
        {"target's next far away", 0, 2, [](ImageState& s) { s.layers[2].nextLayer = 500; }},
        {"current's next negative", 1, 3, [](ImageState& s) { s.layers[3].prevLayer = -7; }},
        {"target's prev far away", 3, 1, [](ImageState& s) { s.layers[1].prevLayer = 40; }},
        {"adjacent, target's prev far away", 2, 1,
         [](ImageState& s) { s.layers[1].prevLayer = 500; }},
        {"adjacent, target's next far away", 1, 2,
         [](ImageState& s) { s.layers[2].nextLayer = 500; }},
        {"adjacent, current's next far away", 2, 1,
         [](ImageState& s) { s.layers[2].nextLayer = 500; }},
    };
    for (const Case& c : cases) {
        int head = kNoLayer;
        auto state = linkedState({0, 1, 2, 3}, head);
        c.spoil(*state);
        std::vector<std::pair<int16_t, int16_t>> before;
        for (const LayerRecord& r : state->layers)
            before.emplace_back(r.prevLayer, r.nextLayer);
        int first = 2;
        EXPECT_FALSE(ExchangeLayers(*state, head, first, c.current, c.target)) << c.what;
        EXPECT_EQ(head, 0) << c.what;
        EXPECT_EQ(first, 2) << c.what;
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(state->layers[i].prevLayer, before[i].first) << c.what << " slot " << i;
            EXPECT_EQ(state->layers[i].nextLayer, before[i].second) << c.what << " slot " << i;
        }
    }
}

TEST(LayerHistory, IconsAndLines) {
    const struct {
        std::u16string_view name;
        int icon;
    } icons[] = {{u"레이어 위치 이동", 0},   {u"채우기", 15}, {u"자르기", 21},
                 {u"Opening....", 19},       {u"흐리게", 24}, {u"90 우회전", 23},
                 {u"전체영상 위치이동", 22}, {u"채우기 ", 24}};
    for (const auto& c : icons)
        EXPECT_EQ(HistoryIcon(c.name), c.icon) << std::string(c.name.begin(), c.name.end()).size();
    EXPECT_EQ(HistoryLine(0, 0, u"Opening...."),
              u"  0" + std::u16string(12, u' ') + u"(처음이미지)");
    EXPECT_EQ(HistoryLine(3, 256, u"흐리게"),
              u"  3 256 칼라 " + std::u16string(10, u' ') + u"흐리게");
    const std::u16string longName = u"RGB 컬러영상으로 변환";
    EXPECT_EQ(HistoryLine(12, 0, longName), u" 12      " + longName);
}

} // namespace
