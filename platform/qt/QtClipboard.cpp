/*
 * Carries pictures between packed DIB blocks and the system clipboard. Going out, SetDib wraps the
 * block and an owner mark in a DibMimeData, which encodes a PNG from that block on the first
 * request. Coming in, GetDib copies a block of the private type as it stands and turns a foreign
 * picture into a 32-bit DIB through ImageToDib. GetPictureSize, HasDib and HoldsOwnBlock query the
 * same clipboard data without building a block. readDibLayout is the one check behind both the
 * offer of a PNG and the reading of rows in DibToImage.
 */
#include "platform/qt/QtClipboard.h"

#include "platform/ByteOrder.h"
#include "platform/CheckedSize.h"
#include "platform/DibTypes.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QRandomGenerator>

#include <new>
#include <unistd.h>

namespace {

// Stands in biXPelsPerMeter of a 32-bit block whose fourth byte is real alpha; without it
// DibToImage ignores that byte.
constexpr int32_t kMarkLayerAlpha = -2;
// Pixels per metre: 72 / 0.0254 is 2834.6, rounded up.
constexpr int32_t kResolution72Dpi = 2835;

// Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes.
int rowBytesOf(int bits, int width) {
    return ((bits * width + 31) / 32) * 4;
}

// Null when the application object is missing or has no GUI; the methods below then behave as with
// an empty clipboard.
QClipboard* systemClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

// Where a packed DIB's palette and rows lie, once its header is one we can show.
struct DibLayout {
    BitmapInfoHeader head;
    int64_t entries = 0;
    int64_t rowBytes = 0;
    int64_t rowsStart = 0;
};

// Fills out before the final length check, so its contents count only when the result is true.
bool readDibLayout(const uint8_t* block, size_t size, DibLayout& out) {
    if (size < size_t(BitmapInfoHeader::kBytes)) return false;
    const BitmapInfoHeader head = BitmapInfoHeader::Load(block);
    const int bits = head.biBitCount;
    if (head.biSize != 40 || head.biCompression != kBiRgb || head.biPlanes != 1) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    if (PictureSizeError(head.biWidth, head.biHeight)) return false;
    if (bits <= 8 && head.biClrUsed > (1u << bits)) return false;
    out.head = head;
    // A zero biClrUsed means the full palette at 8 bits or fewer. At 24 and 32 bits a nonzero
    // count still takes room before the rows and has to be skipped.
    out.entries = head.biClrUsed ? int64_t(head.biClrUsed) : (bits <= 8 ? 1 << bits : 0);
    out.rowBytes = rowBytesOf(bits, head.biWidth);
    out.rowsStart = 40 + 4 * out.entries;
    // An 8-bit 5 x 2 picture with biClrUsed 0 has 256 entries, rows of 8 bytes starting at 40 +
    // 1024 = 1064, and so needs 1080 bytes. The sums are 64-bit so that a large height cannot wrap
    // them.
    return out.rowsStart + int64_t(head.biHeight) * out.rowBytes <= int64_t(size);
}

const uint8_t* bytesOf(const QByteArray& bytes) {
    return reinterpret_cast<const uint8_t*>(bytes.constData());
}

// The clipboard's picture in another program's encoding, PNG first: the type to read it
// from, or an empty text when it offers none.
QString encodedPictureType(const QMimeData& data) {
    if (data.hasFormat(QtClipboard::kPngMimeType))
        return QString::fromLatin1(QtClipboard::kPngMimeType);
    for (const QString& type : data.formats())
        if (type.startsWith(QLatin1String("image/"))) return type;
    return {};
}

// A reader of the type's encoding, or of whatever the bytes turn out to be.
void prepareReader(QImageReader& reader, const QString& type) {
    // A format Qt knows for the type is used as named; only when there is none does the reader go
    // by the content.
    const QList<QByteArray> formats = QImageReader::imageFormatsForMimeType(type.toLatin1());
    if (!formats.isEmpty()) reader.setFormat(formats.front());
    reader.setDecideFormatFromContent(formats.isEmpty());
}

// Tells this process's blocks from those of another running copy of the program, which
// carry the same private type.
const QByteArray& processMark() {
    // The random number tells apart two processes that had the same id. Being static, the mark
    // stays the same for the whole run, which HoldsOwnBlock relies on.
    static const QByteArray mark = QByteArray::number(qint64(getpid())) + ':' +
                                   QByteArray::number(QRandomGenerator::system()->generate64());
    return mark;
}

} // namespace

