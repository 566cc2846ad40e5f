/*
 * Lets panels be tested against fake frames and real documents, without starting the program.
 * PanelDocuments opens blank pictures with one view each, and its frame answers panel lookups from
 * a map that the test fills through Keep. The map holds raw pointers that the destructor deletes,
 * so a kept panel must be a heap object that nothing else deletes. The free functions at the end
 * work on the raw layer and mask bytes, past the document's own commands.
 */
#pragma once

#include "DocumentFakes.h"
#include "QtTestApp.h"

#include "dialogs/ProgramDialogs.h"
#include "res/CommandIds.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

// The program's dialog services whose panels are the test's own windows, as the frame
// would keep them.
class TestPanelDialogs : public ProgramDialogs {
public:
    std::map<PanelKind, QWidget*> panels;

protected:
    // The flag is ignored: a kind the test has not kept gives null, and no panel is made on
    // request.
    QWidget* FindPanel(PanelKind kind, bool) override {
        auto it = panels.find(kind);
        return it == panels.end() ? nullptr : it->second;
    }
};

class PanelFrame : public FakeFrame {
public:
    DialogServices& GetDialogs() override { return panelDialogs; }
    TestPanelDialogs panelDialogs;
};

// New 640 x 480 pictures in one grey, each with a view, the first one active; the panel
// windows go before the documents.
struct PanelDocuments {
    explicit PanelDocuments(int count = 1, ColorRef colour = MakeColorRef(128, 128, 128)) {
        TestApplication();
        frame.m_nToolWinY = 100;
        for (int i = 0; i < count; ++i) {
            docs.push_back(std::make_unique<CVemoDoc>(frame.DocumentRoles()));
            EXPECT_TRUE(MakeBlankDocument(*docs.back(), frame, 640, 480, colour));
            views.push_back(std::make_unique<FakeView>(docs.back().get()));
            docs.back()->AddView(views.back().get());
        }
        Activate(0);
    }
    ~PanelDocuments() {
        // Members are destroyed after this body, so the panels still find the frame, documents and
        // views alive here. Views then go before the documents they point to.
        for (auto& [kind, panel] : frame.panelDialogs.panels)
            delete panel;
        frame.panelDialogs.panels.clear();
        frame.activeView = nullptr;
    }
    template <class Panel> Panel* Keep(PanelKind kind, Panel* panel) {
        frame.panelDialogs.panels[kind] = panel;
        return panel;
    }
    void Activate(int i) { frame.activeView = views[size_t(i)].get(); }
    CVemoDoc& Doc(int i = 0) { return *docs[size_t(i)]; }
    LayerRecord& Layer(int i = 0) {
        return DocumentFixture::State(Doc(i)).layers[Doc(i).CurLayer()];
    }

    PanelFrame frame;
    std::vector<std::unique_ptr<CVemoDoc>> docs;
    std::vector<std::unique_ptr<FakeView>> views;
};

// The colour bytes (blue, green, red) of a layer pixel, rows bottom-up.
inline void SetLayerPixel(LayerRecord& r, int x, int y, uint8_t red, uint8_t green, uint8_t blue) {
    // Three bytes a pixel: x 2 in row 1 starts at rowBytes + 6.
    uint8_t* p = r.colourRows.get() + int64_t(y) * r.rowBytes + x * 3;
    p[0] = blue;
    p[1] = green;
    p[2] = red;
}

inline std::vector<uint8_t> LayerColours(const LayerRecord& r) {
    return std::vector<uint8_t>(r.colourRows.get(), r.colourRows.get() + r.colourBytes);
}

inline int64_t CountMask(const CVemoDoc& doc, uint8_t value) {
    const ImageState& s = doc.State();
    // Without a mask nothing is counted, not even for value 0.
    if (!s.selectionMask) return 0;
    return std::count(s.selectionMask.get(), s.selectionMask.get() + s.maskBytes, value);
}
