// A paste of a picture on the clipboard that cannot be read, through the running program.

#include "LongWorkWait.h"
#include "ProgramTest.h"

#include "platform/ByteOrder.h"
#include "platform/DibTypes.h"
#include "platform/Prompter.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/DocumentTexts.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Answers OK at once, so a message never waits for a user, and keeps the text for the test.
class HeardPrompter : public Prompter {
public:
    // The program takes ownership of the prompter, so the texts go to a vector that the fixture
    // keeps.
    explicit HeardPrompter(std::vector<std::u16string>& heard) : m_heard(heard) {}
    Answer ShowMessage(std::u16string_view text, Buttons) override {
        // Copied, because the view need not stay valid after the call.
        m_heard.emplace_back(text);
        return kAnswerOk;
    }

private:
    std::vector<std::u16string>& m_heard;
};

QByteArray pngOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(200, 100, 50));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A block under the program's own type, as another running copy would put it there.
QByteArray dibOf(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                 size_t rowBytes) {
    BitmapInfoHeader head;
    head.biSize = 40;
    head.biWidth = width;
    head.biHeight = height;
    head.biPlanes = 1;
    head.biBitCount = bits;
    head.biCompression = compression;
    head.biXPelsPerMeter = 2835;
    head.biYPelsPerMeter = 2835;
    // rowBytes is independent of the size in the header, which lets a block claim more than it
    // holds: 50 by 50 at 32 bits needs 10000 bytes of rows, and a case below gives it 100. The
    // rows are zeros.
    QByteArray block(qsizetype(BitmapInfoHeader::kBytes + rowBytes), '\0');
    head.Store(reinterpret_cast<uint8_t*>(block.data()));
    return block;
}

// The clipboard takes ownership of the QMimeData, so it is not deleted here.
void offer(const char* type, const QByteArray& bytes) {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(type), bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

class DamagedPaste : public ProgramTest {
protected:
    void SetUp() override {
        AppParts parts = QuietParts();
        // The prompter has to be in place before StartProgram, which takes the parts by move.
        parts.frame.prompter = std::make_unique<HeardPrompter>(heard);
        ASSERT_NO_FATAL_FAILURE(StartProgram(std::move(parts)));
        doc = NewPicture(64, 48);
        ASSERT_NE(doc, nullptr);
    }
    // The paste may still be at work when ExecuteCommand returns; waiting here lets the callers
    // check its final result.
    void paste() {
        frame->ExecuteCommand(Cmd::kEditPaste);
        EXPECT_TRUE(WaitForLongWork(*frame));
    }

    std::vector<std::u16string> heard;
    CVemoDoc* doc = nullptr;
};

} // namespace

TEST_F(DamagedPaste, APictureThatCannotBeReadIsSaidOnceWithTheReadersReasonAndChangesNothing) {
    const QByteArray png = pngOf(40, 30);
    struct Case {
        const char* name;
        const char* type;
        QByteArray bytes;
        const char* reason; // part of the reader's own text; null: any
    };
    // Each case is broken in one way. The huge block claims 100000 x 100000 x 4 bytes and brings
    // 64; left(12) cuts inside the 40-byte header. The block with compression 7 has all its rows,
    // 4 of 12 bytes each, so the compression is left as the thing to refuse.
    const Case cases[] = {
        {"a truncated PNG", "image/png", png.left(png.size() / 2), nullptr},
        {"a 1-byte BMP", "image/bmp", QByteArray(1, 'B'), nullptr},
        {"a JPEG that is none", "image/jpeg", QByteArray("not a JPEG at all"), nullptr},
        {"a block claiming a huge size", QtClipboard::kDibMimeType,
         dibOf(100000, 100000, 32, kBiRgb, 64), "image too large"},
        {"a block shorter than its rows", QtClipboard::kDibMimeType,
         dibOf(50, 50, 32, kBiRgb, 100), "shorter than its rows"},
        {"a block shorter than its header", QtClipboard::kDibMimeType,
         dibOf(50, 50, 32, kBiRgb, 0).left(12), "shorter than its header"},
        {"a block of an unknown compression", QtClipboard::kDibMimeType,
         dibOf(4, 4, 24, 7, 4 * 12), "compression"},
    };
    // Taken once before the loop, so a change made by one case would also show in those after it.
    const int layers = doc->GetLayerCount();
    const int position = doc->History().Position();
    const bool modified = doc->IsModified();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so a size of 1 below means one message for this paste.
        heard.clear();
        offer(c.type, c.bytes);
        paste();
        ASSERT_EQ(heard.size(), 1u);
        const std::u16string& text = heard[0];
        // The message is the program's own sentence, a newline, a mark and then the reader's
        // reason.
        const std::u16string lead =
            std::u16string(DocumentText::kClipboardUnreadable) + u"\n" +
            std::u16string(DocumentText::kLibraryTextMark);
        // Fatal on purpose: substr(lead.size()) below would throw if the text were shorter than
        // the lead.
        ASSERT_EQ(text.substr(0, lead.size()), lead) << ToQString(text).toStdString();
        const std::string reason = ToQString(text.substr(lead.size())).toStdString();
        EXPECT_FALSE(reason.empty());
        if (c.reason) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
        EXPECT_EQ(doc->GetLayerCount(), layers);
        EXPECT_EQ(doc->History().Position(), position);
        EXPECT_EQ(doc->IsModified(), modified);
    }

    // Text alone is no picture: the paste does nothing, as ever, and says nothing.
    heard.clear();
    // Replaces the damaged picture from the last case, so the clipboard offers no image type.
    QGuiApplication::clipboard()->setText(QStringLiteral("only words"));
    paste();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(doc->GetLayerCount(), layers);

    // A whole picture in the same encodings still pastes, without a word.
    offer("image/png", png);
    // These are the bytes whose first half was refused above, so that refusal came from the cut
    // and not from the picture.
    paste();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(doc->GetLayerCount(), layers + 1);
}
