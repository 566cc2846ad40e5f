// What the planted sources need of Qt and of the frame.
#pragma once

// A range-based for loop needs only begin and end, which is how the widget lists are walked.
template <class T> struct QList {
    T* begin();
    T* end();
};
class QObject {
public:
    // A virtual destructor makes the class polymorphic, which dynamic_cast needs to cast down from
    // a QObject pointer.
    virtual ~QObject() = default;
};
class QWidget : public QObject {};
class QMainWindow : public QWidget {};
class QWindow : public QObject {};
class QGuiApplication {
public:
    static QList<QWindow*> topLevelWindows();
};
class QApplication : public QGuiApplication {
public:
    static QList<QWidget*> topLevelWidgets();
    static QList<QWidget*> allWidgets();
};
// T is the whole pointer type, as in qobject_cast<CMainFrame*>; an object of another class gives
// null.
template <class T> T qobject_cast(QObject* object) { return dynamic_cast<T>(object); }
template <class T> T findFrame(QWidget* widget) { return dynamic_cast<T>(widget); }
struct FrameServices {
    virtual ~FrameServices() = default;
};
// With two polymorphic bases, dynamic_cast can cross from a FrameServices to the QMainWindow side.
class CMainFrame : public QMainWindow, public FrameServices {};
class CMainFrameLike : public QMainWindow, public FrameServices {};
void use(const void*);
