/*
 * Keeps the filters as one compile-time table whose rows tie a name, a command and slider ranges
 * to the document routine that runs them. The first request for the table or the name list builds
 * two vectors from it, which later calls share. Both lookups walk the rows in table order and stop
 * at the first match, so row order matters as well as row content.
 */
#include "document/FilterTable.h"

#include "document/VemoDoc.h"
#include "res/CommandIds.h"

#include <algorithm>

namespace {

// The default of -1 is what makes Enabled() false. A working slider therefore cannot start at -1,
// even where its range contains that value, as -49 to 49 does.
constexpr FilterSlider kNone{u"미지정", 0, 0, -1};
using Ask = FilterAsk;
using D = CVemoDoc;

// A filter asked in the strip whose history step bears its own name.
constexpr FilterEntry listed(std::u16string_view name, int commandId,
                             std::array<FilterSlider, 3> sliders, void (*run)(D&, int, int, int)) {
    return {name, commandId, name, Ask::Strip, sliders, run};
}

// Each lambda captures nothing, because only then does it convert to the plain function pointer in
// run. All take three values so that callers can treat the rows alike, and a row with fewer
// sliders leaves the rest unnamed or unused. Where two rows share a command, the earlier one
// answers a lookup by command: kFilterFrostedGlass finds 유리성에, and 부드럽게B is found by name only.
constexpr FilterEntry kFilters[] = {
    listed(u"노이즈제거(A)", Cmd::kFilterDenoiseA, {{{u"잡영크기", 2, 7, 2}, kNone, kNone}},
           [](D& d, int a, int, int) { d.ApplyNoiseRemovalA(a); }),
    listed(u"노이즈제거(B)", Cmd::kFilterDenoiseB,
           {{{u"잡영크기", 2, 5, 3}, {u"흡수정도", 1, 4, 4}, kNone}},
           [](D& d, int a, int b, int) { d.ApplyNoiseRemovalB(a, b); }),
    listed(u"부드럽게", Cmd::kFilterSoften, {{{u"부드러움", 1, 9, 4}, kNone, kNone}},
           [](D& d, int a, int, int) { d.ApplySoften(a); }),
    listed(u"흐리게", Cmd::kFilterBlur, {{{u"흐림", 1, 9, 4}, kNone, kNone}},
           [](D& d, int a, int, int) { d.ApplyBlur(a); }),
    listed(u"윤곽선", Cmd::kFilterOutline,
           {{{u"추출정도", 0, 5, 0}, {u"명암정도", -30, 30, 0}, kNone}},
           [](D& d, int a, int b, int) { d.ApplyOutline(a, b); }),
    listed(u"강조", Cmd::kFilterSharpen, {{{u"명암", -50, 50, 0}, kNone, kNone}},
           [](D& d, int a, int, int) { d.ApplySharpen(a); }),
    listed(u"경계강조", Cmd::kFilterEdgeEnhance,
           {{{u"테두리양", 0, 99, 1}, {u"표시강도", 0, 10, 1}, kNone}},
           [](D& d, int a, int b, int) { d.ApplyEdgeEmphasis(a, b); }),
    listed(u"물체축소", Cmd::kFilterShrink, {{{u"축소허용", 2, 20, 4}, kNone, kNone}},
           [](D& d, int a, int, int) { d.ApplyErode(a); }),
    listed(u"물체확장", Cmd::kFilterGrow, {{{u"확장허용", 2, 20, 4}, kNone, kNone}},
           [](D& d, int a, int, int) { d.ApplyDilate(a); }),
    listed(u"찍어붙이기", Cmd::kFilterStamp,
           {{{u"윤곽정도", 5, 20, 8}, {u"선분길이", 3, 30, 1}, {u"색상표현", 1, 99, 1}}},
           [](D& d, int a, int b, int c) { d.ApplyStamp(a, b, c); }),
    listed(u"색종이뿌리기", Cmd::kFilterConfetti,
           {{{u"윤곽정도", 5, 20, 10}, {u"선분길이", 3, 30, 1}, {u"색상표현", 1, 20, 2}}},
           [](D& d, int a, int b, int c) { d.ApplyConfetti(a, b, c); }),
    listed(u"선효과채색", Cmd::kFilterLineColour,
           {{{u"선분길이", 0, 7, 5}, {u"반복", 1, 3, 1}, kNone}},
           [](D& d, int a, int b, int) { d.ApplyLineColoring(a, b); }),
    listed(u"수채화", Cmd::kFilterWatercolour,
           {{{u"붓크기", 0, 99, 1}, {u"부드럽게", 0, 99, 1}, kNone}},
           [](D& d, int a, int b, int) { d.ApplyWatercolor(a, b); }),
    listed(u"한지효과", Cmd::kFilterHanji, {{{u"흐림정도", 0, 99, 1}, kNone, kNone}},
           [](D& d, int a, int b, int) { d.ApplyRicePaper(a, b); }),
    listed(u"빗방울", Cmd::kFilterRaindrops,
           {{{u"크기", 0, 99, 40}, {u"빈도", 50, 150, 100}, kNone}},
           [](D& d, int a, int b, int) { d.ApplyRaindrops(a, b); }),
    listed(u"유리성에", Cmd::kFilterFrostedGlass, {{{u"흐림정도", 0, 15, 1}, kNone, kNone}},
           [](D& d, int a, int, int) { d.ApplyFrostedGlass(a); }),
    listed(u"영역확장", Cmd::kFilterAreaGrow, {{{u"확장허용", 20, 70, 30}, kNone, kNone}},
           [](D& d, int a, int, int) { d.ApplyAreaExpand(a); }),
    listed(u"방울채색", Cmd::kFilterBubbleColour,
           {{{u"방울크기", 0, 30, 7}, {u"윤곽선표시", 5, 20, 8}, kNone}},
           [](D& d, int a, int, int) { d.ApplyDropletColoring(a); }),
    listed(u"유화", Cmd::kFilterOilPaint, {{{u"붓길이", 0, 10, 5}, {u"세밀함", 0, 99, 50}, kNone}},
           [](D& d, int a, int b, int) { d.ApplyOilPaint(a, b); }),
    listed(u"엠보스", Cmd::kFilterEmboss,
           {{{u"추출정도", 1, 10, 1}, {u"음영표현", 0, 99, 0}, kNone}},
           [](D& d, int a, int b, int) { d.ApplyEmboss(a, b); }),
    listed(u"달마시안", Cmd::kFilterDalmatian,
           {{{u"무뉘", 0, 99, 40}, {u"빈도", 0, 99, 50}, kNone}},
           [](D& d, int a, int b, int) { d.ApplyDalmatian(a, b); }),
    listed(u"욕실효과", Cmd::kFilterBathroom,
           {{{u"조정 1", -49, 49, 0}, {u"조정 2", -49, 49, 0}, kNone}},
           [](D& d, int a, int b, int) { d.ApplyBathGlass(a, b); }),
    // Shares the frosted glass's command.
    listed(u"부드럽게B", Cmd::kFilterFrostedGlass, {{kNone, kNone, kNone}},
           [](D& d, int, int, int) { d.ApplySoftenB(); }),
    // The two-level image: its slider follows the mode (ThresholdSlider), and the mode
    // picks the tool.
    {kThresholdFilter,
     -1,
     kThresholdFilter,
     Ask::Dialog,
     {{{u"농도조절", 0, 255, 128}, kNone, kNone}},
     [](D& d, int a, int b, int) { d.ApplyThreshold(a, b); }},
    {u"렌즈효과",
     Cmd::kLensEffect,
     u"렌즈효과",
     Ask::None,
     {{kNone, kNone, kNone}},
     [](D& d, int, int, int) { d.ApplyLensEffect(); }},
};

// Rows with Ask::None are never counted, so the lens stays out of both totals. With listedOnly
// false, the strip rows and the threshold give 23 + 1 = 24.
constexpr int countAsked(bool listedOnly) {
    int n = 0;
    for (const FilterEntry& f : kFilters)
        if (f.ask == Ask::Strip || (!listedOnly && f.ask == Ask::Dialog)) ++n;
    return n;
}
// These stop the build when the table and the header's constants disagree. A new strip row raises
// both constants, a dialog row raises kFilterCount alone, and a row without values raises neither.
static_assert(countAsked(false) == kFilterCount);
static_assert(countAsked(true) == kFilterListCount);

// The pointers lead into kFilters and the names view string literals. Both last as long as the
// program, so nothing here owns or copies a row.
struct Views {
    std::vector<const FilterEntry*> all;
    std::vector<std::u16string_view> listNames;
};

Views makeViews() {
    Views v;
    for (const FilterEntry& f : kFilters)
        v.all.push_back(&f);
    for (const FilterEntry* f : v.all)
        if (f->ask == Ask::Strip) v.listNames.push_back(f->name);
    return v;
}

// Built on the first call and kept until the program ends. The accessors below hand out const
// references to it, which stay valid because nothing changes the vectors afterwards.
Views& views() {
    static Views v = makeViews();
    return v;
}

// The position is the value passed on: 0 for FS 디더링, 1 for OR 디더링, 2 for 절대변환. Reordering would
// change which mode a choice selects. ThresholdSlider compares against the same spellings, so a
// renamed mode must be changed there too.
constexpr std::array<std::u16string_view, 3> kThresholdModes{u"FS 디더링", u"OR 디더링",
                                                             u"절대변환"};

} // namespace

