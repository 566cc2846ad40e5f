#pragma once

#include "ProgramFrame.h"

#include "document/VemoDoc.h"
#include "shell/DocumentPictureCommands.h"
#include "shell/WholePictureCommands.h"

#include <QLineEdit>
#include <QTest>

#include <cstring>
#include <vector>

// Shared steps of the adjustment dialogs' tests.

// Every pixel of the current layer in one colour, opaque, and committed.
inline void PaintCurrentLayer(CVemoDoc& doc, uint8_t red, uint8_t green, uint8_t blue) {
    LayerRecord& r = DocumentFixture::State(doc).layers[doc.CurLayer()];
    for (int y = 0; y < r.height; ++y) {
        uint8_t* p = r.colourRows.get() + int64_t(y) * r.rowBytes;
        for (int x = 0; x < r.width; ++x, p += 3) {
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    }
    std::memset(r.alphaPlane.get(), 255, size_t(r.alphaBytes));
    doc.CommitLayer(doc.CurLayer());
}

inline bool SameBytes(const PlaneBytes& a, const PlaneBytes& b, int64_t size) {
    if (!a || !b) return !a && !b;
    return std::memcmp(a.get(), b.get(), size_t(size)) == 0;
}

// The layer equals its committed snapshot byte for byte, fields and planes.
inline bool LayerIsCommitted(const CVemoDoc& doc, int layer) {
    const LayerRecord& now = doc.State().layers[layer];
    const LayerRecord& then = doc.Committed().layers[layer];
    return now.colourBytes == then.colourBytes && now.alphaBytes == then.alphaBytes &&
           now.shadowSize == then.shadowSize && now.shadowStrength == then.shadowStrength &&
           now.shadowSoftness == then.shadowSoftness && now.shadowAngle == then.shadowAngle &&
           now.shadowColour == then.shadowColour &&
           // A copy committed as the layer itself holds no planes of its own.
           (doc.CommittedIsLive()[size_t(layer)] ||
            (SameBytes(now.colourRows, then.colourRows, now.colourBytes) &&
             SameBytes(now.alphaPlane, then.alphaPlane, now.alphaBytes) &&
             SameBytes(now.effectPlane, then.effectPlane, now.alphaBytes)));
}

// Replaces an edit's text by typing, one key at a time, as a user does.
inline void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// The whole-picture context over every open document.
struct WholePicture {
    explicit WholePicture(OpenDocuments& t) {
        for (auto& doc : t.docs)
            all.push_back(doc.get());
    }
    WholePictureContext Context(OpenDocuments& t) { return {t.frame, t.frame, all, commands, 77}; }
    DocumentPictureCommands commands;
    std::vector<CVemoDoc*> all;
};
