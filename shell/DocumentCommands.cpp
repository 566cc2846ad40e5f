/*
 * Ties command ids to the calls that carry them out on the document and to the rules that enable
 * or check their entries. Commands() builds one table on first use. Its handlers are passed the
 * DocumentCommands they act for and forward to that object's document, so the table holds no
 * document itself. Only the two save commands go through methods of their own, where the choice
 * between the known path and asking for a name is made. Rules made by whenHandled look back into
 * the finished table, so they can run only after it has been built.
 */
#include "shell/DocumentCommands.h"

#include "document/VemoDoc.h"
#include "platform/Utf.h"
#include "res/CommandIds.h"

#include <unistd.h>

namespace {

// A missing or read-only file is saved under a name the user chooses, so a save never
// fails silently for want of write access.
bool canRewrite(const std::u16string& path) {
    // The empty path of a document without a file is ruled out before the system is asked. access
    // gives 0 only for a file that exists and that this process may write, so a missing file and a
    // read-only one both come out as false. The path is converted first because the system call
    // takes bytes, not UTF-16.
    return !path.empty() && ::access(Utf16ToUtf8(path).c_str(), W_OK) == 0;
}

// The document's rule for a command that another part of the document carries out; until
// that handler is in the table the command stays disabled.
auto whenHandled(bool (CVemoDoc::*rule)() const) {
    // The member pointer is captured by value, since the returned rule lives on in the static
    // table long after this call has ended. The id arrives as a parameter instead of being
    // captured, which lets one rule serve a whole range of commands in OnUpdateRange.
    return [rule](DocumentCommands& d, int id, CommandUi& ui) {
        // Commands() is called here, when the rule runs, and not in whenHandled itself.
        // whenHandled is called while the static table is still being initialised, and entering
        // Commands() again at that point would be undefined behaviour. HasCommand comes first, so
        // the document's rule is not even asked for a command without a handler.
        ui.enabled = DocumentCommands::Commands().HasCommand(id) && (d.Document().*rule)();
    };
}

} // namespace

// The file is written as the frame's long work, so the window keeps painting meanwhile.
void DocumentCommands::OnFileSave() {
    // A local copy gives the path an address to hand over below. That address is good only until
    // this method returns.
    const std::u16string path = m_document.GetPathName();
    // A null pointer means that no path is given and the user is asked for one. A document whose
    // file is writable passes its own path; one with an empty path, a deleted file or a read-only
    // file passes null and so behaves exactly like Save As.
    m_document.DoSaveAsLongWork(canRewrite(path) ? &path : nullptr, true);
}

// The document's path is not looked at here, so even a writable file leads to the question for a
// name. This is the same call OnFileSave falls back to when canRewrite says no.
void DocumentCommands::OnFileSaveAs() {
    m_document.DoSaveAsLongWork(nullptr, true);
}

