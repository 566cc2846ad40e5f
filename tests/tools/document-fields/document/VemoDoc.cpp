// Writes a state field of the document passed in, from within the document's own class.
void CVemoDoc::Own(CVemoDoc* doc) {
    doc->m_state.canvasWidth = 1;
}
