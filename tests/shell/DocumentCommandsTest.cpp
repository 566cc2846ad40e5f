/*
 * Runs commands against a real CVemoDoc through CommandRouter and DocumentCommands, with fakes for
 * the frame, the view and the layer panel. OpenDocument wires these together around a small blank
 * document, and each test makes its own, so no state passes between them. A test sends an ID to
 * the router and reads what changed in the document or the fake frame, or asks for the update
 * state that greys or checks an item. The save test also works on files in a scratch directory.
 */
#include "DocumentFakes.h"
#include "TestSupport.h"

#include "platform/Utf.h"
#include "res/CommandIds.h"
#include "shell/CommandRouter.h"
#include "shell/DocumentCommands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct OpenDocument {
    OpenDocument() : doc(frame.DocumentRoles()), commands(doc) {
        frame.activeView = &view;
        frame.layerPanel = &panel;
        view.document = &doc;
        // The canvas is 4 wide and 3 high; the unequal sides let the quarter turn in the zoom test
        // show as 3 by 4.
        MakeBlankDocument(doc, frame, 4, 3, 0x00FF00);
        // The router skips the null entry and comes to commands. The lambda captures this and
        // hands out a pointer to a member, so an OpenDocument must stay where it was built.
        router.SetRoute([this] { return std::vector<CommandTarget*>{nullptr, &commands}; });
    }
    // False both for a command whose rule says no and for one that nobody on the route handles.
    bool enabled(int id) { return router.Update(id).enabled; }

    // The declaration order matters: doc is built from the frame's roles and commands from doc.
    // Destruction runs the other way round, so the document goes before the fakes.
    FakeFrame frame;
    FakeView view;
    FakeLayerPanel panel;
    CVemoDoc doc;
    DocumentCommands commands;
    CommandRouter router;
};

TEST(DocumentCommands, UndoRedoAndTheRestoreBrushFollowTheHistory) {
    OpenDocument t;
    EXPECT_FALSE(t.enabled(Cmd::kEditUndo)); // only the opening step
    EXPECT_FALSE(t.enabled(Cmd::kHistoryBrush));
    EXPECT_FALSE(t.enabled(Cmd::kEditRedo));
    EXPECT_FALSE(t.router.Execute(Cmd::kEditUndo));

    // The history position goes from 0, the opening step, to 1. Undo needs a step before the
    // current one and redo a step after it.
    ASSERT_TRUE(t.doc.PushUndo(u"붓칠", 0, -1));
    EXPECT_TRUE(t.enabled(Cmd::kEditUndo));
    EXPECT_TRUE(t.enabled(Cmd::kHistoryBrush));
    EXPECT_TRUE(t.panel.undoEnabled); // the update also sets the panel's buttons
    EXPECT_TRUE(t.router.Execute(Cmd::kHistoryBrush));
    EXPECT_EQ(t.frame.m_nCurTool, Cmd::kHistoryBrush);

    EXPECT_TRUE(t.router.Execute(Cmd::kEditUndo));
    // One undo is enough to come back to 0, so choosing the history brush in between added no
    // step.
    EXPECT_EQ(t.doc.History().Position(), 0);
    EXPECT_FALSE(t.enabled(Cmd::kEditUndo));
    EXPECT_TRUE(t.enabled(Cmd::kEditRedo));
    EXPECT_TRUE(t.router.Execute(Cmd::kEditRedo));
    EXPECT_EQ(t.doc.History().Position(), 1);
    EXPECT_FALSE(t.enabled(Cmd::kEditRedo));
}

// The view menu shows whether the grid and the stretched view are on.
TEST(DocumentCommands, GridAndStretchViewCarryTheirCheckMarks) {
    OpenDocument t;
    for (int id : {Cmd::kViewGrid, Cmd::kViewStretch}) {
        const CommandUi off = t.router.Update(id);
        EXPECT_TRUE(off.enabled);
        // An item without a check mark has no value in checked, and reading an empty optional
        // through * is undefined, so the test stops here.
        ASSERT_TRUE(off.checked.has_value()) << id;
        EXPECT_FALSE(*off.checked) << id;
        EXPECT_TRUE(t.router.Execute(id));
        const CommandUi on = t.router.Update(id);
        ASSERT_TRUE(on.checked.has_value()) << id;
        EXPECT_TRUE(*on.checked) << id;
    }
    // The two marks come from different places: the grid flag is kept in the frame, the stretched
    // view in the document.
    EXPECT_TRUE(t.frame.m_bShowGrid);
    EXPECT_TRUE(t.doc.IsStretchView());
}

