void CDlg_FaceTrans::OnBnClickedOk() {
    if (doc) doc->PushUndo(kStepStretch, kUndoLayerChanged, -1);
    EndOK();
}
