#pragma once

// Lines 7, 9 and 13 start parallel lists: the maker's lists side by side, the caption
// lists, and two that differ in their last word on one line. The two kinds of boxes differ
// in more than their last word, and the buffers of line 14 in all of it; they stay.
struct Job {
    std::vector<std::u16string> m_lstImages;
    std::vector<std::u16string> m_lstTransitions;
    std::vector<std::u16string> m_lstCaptionText;
    std::vector<std::u16string> m_lstCaptionTime;
    std::vector<QCheckBox*> m_cursorBoxes;
    std::vector<QCheckBox*> m_patternBoxes;
    std::vector<int> m_nRuleFirst, m_nRuleLast;
    std::vector<uint8_t> m_previous, m_current;
};
