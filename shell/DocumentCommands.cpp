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
            .On(Cmd::kLayerAdd, [](D& d) { d.m_document.OnLayerAdd(); })
            .On(Cmd::kLayerDelete, [](D& d) { d.m_document.OnLayerDelete(); })
            .On(Cmd::kLayerDuplicate, [](D& d) { d.m_document.OnLayerDuplicate(); })
            .On(Cmd::kLayerRename, [](D& d) { d.m_document.OnLayerRename(); })
            .On(Cmd::kFlattenImage, [](D& d) { d.m_document.OnFlattenImage(); })
            .On(Cmd::kMergeDown, [](D& d) { d.m_document.OnLayerMergeDown(); })
            .On(Cmd::kMergeUp, [](D& d) { d.m_document.OnLayerMergeUp(); })
            .On(Cmd::kConvertToRaster, [](D& d) { d.m_document.OnLayerRasterize(); })
            .On(Cmd::kEditCopy, [](D& d) { d.m_document.OnEditCopy(); })
            .On(Cmd::kCopyImage, [](D& d) { d.m_document.OnEditCopyImage(); })
            .On(Cmd::kEditPaste, [](D& d) { d.m_document.OnEditPaste(); })
            .On(Cmd::kEditCutToNew, [](D& d) { d.m_document.OnEditCutToNew(); })
            .On(Cmd::kLayerWindow, [](D& d) { d.m_document.OnLayerDuplicateWindow(); })
            .OnUpdate(Cmd::kEditUndo, [](D& d) { return d.m_document.OnUpdateEditUndo(); })
            .OnUpdate(Cmd::kHistoryBrush, [](D& d) { return d.m_document.OnUpdateEditUndo(); })
            .OnUpdate(Cmd::kEditRedo, [](D& d) { return d.m_document.OnUpdateEditRedo(); });
    return table;
}
