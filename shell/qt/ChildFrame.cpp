#include "shell/qt/ChildFrame.h"

#include "document/DocumentView.h"
#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QPointer>
#include <QStyle>

#include <algorithm>

namespace {

// A long title (a path, a layer's name) is cut beyond this rather than widen the window.
constexpr int kMostTitleRoom = 320;

} // namespace

CChildFrame::CChildFrame(CDocManager& manager, CVemoDoc& doc, int width, int height,
                         const QString& title)
    : m_pManager(&manager), m_pDoc(&doc) {
    setAttribute(Qt::WA_DeleteOnClose);
    if (width > 0 && height > 0) resize(width, height);
    setWindowTitle(title);
}

CChildFrame::~CChildFrame() {
    // QWidget's own destructor would delete the view only after the manager heard of this
    // window's end, and so perhaps after the document.
    delete widget();
    if (m_pManager) m_pManager->OnChildDestroyed(*this);
}

DocumentView* CChildFrame::GetView() const {
    return dynamic_cast<DocumentView*>(widget());
}

void CChildFrame::RefreshTitle(int windowNumber) {
    QString title = ToQString(m_pDoc->GetTitle());
    if (title.isEmpty()) title = ToQString(m_pDoc->DisplayTitle());
    if (windowNumber > 0) title += u':' + QString::number(windowNumber);
    setWindowTitle(title);
}

void CChildFrame::KeepInside(const QRect& room) {
    if (isMinimized() || isMaximized() || room.isEmpty()) return;
    QRect place = geometry();
    place.setSize(place.size().boundedTo(room.size()));
    place.moveLeft(std::clamp(place.left(), room.left(), room.right() + 1 - place.width()));
    place.moveTop(std::clamp(place.top(), room.top(), room.bottom() + 1 - place.height()));
    setGeometry(place);
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    // The document is the work's until it ends; then the close asks as before.
    if (m_pManager && !m_bClosingForDocument && m_pManager->Frame().LongWorkRunning()) {
        event->ignore();
        m_pManager->Frame().AfterLongWork([child = QPointer<CChildFrame>(this)] {
            if (child && !child->m_bClosed) child->close();
        });
        return;
    }
    if (!m_pManager) {
        QMdiSubWindow::closeEvent(event);
    } else if (m_bClosingForDocument || m_pManager->CanCloseChild(*this)) {
        m_pManager->OnChildClosed(*this);
        QMdiSubWindow::closeEvent(event);
    } else {
        event->ignore();
    }
}

void CChildFrame::changeEvent(QEvent* event) {
    QMdiSubWindow::changeEvent(event);
    if (event->type() != QEvent::WindowTitleChange) return;
    // The caption's text beside the window icon and the three buttons.
    const int buttons = 4 * style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const int text = QFontMetrics(font()).horizontalAdvance(windowTitle()) + 16;
    setMinimumWidth(std::min(text + buttons, kMostTitleRoom));
}
