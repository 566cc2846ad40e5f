#pragma once

#include "image/ImageState.h"

#include <cstdint>
#include <span>

// A slot's two places in the layer order: the slot before it and the slot after it.
struct LayerLinks {
    int16_t prev = kNoLayer;
    int16_t next = kNoLayer;
};

// The one writer of the layer order: the prevLayer and nextLayer links of a state's 40
// slots (OrderLinks, which only this class may write) and the head slot, which the document
// keeps beside the state. A LayerOrder is a short-lived view made for one change; it reads
// the links as they stand and trusts nothing a crafted file could have put there.
class LayerOrder {
public:
    LayerOrder(ImageState& state, int& head) : m_state(state), m_head(head) {}

    static LayerLinks LinksOf(const LayerRecord& record) {
        return {record.PrevLayer(), record.NextLayer()};
    }
    // Puts links into one record and touches no other: for a record whose other fields were
    // replaced and keeps its place, a slot leaving the stack, or a table of links restored
    // whole.
    static void SetLinks(LayerRecord& record, LayerLinks links);

    void SetHead(int slot) { m_head = slot; }
    // Links slot between prev and next (either may be none): prev, or the head when prev is
    // none, leads to slot, and next follows it.
    void InsertBetween(int slot, int prev, int next);
    // Takes slot out: its neighbours link to each other, or the head moves on; the slot
    // keeps its own links.
    void Remove(int slot);
    // The two slots change places. False, with nothing written, unless both are distinct
    // slots in the order and each of their links is a slot or none.
    [[nodiscard]] bool Exchange(int a, int b);
    // Ends the order at slot, its new head: what a flattening leaves.
    void KeepOnly(int slot);
    // The order is slots, in their sequence: the head, and both links of each; other slots'
    // links stay as they are. Nothing changes when one is not a slot.
    void SetOrder(std::span<const int> slots);

private:
    ImageState& m_state;
    int& m_head;
};
