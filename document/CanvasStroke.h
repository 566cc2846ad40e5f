#pragma once

#include "image/ImageState.h"

#include <string_view>
#include <utility>

class UndoStore;

// One canvas tool's stroke from its press to its release: the history step its release
// records, and the layer the stroke's last step committed while that layer is known to
// hold it. The press opens one; CVemoDoc::RecordStroke records its step and closes it. A
// closed stroke records nothing.
class CanvasStroke {
public:
    CanvasStroke() = default;
    // step: a name of document/HistorySteps.h, which outlives every stroke.
    explicit CanvasStroke(std::u16string_view step) : m_step(step) {}

    bool IsOpen() const { return !m_step.empty(); }
    std::u16string_view Step() const { return m_step; }
    // The layer NoteCommitted saw; kNoLayer once forgotten.
    int Layer() const { return m_layer; }

    // The layer was committed with the stroke's latest step, at the history's present place.
    void NoteCommitted(int layer, const UndoStore& history);
    // Anything may have changed the layer since: the next step starts from its committed
    // state.
    void Forget() { m_layer = kNoLayer; }
    // The layer still holds what NoteCommitted saw: no step was taken or undone since, and
    // nothing forgot it.
    bool HoldsCommitted(int layer, const UndoStore& history) const;

private:
    std::u16string_view m_step;
    int m_layer = kNoLayer;
    // The history's position and top when the layer was committed.
    std::pair<int, int> m_history{-1, -1};
};
