// Pasting a big picture from another program again and again through the running program,
// and what happens when memory runs out.

#include "LongWorkWait.h"
#include "MemoryLimit.h"
#include "ProgramTest.h"

#include "platform/Prompter.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kPasteWidth = 3000, kPasteHeight = 2000;

class SaidPrompter : public Prompter {
public:
    explicit SaidPrompter(std::vector<std::u16string>& said) : m_said(said) {}
    Answer ShowMessage(std::u16string_view text, Buttons) override {
        m_said.emplace_back(text);
        return kAnswerOk;
    }

private:
    std::vector<std::u16string>& m_said;
};

// A photo-sized PNG from another program, as an image viewer copies it.
void offerForeignPng() {
    QImage image(kPasteWidth, kPasteHeight, QImage::Format_RGB32);
    for (int y = 0; y < kPasteHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kPasteWidth; ++x)
            row[x] = qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100); // fastest compression: a big PNG, as a photo's is
    auto* data = new QMimeData;
    data->setData("image/png", png);
    QGuiApplication::clipboard()->setMimeData(data);
}

class RepeatedPaste : public ProgramTest {
protected:
    void SetUp() override {
        AppParts parts = QuietParts();
        parts.frame.prompter = std::make_unique<SaidPrompter>(said);
        ASSERT_NO_FATAL_FAILURE(StartProgram(std::move(parts)));
        doc = NewPicture(kPasteWidth, kPasteHeight);
        ASSERT_NE(doc, nullptr);
        offerForeignPng();
    }
    void paste() {
        frame->ExecuteCommand(Cmd::kEditPaste);
        EXPECT_TRUE(WaitForLongWork(*frame));
    }

    std::vector<std::u16string> said;
    CVemoDoc* doc = nullptr;
};

} // namespace

// What each paste leaves resident is measured beside its planes in bench/paste_memory.
TEST_F(RepeatedPaste, EachPasteOfABigPictureAddsItsLayerWithoutAWord) {
    constexpr int kPastes = 5;
    for (int i = 0; i < kPastes; ++i)
        paste();
    ASSERT_EQ(doc->GetLayerCount(), 1 + kPastes);
    EXPECT_TRUE(said.empty());
}

TEST_F(RepeatedPaste, FiftyPastesUnderAMemoryLimitAreRefusedWithTheirTextAndNeverAbort) {
    if (!kMemoryLimitsWork) GTEST_SKIP() << "a sanitizer aborts on a failed allocation";
    // A thread of this process is not in the forked child: its write is waited for here, or
    // the child's first worker would take its place and the child's wait would join that.
    doc->FinishHistoryWrites();
    const int code = RunWithMemoryLimit(uint64_t(1024) << 20, [this] {
        for (int i = 0; i < 50; ++i)
            paste();
        const int layers = doc->GetLayerCount();
        if (layers < 2 || layers >= 51) return 1; // some fit, not all
        if (said.empty()) return 2;
        for (const std::u16string& text : said)
            if (text.find(u"3000 x 2000 픽셀") == std::u16string::npos) {
                // The child's answer is a number: what it heard goes to the test's output.
                std::fprintf(stderr, "said instead: %s\n", ToQString(text).toUtf8().constData());
                return 3;
            }
        if (said.size() != size_t(51 - layers)) return 4; // every refused paste said so
        return 0;
    });
    EXPECT_EQ(code, 0);
}
