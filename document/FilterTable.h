#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

class CVemoDoc;

// The filter registry: one row per effect filter. The dialog bar's filter list, the effect
// strip, the document's filter commands and the history's step names all read it, so a new
// filter is one row here (and its routine on the document).
struct FilterSlider {
    std::u16string_view label;
    int minimum = 0;
    int maximum = 0;
    int defaultValue = -1; // -1: the slider is disabled
    bool Enabled() const { return defaultValue != -1; }
};

// How a filter asks for its values.
enum class FilterAsk : uint8_t {
    Strip,  // chosen in the dialog bar's filter list, its values set in the effect strip
    Dialog, // the effect strip opened by a command of its own (the threshold's two-level image)
    None,   // no values: the strip shows no slider
};

struct FilterEntry {
    std::u16string_view name;     // as the filter list and the effect strip show it
    int commandId = -1;           // the frame's current tool while it runs; -1: its routine picks
    std::u16string_view undoName; // the history step's name
    FilterAsk ask = FilterAsk::Strip;
    std::array<FilterSlider, 3> sliders;
    // The document routine; it holds the values to the sliders' ranges itself.
    void (*run)(CVemoDoc& doc, int value1, int value2, int value3) = nullptr;
};

inline constexpr std::u16string_view kThresholdFilter = u"임계치변환";
// The program's own filters that take values (the lens takes none), and those of them the
// dialog bar lists.
inline constexpr int kFilterCount = 24;
inline constexpr int kFilterListCount = 23;

// Every filter in the filter list's order.
const std::vector<const FilterEntry*>& Filters();
// Null for a name that is not a filter's.
const FilterEntry* FindFilter(std::u16string_view name);
// The first filter that runs under commandId, or null.
const FilterEntry* FindFilterByCommand(int commandId);
// The dialog bar's filter list, in its order: the filters asked in the strip.
const std::vector<std::u16string_view>& FilterListNames();

// The threshold's one slider by the option name: "절대변환", "OR 디더링" or any other.
FilterSlider ThresholdSlider(std::u16string_view optionName);
// The threshold's mode list; a mode's index is what the filter routine takes.
const std::array<std::u16string_view, 3>& ThresholdModes();
