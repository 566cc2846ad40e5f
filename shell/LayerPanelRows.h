#pragma once

#include "image/ImageState.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// What the layer panel shows and does to the layer records, apart from its widgets: the
// rows that fit, a row's texts and icons, the thumbnail's place, the blend entries, the
// scroll steps, the exchange of two layers in the list and the history lines. Records may
// come from a crafted file: nothing here follows a link or trusts a length.
namespace LayerRows {

inline constexpr int kMaxRows = 11;
inline constexpr int kFirstRowTop = 130;
inline constexpr int kRowPitch = 65;
inline constexpr int kThumbSize = 60;

// Rows of a client area clientHeight pixels high: one at 130, one more each 65, at most
// 11; 0 or less shows none.
int VisibleRows(int clientHeight);
// Top of row i in client pixels.
constexpr int RowTop(int row) {
    return kFirstRowTop + kRowPitch * row;
}

// Icons of a row.
inline constexpr int kIconEyeOpen = 2196;
inline constexpr int kIconEyeClosed = 2120;
inline constexpr int kIconEditText = 4667;
inline constexpr int kIconEditBalloon = 4669;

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

// Exchanges the places of the current layer and the drop target in the list. False, with
// nothing written, unless both are distinct slots in the list and every neighbour link is
// -1 or a slot; head and panelFirst follow a new head.
bool ExchangeLayers(ImageState& state, int& head, int& panelFirst, int current, int target);

// The history page: the icon of a step name (0..24) and the line "%3d %4s %13s".
int HistoryIcon(std::u16string_view name);
std::u16string HistoryLine(int step, int paletteEntries, std::u16string_view name);

} // namespace LayerRows