QImage QtClipboard::DibToImage(const uint8_t* block, size_t size) {
    DibLayout layout;
    if (!readDibLayout(block, size, layout)) return {};
    const BitmapInfoHeader& head = layout.head;
    const int bits = head.biBitCount;
    const int64_t entries = layout.entries, rowBytes = layout.rowBytes,
                  rowsStart = layout.rowsStart;
    const int width = head.biWidth, height = head.biHeight;
    const bool alpha = head.biXPelsPerMeter == kMarkLayerAlpha && bits == 32;
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) return {};
    const uint8_t* palette = block + 40;
    for (int y = 0; y < height; ++y) {
        // The block's rows run bottom-up, so image row 0 comes from the last one.
        const uint8_t* row = block + rowsStart + int64_t(height - 1 - y) * rowBytes;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (bits >= 24) {
                const uint8_t* p = row + int64_t(x) * (bits / 8);
                out[x] = qRgba(p[2], p[1], p[0], alpha ? p[3] : 255);
                continue;
            }
            // Packed pixels start at the high bits: at 4 bits x = 3 is the low half of byte 1, at
            // 1 bit x = 10 is bit 5 of byte 1.
            int index = 0;
            if (bits == 8)
                index = row[x];
            else if (bits == 4)
                index = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
            else
                index = (row[x >> 3] >> (7 - (x & 7))) & 1;
            // A palette shorter than the depth allows leaves indexes without a colour; they take
            // entry 0 instead of reading past the palette.
            if (index >= entries) index = 0;
            const uint8_t* q = palette + 4 * index;
            out[x] = entries ? qRgb(q[2], q[1], q[0]) : qRgb(0, 0, 0);
        }
    }
    // A zero or negative value, the alpha mark among them, is no resolution and gives way to 72
    // dpi; a missing vertical one follows the horizontal.
    const int32_t resolution = head.biXPelsPerMeter > 0 ? head.biXPelsPerMeter : kResolution72Dpi;
    image.setDotsPerMeterX(resolution);
    image.setDotsPerMeterY(head.biYPelsPerMeter > 0 ? head.biYPelsPerMeter : resolution);
    return image;
}

QtClipboard::DibMimeData::DibMimeData(const std::vector<uint8_t>& block, const QByteArray& owner) {
    const QByteArray dib(reinterpret_cast<const char*>(block.data()),
                         static_cast<qsizetype>(block.size()));
    DibLayout layout;
    // Decided once here, so that a PNG is offered only for a block DibToImage accepts.
    m_offersPng = readDibLayout(bytesOf(dib), size_t(dib.size()), layout);
    setData(kDibMimeType, dib);
    if (!owner.isEmpty()) setData(kOwnerMimeType, owner);
}

// The base class knows only what setData stored. The PNG is never stored, so it has to be added
// here for other programs to see it.
QStringList QtClipboard::DibMimeData::formats() const {
    QStringList list{QString::fromLatin1(kDibMimeType)};
    if (QMimeData::formats().contains(QString::fromLatin1(kOwnerMimeType)))
        list << QString::fromLatin1(kOwnerMimeType);
    if (m_offersPng) list << QString::fromLatin1(kPngMimeType);
    return list;
}

bool QtClipboard::DibMimeData::hasFormat(const QString& mimeType) const {
    return formats().contains(mimeType);
}

QVariant QtClipboard::DibMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != QLatin1String(kPngMimeType) || !m_offersPng)
        return QMimeData::retrieveData(mimeType, type);
    if (!m_pngMade) {
        // Set before the work, so that a failed encoding is not tried again: later requests get
        // the same empty bytes.
        m_pngMade = true;
        const QByteArray dib =
            QMimeData::retrieveData(kDibMimeType, QMetaType::fromType<QByteArray>()).toByteArray();
        const QImage image = DibToImage(bytesOf(dib), size_t(dib.size()));
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, "PNG")) m_png.clear();
    }
    return m_png;
}

std::vector<uint8_t> QtClipboard::ImageToDib(const QImage& source) {
    if (source.isNull() || PictureSizeError(source.width(), source.height())) return {};
    // This format keeps colours unmultiplied by alpha, so the bytes can be copied straight into
    // the block. The conversion can run out of memory and give a null image, hence the second
    // check.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width(), height = image.height();
    if (image.isNull()) return {};
    const int64_t rowBytes = int64_t(width) * 4;
    std::vector<uint8_t> block;
    try {
        block.resize(size_t(40 + rowBytes * height));
    } catch (const std::bad_alloc&) {
        return {};
    }
    BitmapInfoHeader head;
    head.biSize = 40;
    head.biWidth = width;
    head.biHeight = height;
    head.biPlanes = 1;
    head.biBitCount = 32;
    head.biCompression = kBiRgb;
    head.biSizeImage = static_cast<uint32_t>(rowBytes * height);
    // A foreign picture never carries our marks: its resolution is always a real one.
    head.biXPelsPerMeter = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : kResolution72Dpi;
    head.biYPelsPerMeter = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : kResolution72Dpi;
    head.Store(block.data());
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* out = block.data() + 40 + int64_t(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x, out += 4) {
            out[0] = static_cast<uint8_t>(qBlue(in[x]));
            out[1] = static_cast<uint8_t>(qGreen(in[x]));
            out[2] = static_cast<uint8_t>(qRed(in[x]));
            // The alpha is stored, but as the resolution is positive DibToImage will show the
            // picture opaque.
            out[3] = static_cast<uint8_t>(qAlpha(in[x]));
        }
    }
    return block;
}

