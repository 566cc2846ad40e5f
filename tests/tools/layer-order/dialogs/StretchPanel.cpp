void CDlg_FaceTrans::OnBnClickedOk() {
    EndOK();
}
