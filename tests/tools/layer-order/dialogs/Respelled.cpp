// Planted pushes, each spelled another way: lines 6 to 17 push a step, the rest do not.
#include "PlantedDoc.h"

using Doc = CVemoDoc;
void respelled(Doc& doc, CVemoDoc* other) {
    auto push = &CVemoDoc::PushUndo;
    (doc.*push)(u"a", 1, -1);
    Doc* alias = &doc;
    alias->PushUndo(u"b", 1, -1);
#define RECORD(d) (d)->PushUndo(u"c", 1, -1)
    RECORD(other);
    doc.PushUndoAsLongWork(u"d", 1, -1);
    doc.m_undo.Push(u"e", 1, -1);
}
struct Derived : CVemoDoc {};
void viaDerived(Derived& d) { d.PushUndo(u"f", 1, -1); }
template <class D> void later(D& doc) { doc.PushUndo(u"g", 1, -1); }
void clean(CVemoDoc& doc, Other& other) {
    doc.RecordStroke(u"h", 1); // PushUndo(u"h") in a comment
    other.PushUndo();
    const char* said = "doc.PushUndo(u\"i\", 1, -1)";
    (void)said;
}
