#pragma once

#include "shell/qt/DefaultParts.h"

// The dialogs and panels the document's commands run, as far as they are built; the rest
// answer Cancel.
class ProgramDialogs : public CancelledDialogs {
public:
    std::optional<TextInput> RunTextDialog(const TextInput& seed, int imageWidth,
                                           int imageHeight) override;
    bool RunFilterDialog(CVemoDoc& doc, const std::u16string& filterName,
                         const std::u16string& optionName) override;
    std::optional<ImageSize> RunImageSizeDialog(CVemoDoc& doc, double widthInch, double heightInch,
                                                int resolution) override;
    std::optional<CanvasSize> RunCanvasSizeDialog(CVemoDoc& doc, int width, int height) override;
    std::optional<std::u16string> RunRenameLayerDialog(const std::u16string& name) override;
    std::optional<int> RunBalloonEditDialog(CVemoDoc& doc) override;

    // The tool windows, found as the main frame's panels.
    bool HasPanel(Panel panel) override;
    bool IsPanelVisible(Panel panel) override;
    void ShowPanel(Panel panel, bool show) override;
    void TogglePanel(Panel panel) override;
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
};

// The frame's file dialogs with the program's new-image dialog.
class ProgramFileDialogs : public QtFileDialogs {
public:
    bool RunNewImageDialog(CMainFrame& frame) override;
};
