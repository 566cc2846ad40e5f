void CVemoView::pushUndo(const char16_t* name, int kind) {
    m_doc.RecordStroke(name, kind);
}
