// Reaches a document's fields through a pointer, a reference and a call's result, next to the same
// names on other objects, in a comment and in a string.
void planted(CVemoDoc* doc, Frame& frame, Unrelated* other) {
    doc->m_state.canvasWidth = 1;
    const CVemoDoc& shown = *doc;
    int layer = shown.m_nCurLayer;
    (*doc).m_pEngine.reset();
    layer = GetActiveVemoDoc()->m_nCurLayer;
    if (auto* active = GetActiveVemoDoc()) active->m_state.MarkChanged();
    m_doc.m_ptAnchor = {};
    tools().m_ptPress = tools().m_ptAnchor;
    // doc->m_state in a comment
    const char* text = "doc->m_state";
    frame.m_state = 2;
    layer = doc->State().canvasWidth + doc->m_nNotAField + other->m_nCurLayer;
    frame.m_nCurTool = 3;
}
