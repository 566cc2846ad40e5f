#include "shell/DocumentCommands.h"

#include "document/VemoDoc.h"
#include "platform/Utf.h"
#include "res/CommandIds.h"

#include <unistd.h>

namespace {

// A missing or read-only file is saved under a name the user chooses, so a save never
// fails silently for want of write access.
bool canRewrite(const std::u16string& path) {
    return !path.empty() && ::access(Utf16ToUtf8(path).c_str(), W_OK) == 0;
}

} // namespace

bool DocumentCommands::OnFileSave() {
    const std::u16string path = m_document.GetPathName();
    return canRewrite(path) ? m_document.DoSave(&path, true) : m_document.DoSave(nullptr, true);
}

bool DocumentCommands::OnFileSaveAs() {
    return m_document.DoSave(nullptr, true);
}

const CommandTable<DocumentCommands>& DocumentCommands::Commands() {
    using D = DocumentCommands;
    static const auto table =
        CommandTable<D>()
            .On(Cmd::kFileSave, &D::OnFileSave)
            .On(Cmd::kFileSaveAs, &D::OnFileSaveAs)
            .On(Cmd::kEditUndo, [](D& d) { d.m_document.OnEditUndo(); })
            .On(Cmd::kEditRedo, [](D& d) { d.m_document.OnEditRedo(); })
            .On(Cmd::kHistoryBrush, [](D& d) { d.m_document.OnRestoreBrush(); })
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
            .OnUpdate(Cmd::kEditUndo, [](D& d) { return d.m_document.OnUpdateEditUndo(); })
            .OnUpdate(Cmd::kHistoryBrush, [](D& d) { return d.m_document.OnUpdateEditUndo(); })
            .OnUpdate(Cmd::kEditRedo, [](D& d) { return d.m_document.OnUpdateEditRedo(); });
    return table;
}
