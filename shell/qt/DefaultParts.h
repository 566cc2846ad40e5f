#pragma once

#include "document/DocumentView.h"
#include "shell/qt/FrameParts.h"

#include <QWidget>

// Stand-ins for the collaborators whose own windows are not there yet, so the program
// runs with plain hidden tool windows and no scanner.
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