TEST(DocumentCommands, CommandsWithoutAHandlerYetStayDisabled) {
    OpenDocument t;
    for (int id :
         {Cmd::kFileClose}) {
        EXPECT_FALSE(t.enabled(id)) << id;
        EXPECT_FALSE(t.router.Execute(id)) << id;
    }
    EXPECT_TRUE(t.enabled(Cmd::kFileSave));
    EXPECT_TRUE(t.enabled(Cmd::kFileSaveAs));
}

TEST(DocumentCommands, ZoomItemsFollowTheZoomAndTheStretchView) {
    OpenDocument t;
    EXPECT_TRUE(t.enabled(Cmd::kZoomIn));
    EXPECT_TRUE(t.enabled(Cmd::kZoomOut));
    EXPECT_FALSE(t.enabled(Cmd::kViewActualSize));
    // Four uses of the key command bring the zoom to 16.0, where the menu's zoom in is greyed. At
    // 1.0 it is the actual size item that is greyed instead.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(t.router.Execute(Cmd::kZoomInKey));
    EXPECT_EQ(t.doc.Zoom(), 16.0);
    EXPECT_FALSE(t.enabled(Cmd::kZoomIn));
    EXPECT_TRUE(t.enabled(Cmd::kViewActualSize));
    ASSERT_TRUE(t.router.Execute(Cmd::kViewActualSize));
    EXPECT_EQ(t.doc.Zoom(), 1.0);

    // The zoom is back at 1.0, where zoom in and zoom out were enabled above, so it is the
    // stretched view that greys them now.
    ASSERT_TRUE(t.router.Execute(Cmd::kViewStretch));
    for (int id : {Cmd::kZoomIn, Cmd::kZoomOut, Cmd::kViewActualSize}) EXPECT_FALSE(t.enabled(id)) << id;
    EXPECT_TRUE(t.enabled(Cmd::kZoomInKey)); // the keys have no rule
    EXPECT_TRUE(t.enabled(Cmd::kCanvasRotate90Cw));
    ASSERT_TRUE(t.router.Execute(Cmd::kCanvasRotate90Cw));
    EXPECT_EQ(t.doc.State().canvasWidth, 3);
    EXPECT_EQ(t.doc.State().canvasHeight, 4);
}

TEST(DocumentCommands, DecorationCommandsReachTheDocument) {
    for (int id : {Cmd::kCalendar, Cmd::kPhotoFrame, Cmd::kStretchSqueeze, Cmd::kHatchPattern}) {
        // A new document for each ID keeps selectedTools free of the tools chosen in earlier
        // rounds, so the search below can't succeed because of them.
        OpenDocument t;
        EXPECT_TRUE(t.enabled(id)) << id;
        EXPECT_TRUE(t.router.Execute(id)) << id;
        EXPECT_NE(std::find(t.frame.selectedTools.begin(), t.frame.selectedTools.end(), id),
                  t.frame.selectedTools.end())
            << id;
    }
}

TEST(DocumentCommands, LayerAndClipboardCommandsReachTheDocument) {
    OpenDocument t;
    // The layer count follows the commands: adding brings it to 2, pasting to 3, and flattening
    // takes it down to 1.
    ASSERT_TRUE(t.router.Execute(Cmd::kLayerAdd));
    EXPECT_EQ(t.doc.GetLayerCount(), 2);
    ASSERT_TRUE(t.router.Execute(Cmd::kEditCopy));
    ASSERT_TRUE(t.router.Execute(Cmd::kEditPaste));
    EXPECT_EQ(t.doc.GetLayerCount(), 3);
    ASSERT_TRUE(t.router.Execute(Cmd::kFlattenImage));
    EXPECT_EQ(t.doc.GetLayerCount(), 1);
    EXPECT_EQ(t.doc.StepName(t.doc.History().Position()), u"떡이미지");
}

