#pragma once

#include "image/ImageState.h"
#include "res/ResourceIds.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// What the layer panel shows of the layer records, apart from its widgets: the rows that
// fit, a row's texts and icons, the thumbnail's place, the blend entries, the scroll steps
// and the history lines. Records may come from a crafted file: nothing here follows a link
// or trusts a length.
namespace LayerRows {

inline constexpr int kMaxRows = 11;
inline constexpr int kFirstRowTop = 130;
inline constexpr int kRowPitch = 65;
inline constexpr int kThumbSize = 60;

// Rows that fit whole in a client area clientHeight pixels high: one from 190 (its band
// runs from 130 to 190), one more each 65, at most 11.
int VisibleRows(int clientHeight);
// Top of row i in client pixels.
constexpr int RowTop(int row) {
    return kFirstRowTop + kRowPitch * row;
}

// Icons of a row.
inline constexpr int kIconEyeOpen = Icon::kEyeOpen;
inline constexpr int kIconEyeClosed = Icon::kEyeClosed;
inline constexpr int kIconEditText = Icon::kEditText;
inline constexpr int kIconEditBalloon = Icon::kBalloon;

struct RowText {
    std::u16string label;
    std::u16string preview; // text and balloon layers: the first characters of their text
    int eyeIcon = 0;        // 0: no eye (a floating selection)
    int editIcon = 0;       // 0: no text-edit button
    bool floating = false;  // etched frames, the current mark goes to the base layer's row
};
RowText MakeRowText(const LayerRecord& record);
// The layer's name up to its first 0, at most 100 units.
std::u16string LayerName(const LayerRecord& record);

// Where the thumbnail of a width x height layer is drawn in the 60 x 60 cell; nothing for
// a size that is not positive.
struct ThumbPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
std::optional<ThumbPlace> ThumbRect(int width, int height);

// The blend combo's entries in list order, and the blend mode each writes.
inline constexpr int kBlendEntries = 9;
extern const std::array<std::u16string_view, kBlendEntries> kBlendNames;
// 0 for an unknown text.
int BlendModeForName(std::u16string_view name);

// Scroll actions of the panel's scroll bar.
enum class Scroll { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Thumb, EndScroll };
// The list position the first row goes to from position, with count layers; nothing for
// the end of a scroll. Past the last layer the caller finds no layer and stays.
std::optional<int> ScrollTarget(Scroll action, int position, int thumbPosition, int count);

// The history page's line of a step: "%3d %4s %13s".
std::u16string HistoryLine(int step, int paletteEntries, std::u16string_view name);

} // namespace LayerRows
