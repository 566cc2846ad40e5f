// Copies the image name from the document's state into title by reading the field directly.
void CChildFrame::planted() {
    title = m_pDoc->m_state.imageName;
}
