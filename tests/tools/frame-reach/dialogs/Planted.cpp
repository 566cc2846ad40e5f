// Planted faults for the frame-reach check: lines 4 to 8 find the frame, the rest do not.
class CMainFrame;
void planted(FrameServices& frame, QWidget* w) {
    auto* a = dynamic_cast<CMainFrame*>(&frame);
    auto* b = static_cast< const CMainFrame* >(&frame);
    auto* c = qobject_cast<CMainFrame*>(w);
    auto* d = reinterpret_cast<CMainFrame*>(w);
    for (QWidget* top : QApplication::topLevelWidgets()) use(top);
    for (QWidget* any : QApplication::allWidgets()) use(any); // every widget, not a frame
    // A comment may say dynamic_cast<CMainFrame*>(&frame) and topLevelWidgets().
    const char* said = "qobject_cast<CMainFrame*>(w)";
    auto* e = dynamic_cast<CMainFrameLike*>(&frame);
    auto* f = dynamic_cast<QMainWindow*>(&frame);
}
