#pragma once

#include "platform/Colour.h"

#include <optional>
#include <string>

class CVemoDoc;
struct ChannelPictures;
struct FilterEntry;

// The parameter dialogs and tool panels that the document's commands run, as the
// document sees them: what it passes in and what it reads back. The dialogs live in the
// dialogs layer; while open they may call back into the document for live previews.
// Every Run... returns nothing when the user cancels.
class DialogServices {
public:
    virtual ~DialogServices() = default;

    // The effect strip for a row of the filter table (null: a name that is no filter's, run
    // by nothing): the caller records the step on OK; on Cancel the strip has put the
    // committed state back where it previewed. optionName is one of "FS 디더링",
    // "OR 디더링", "절대변환" or empty.
    virtual bool RunFilterDialog(CVemoDoc& doc, const FilterEntry* filter,
                                 const std::u16string& optionName) = 0;
    virtual bool RunHistogramDialog(CVemoDoc& doc) = 0;
    // Writes the current layer's shadow fields while it previews.
    virtual bool RunLayerEffectDialog(CVemoDoc& doc) = 0;

    struct BrightnessContrast {
        int brightness = 0;
        int contrast = 0;
        bool applyToAll = false;
    };
    virtual std::optional<BrightnessContrast> RunBrightnessContrastDialog(CVemoDoc& doc) = 0;

    struct ColourBalance {
        int mode = 0;
        int red = 0;
        int green = 0;
        int blue = 0;
        int contrast = 0;
        bool applyToAll = false;
    };
    virtual std::optional<ColourBalance> RunColourBalanceDialog(CVemoDoc& doc) = 0;

    // Seeded with the canvas size in units of the resolution; on OK the frame holds the
    // result size (m_nResultWidth, m_nResultHeight).
    struct ImageSize {
        int resolution = 0;
        bool applyToAll = false;
    };
    virtual std::optional<ImageSize> RunImageSizeDialog(CVemoDoc& doc, double width, double height,
                                                        int resolution) = 0;

    // Anchor 0..8 is a 3 x 3 grid in reading order, 0 top-left.
    struct CanvasSize {
        int width = 0;
        int height = 0;
        int anchor = 0;
    };
    virtual std::optional<CanvasSize> RunCanvasSizeDialog(CVemoDoc& doc, int width, int height) = 0;

    // At most 15 characters.
    virtual std::optional<std::u16string> RunRenameLayerDialog(const std::u16string& name) = 0;

    // 1 edits the text, 2 the tail; the chosen outline width goes to the frame.
    virtual std::optional<int> RunBalloonEditDialog(CVemoDoc& doc) = 0;

    // Each previews through the document (photo frame, hatch pattern) or draws on OK
    // (calendar).
    virtual bool RunImageFrameDialog(CVemoDoc& doc) = 0;
    virtual bool RunPatternLayerDialog(CVemoDoc& doc) = 0;
    virtual bool RunCalendarDialog(CVemoDoc& doc) = 0;

    struct TextInput {
        std::u16string text; // at most 700 characters; empty: nothing to do
        ColorRef colour = 0;
        int swatch = 0;
        int fontHeight = 0; // twice the size typed
        std::u16string fontFace;
        std::u16string fontStyle;
        bool strikeOut = false;
        bool underline = false;
        double lineSpacing = 1.0;
        int widthPercent = 100;
        int alignment = 0; // left, centre or right
    };
    // Seeded with the text (empty or the layer's), its colour and swatch, and the work
    // image's size.
    virtual std::optional<TextInput> RunTextDialog(const TextInput& seed, int imageWidth,
                                                   int imageHeight) = 0;

    // The colour-range panel: its mode (0 replace, 1 add) and tolerance, and its caption.
    virtual int GetColourRangeMode() = 0;
    virtual int GetColourRangeTolerance() = 0;
    virtual void SetColourRangeCaption(const std::u16string& caption) = 0;

    // The free-transform panel's caption ("자유변형(크기조정)", "자유변형(왜곡)",
    // "자유변형(원근)") and showing it.
    virtual void ShowFreeTransformPanel(const std::u16string& caption) = 0;
    // The panels toggled by their commands: gradient, path, red-eye, stretch and squeeze.
    enum Panel { kGradientPanel, kPathPanel, kRedEyePanel, kStretchPanel, kColourRangePanel };
    virtual void TogglePanel(Panel panel) = 0;

    // The stretch-and-squeeze panel's box size and strength, nothing while the panel does
    // not exist; showing it for a layer resets its select-area button.
    struct StretchPanelValues {
        int width = 160;
        int height = 120;
        double strength = 1.0;
    };
    virtual std::optional<StretchPanelValues> GetStretchPanelValues() { return std::nullopt; }
    virtual void ShowStretchPanel(int /*layer*/) {}
    // Whether a panel exists and is shown, and showing or hiding one that exists.
    virtual bool HasPanel(Panel /*panel*/) { return false; }
    virtual bool IsPanelVisible(Panel /*panel*/) { return false; }
    virtual void ShowPanel(Panel /*panel*/, bool /*show*/) {}
    // The rotate panel: its angle previews through PreviewRotation, its OK runs
    // CommitFreeRotate.
    virtual void ShowRotatePanel() {}
    // The channel viewer over the pictures the document prepared; a click puts a row into
    // layer slot 0 through CVemoDoc::PutChannelPicture. The answer is not looked at.
    virtual bool RunChannelDialog(CVemoDoc& /*doc*/, ChannelPictures& /*pictures*/) {
        return false;
    }
};
