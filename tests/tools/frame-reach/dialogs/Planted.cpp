// Planted reaches for the frame-reach check: lines 7 to 19 find the frame, the rest do not.
#include "PlantedQt.h"

using Frame = CMainFrame;
typedef const CMainFrame* FramePointer;
void planted(FrameServices& frame, QWidget* w) {
    auto* a = dynamic_cast<CMainFrame*>(&frame);
    auto* b = static_cast< const CMainFrame* >(w);
    auto* c = qobject_cast<CMainFrame*>(w);
    auto* d = reinterpret_cast<CMainFrame*>(w);
    for (QWidget* top : QApplication::topLevelWidgets()) use(top);
    auto& e = dynamic_cast<Frame&>(frame);
    auto* f = static_cast<FramePointer>(w);
    auto* g = (Frame*)w;
    auto* h = findFrame<Frame*>(w);
    auto walk = &QGuiApplication::topLevelWindows;
    auto* i = const_cast<CMainFrame*>(f);
#define FRAME_OF(x) static_cast<CMainFrame*>(x)
    auto* j = FRAME_OF(w);
    for (QWidget* any : QApplication::allWidgets()) use(any); // every widget, not a frame
    // A comment may say dynamic_cast<CMainFrame*>(&frame) and topLevelWidgets().
    const char* said = "qobject_cast<CMainFrame*>(w)";
    auto* k = dynamic_cast<CMainFrameLike*>(&frame);
    auto* l = dynamic_cast<QMainWindow*>(&frame);
    use(a), use(b), use(c), use(d), use(&e), use(g), use(h), use(i), use(j), use(k), use(l);
    use(said), (void)walk;
}
