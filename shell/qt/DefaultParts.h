#pragma once

#include "document/DocumentView.h"
#include "shell/qt/FrameParts.h"

#include <QWidget>

// Stand-ins for the collaborators whose own windows are not there yet, so the program
// runs with plain hidden tool windows, an empty bar and no scanner.
void FillMissingParts(FrameParts& parts);

// A view that shows the document's background picture, until the canvas view plugs in.
class PlaceholderView : public QWidget, public DocumentView {
public:
    PlaceholderView(CVemoDoc& doc, QWidget* parent);
    CVemoDoc* GetDocument() const override { return m_pDoc; }
    void Invalidate(bool) override { update(); }
    void OnUpdate(int) override { update(); }
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    Rect GetFrameRect() const override;
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ReleaseSelection() override {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CVemoDoc* m_pDoc;
};

// The dialog bar's place in the frame: a widget of the bar's size (984 x 50 dialog units
// of 9-point 돋움, 1476 x 81 pixels) that shows nothing yet.
inline constexpr int kDialogBarWidth = 1476;
inline constexpr int kDialogBarHeight = 81;
