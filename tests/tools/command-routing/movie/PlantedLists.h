#pragma once

// Line 8 starts the parallel caption lists; the images and transitions, and the two kinds
// of boxes, differ in more than their last word and stay.
struct Job {
    std::vector<std::u16string> m_lstImages;
    std::vector<std::u16string> m_lstTransitions;
    std::vector<std::u16string> m_lstCaptionText;
    std::vector<std::u16string> m_lstCaptionTime;
    std::vector<QCheckBox*> m_cursorBoxes;
    std::vector<QCheckBox*> m_patternBoxes;
};
