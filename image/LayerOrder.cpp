/*
 * Edits a doubly linked list of layer slots whose links sit in the records and whose head is kept
 * outside the state. Changes touch only links and the head; pixels and the records' positions in
 * the array stay put. Each slot number is checked before it is used as an index.
 */
#include "image/LayerOrder.h"

#include "image/LayerStack.h"

#include <utility>

namespace {

bool isSlotOrNone(int link) {
    return link == kNoLayer || LayerStack::IsValidLayer(link);
}

// Slot numbers stay below 40 and none is -1, so narrowing loses nothing.
int16_t link(int slot) {
    return static_cast<int16_t>(slot);
}

} // namespace

void LayerOrder::SetLinks(LayerRecord& record, LayerLinks links) {
    record.links.prevLayer = links.prev;
    record.links.nextLayer = links.next;
}

// Expects prev and next to be neighbours or ends, and slot to be out of the order already, since
// its old neighbours are not relinked. Putting 7 into 2, 5 makes 2 lead to 7, 5 point back to 7,
// and 7 hold (2, 5).
void LayerOrder::InsertBetween(int slot, int prev, int next) {
    if (!LayerStack::IsValidLayer(slot)) return;
    const bool hasPrev = LayerStack::IsValidLayer(prev), hasNext = LayerStack::IsValidLayer(next);
    if (hasPrev)
        m_state.layers[prev].links.nextLayer = link(slot);
    else
        m_head = slot;
    if (hasNext) m_state.layers[next].links.prevLayer = link(slot);
    LayerRecord& r = m_state.layers[slot];
    // A neighbour that is no slot is recorded as kNoLayer, not as the number passed in.
    r.links.prevLayer = link(hasPrev ? prev : kNoLayer);
    r.links.nextLayer = link(hasNext ? next : kNoLayer);
}

// Goes by the slot's own links and does not test that it is in the order: one with no neighbours
// counts as the only layer, and the head becomes none.
void LayerOrder::Remove(int slot) {
    if (!LayerStack::IsValidLayer(slot)) return;
    const int prev = m_state.layers[slot].PrevLayer(), next = m_state.layers[slot].NextLayer();
    const bool hasPrev = LayerStack::IsValidLayer(prev), hasNext = LayerStack::IsValidLayer(next);
    if (!hasPrev && !hasNext) {
        m_head = kNoLayer;
    } else if (!hasPrev) {
        m_head = next;
        m_state.layers[next].links.prevLayer = kNoLayer;
    } else {
        // For the last slot next is kNoLayer, which makes prev the new end.
        m_state.layers[prev].links.nextLayer = link(next);
        if (hasNext) m_state.layers[next].links.prevLayer = link(prev);
    }
}

bool LayerOrder::Exchange(int a, int b) {
    int c = a, t = b;
    if (c == t || !LayerStack::IsValidLayer(c) || !LayerStack::IsValidLayer(t)) return false;
    // A view over the same state and head, used only to ask whether both slots are reachable.
    const LayerStack stack(m_state, m_head);
    if (!stack.IsLayerInList(c) || !stack.IsLayerInList(t)) return false;
    // Exchanging is the same either way round: with the two next to each other, let c be
    // the one after t.
    if (m_state.layers[c].NextLayer() == t) std::swap(c, t);
    LayerRecord& C = m_state.layers[c];
    LayerRecord& T = m_state.layers[t];
    const int cp = C.PrevLayer(), cn = C.NextLayer(), tp = T.PrevLayer(), tn = T.NextLayer();
    // The writes below use these links as indexes, so all four are checked before anything
    // changes.
    if (!isSlotOrNone(cp) || !isSlotOrNone(cn) || !isSlotOrNone(tp) || !isSlotOrNone(tn))
        return false;

    // Every link is read above before any is written: with the two apart by one slot, that
    // slot is both one's next and the other's prev.
    if (cp == t) {
        // Neighbours: tp, t, c, cn becomes tp, c, t, cn. Exchanging 2 and 3 in 1, 2, 3, 4 swaps to
        // c = 3, t = 2 and gives 1, 3, 2, 4.
        C.links.prevLayer = link(tp);
        C.links.nextLayer = link(t);
        T.links.prevLayer = link(c);
        T.links.nextLayer = link(cn);
        if (tp == kNoLayer)
            m_head = c;
        else
            m_state.layers[tp].links.nextLayer = link(c);
        if (cn != kNoLayer) m_state.layers[cn].links.prevLayer = link(t);
    } else {
        // Apart: each takes the other's links. Exchanging 1 and 3 in 1, 2, 3 makes 3 the head, and
        // slot 2 gets prev 3 and next 1.
        C.links.prevLayer = link(tp);
        C.links.nextLayer = link(tn);
        T.links.prevLayer = link(cp);
        T.links.nextLayer = link(cn);
        if (cp == kNoLayer)
            m_head = t;
        else
            m_state.layers[cp].links.nextLayer = link(t);
        if (cn != kNoLayer) m_state.layers[cn].links.prevLayer = link(t);
        if (tp == kNoLayer)
            m_head = c;
        else
            m_state.layers[tp].links.nextLayer = link(c);
        if (tn != kNoLayer) m_state.layers[tn].links.prevLayer = link(c);
    }
    return true;
}

void LayerOrder::KeepOnly(int slot) {
    m_head = slot;
    // Only the next link is cut; slot's prevLayer and the dropped slots' links are not written.
    if (LayerStack::IsValidLayer(slot)) m_state.layers[slot].links.nextLayer = kNoLayer;
}

// Checks all slots before the first write. They must be distinct, as a repeated slot would have
// its earlier links overwritten.
void LayerOrder::SetOrder(std::span<const int> slots) {
    for (int slot : slots)
        if (!LayerStack::IsValidLayer(slot)) return;
    m_head = slots.empty() ? kNoLayer : slots.front();
    for (size_t i = 0; i < slots.size(); ++i) {
        // For 4, 0, 7 the links become 4 (-1, 0), 0 (4, 7) and 7 (0, -1).
        const int prev = i > 0 ? slots[i - 1] : kNoLayer;
        const int next = i + 1 < slots.size() ? slots[i + 1] : kNoLayer;
        SetLinks(m_state.layers[size_t(slots[i])], {link(prev), link(next)});
    }
}