// One table serves every DocumentCommands object, because each handler gets its target as the
// argument d. The lambdas may use the private m_document since they are written inside a member
// function; whenHandled stands outside the class and has to go through Document().
const CommandTable<DocumentCommands>& DocumentCommands::Commands() {
    using D = DocumentCommands;
    // Built once, on the first call, and initialised safely even if two threads arrive together.
    // Update rules come in two shapes: those taking only d return their result, while those also
    // taking a CommandUi set its fields themselves, as the grid and stretch entries do with
    // checked. Undo and the history brush share one rule, so they change state together. The
    // selection rule covers a range of ids, so which tools it reaches depends on how
    // res/CommandIds.h numbers them; renumbering there can move a command in or out.
    static const auto table =
        CommandTable<D>()
            .On(Cmd::kFileSave, &D::OnFileSave)
            .On(Cmd::kFileSaveAs, &D::OnFileSaveAs)
            .On(Cmd::kEditUndo, [](D& d) { d.m_document.OnEditUndoAsLongWork(); })
            .On(Cmd::kEditRedo, [](D& d) { d.m_document.OnEditRedoAsLongWork(); })
            .On(Cmd::kHistoryBrush, [](D& d) { d.m_document.OnRestoreBrush(); })
            .On(Cmd::kCalendar, [](D& d) { d.m_document.OnInsertCalendar(); })
            .On(Cmd::kPhotoFrame, [](D& d) { d.m_document.OnInsertPhotoFrame(); })
            .On(Cmd::kHatchPattern, [](D& d) { d.m_document.OnPatternLayer(); })
            .On(Cmd::kLayerAdd, [](D& d) { d.m_document.OnLayerAdd(); })
            .On(Cmd::kLayerDelete, [](D& d) { d.m_document.OnLayerDelete(); })
            .On(Cmd::kLayerDuplicate, [](D& d) { d.m_document.OnLayerDuplicate(); })
            .On(Cmd::kLayerRename, [](D& d) { d.m_document.OnLayerRename(); })
            .On(Cmd::kFlattenImage, [](D& d) { d.m_document.OnFlattenImageAsLongWork(); })
            .On(Cmd::kMergeDown, [](D& d) { d.m_document.OnLayerMergeDown(); })
            .On(Cmd::kMergeUp, [](D& d) { d.m_document.OnLayerMergeUp(); })
            .On(Cmd::kConvertToRaster, [](D& d) { d.m_document.OnLayerRasterize(); })
            .On(Cmd::kEditCopy, [](D& d) { d.m_document.OnEditCopy(); })
            .On(Cmd::kCopyImage, [](D& d) { d.m_document.OnEditCopyImage(); })
            .On(Cmd::kEditPaste, [](D& d) { d.m_document.OnEditPasteAsLongWork(); })
            .On(Cmd::kEditCutToNew, [](D& d) { d.m_document.OnEditCutToNew(); })
            .On(Cmd::kLayerWindow, [](D& d) { d.m_document.OnLayerDuplicateWindow(); })
            .On(Cmd::kRectSelection, [](D& d) { d.m_document.OnSelectRect(); })
            .On(Cmd::kEllipseSelection, [](D& d) { d.m_document.OnSelectEllipse(); })
            .On(Cmd::kFreeSelection, [](D& d) { d.m_document.OnSelectFree(); })
            .On(Cmd::kMagicWand, [](D& d) { d.m_document.OnSelectMagicWand(); })
            .On(Cmd::kPolygonSelection, [](D& d) { d.m_document.OnSelectPolygon(); })
            .On(Cmd::kColourRangeSelection, [](D& d) { d.m_document.OnSelectColorRange(); })
            .On(Cmd::kSelectInvert, [](D& d) { d.m_document.OnSelectInvert(); })
            .On(Cmd::kSelectNone, [](D& d) { d.m_document.OnSelectNone(); })
            .On(Cmd::kEditCut, [](D& d) { d.m_document.OnEditCut(); })
            .On(Cmd::kBrush, [](D& d) { d.m_document.OnToolBrush(); })
            .On(Cmd::kLine, [](D& d) { d.m_document.OnToolLine(); })
            .On(Cmd::kPolyline, [](D& d) { d.m_document.OnToolPolyline(); })
            .On(Cmd::kCircle, [](D& d) { d.m_document.OnToolCircle(); })
            .On(Cmd::kSpray, [](D& d) { d.m_document.OnToolSpray(); })
            .On(Cmd::kEraser, [](D& d) { d.m_document.OnToolEraser(); })
            .On(Cmd::kWaterDrop, [](D& d) { d.m_document.OnToolWaterDrop(); })
            .On(Cmd::kColourPick, [](D& d) { d.m_document.OnToolPickColor(); })
            .On(Cmd::kText, [](D& d) { d.m_document.OnToolText(); })
            .On(Cmd::kMove, [](D& d) { d.m_document.OnToolMove(); })
            .On(Cmd::kGradient, [](D& d) { d.m_document.OnToolGradient(); })
            .On(Cmd::kFill, [](D& d) { d.m_document.OnToolFill(); })
            .On(Cmd::kBalloon, [](D& d) { d.m_document.OnToolBalloon(); })
            // Path, free transform and free rotation
            .On(Cmd::kPath, [](D& d) { d.m_document.OnToolPath(); })
            .On(Cmd::kMakePath, [](D& d) { d.m_document.OnToolPathCreate(); })
            .On(Cmd::kMovePathPoint, [](D& d) { d.m_document.OnToolPathEditPoint(); })
            .On(Cmd::kAddPathPoint, [](D& d) { d.m_document.OnToolPathAddPoint(); })
            .On(Cmd::kRemovePathPoint, [](D& d) { d.m_document.OnToolPathRemovePoint(); })
            .On(Cmd::kFreeTransformSize, [](D& d) { d.m_document.OnFreeTransformSize(); })
            .On(Cmd::kFreeTransformDistort, [](D& d) { d.m_document.OnFreeTransformDistort(); })
            .On(Cmd::kFreeTransformPerspective,
                [](D& d) { d.m_document.OnFreeTransformPerspective(); })
            .On(Cmd::kFreeRotation, [](D& d) { d.m_document.OnFreeRotate(); })
            // Filters and adjustments
            .On(Cmd::kFilterSettings, [](D& d) { d.m_document.OnFilterDialog(); })
            .On(Cmd::kTwoLevel, [](D& d) { d.m_document.OnBinaryImage(); })
            .On(Cmd::kHistogram, [](D& d) { d.m_document.OnHistogram(); })
            .On(Cmd::kSplitRgb, [](D& d) { d.m_document.OnSplitRgb(); })
            .On(Cmd::kAutoColor, [](D& d) { d.m_document.OnAutoColor(); })
            .On(Cmd::kRedEye, [](D& d) { d.m_document.OnRedEyeTool(); })
            .On(Cmd::kDropShadow, [](D& d) { d.m_document.OnLayerShadow(); })
            .On(Cmd::kClearLayerEffect, [](D& d) { d.m_document.OnClearLayerEffect(); })
            .On(Cmd::kViewGrid, [](D& d) { d.m_document.OnViewGrid(); })
            .OnUpdate(Cmd::kEditUndo, [](D& d) { return d.m_document.OnUpdateEditUndo(); })
            .OnUpdate(Cmd::kHistoryBrush, [](D& d) { return d.m_document.OnUpdateEditUndo(); })
            .OnUpdate(Cmd::kEditRedo, [](D& d) { return d.m_document.OnUpdateEditRedo(); })
            // Zoom, the whole-picture geometry and their update rules
            .On(Cmd::kZoomIn, [](D& d) { d.m_document.OnToolZoomIn(); })
            .On(Cmd::kZoomOut, [](D& d) { d.m_document.OnToolZoomOut(); })
            .On(Cmd::kViewActualSize, [](D& d) { d.m_document.OnViewActualSize(); })
            .On(Cmd::kZoomInKey, [](D& d) { d.m_document.OnZoomInKey(); })
            .On(Cmd::kZoomOutKey, [](D& d) { d.m_document.OnZoomOutKey(); })
            .On(Cmd::kViewStretch, [](D& d) { d.m_document.OnViewStretch(); })
            .On(Cmd::kCanvasFlipHorizontal, [](D& d) { d.m_document.OnCanvasFlipHorizontal(); })
            .On(Cmd::kCanvasFlipVertical, [](D& d) { d.m_document.OnCanvasFlipVertical(); })
            .On(Cmd::kLayerFlipHorizontal, [](D& d) { d.m_document.OnLayerFlipHorizontal(); })
            .On(Cmd::kLayerFlipVertical, [](D& d) { d.m_document.OnLayerFlipVertical(); })
            .On(Cmd::kCanvasRotate90Cw, [](D& d) { d.m_document.OnCanvasRotateRight(); })
            .On(Cmd::kCanvasRotate90Ccw, [](D& d) { d.m_document.OnCanvasRotateLeft(); })
            .On(Cmd::kCanvasRotate180, [](D& d) { d.m_document.OnCanvasRotate180(); })
            .On(Cmd::kLayerRotate90Cw, [](D& d) { d.m_document.OnLayerRotateRight(); })
            .On(Cmd::kLayerRotate90Ccw, [](D& d) { d.m_document.OnLayerRotateLeft(); })
            .On(Cmd::kLayerRotate180, [](D& d) { d.m_document.OnLayerRotate180(); })
            .On(Cmd::kCanvasSize, [](D& d) { d.m_document.OnCanvasSize(); })
            .On(Cmd::kGreyscale, [](D& d) { d.m_document.OnGrayscale(); })
            .On(Cmd::kInvert, [](D& d) { d.m_document.OnInvertColors(); })
            .On(Cmd::kStretchSqueeze, [](D& d) { d.m_document.OnStretchShrinkPanel(); })
            .OnUpdate(Cmd::kZoomIn, [](D& d) { return d.m_document.OnUpdateZoomIn(); })
            .OnUpdate(Cmd::kZoomOut, [](D& d) { return d.m_document.OnUpdateZoomOut(); })
            .OnUpdate(Cmd::kViewActualSize,
                      [](D& d) { return d.m_document.OnUpdateViewActualSize(); })
            .OnUpdate(Cmd::kViewGrid,
                      [](D& d, CommandUi& ui) { ui.checked = d.m_document.IsGridShown(); })
            .OnUpdate(Cmd::kViewStretch,
                      [](D& d, CommandUi& ui) { ui.checked = d.m_document.IsStretchView(); })
            .OnUpdate(Cmd::kEditCopy, whenHandled(&CVemoDoc::HasWorkImage))
            .OnUpdate(Cmd::kAutoColor, whenHandled(&CVemoDoc::HasWorkImage))
            .OnUpdateRange(Cmd::kRectSelection, Cmd::kPolygonSelection,
                           whenHandled(&CVemoDoc::HasWorkImage))
            .OnUpdate(Cmd::kClearLayerEffect, whenHandled(&CVemoDoc::OnUpdateClearLayerEffect))
            .OnUpdate(Cmd::kSelectInvert, whenHandled(&CVemoDoc::OnUpdateSelectInvert));
    // The reference stays valid until the program ends, so callers may keep it. A command given a
    // whenHandled rule stays disabled until it also has an On entry above, because the rule
    // searches this same table.
    return table;
}
