// Writes both links of one record together; the neighbours' own links stay as they were.
void LayerOrder::SetLinks(LayerRecord& record, LayerLinks links) {
    record.prevLayer = links.prev;
    record.nextLayer = links.next;
}
