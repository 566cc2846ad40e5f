/*
 * Runs the commands that change whole pictures. A command takes the active document, shows its
 * dialog there and, once answered, queues one long work per target document through AfterLongWork,
 * followed by a last one that resets the tool buttons. The queued work may run after the command
 * has returned, so it holds the frame and the picture commands by reference, the documents by
 * pointer and the answer by copy, but nothing of the context itself.
 */
#include "shell/WholePictureCommands.h"

#include "document/DialogServices.h"
#include "document/DocumentView.h"
#include "document/FrameServices.h"
#include "document/VemoDoc.h"
#include "res/CommandIds.h"
#include "shell/PictureCommands.h"

#include <utility>

namespace {

constexpr int kDefaultResolution = 72;
constexpr int kBlinkMilliseconds = 400;

// The active document when the command may start: one exists and no panel refuses id.
CVemoDoc* startingDocument(WholePictureContext& context, int id) {
    CVemoDoc* doc = context.frame.GetActiveVemoDoc();
    // SelectTool is asked only when a document exists, and the placement is written only after it
    // agrees, so a refused command leaves the tool window's position alone.
    if (!doc || !context.frame.SelectTool(id)) return nullptr;
    context.placement.m_nToolWinY = context.toolWindowTop;
    return doc;
}

// The documents an answer goes to.
std::vector<CVemoDoc*> targets(WholePictureContext& context, CVemoDoc* active, bool all) {
    // A copy of the list, in opening order, so the loops that queue work do not depend on the
    // context's own vector.
    if (all) return context.documents;
    return {active};
}

void finish(FrameServices& frame) {
    frame.ResetToolButtons();
    frame.m_nCurTool = -1;
}

// Brightness-contrast and colour adjustment share their frame: the blink timer stops while
// the dialog previews on the committed picture, and restarts after OK. Each document's pass
// is a long work of its own: one starts when the one before has ended.
template <typename Run, typename Apply>
void runAdjustment(WholePictureContext& context, int id, Run run, Apply apply) {
    CVemoDoc* doc = startingDocument(context, id);
    if (!doc) return;
    DocumentView* view = context.frame.GetActiveView();
    // Remembered before the dialog runs, so the timer is restarted only if it was stopped here.
    const bool blinking = doc->SelectionActive() && view;
    if (blinking) view->KillTimer(DocumentView::kBlinkTimer);
    // The committed layer comes back first, so that the base saved for the preview is taken from
    // it.
    doc->RestoreCommittedLayer(true, -1);
    doc->SavePreviewBase(-1);
    auto answer = run(*doc);
    if (!answer) return;
    if (blinking) view->SetTimer(DocumentView::kBlinkTimer, kBlinkMilliseconds);
    FrameServices& frame = context.frame;
    PictureCommands& commands = context.commands;
    // The repaint is queued from inside the work, after apply, so that it waits for a long work
    // that apply itself may have begun.
    for (CVemoDoc* target : targets(context, doc, answer->applyToAll))
        frame.AfterLongWork([&frame, &commands, apply, target, values = *answer] {
            apply(commands, *target, values);
            frame.AfterLongWork([target] { target->UpdateAllViews(0); });
        });
    frame.AfterLongWork([&frame] { finish(frame); });
}

} // namespace

// The result is above zero even for a null engine, which lets RunImageResize divide by it
// unchecked.
int ImageSizeSeedResolution(const ZuGrim* engine) {
    if (!engine || engine->m_nXDpi <= 0) return kDefaultResolution;
    return engine->m_nXDpi;
}

void RunImageResize(WholePictureContext& context) {
    CVemoDoc* doc = startingDocument(context, Cmd::kImageResize);
    if (!doc) return;
    const int resolution = ImageSizeSeedResolution(doc->Engine());
    // The cast keeps the fraction: 1000 pixels at 72 dpi give about 13.89 inches, where
    // whole-number division would give 13.
    const double width = double(doc->State().canvasWidth) / resolution;
    const double height = double(doc->State().canvasHeight) / resolution;
    auto answer = context.frame.GetDialogs().RunImageSizeDialog(*doc, width, height, resolution);
    if (!answer) return;
    // Each picture's resampling is a long work of its own: one starts when the one before
    // has ended.
    FrameServices& frame = context.frame;
    PictureCommands& commands = context.commands;
    const int dpi = answer->resolution;
    // The new pixel size comes from the frame's result fields, not from the answer. It is copied
    // now because those fields may have changed by the time the queued work runs.
    const int newWidth = frame.m_nResultWidth, newHeight = frame.m_nResultHeight;
    for (CVemoDoc* target : targets(context, doc, answer->applyToAll))
        frame.AfterLongWork([&frame, &commands, target, dpi, newWidth, newHeight] {
            commands.ApplyImageSize(*target, dpi, newWidth, newHeight);
            frame.AfterLongWork([target] { target->UpdateAllViews(0); });
        });
    frame.AfterLongWork([&frame] { finish(frame); });
}

void RunBrightnessContrast(WholePictureContext& context) {
    // The first lambda may capture by reference because it is called before runAdjustment returns;
    // the second is copied into the queued works and so captures nothing.
    runAdjustment(
        context, Cmd::kBrightContrast,
        [&](CVemoDoc& doc) { return context.frame.GetDialogs().RunBrightnessContrastDialog(doc); },
        [](PictureCommands& commands, CVemoDoc& doc, const DialogServices::BrightnessContrast& a) {
            commands.DoBrightnessContrast(doc, a.brightness, a.contrast);
        });
}

void RunColourAdjust(WholePictureContext& context) {
    runAdjustment(
        context, Cmd::kColorAdjust,
        [&](CVemoDoc& doc) { return context.frame.GetDialogs().RunColourBalanceDialog(doc); },
        [](PictureCommands& commands, CVemoDoc& doc, const DialogServices::ColourBalance& a) {
            commands.DoColorAdjust(doc, a.mode, a.red, a.green, a.blue, a.contrast);
        });
}

// Colour, swatch index and swatch position change places together, so each colour keeps its own
// mark. A second call restores the first state.
void SwapColours(AppSettings& s) {
    std::swap(s.m_crForeground, s.m_crBackground);
    std::swap(s.m_nFgSwatchIndex, s.m_nBgSwatchIndex);
    std::swap(s.m_nFgSwatchX, s.m_nBgSwatchX);
    std::swap(s.m_nFgSwatchY, s.m_nBgSwatchY);
}
