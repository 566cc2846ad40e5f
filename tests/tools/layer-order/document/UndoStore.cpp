// Restores a step's two links from offsets 616 and 618 of its bytes, and copies a record's links
// into a step.
void UndoStep::Load(const uint8_t* p) {
    prevLayer = loadShort(p + 616);
    nextLayer = loadShort(p + 618);
}
void record(UndoStep& step, const LayerRecord& r) {
    step.prevLayer = r.prevLayer;
    step.nextLayer = r.nextLayer;
    r.nextLayer = step.nextLayer;
}
