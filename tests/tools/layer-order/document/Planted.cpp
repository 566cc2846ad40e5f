// Assigns layer links and the head slot directly, in several spellings, beside one comparison that
// writes nothing.
struct Planted {
    int16_t prevLayer = kNoLayer;
    int m_nHeadLayer = kNoLayer;
};
void planted(ImageState& s, int slot, CVemoDoc* doc) {
    s.layers[slot].prevLayer = 3;
    if (slot > 0) m_nHeadLayer = slot;
    doc->m_nHeadLayer = slot;
    // If the slot's nextLayer is 2, layer 2 becomes the end: the inner link is only read, the
    // outer one written.
    s.layers[s.layers[slot].nextLayer].nextLayer = kNoLayer;
    // r.prevLayer = 4; in a comment
    const char* text = "r.nextLayer = 5";
    const bool same = s.layers[slot].prevLayer == 2;
    prevLayer = 1;
}
