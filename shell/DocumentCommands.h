#pragma once

#include "shell/CommandTable.h"

class CVemoDoc;

// The document's link of the command route: the commands CVemoDoc carries out and their
// update rules. Commands of the document that have no handler here stay unhandled, so the
// update pass shows them disabled.
class DocumentCommands : public CommandTableTarget<DocumentCommands> {
public:
    explicit DocumentCommands(CVemoDoc& document) : m_document(document) {}

    CVemoDoc& Document() const { return m_document; }
    static const CommandTable<DocumentCommands>& Commands();

    // Save: under the document's own path while that file can be written there,
    // else asking for a name. Save As always asks.
    void OnFileSave();
    void OnFileSaveAs();

private:
    CVemoDoc& m_document;
};