TEST(DocumentCommands, TheSelectionAndPaintingToolsReachTheDocument) {
    OpenDocument t;
    for (int id : {Cmd::kRectSelection, Cmd::kEllipseSelection, Cmd::kFreeSelection, Cmd::kMagicWand,
                   Cmd::kPolygonSelection, Cmd::kBrush, Cmd::kLine, Cmd::kPolyline, Cmd::kCircle,
                   Cmd::kSpray, Cmd::kEraser, Cmd::kWaterDrop, Cmd::kColourPick, Cmd::kText, Cmd::kMove,
                   Cmd::kGradient, Cmd::kFill, Cmd::kBalloon}) {
        ASSERT_TRUE(t.router.Execute(id)) << id;
        EXPECT_EQ(t.frame.m_nCurTool, id);
    }
    // Unlike the commands in the loop, this one selects a tool whose number differs from its own
    // ID. kSelectNone then gives the tool up and leaves -1.
    ASSERT_TRUE(t.router.Execute(Cmd::kColourRangeSelection));
    EXPECT_EQ(t.frame.m_nCurTool, Cmd::kColourRangeTool);
    ASSERT_TRUE(t.router.Execute(Cmd::kSelectNone));
    EXPECT_EQ(t.frame.m_nCurTool, -1);
}

