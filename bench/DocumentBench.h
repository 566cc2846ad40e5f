#pragma once

// A document with the test suite's frame, view and dialogs, so that the benchmarks time a
// document's own work without a window.

#include "document/VemoDoc.h"
#include "DocumentFakes.h"

struct BenchDocument {
    BenchDocument(int width, int height) : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        view.document = &doc;
        frame.m_crBackground = MakeColorRef(90, 120, 150);
        frame.m_strChildTitle = u"bench";
        ok = doc.CreateBlankImage(width, height, 24, 2);
        if (ok) doc.CommitLayer(doc.CurLayer());
    }
    FakeFrame frame;
    FakeView view;
    CVemoDoc doc;
    bool ok = false;
};
