#pragma once

#include "document/DialogServices.h"
#include "document/DocumentView.h"
#include "shell/qt/FrameParts.h"

#include <QWidget>

// Stand-ins for the collaborators whose own windows are not there yet, so the program
// runs with plain hidden tool windows and no scanner.
void FillMissingParts(FrameParts& parts);

// The system's file, save and colour dialogs; the new-image dialog answers Cancel until the
// dialogs layer takes its place.
class QtFileDialogs : public FileDialogs {
public:
    std::vector<std::u16string> ChooseFilesToOpen(CMainFrame& frame, int browserKind) override;
    std::optional<FrameServices::SaveChoice> ChooseSaveName(CMainFrame& frame,
                                                            const std::u16string& defaultName,
                                                            int formatType, bool replace) override;
    bool RunNewImageDialog(CMainFrame&) override { return false; }
    std::optional<ColorRef> ChooseColour(CMainFrame& frame, ColorRef colour) override;
};

// Plain hidden tool windows for every panel (the movie maker's says it is a
// MovieMakerWindow), and nothing for the panels' dialogs.
std::unique_ptr<FramePanels> MakeStandInPanels();

// Every dialog answers Cancel; the program's dialogs take its place one by one.
class CancelledDialogs : public DialogServices {
public:
    bool RunFilterDialog(CVemoDoc&, const std::u16string&, const std::u16string&) override {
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
    std::optional<int> RunBalloonEditDialog(CVemoDoc&) override { return {}; }
    bool RunImageFrameDialog(CVemoDoc&) override { return false; }
    bool RunPatternLayerDialog(CVemoDoc&) override { return false; }
    bool RunCalendarDialog(CVemoDoc&) override { return false; }
    std::optional<TextInput> RunTextDialog(const TextInput&, int, int) override { return {}; }
    int GetColourRangeMode() override { return 0; }
    int GetColourRangeTolerance() override { return 0; }
    void SetColourRangeCaption(const std::u16string&) override {}
    void ShowFreeTransformPanel(const std::u16string&) override {}
    void TogglePanel(Panel) override {}
};

// A view that shows the document's background picture, until the canvas view plugs in.
class PlaceholderView : public QWidget, public DocumentView {
public:
    PlaceholderView(CVemoDoc& doc, QWidget* parent);
    CVemoDoc* GetDocument() const override { return m_pDoc; }
    void Invalidate(bool) override { update(); }
    void OnUpdate(int) override { update(); }
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    Rect GetFrameRect() const override;
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ReleaseSelection() override {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CVemoDoc* m_pDoc;
};
