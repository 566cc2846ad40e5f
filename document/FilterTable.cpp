#include "document/FilterTable.h"

namespace {

constexpr FilterSlider kNone{u"미지정", 0, 0, -1};

constexpr std::array<FilterEntry, kFilterCount> kFilters{{
    {u"흐리게", 1453, {{{u"흐림", 1, 9, 4}, kNone, kNone}}},
    {u"부드럽게", 1454, {{{u"부드러움", 1, 9, 4}, kNone, kNone}}},
    {u"강조", 1455, {{{u"명암", -50, 50, 0}, kNone, kNone}}},
    {u"윤곽선", 1456, {{{u"추출정도", 0, 5, 0}, {u"명암정도", -30, 30, 0}, kNone}}},
    {u"엠보스", 1452, {{{u"추출정도", 1, 10, 1}, {u"음영표현", 0, 99, 0}, kNone}}},
    {u"물체축소", 1457, {{{u"축소허용", 2, 20, 4}, kNone, kNone}}},
    {u"물체확장", 1460, {{{u"확장허용", 2, 20, 4}, kNone, kNone}}},
    {u"노이즈제거(A)", 1458, {{{u"잡영크기", 2, 7, 2}, kNone, kNone}}},
    {u"노이즈제거(B)", 1469, {{{u"잡영크기", 2, 5, 3}, {u"흡수정도", 1, 4, 4}, kNone}}},
    {u"경계강조", 1470, {{{u"테두리양", 0, 99, 1}, {u"표시강도", 0, 10, 1}, kNone}}},
    {u"수채화", 1465, {{{u"붓크기", 0, 99, 1}, {u"부드럽게", 0, 99, 1}, kNone}}},
    {u"한지효과", 1466, {{{u"흐림정도", 0, 99, 1}, kNone, kNone}}},
    {u"빗방울", 1467, {{{u"크기", 0, 99, 40}, {u"빈도", 50, 150, 100}, kNone}}},
    {u"유리성에", 1468, {{{u"흐림정도", 0, 15, 1}, kNone, kNone}}},
    {u"부드럽게B", 1468, {{kNone, kNone, kNone}}},
    {u"달마시안", 2106, {{{u"무뉘", 0, 99, 40}, {u"빈도", 0, 99, 50}, kNone}}},
    {u"욕실효과", 3477, {{{u"조정 1", -49, 49, 0}, {u"조정 2", -49, 49, 0}, kNone}}},
    {u"선효과채색", 1463, {{{u"선분길이", 0, 7, 5}, {u"반복", 1, 3, 1}, kNone}}},
    {u"찍어붙이기",
     1461,
     {{{u"윤곽정도", 5, 20, 8}, {u"선분길이", 3, 30, 1}, {u"색상표현", 1, 99, 1}}}},
    {u"색종이뿌리기",
     1462,
     {{{u"윤곽정도", 5, 20, 10}, {u"선분길이", 3, 30, 1}, {u"색상표현", 1, 20, 2}}}},
    {u"방울채색", 1471, {{{u"방울크기", 0, 30, 7}, {u"윤곽선표시", 5, 20, 8}, kNone}}},
    {u"유화", 1472, {{{u"붓길이", 0, 10, 5}, {u"세밀함", 0, 99, 50}, kNone}}},
    {u"영역확장", 1473, {{{u"확장허용", 20, 70, 30}, kNone, kNone}}},
    {kThresholdFilter, -1, {{{u"농도조절", 0, 255, 128}, kNone, kNone}}},
}};

constexpr std::array<std::u16string_view, kFilterListCount> kListNames{
    u"노이즈제거(A)", u"노이즈제거(B)", u"부드럽게", u"흐리게",     u"윤곽선",       u"강조",
    u"경계강조",      u"물체축소",      u"물체확장", u"찍어붙이기", u"색종이뿌리기", u"선효과채색",
    u"수채화",        u"한지효과",      u"빗방울",   u"유리성에",   u"영역확장",     u"방울채색",
    u"유화",          u"엠보스",        u"달마시안", u"욕실효과",   u"부드럽게B",
};

constexpr std::array<std::u16string_view, 3> kThresholdModes{u"FS 디더링", u"OR 디더링",
                                                             u"절대변환"};

} // namespace

const std::array<FilterEntry, kFilterCount>& FilterTable() {
    return kFilters;
}

const FilterEntry* FindFilter(std::u16string_view name) {
    for (const FilterEntry& f : kFilters)
        if (f.name == name) return &f;
    return nullptr;
}

const std::array<std::u16string_view, kFilterListCount>& FilterListNames() {
    return kListNames;
}

FilterSlider ThresholdSlider(std::u16string_view optionName) {
    if (optionName == u"절대변환") return {u"이진임계치", 0, 255, 128};
    if (optionName == u"OR 디더링") return {u"농도조절", 0, 255, 75};
    return {u"농도조절", 0, 255, 128};
}

const std::array<std::u16string_view, 3>& ThresholdModes() {
    return kThresholdModes;
}
