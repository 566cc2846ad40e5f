#pragma once

// The modeless layer and history panel as the document and the view use it. It is made
// once by the main frame and only shown and hidden; the shell implements it.
class LayerPanel {
public:
    virtual ~LayerPanel() = default;

    virtual bool IsVisible() const = 0;
    // Layer page: hides every row and repaints, so the rows are laid out again from the
    // document's layer order. History page: nothing.
    virtual void HideLayerRows() = 0;
    // Refills the history list, or re-shows the layer rows, from the active document.
    virtual void RefreshPanel() = 0;
    // Takes the document's layer count; true when the rows had to scroll to hold it.
    virtual bool UpdateLayerScroll() = 0;
    // The panel's undo and redo buttons, kept in step with the menu items.
    virtual void EnableUndoButtons(bool undo, bool redo) = 0;
    // Hides the row controls of the current layer and repaints without erase, after a
    // layer was deleted.
    virtual void HideCurrentLayerRow() = 0;
    // Before a long work starts: rows hidden for a layout still to come are laid out now,
    // while nothing else reads or writes the layers, not left blank until the work's end.
    virtual void LayOutPendingRows() {}
};
