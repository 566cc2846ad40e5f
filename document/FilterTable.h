#pragma once

#include <array>
#include <string_view>

// The named effect filters as the effect dialog shows them: each name's command id (the
// frame's current tool while it runs) and its three sliders. The name is also the undo
// step's name.
struct FilterSlider {
    std::u16string_view label;
    int minimum = 0;
    int maximum = 0;
    int defaultValue = -1; // -1: the slider is disabled
    bool Enabled() const { return defaultValue != -1; }
};

struct FilterEntry {
    std::u16string_view name;
    int toolId = -1; // -1: chosen by the threshold's mode
    std::array<FilterSlider, 3> sliders;
};

inline constexpr std::u16string_view kThresholdFilter = u"임계치변환";
inline constexpr int kFilterCount = 24;
inline constexpr int kFilterListCount = 23;

const std::array<FilterEntry, kFilterCount>& FilterTable();
// Null for a name that is not a filter's.
const FilterEntry* FindFilter(std::u16string_view name);
// The dialog bar's filter list, in its order; the threshold is not in it.
const std::array<std::u16string_view, kFilterListCount>& FilterListNames();
// The threshold's one slider by the option name: "절대변환", "OR 디더링" or any other.
FilterSlider ThresholdSlider(std::u16string_view optionName);
// The threshold's mode list; a mode's index is what the filter routine takes.
const std::array<std::u16string_view, 3>& ThresholdModes();
