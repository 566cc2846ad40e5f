// The picture's window title after each command, with the program's own views, whose refresh
// rebuilds it.

#include "LongWorkWait.h"
#include "ProgramTest.h"

#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DocManager.h"

#include <functional>
#include <string>

namespace {

class WindowTitle : public ProgramTest {
protected:
    void SetUp() override { StartProgram(QuietParts()); }

    // The title naming the current layer: "name zoom %  layer".
    static std::u16string titleNamingTheLayer(const CVemoDoc& doc, const char* zoom) {
        const LayerRecord& r = doc.State().layers[size_t(doc.CurLayer())];
        return doc.DisplayTitle() + u" " + ToU16String(QString::fromLatin1(zoom)) + u" %  " +
               std::u16string(r.name);
    }
};

// The title names the current layer after every command, whether it refreshes the views (an
// undo, a redo, a zoom, a turn of the canvas) or not (a new layer).
TEST_F(WindowTitle, NamesTheCurrentLayerAfterUndoRedoAndEveryRefresh) {
    CVemoDoc* doc = NewPicture(40, 30);
    ASSERT_NE(doc, nullptr);
    const struct {
        const char* name;
        std::function<void()> command;
        const char* zoom;
        const char16_t* layer;
    } commands[] = {
        {"new layer", [this] { frame->ExecuteCommand(Cmd::kLayerAdd); }, "100", u"레이어 1"},
        {"undo", [this] { frame->ExecuteCommand(Cmd::kEditUndo); }, "100", nullptr},
        {"redo", [this] { frame->ExecuteCommand(Cmd::kEditRedo); }, "100", u"레이어 1"},
        {"zoom", [doc] { doc->OnZoomInKey(); }, "200", u"레이어 1"},
        {"canvas flip", [this] { frame->ExecuteCommand(Cmd::kCanvasFlipHorizontal); }, "200",
         u"레이어 1"},
        // The undo takes the zoom of the step it goes back to.
        {"undo of the flip", [this] { frame->ExecuteCommand(Cmd::kEditUndo); }, "100",
         u"레이어 1"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        c.command();
        ASSERT_TRUE(WaitForLongWork(*frame));
        if (c.layer) {
            EXPECT_EQ(std::u16string(doc->State().layers[doc->CurLayer()].name), c.layer);
        }
        EXPECT_EQ(doc->GetTitle(), titleNamingTheLayer(*doc, c.zoom))
            << ToQString(doc->GetTitle()).toStdString();
        CChildFrame* child = frame->Documents().ActiveChild();
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->windowTitle(), ToQString(titleNamingTheLayer(*doc, c.zoom)));
    }
}

} // namespace
