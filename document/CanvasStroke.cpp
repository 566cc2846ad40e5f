/*
 * Remembers a committed layer with the history's position and top, and later compares all three.
 */
#include "document/CanvasStroke.h"

#include "document/UndoStore.h"

namespace {

std::pair<int, int> historyMark(const UndoStore& history) {
    return {history.Position(), history.Top()};
}

} // namespace

void CanvasStroke::NoteCommitted(int layer, const UndoStore& history) {
    m_layer = layer;
    m_history = historyMark(history);
}

bool CanvasStroke::HoldsCommitted(int layer, const UndoStore& history) const {
    // After Forget m_layer is kNoLayer, so an unchanged history mark alone is not enough.
    return m_layer == layer && m_history == historyMark(history);
}
