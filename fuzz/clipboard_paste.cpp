// Any bytes as the clipboard's picture, pasted into a small document in each of the three
// ways (a plain paste, a new floating paste at a stored point, a paste while a layer
// floats), then the floating layer merged back and the pasted layer duplicated. Every
// block must be refused or pasted without touching memory outside the layers.
#include "DocumentFakes.h"
#include "document/VemoDoc.h"
#include "platform/Files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The tests' frame with no text rasterizer and no new documents: the pastes must not
// need either.
class PasteFrame : public FakeFrame {
public:
    PasteFrame() { documents.refuse = true; }
    TextRasterizer* GetTextRasterizer() override { return nullptr; }
};

// The history files of the documents go to a folder of their own.
void useScratchHome() {
    static const bool done = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brisca-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data())) setenv("BRISCA_HOME", pattern.c_str(), 0);
        return true;
    }();
    (void)done;
}

std::vector<uint8_t> readAll(FILE* file) {
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    useScratchHome();
    FileStream file(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
    if (!file) return 0;
    const std::vector<uint8_t> block = readAll(file.Get());
    file.Reset();

    PasteFrame frame;
    CVemoDoc doc(frame.DocumentRoles());
    FakeView view(&doc);
    frame.activeView = &view;
    frame.m_crBackground = 0x808080;
    frame.m_strChildTitle = u"fuzz";
    if (!doc.CreateBlankImage(16, 12, 24, 2)) return 0;
    frame.clipboard.SetDib(block);
    // The copy mask of a 5 x 3 selection, which own blocks of that size take as alpha.
    frame.m_pCopyMask.assign(15, 128);
    frame.m_nCopyMaskWidth = 5;
    frame.m_nCopyMaskHeight = 3;

    doc.OnEditPaste();
    DocumentFixture::FloatingPaste(doc) = 1;
    DocumentFixture::PastePoint(doc) = Point{3, 2};
    doc.OnEditPaste();
    doc.OnEditPaste();
    doc.DropFloatingLayer();
    doc.OnLayerDuplicate();
    doc.OnFlattenImage();
    return 0;
}
