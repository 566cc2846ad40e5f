#pragma once

#include <cstdint>

class LayerOrder;
struct LayerRecord;

// A slot's two places in the layer order: the slot before it and the slot after it. Anyone
// reads them through the record; LayerOrder alone writes them, so that every change of the
// order keeps one set of rules, and the record carries them along as it moves or loads.
class OrderLinks final {
public:
    OrderLinks() = default;
    OrderLinks(const OrderLinks&) = default;

private:
    friend class LayerOrder;
    friend struct LayerRecord;
    OrderLinks& operator=(const OrderLinks&) = default;

    // Slots, or -1 (kNoLayer) for none.
    int16_t prevLayer = -1;
    int16_t nextLayer = -1;
};
