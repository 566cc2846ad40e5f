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
            .On(Cmd::kCalendar, [](D& d) { d.m_document.OnInsertCalendar(); })
            .On(Cmd::kPhotoFrame, [](D& d) { d.m_document.OnInsertPhotoFrame(); })
            .On(Cmd::kStretchSqueeze, [](D& d) { d.m_document.OnStretchShrinkPanel(); })
            .On(Cmd::kHatchPattern, [](D& d) { d.m_document.OnPatternLayer(); })
            .OnUpdate(Cmd::kEditUndo, [](D& d) { return d.m_document.OnUpdateEditUndo(); })
            .OnUpdate(Cmd::kHistoryBrush, [](D& d) { return d.m_document.OnUpdateEditUndo(); })
            .OnUpdate(Cmd::kEditRedo, [](D& d) { return d.m_document.OnUpdateEditRedo(); });
    return table;
}
