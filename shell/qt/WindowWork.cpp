#include "shell/qt/WindowWork.h"

#include "document/WorkHold.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeySequence>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include <algorithm>
#include <new>
#include <string>
#include <utility>

namespace {

// The input that would reach a document through a window: pointer, wheel, keys, drops.
bool reachesDocuments(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
        return true;
    default:
        return false;
    }
}

// Whether at (in the window's own coordinates) is the close box of a document window's title
// bar, laid out as the window lays it out for its style.
bool onCloseBox(const QMdiSubWindow& window, const QPoint& at) {
    if (window.isMaximized() || (window.windowFlags() & Qt::FramelessWindowHint)) return false;
    QStyleOptionTitleBar bar;
    bar.initFrom(&window);
    bar.subControls = QStyle::SC_All;
    bar.titleBarFlags = window.windowFlags();
    bar.titleBarState = window.windowState();
    bar.text = window.windowTitle();
    bar.icon = window.windowIcon();
    QStyle* style = window.style();
    const bool framed = !style->styleHint(QStyle::SH_TitleBar_NoBorder, &bar, &window);
    const int border = framed ? 4 : 0;
    int height = style->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &window);
    if (framed) height += window.isMinimized() ? 8 : 4;
    height -= window.isMinimized() ? 2 * border : border;
    bar.rect = QRect(border, border, window.width() - 2 * border, height);
    return style->hitTestComplexControl(QStyle::CC_TitleBar, &bar, at, &window) ==
           QStyle::SC_TitleBarCloseButton;
}

} // namespace

WindowWork::WindowWork(ThreadStarter startThread) : m_startThread(std::move(startThread)) {
    if (!m_startThread)
        m_startThread = [](std::function<void()> body) { return std::thread(std::move(body)); };
}

WindowWork::~WindowWork() {
    if (m_thread.joinable()) m_thread.join();
    if (m_running) {
        qApp->removeEventFilter(this);
        QApplication::restoreOverrideCursor();
    }
}

bool WindowWork::Start(LongWork::Work work, LongWork::Done done, ProgressSink* sink,
                       std::shared_ptr<WorkHold> hold) {
    if (m_running || !work) return false;
    m_running = true;
    if (hold) {
        hold->PartStarted();
        if (std::find(m_holds.begin(), m_holds.end(), hold) == m_holds.end())
            m_holds.push_back(hold);
    }
    m_partHold = std::move(hold);
    m_done = std::move(done);
    m_workFailure = nullptr;
    emit Started();
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    try {
        m_thread = m_startThread([this, work = std::move(work), sink] {
            bool made = false;
            try {
                made = work(sink);
            } catch (...) {
                m_workFailure = std::current_exception();
            }
            QMetaObject::invokeMethod(
                this, [this, made] { finish(made); }, Qt::QueuedConnection);
        });
    } catch (...) {
        // A work without a thread has not run: its command ends here as a failed one.
        m_workFailure = std::current_exception();
        finish(false);
    }
    return true;
}

void WindowWork::finish(bool made) {
    if (m_thread.joinable()) m_thread.join();
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    m_running = false;
    m_ending = true;
    if (const std::shared_ptr<WorkHold> part = std::move(m_partHold)) part->PartEnded();
    const LongWork::Done done = std::move(m_done);
    m_done = nullptr;
    // Taken before the done, which may start the next part and with it the next failure.
    std::exception_ptr failure = std::move(m_workFailure);
    m_workFailure = nullptr;
    if (done) {
        try {
            done(made);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    tellFailure(failure);
    // A done that went on with a second work leaves the window waiting for that one.
    if (m_running) return;
    std::vector<std::shared_ptr<WorkHold>> holds;
    holds.swap(m_holds);
    for (const std::shared_ptr<WorkHold>& hold : holds)
        hold->Ended();
    emit Ended();
    m_ending = false;
    // What waited may start another work: those behind it wait again.
    std::vector<std::function<void()>> after;
    after.swap(m_after);
    for (size_t i = 0; i < after.size(); ++i) {
        if (m_running) {
            m_after.insert(m_after.end(), after.begin() + std::ptrdiff_t(i), after.end());
            break;
        }
        after[i]();
    }
}

void WindowWork::tellFailure(const std::exception_ptr& failure) {
    if (!failure) return;
    bool outOfMemory = false;
    std::string why;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
    }
    // A message that cannot be shown leaves the work's end to go on all the same.
    try {
        if (outOfMemory && m_outOfMemory) m_outOfMemory();
        if (!outOfMemory && m_failed) m_failed(why);
    } catch (...) {
    }
}

void WindowWork::AfterWork(std::function<void()> after) {
    if (!after) return;
    if (Holding())
        m_after.push_back(std::move(after));
    else
        after();
}

bool WindowWork::eventFilter(QObject* watched, QEvent* event) {
    // A dialog or tool window closed by the window system would take back what the worker
    // holds: the close comes after the work, in its turn.
    if (m_running && event->type() == QEvent::Close && qobject_cast<QDialog*>(watched)) {
        event->ignore();
        AfterWork([dialog = QPointer<QDialog>(static_cast<QDialog*>(watched))] {
            if (dialog) dialog->close();
        });
        return true;
    }
    if (!m_running || !reachesDocuments(event->type())) return false;
    // The window system's events come to a window first, which hands them to its widgets:
    // they are held, or let through to a menu, there.
    if (watched->isWindowType()) return false;
    // The menus open and show their greyed commands; Escape and the pointer close them.
    for (QObject* o = watched; o; o = o->parent())
        if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o)) return false;
    // A click on a picture's close box, or its close key, is a close, which waits for the
    // work's end and then asks as a close does: the window's own handling stays held.
    if (event->type() == QEvent::Shortcut &&
        QKeySequence::keyBindings(QKeySequence::Close)
            .contains(static_cast<const QShortcutEvent*>(event)->key())) {
        for (QObject* o = watched; o; o = o->parent())
            if (auto* window = qobject_cast<QMdiSubWindow*>(o)) {
                window->close();
                break;
            }
    }
    if (auto* window = qobject_cast<QMdiSubWindow*>(watched)) {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        const bool left = (event->type() == QEvent::MouseButtonPress ||
                           event->type() == QEvent::MouseButtonRelease) &&
                          mouse->button() == Qt::LeftButton;
        const bool onBox = left && onCloseBox(*window, mouse->position().toPoint());
        if (event->type() == QEvent::MouseButtonPress) m_closePressed = onBox ? window : nullptr;
        if (event->type() == QEvent::MouseButtonRelease && left) {
            if (onBox && m_closePressed == window) window->close();
            m_closePressed = nullptr;
        }
    }
    return true;
}
