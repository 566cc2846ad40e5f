/*
 * Stands in for the parts of a frame that a test does not supply. A test sets the parts it cares
 * about, then passes the set to FillLeftOutParts, which creates a substitute for each of the four
 * it checks that is still empty. The dialog substitute holds no state and answers at once, so code
 * that asks it for input goes on without waiting for a user.
 */
#pragma once

#include "AppFakes.h"

#include "document/DialogServices.h"
#include "shell/qt/FrameParts.h"

#include <memory>

// What a test leaves out of the frame's parts, quietly: every dialog answers Cancel, the
// panels, scanner and views are the fakes of AppFakes.h.

class CancelledDialogs : public FrameDialogServices {
public:
    bool RunFilterDialog(CVemoDoc&, const FilterEntry*, const std::u16string&) override {
        return false;
    }
    bool RunHistogramDialog(CVemoDoc&) override { return false; }
    bool RunLayerEffectDialog(CVemoDoc&) override { return false; }
    std::optional<BrightnessContrast> RunBrightnessContrastDialog(CVemoDoc&) override { return {}; }
    std::optional<ColourBalance> RunColourBalanceDialog(CVemoDoc&) override { return {}; }
    std::optional<ImageSize> RunImageSizeDialog(CVemoDoc&, double, double, int) override {
        return {};
    }
    std::optional<CanvasSize> RunCanvasSizeDialog(CVemoDoc&, int, int) override { return {}; }
    std::optional<std::u16string> RunRenameLayerDialog(const std::u16string&) override {
        return {};
    }
    // The braces make an empty optional, not the number 0, so a caller can tell a cancel from a
    // chosen zero.
    std::optional<int> RunBalloonEditDialog(CVemoDoc&) override { return {}; }
    bool RunImageFrameDialog(CVemoDoc&) override { return false; }
    bool RunPatternLayerDialog(CVemoDoc&) override { return false; }
    bool RunCalendarDialog(CVemoDoc&) override { return false; }
    std::optional<TextInput> RunTextDialog(const TextInput&, int, int) override { return {}; }
    // A plain int has no empty value to return, so this getter and the next give a fixed 0.
    int GetColourRangeMode() override { return 0; }
    int GetColourRangeTolerance() override { return 0; }
    void SetColourRangeCaption(const std::u16string&) override {}
    void ShowFreeTransformPanel(const std::u16string&) override {}
    void TogglePanel(Panel) override {}
};

// Fills the parts the program always gives and a test may leave out.
inline void FillLeftOutParts(FrameParts& parts) {
    if (!parts.panels) parts.panels = std::make_unique<FakePanels>();
    if (!parts.dialogs) parts.dialogs = std::make_unique<CancelledDialogs>();
    if (!parts.scanner) parts.scanner = std::make_unique<FakeScanner>();
    // The lambda captures nothing, so it can be called after this function has returned.
    if (!parts.viewFactory)
        parts.viewFactory = [](CMainFrame&, CVemoDoc& doc, QWidget* parent) -> QWidget* {
            return new TestView(doc, parent);
        };
}
