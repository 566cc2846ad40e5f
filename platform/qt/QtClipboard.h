#pragma once

#include "platform/Clipboard.h"

class QImage;

// The system clipboard through QClipboard. Our blocks go under a private type, byte for
// byte, together with a PNG for other programs.
class QtClipboard : public Clipboard {
public:
    static constexpr const char* kDibMimeType = "application/x-brisca-dib";

    bool SetDib(const std::vector<uint8_t>& block) override;
    std::vector<uint8_t> GetDib() const override;
    bool HasDib() const override;

    // A packed DIB as a picture; a null image when the block is not one we can show.
    static QImage DibToImage(const std::vector<uint8_t>& block);
    // A bottom-up 32-bit packed DIB with a positive resolution; empty for a null or too
    // large image.
    static std::vector<uint8_t> ImageToDib(const QImage& image);
};