bool QtClipboard::SetDib(const std::vector<uint8_t>& block) {
    QClipboard* clipboard = systemClipboard();
    if (!clipboard || block.empty()) return false;
    // The count makes each copy's mark differ, even from an earlier copy of the same block.
    const QByteArray owner = processMark() + ':' + QByteArray::number(++m_copies);
    try {
        clipboard->setMimeData(new DibMimeData(block, owner)); // the clipboard takes it over
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Recorded only once the clipboard has the data; after a failed copy the earlier mark stays in
    // force.
    m_lastOwner = owner;
    return true;
}

// An empty result with an empty m_readError means there was no picture; with a text, there was one
// but it could not be read.
std::vector<uint8_t> QtClipboard::GetDib() const {
    m_readError.clear();
    QClipboard* clipboard = systemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data) return {};
    // A picture too big for memory is no picture: the caller asked GetPictureSize first.
    try {
        // Our own block is read, and checked, by the image library.
        if (data->hasFormat(kDibMimeType)) {
            const QByteArray bytes = data->data(kDibMimeType);
            return std::vector<uint8_t>(bytes.begin(), bytes.end());
        }
        const QString type = encodedPictureType(*data);
        if (!data->hasImage() && type.isEmpty()) return {};
        QImage image;
        if (data->hasImage()) image = qvariant_cast<QImage>(data->imageData());
        // Qt may announce an image and still deliver none; the encoded bytes are then decoded
        // here, which also yields an error text.
        if (image.isNull() && !type.isEmpty()) {
            QByteArray bytes = data->data(type);
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            prepareReader(reader, type);
            image = reader.read();
            if (image.isNull()) {
                m_readError = reader.errorString().toStdString();
                return {};
            }
        }
        if (image.isNull()) {
            m_readError = "the picture is empty";
            return {};
        }
        std::vector<uint8_t> block = ImageToDib(image);
        if (block.empty()) {
            // ImageToDib returns empty both for a refused size and for lack of memory, so the size
            // is asked again to tell which.
            const char* size = PictureSizeError(image.width(), image.height());
            m_readError = size ? size : "can't allocate memory";
        }
        return block;
    } catch (const std::bad_alloc&) {
        m_readError = "can't allocate memory";
        return {};
    }
}

// Compares with the mark of the last SetDib, so a copy made since by another program or another
// running copy gives false.
bool QtClipboard::HoldsOwnBlock() const {
    QClipboard* clipboard = systemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && !m_lastOwner.isEmpty() && data->hasFormat(kOwnerMimeType) &&
           data->data(kOwnerMimeType) == m_lastOwner;
}

std::optional<Clipboard::PictureSize> QtClipboard::GetPictureSize() const {
    QClipboard* clipboard = systemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data) return std::nullopt;
    try {
        if (data->hasFormat(kDibMimeType)) {
            const QByteArray bytes = data->data(kDibMimeType);
            // Only the header is needed for the size; whether the rows are all there is not
            // checked here.
            if (size_t(bytes.size()) < size_t(BitmapInfoHeader::kBytes)) return std::nullopt;
            const BitmapInfoHeader head = BitmapInfoHeader::Load(bytesOf(bytes));
            return PictureSize{head.biWidth, head.biHeight};
        }
        // Only the encoding's header is read: the picture itself is made by GetDib.
        if (const QString type = encodedPictureType(*data); !type.isEmpty()) {
            QByteArray bytes = data->data(type);
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            prepareReader(reader, type);
            const QSize size = reader.size();
            // Some encodings do not give a size without decoding; those fall through to the image
            // below.
            if (size.isValid()) return PictureSize{size.width(), size.height()};
        }
        if (data->hasImage()) {
            const QImage image = qvariant_cast<QImage>(data->imageData());
            if (!image.isNull()) return PictureSize{image.width(), image.height()};
        }
    } catch (const std::bad_alloc&) {
    }
    return std::nullopt;
}

// Goes by the offered types alone and decodes nothing, so GetDib may still come back empty after a
// true.
bool QtClipboard::HasDib() const {
    QClipboard* clipboard = systemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && (data->hasFormat(kDibMimeType) || data->hasImage() ||
                    !encodedPictureType(*data).isEmpty());
}
