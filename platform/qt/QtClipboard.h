#pragma once

#include "platform/Clipboard.h"

#include <QByteArray>
#include <QImage>
#include <QMimeData>

// The system clipboard through QClipboard. Our blocks go under a private type, byte for
// byte, together with a PNG for other programs.
class QtClipboard : public Clipboard {
public:
    static constexpr const char* kDibMimeType = "application/x-brisca-dib";
    static constexpr const char* kPngMimeType = "image/png";
    // Who set the block: this process's mark and the number of its copy.
    static constexpr const char* kOwnerMimeType = "application/x-brisca-owner";

    // What SetDib offers: the block as it stands, and its PNG made only when a program asks
    // for it, so that a copy costs no more than a copy of the block.
    class DibMimeData : public QMimeData {
    public:
        DibMimeData(const std::vector<uint8_t>& block, const QByteArray& owner);
        QStringList formats() const override;
        bool hasFormat(const QString& mimeType) const override;
        bool HasEncodedPng() const { return m_pngMade; }

    protected:
        QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

    private:
        bool m_offersPng = false;
        mutable bool m_pngMade = false;
        mutable QByteArray m_png;
    };

    bool SetDib(const std::vector<uint8_t>& block) override;
    std::vector<uint8_t> GetDib() const override;
    std::string ReadError() const override { return m_readError; }
    bool HasDib() const override;
    bool HoldsOwnBlock() const override;
    std::optional<PictureSize> GetPictureSize() const override;

    // A packed DIB as a picture; a null image when the block is not one we can show.
    static QImage DibToImage(const uint8_t* block, size_t size);
    static QImage DibToImage(const std::vector<uint8_t>& block) {
        return DibToImage(block.data(), block.size());
    }
    // A bottom-up 32-bit packed DIB with a positive resolution; empty for a null or too
    // large image.
    static std::vector<uint8_t> ImageToDib(const QImage& image);

private:
    QByteArray m_lastOwner;
    uint64_t m_copies = 0;
    mutable std::string m_readError;
};
