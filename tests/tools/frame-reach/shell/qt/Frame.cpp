// The shell's windows may find their frame.
void own(QWidget* w) { auto* frame = qobject_cast<CMainFrame*>(w); }
