/*
 * Turns layer records and panel measurements into what the layer panel draws, without touching a
 * widget. Each function works only from its arguments and constant tables, so calls may come in
 * any order. MakeRowText builds on LayerName, and both bound their reads by the record's limits.
 */
#include "shell/LayerPanelRows.h"

#include "document/HistorySteps.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace LayerRows {

namespace {

constexpr int kLabelUnits = 6;
constexpr int kPreviewUnits = 5;

// Pads but never cuts: a longer text keeps its full length and pushes the rest of the line along.
std::u16string rightAligned(std::u16string text, size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), u' ');
    return text;
}

std::u16string decimal(int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

int VisibleRows(int clientHeight) {
    // A row counts when its whole band (thumbnail and frame) fits: one that would show cut
    // off at the bottom is left to the scroll bar.
    const int room = clientHeight - kFirstRowTop - kThumbSize;
    // Integer division rounds toward zero, so without this test a height of 189 (room -1) would
    // still count one row.
    if (room < 0) return 0;
    return std::min(room / kRowPitch + 1, kMaxRows);
}

std::u16string LayerName(const LayerRecord& record) {
    const char16_t* end = std::find(record.name, record.name + LayerRecord::kNameUnits, u'\0');
    return std::u16string(record.name, end);
}

RowText MakeRowText(const LayerRecord& record) {
    RowText row;
    const std::u16string name = LayerName(record);
    if (record.kind == kLayerFloating) {
        row.floating = true;
        row.label = u"[영역 이동 표시]";
    } else if (name == u"[ImgFrame]") {
        row.label = u"[액자틀]";
    } else if (name == u"[LinePattern]") {
        row.label = u"//빗살무뉘//";
    } else {
        // A text layer named "Heading" becomes "Headin [글]"; a plain layer gets an empty tag and
        // keeps the trailing space.
        const std::u16string_view tag = record.kind == kLayerText      ? u"[글]"
                                        : record.kind == kLayerBalloon ? u"[말풍선]"
                                                                       : u"";
        row.label = name.substr(0, kLabelUnits);
        row.label += u' ';
        row.label += tag;
    }
    if (!row.floating) row.eyeIcon = record.visible ? kIconEyeOpen : kIconEyeClosed;
    if (IsTextKind(record.kind)) {
        row.editIcon = record.kind == kLayerText ? kIconEditText : kIconEditBalloon;
        if (record.textBuffer && record.textLength > 0) {
            const char16_t* text = record.textBuffer.get();
            // The preview ends at the stored length, at five units or at the first 0, whichever
            // comes first.
            const char16_t* end = text + std::min(record.textLength, kPreviewUnits);
            row.preview.assign(text, std::find(text, end, u'\0'));
        }
    }
    return row;
}

std::optional<ThumbPlace> ThumbRect(int width, int height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    // The floor of 0.3 keeps the short side at 18 pixels or more. A 200 x 100 layer gives 2 and
    // 0.5, so 58 x 30 placed at (1, 15).
    const double a = std::max(double(width) / height, 0.3);
    const double b = std::max(double(height) / width, 0.3);
    ThumbPlace place;
    // Capped before the cast, so a very thin layer never converts a huge value.
    place.width = static_cast<int>(std::min(60.0 * a, 58.0));
    place.height = static_cast<int>(std::min(60.0 * b, 58.0));
    place.x = (kThumbSize - place.width) / 2;
    place.y = (kThumbSize - place.height) / 2;
    return place;
}

const std::array<std::u16string_view, kBlendEntries> kBlendNames = {
    u"표준상태", u"곱셈혼합",   u"화면혼합", u"어두운혼합",   u"밝은혼합",
    u"차이혼합", u"역차이혼합", u"제외혼합", u"오버레이혼합",
};

int BlendModeForName(std::u16string_view name) {
    // Paired by index with kBlendNames, so both lists must change together. Mode 1 has no entry:
    // the second name already writes 2.
    static constexpr int kModes[kBlendEntries] = {0, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < kBlendEntries; ++i)
        if (kBlendNames[i] == name) return kModes[i];
    return 0;
}

std::optional<int> ScrollTarget(Scroll action, int position, int thumbPosition, int count) {
    int p = position;
    switch (action) {
    case Scroll::LineDown:
        p = position + 1;
        break;
    case Scroll::PageDown:
        // A page is two layers; from position 3 of 5 the result 5 is cut back to 4 below.
        p = position + 2;
        break;
    case Scroll::PageUp:
        p = position - 2;
        break;
    case Scroll::LineUp:
        p = position - 1;
        break;
    case Scroll::Top:
        p = 0;
        break;
    case Scroll::Bottom:
        p = count - 1;
        break;
    case Scroll::Thumb:
        p = thumbPosition;
        break;
    case Scroll::EndScroll:
        return std::nullopt;
    }
    // The range runs to the count; the last layer sits at count - 1.
    return std::min(p, std::max(count - 1, 0));
}

std::u16string HistoryLine(int step, int paletteEntries, std::u16string_view name) {
    const std::u16string colours = paletteEntries != 0 ? decimal(paletteEntries) + u" 칼라" : u"";
    const std::u16string shown =
        name == kStepOpening ? std::u16string(kStepOpeningShown) : std::u16string(name);
    // Without a palette the colour column is four blanks, which keeps the names lined up.
    return rightAligned(decimal(step), 3) + u' ' + rightAligned(colours, 4) + u' ' +
           rightAligned(shown, 13);
}

} // namespace LayerRows
