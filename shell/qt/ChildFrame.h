#pragma once

#include "shell/CommandTarget.h"

#include <QMdiSubWindow>

class CDocManager;
class CVemoDoc;
class DocumentView;

// The MDI child window around one view of a document. It opens at the frame's new-picture
// size with the frame's child title; the view refits it to the picture later. It owns its
// view and deletes it first, while the document still stands, and only then tells the
// document manager, which lets the document go after its last window.
class CChildFrame : public QMdiSubWindow, public CommandTarget {
    Q_OBJECT
public:
    CChildFrame(CDocManager& manager, CVemoDoc& doc, int width, int height, const QString& title);
    ~CChildFrame() override;

    CVemoDoc& GetDocument() const { return *m_pDoc; }
    QWidget* GetViewWidget() const { return widget(); }
    DocumentView* GetView() const;
    // Shows the document's title (and its window number when it has several windows).
    void RefreshTitle(int windowNumber);
    // Moves the window the least so that it lies whole in room (its parent's coordinates),
    // and makes it room's size where it is larger; a minimised or maximised one stays.
    void KeepInside(const QRect& room);

    // A closing by the document manager itself, which needs no question.
    bool m_bClosingForDocument = false;
    // Closed and waiting to be deleted: no longer one of the document's windows.
    bool m_bClosed = false;

    // The manager is going and deletes this window itself: nobody is told any more.
    void ForgetManager() { m_pManager = nullptr; }

    bool OnCommand(int) override { return false; }
    bool OnUpdateCommand(int, CommandUi&) override { return false; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // A new title widens the least width, so a small picture's window still shows it.
    void changeEvent(QEvent* event) override;

private:
    CDocManager* m_pManager;
    CVemoDoc* m_pDoc;
};