const std::vector<const FilterEntry*>& Filters() {
    return views().all;
}

// Compares the whole name exactly, so 부드럽게 and 부드럽게B stay apart. A second row with an existing
// name could never be found here.
const FilterEntry* FindFilter(std::u16string_view name) {
    for (const FilterEntry* f : Filters())
        if (f->name == name) return f;
    return nullptr;
}

const FilterEntry* FindFilterByCommand(int commandId) {
    for (const FilterEntry* f : Filters())
        if (f->commandId == commandId) return f;
    return nullptr;
}

const std::vector<std::u16string_view>& FilterListNames() {
    return views().listNames;
}

// An unknown or empty name falls through to the last line, and so does FS 디더링, which has no test
// of its own. That fallback equals the slider in the threshold's table row, so the two should
// change together. The range is 0 to 255 in every mode; only OR 디더링 starts at 75 instead of 128,
// and only 절대변환 has another label.
FilterSlider ThresholdSlider(std::u16string_view optionName) {
    if (optionName == u"절대변환") return {u"이진임계치", 0, 255, 128};
    if (optionName == u"OR 디더링") return {u"농도조절", 0, 255, 75};
    return {u"농도조절", 0, 255, 128};
}

const std::array<std::u16string_view, 3>& ThresholdModes() {
    return kThresholdModes;
}
