/*
 * Checks the announced size, has the caller make a document of that size, then puts the delivered
 * picture in it, titles it and refreshes the views and status.
 */
#include "shell/ScanReceiver.h"

#include "document/DocumentView.h"
#include "document/FrameServices.h"
#include "document/VemoDoc.h"
#include "image/ZuGrim.h"
#include "platform/CheckedSize.h"

#include <memory>
#include <string>

namespace {

// Widens byte by byte, which is right for ASCII such as the counter's digits.
std::u16string asciiToUtf16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

} // namespace

CVemoDoc* ReceiveScannedPicture(const uint8_t* block, size_t length, int width, int height,
                                FrameServices& frame, const std::function<CVemoDoc*()>& newDocument,
                                int& imageCounter) {
    if (width < 1 || height < 1) return nullptr;
    // The announced size becomes the new document's blank picture: it is checked like any
    // size from outside before anything is made of it.
    if (PictureSizeError(width, height)) return nullptr;
    // Set before newDocument runs, since it sizes the document from the frame.
    frame.m_nNewWidth = width;
    frame.m_nNewHeight = height;
    CVemoDoc* doc = newDocument ? newDocument() : nullptr;
    if (!doc) return nullptr;
    if (block) {
        auto picture = std::make_unique<ZuGrim>(0);
        int32_t mark = 0;
        // This early return skips the title and leaves imageCounter unchanged, whereas a null
        // block goes on and uses a number.
        if (!picture->CreateFromDibHandle(nullptr, block, length, &mark, false)) return doc;
        doc->TakePicture(std::move(picture));
    }
    const std::u16string title = u"스캔영상_" + asciiToUtf16(std::to_string(imageCounter++));
    doc->SetDisplayTitle(title);
    doc->UpdateTitle();
    if (doc->InitBackgroundLayer(title, 1, 255)) doc->MarkNotInAnyFile();
    doc->UpdateAllViews(DocumentView::kHintCanvasChanged);
    frame.RefreshImageSizeStatus();
    return doc;
}
