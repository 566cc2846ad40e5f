void CVemoView::pushUndo(const char16_t* name, int kind) {
    m_doc.PushUndo(name, kind, -1);
}
