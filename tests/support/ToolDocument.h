#pragma once

#include "DocumentFakes.h"

#include <cstdint>
#include <vector>

// A document whose canvas-to-layer conversion is the plain one (zoom, position, bottom-up
// rows) without growth, so that tool tests do not depend on how layers grow.
class ToolDoc : public CVemoDoc {
public:
    using CVemoDoc::CVemoDoc;
    Point ViewToLayer(Point p, bool = true, bool = true) override {
        const LayerRecord& r = State().layers[CurLayer()];
        const int x = static_cast<int>(p.x / Zoom()) - r.posX;
        const int y = static_cast<int>(p.y / Zoom());
        return Point{x, r.posY + State().canvasHeight - y - 1};
    }
};

struct ToolDocument {
    ToolDocument() : doc(frame.DocumentRoles()) {
        frame.activeView = &view;
        frame.layerPanel = &panel;
        view.document = &doc;
    }
    FakeFrame frame;
    FakeView view;
    FakeLayerPanel panel;
    ToolDoc doc;
};

// Every byte that tells one layer from another: geometry, kind and planes.
struct LayerBytes {
    int32_t posX, posY, width, height;
    uint8_t kind;
    std::vector<uint8_t> colour, alpha;
    friend bool operator==(const LayerBytes&, const LayerBytes&) = default;
};

inline std::vector<LayerBytes> AllLayerBytes(const CVemoDoc& doc) {
    std::vector<LayerBytes> out;
    for (int i = doc.HeadLayer(); i >= 0 && i < kMaxLayers; i = doc.State().layers[i].NextLayer()) {
        const LayerRecord& r = doc.State().layers[i];
        out.push_back({r.posX, r.posY, r.width, r.height, r.kind,
                       std::vector<uint8_t>(r.colourRows.get(), r.colourRows.get() + r.colourBytes),
                       std::vector<uint8_t>(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes)});
        if (out.size() > kMaxLayers) break;
    }
    return out;
}

// Fills columns x0..x1 and rows y0..y1 (bottom-up, inclusive) of a raster layer with one
// grey and full alpha; the rest of the layer becomes transparent.
inline void PaintBlock(CVemoDoc& doc, int layer, int x0, int y0, int x1, int y1, uint8_t grey) {
    LayerRecord& r = DocumentFixture::State(doc).layers[layer];
    std::fill(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes, uint8_t(0));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            uint8_t* p = r.colourRows.get() + int64_t(y) * r.rowBytes + x * 3;
            p[0] = p[1] = p[2] = grey;
            r.alphaPlane[int64_t(y) * r.width + x] = 255;
        }
}