TEST(DocumentCommands, SaveRewritesTheOwnFileAndAsksOnlyWhenItCannot) {
    ScratchDir dir;
    OpenDocument t;
    // Gives the history something to lose, so that HasHistory() being false after the save means
    // that the save cleared it.
    ASSERT_TRUE(t.doc.PushUndo(u"붓칠", 0, -1));
    const std::string own = dir.File("own.bmp");
    // The old content is no bitmap, so finding the BMP signature "BM" afterwards proves that the
    // file was rewritten in place.
    WriteFileBytes(own, {'o', 'l', 'd'});
    t.doc.SetPathName(Utf8ToUtf16(own));

    ASSERT_TRUE(t.router.Execute(Cmd::kFileSave));
    // No prompt, as the file exists and can be written; the loop further down takes these two
    // conditions away one at a time.
    EXPECT_TRUE(t.frame.promptedNames.empty());
    const std::vector<uint8_t> written = ReadFileBytes(own);
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written[0], 'B');
    EXPECT_EQ(written[1], 'M');
    EXPECT_FALSE(t.doc.HasHistory());

    // Save As always asks, offering the own path; Cancel keeps everything.
    EXPECT_TRUE(t.router.Execute(Cmd::kFileSaveAs)); // the command ran, the user cancelled
    ASSERT_EQ(t.frame.promptedNames.size(), 1u);
    EXPECT_EQ(t.frame.promptedNames[0], Utf8ToUtf16(own));
    EXPECT_TRUE(t.frame.promptReplace);
    EXPECT_EQ(t.doc.GetPathName(), Utf8ToUtf16(own));

    // A path whose file is gone or read-only asks for a name too.
    const std::string chosen = dir.File("chosen.bmp");
    // Until now the fake frame behaved like a user who cancels. From here on it answers with this
    // path and format, so a prompted save goes through.
    t.frame.saveAnswer = FrameServices::SaveChoice{Utf8ToUtf16(chosen), kFormatBmp};
    const std::string readOnly = dir.File("locked.bmp");
    WriteFileBytes(readOnly, {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    std::vector<std::string> unwritable{dir.File("gone.bmp")};
    if (::geteuid() != 0) unwritable.push_back(readOnly); // root may write anything
    for (const std::string& path : unwritable) {
        SCOPED_TRACE(path);
        // Prompts and path are set back in each round, since the round before left one prompt and
        // the chosen path behind.
        t.frame.promptedNames.clear();
        t.doc.SetPathName(Utf8ToUtf16(path));
        EXPECT_TRUE(t.router.Execute(Cmd::kFileSave));
        ASSERT_EQ(t.frame.promptedNames.size(), 1u);
        EXPECT_EQ(t.frame.promptedNames[0], Utf8ToUtf16(path));
        EXPECT_EQ(t.doc.GetPathName(), Utf8ToUtf16(chosen));
    }
    // A save that can't write the file has to leave its bytes alone. For root the file never
    // entered the loop, so the check holds there as well.
    EXPECT_EQ(ReadFileBytes(readOnly), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// Every command the document owns in the menus, the accelerators, the dialog bar and the
// path panel has a handler in its link.
TEST(DocumentCommands, EveryDocumentCommandHasAHandler) {
    OpenDocument t;
    // This list is written out by hand and not compared with the menu or key tables, so a new
    // document command needs a line here to be covered.
    const int commands[] = {Cmd::kRectSelection,
                            Cmd::kFreeSelection,
                            Cmd::kMagicWand,
                            Cmd::kPolygonSelection,
                            Cmd::kSpray,
                            Cmd::kBrush,
                            Cmd::kFill,
                            Cmd::kGradient,
                            Cmd::kWaterDrop,
                            Cmd::kEraser,
                            Cmd::kLine,
                            Cmd::kPolyline,
                            Cmd::kCircle,
                            Cmd::kText,
                            Cmd::kViewStretch,
                            Cmd::kCanvasFlipHorizontal,
                            Cmd::kCanvasFlipVertical,
                            Cmd::kLayerWindow,
                            Cmd::kInvert,
                            Cmd::kGreyscale,
                            Cmd::kFreeRotation,
                            Cmd::kZoomIn,
                            Cmd::kZoomOut,
                            Cmd::kViewActualSize,
                            Cmd::kCanvasSize,
                            Cmd::kRedEye,
                            Cmd::kEditCutToNew,
                            Cmd::kCanvasRotate90Cw,
                            Cmd::kCanvasRotate90Ccw,
                            Cmd::kFlattenImage,
                            Cmd::kFilterSettings,
                            Cmd::kPath,
                            Cmd::kConvertToRaster,
                            Cmd::kLayerAdd,
                            Cmd::kLayerDelete,
                            Cmd::kMergeUp,
                            Cmd::kMergeDown,
                            Cmd::kDropShadow,
                            Cmd::kMove,
                            Cmd::kViewGrid,
                            Cmd::kSelectInvert,
                            Cmd::kSelectNone,
                            Cmd::kClearLayerEffect,
                            Cmd::kAutoColor,
                            Cmd::kColourPick,
                            Cmd::kTwoLevel,
                            Cmd::kHistogram,
                            Cmd::kColourRangeSelection,
                            Cmd::kStretchSqueeze,
                            Cmd::kCalendar,
                            Cmd::kPhotoFrame,
                            Cmd::kLayerDuplicate,
                            Cmd::kLayerRename,
                            Cmd::kLayerRotate90Cw,
                            Cmd::kLayerRotate90Ccw,
                            Cmd::kLayerFlipVertical,
                            Cmd::kLayerFlipHorizontal,
                            Cmd::kLayerRotate180,
                            Cmd::kCanvasRotate180,
                            Cmd::kFreeTransformSize,
                            Cmd::kFreeTransformDistort,
                            Cmd::kFreeTransformPerspective,
                            Cmd::kCopyImage,
                            Cmd::kHistoryBrush,
                            Cmd::kEllipseSelection,
                            Cmd::kHatchPattern,
                            Cmd::kBalloon,
                            Cmd::kEditCopy,
                            Cmd::kEditCut,
                            Cmd::kEditPaste,
                            Cmd::kEditUndo,
                            Cmd::kEditRedo,
                            Cmd::kMakePath,
                            Cmd::kMovePathPoint,
                            Cmd::kAddPathPoint,
                            Cmd::kRemovePathPoint};
    // Asks the link itself, not the router, and runs nothing: a handler counts even while its
    // update rule greys the command.
    for (int id : commands)
        EXPECT_TRUE(t.commands.HasCommandHandler(id)) << id;
}

} // namespace
