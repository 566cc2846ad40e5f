#pragma once

#include "platform/Colour.h"

class CVemoDoc;

// What the document asks of a canvas view that shows it. The shell's view implements it;
// tests use a fake that counts the calls.
class DocumentView {
public:
    // Update hint: the canvas size or zoom changed, so the view refits its scroll sizes.
    static constexpr int kHintCanvasChanged = 1025;
    // The selection outline's blink timer.
    static constexpr int kBlinkTimer = 1;

    virtual ~DocumentView() = default;

    virtual CVemoDoc* GetDocument() const = 0;
    virtual void Invalidate(bool erase) = 0;
    // Repaints only what shows columns left..right-1 and stored rows top..bottom-1 of the
    // layer (its own frame); by default the whole view.
    virtual void InvalidateLayerArea(int layer, const Rect& area) {
        (void)layer;
        (void)area;
        Invalidate(true);
    }
    // The document changed the layer outside a stroke's steps, but only there (the area as
    // InvalidateLayerArea takes it); by default the whole view.
    virtual void InvalidateLayerChange(int layer, const Rect& area) {
        (void)layer;
        (void)area;
        Invalidate(true);
    }
    // Repaints where the selection's outline shows, as it was and as it is, for a blink
    // that changed nothing else; by default the whole view.
    virtual void InvalidateSelectionOutline() { Invalidate(false); }
    // The document's UpdateAllViews: 0 repaints, kHintCanvasChanged refits as well.
    virtual void OnUpdate(int hint) = 0;
    virtual void SetTimer(int id, int milliseconds) = 0;
    virtual void KillTimer(int id) = 0;
    // The child frame's window rectangle in screen coordinates.
    virtual Rect GetFrameRect() const = 0;
    // Puts the child frame back at a rectangle GetFrameRect gave.
    virtual void SetFrameRect(const Rect& /*screenRect*/) {}
    // Sets the scroll sizes and then the horizontal and vertical scroll positions.
    virtual void SetScrollState(int /*totalWidth*/, int /*totalHeight*/, int /*x*/, int /*y*/) {}
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // Drops the selection and its outline (the view's own handlers use it as well).
    virtual void ReleaseSelection() = 0;
    // Takes the keyboard focus.
    virtual void SetFocus() {}
};

// Shows the wait cursor on a view, if there is one, for the life of the object.
class WaitCursor {
public:
    explicit WaitCursor(DocumentView* view) : m_pView(view) {
        if (m_pView) m_pView->BeginWaitCursor();
    }
    ~WaitCursor() {
        if (m_pView) m_pView->EndWaitCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    DocumentView* m_pView;
};
