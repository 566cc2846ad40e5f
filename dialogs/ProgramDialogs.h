#pragma once

#include "dialogs/DialogControls.h"
#include "shell/qt/DefaultParts.h"

#include <QFont>

// The dialogs and panels the document's commands run.
class ProgramDialogs : public FrameDialogServices {
public:
    void LendUiResources(UiResources& ui) override { m_ui = &ui; }
    void LendPlacement(BarPlacement& placement) override { m_placement = &placement; }

    std::optional<TextInput> RunTextDialog(const TextInput& seed, int imageWidth,
                                           int imageHeight) override;
    bool RunFilterDialog(CVemoDoc& doc, const FilterEntry* filter,
                         const std::u16string& optionName) override;
    std::optional<ImageSize> RunImageSizeDialog(CVemoDoc& doc, double widthInch, double heightInch,
                                                int resolution) override;
    std::optional<CanvasSize> RunCanvasSizeDialog(CVemoDoc& doc, int width, int height) override;
    std::optional<std::u16string> RunRenameLayerDialog(const std::u16string& name) override;
    std::optional<int> RunBalloonEditDialog(CVemoDoc& doc) override;

    // ---- The tool panels, found on the main frame
    int GetColourRangeMode() override;
    int GetColourRangeTolerance() override;
    void SetColourRangeCaption(const std::u16string& caption) override;
    void TogglePanel(Panel panel) override;
    std::optional<StretchPanelValues> GetStretchPanelValues() override;
    void ShowStretchPanel(int layer) override;
    bool HasPanel(Panel panel) override;
    bool IsPanelVisible(Panel panel) override;
    // The colour-range panel is made on first use.
    void ShowPanel(Panel panel, bool show) override;
    void ShowFreeTransformPanel(const std::u16string& caption) override;
    void ShowRotatePanel() override;

    bool RunCalendarDialog(CVemoDoc& doc) override;
    bool RunImageFrameDialog(CVemoDoc& doc) override;
    bool RunPatternLayerDialog(CVemoDoc& doc) override;
    bool RunLayerEffectDialog(CVemoDoc& doc) override;
    std::optional<BrightnessContrast> RunBrightnessContrastDialog(CVemoDoc& doc) override;
    std::optional<ColourBalance> RunColourBalanceDialog(CVemoDoc& doc) override;
    bool RunHistogramDialog(CVemoDoc& doc) override;
    bool RunChannelDialog(CVemoDoc& doc, ChannelPictures& pictures) override;

protected:
    // The window of kind, made first when make is set; null when there is none (or no main
    // frame). Tests hand in windows of their own.
    virtual QWidget* FindPanel(PanelKind kind, bool make);

private:
    // The fonts of the frame's own windows, or the application's without a frame.
    QFont uiFont() const;
    QFont smallFont() const;
    ColourChooser colourChooser() const;

    // Where the dialogs stand: by the main frame's bar, once it has lent its place, else at
    // the top of the screen.
    BarPlacement& placement() { return m_placement ? *m_placement : m_noBar; }

    UiResources* m_ui = nullptr; // the main frame's, once it has lent them
    BarPlacement* m_placement = nullptr;
    BarPlacement m_noBar;
};

// The frame's file dialogs with the program's new-image dialog.
class ProgramFileDialogs : public QtFileDialogs {
public:
    bool RunNewImageDialog(const PanelRoles& frame) override;
};
