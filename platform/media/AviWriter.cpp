/*
 * Takes 24-bit bottom-up frames and writes them as one MPEG-4 video stream of an AVI file.
 * AppendFrame turns the frame if asked, then the state picks the handler: the first frame opens
 * encoder, scaler and file at its own size, and later frames must match that size. Pixels pass
 * from the caller's rows through swscale into the encoder's picture and on into the output. The
 * frame index doubles as the timestamp, so it advances after a successful write. A failed open or
 * write releases the streams and closes the writer, which discards the unfinished file; Finish
 * must succeed for the file to stay.
 */
#include "platform/media/AviWriter.h"

#include "platform/Prompter.h"
#include "platform/Utf.h"
#include "platform/media/MediaCommon.h"

#include <cstring>
#include <vector>

namespace {

constexpr char16_t kFileInUse[] = u"현재 파일(%s)은 사용중입니다.";
constexpr char16_t kNoCodec[] =
    u"무비작성에 필요한 xvid 코덱이 설치되어 있지 않습니다. \n\r 지금 다운로드하시겠습니까?";
constexpr char16_t kFormatMismatch[] = u"영상과 코덱의 형식이 일치하지 않습니다.";
constexpr char16_t kWriteFailed[] = u"동영상 파일에 스트림 출력 문제로 진행이 불가합니다.";

} // namespace

// What exists between the first frame and ReleaseAll. The stream pointer is not owned here: it
// belongs to the output's format context and goes with it.
struct CAviWriter::Streams {
    media::Output output;
    media::Mpeg4Encoder encoder;
    AVStream* stream = nullptr;
    media::ScalePtr scale;
    std::vector<uint8_t> copy; // a frame that ends at the end of a page
};

// Both buffers are bottom-up with padded rows. In a 3 x 2 frame the pixel at x 0, y 0 (bottom
// left) lands in row 3 - 1 - 0 = 2, column 0 of the 2 x 3 result, its top left. Source rows take
// 12 bytes and turned rows 8. The padding of the turned rows is not written, and the two buffers
// must not overlap.
void TurnFrameClockwise(int width, int height, const uint8_t* bits, uint8_t* turned) {
    const int64_t sourceRow = RowBytes24(width);
    const int64_t turnedRow = RowBytes24(height);
    // Row starts first, so that the inner loop does no multiplication.
    std::vector<const uint8_t*> from(static_cast<size_t>(height));
    std::vector<uint8_t*> to(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y)
        from[size_t(y)] = bits + y * sourceRow;
    for (int r = 0; r < width; ++r)
        to[size_t(r)] = turned + r * turnedRow;
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = from[size_t(y)];
        for (int x = 0; x < width; ++x, s += 3)
            std::memcpy(to[size_t(width - 1 - x)] + y * 3, s, 3);
    }
}

bool AviWriterHost::HasCompressor(uint32_t) const {
    return media::Mpeg4Encoder::Available();
}

CAviWriter::CAviWriter(std::string fileName, uint32_t codec, AviWriterHost& host)
    : m_host(host), m_fileName(std::move(fileName)), m_codec(codec) {}

CAviWriter::~CAviWriter() {
    ReleaseAll();
}

// Can be called repeatedly. Dropping the streams destroys the output, which deletes a file that
// was opened but not finished; after a successful finish there is nothing left to discard.
void CAviWriter::ReleaseAll() {
    m_nState = State::kClosed;
    m_streams.reset();
}

void CAviWriter::showMessage(std::u16string_view text) {
    m_host.GetPrompter().ShowMessage(text, Prompter::kButtonsOk);
}

int32_t CAviWriter::AppendFrame(bool allowTurn, int width, int height, const uint8_t* bits,
                                int bitCount) {
    if (m_nState == State::kClosed) return kAviFail;
    const bool turn = allowTurn && m_host.IsRotateChecked();
    auto handle = [&](int w, int h, const uint8_t* b) {
        return m_nState == State::kWaitingForFirst ? appendFirstBits(w, h, b, bitCount)
                                                   : appendBits(w, h, b, bitCount);
    };
    // A frame that cannot be turned goes on as it is, so that the handler reports the failure in
    // its usual way and the turn below does not read through a null or wrongly sized buffer.
    if (!turn || !bits || bitCount != 24 || frameSizeRefused(width, height))
        return handle(width, height, bits);
    std::vector<uint8_t> turned(size_t(RowBytes24(height) * width));
    TurnFrameClockwise(width, height, bits, turned.data());
    // Width and height change places. The turned buffer need only live through this call, because
    // the handler converts the pixels into the encoder's own picture.
    return handle(height, width, turned.data());
}

bool CAviWriter::frameSizeRefused(int width, int height) {
    return !media::VideoSizeAcceptable(width, height);
}

// openStreams has already told the user what went wrong, so this just clears the log and closes.
// The state moves to kWriting after the header is out, and the same frame then takes the path of
// the later ones.
int32_t CAviWriter::appendFirstBits(int width, int height, const uint8_t* bits, int bitCount) {
    if (openStreams(width, height, bitCount) != kAviOk) {
        m_host.ClearLog();
        ReleaseAll();
        return kAviFail;
    }
    m_nState = State::kWriting;
    return appendBits(width, height, bits, bitCount);
}

int32_t CAviWriter::openStreams(int width, int height, int bitCount) {
    // The frame must be one the encoder can take before anything is opened.
    if (bitCount != 24 || frameSizeRefused(width, height)) {
        showMessage(kFormatMismatch);
        return kAviFail;
    }
    // Kept in the member from the start, so that the caller's ReleaseAll cleans up whichever step
    // below fails.
    m_streams = std::make_unique<Streams>();
    Streams& s = *m_streams;
    if (!s.output.Create(m_fileName) || !s.output.OpenFile()) {
        std::u16string text = kFileInUse;
        text.replace(text.find(u"%s"), 2, Utf8ToUtf16(m_fileName));
        showMessage(text);
        return kAviFail;
    }
    // The container decides whether codec headers belong in the file header, so the output must
    // exist before the encoder is opened.
    const bool globalHeader = (s.output.Get()->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    const media::Mpeg4Encoder::OpenResult opened =
        m_host.HasCompressor(m_codec) ? s.encoder.Open(width, height, m_codec, globalHeader)
                                      : media::Mpeg4Encoder::OpenResult::kNoEncoder;
    switch (opened) {
    case media::Mpeg4Encoder::OpenResult::kOk:
        break;
    case media::Mpeg4Encoder::OpenResult::kNoEncoder:
        if (!m_bCodecAsked) {
            m_bCodecAsked = true;
            if (m_host.GetPrompter().ShowMessage(kNoCodec, Prompter::kButtonsOkCancel) ==
                Prompter::kAnswerOk)
                m_host.DownloadCodec();
        }
        // Even when the user accepts the download, this writer fails and is closed by the caller.
        return kAviFail;
    case media::Mpeg4Encoder::OpenResult::kRefused:
        showMessage(kFormatMismatch);
        return kAviFail;
    }
    s.stream = avformat_new_stream(s.output.Get(), nullptr);
    if (!s.stream || avcodec_parameters_from_context(s.stream->codecpar, s.encoder.Context()) < 0) {
        showMessage(kFormatMismatch);
        return kAviFail;
    }
    s.stream->codecpar->codec_tag = m_codec;
    // Set before the header is written. Writing the header may settle on another time base, which
    // is why packets are rescaled as they go out.
    s.stream->time_base = AVRational{media::kNtscSeconds, media::kNtscFrames};
    s.stream->avg_frame_rate = AVRational{media::kNtscFrames, media::kNtscSeconds};
    s.scale.reset(sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!s.scale) {
        showMessage(kFormatMismatch);
        return kAviFail;
    }
    if (!media::WriteHeader(s.output)) {
        showMessage(kWriteFailed);
        return kAviFail;
    }
    m_nWidth = width;
    m_nHeight = height;
    return kAviOk;
}

// Needs open streams, which both callers ensure. Null bits, another depth or a size other than the
// first frame's counts as a write failure and ends the movie.
int32_t CAviWriter::appendBits(int width, int height, const uint8_t* bits, int bitCount) {
    Streams& s = *m_streams;
    bool good = bits && bitCount == 24 && width == m_nWidth && height == m_nHeight;
    if (good) {
        AVFrame* picture = s.encoder.Picture();
        good = picture != nullptr;
        if (good) {
            // Bottom-up rows: start at the last row and step backwards.
            const int rowBytes = int(RowBytes24(width));
            // swscale reads whole blocks of pixels, so past the end of the row it takes
            // first: the top row, last in memory. Past a frame that ends at the end of a page
            // that read faults, so such a frame is read from a copy with room after it.
            constexpr uintptr_t kPage = 4096, kReadSlack = 64;
            const size_t size = size_t(int64_t(rowBytes) * height);
            const uintptr_t endInPage = uintptr_t(bits + size) % kPage;
            // A 640 x 480 frame has 921600 bytes, exactly 225 pages, so from a page-aligned buffer
            // endInPage is 0 and the frame is copied. The other case is an end with fewer than 64
            // bytes left in its page.
            if (endInPage == 0 || endInPage > kPage - kReadSlack) {
                s.copy.resize(size + kReadSlack);
                std::memcpy(s.copy.data(), bits, size);
                bits = s.copy.data();
            }
            // At 640 x 480 this is byte 479 * 1920 = 919680, and the stride of -1920 walks down
            // the picture to byte 0.
            const uint8_t* top = bits + int64_t(height - 1) * rowBytes;
            const int stride = -rowBytes;
            sws_scale(s.scale.get(), &top, &stride, 0, height, picture->data, picture->linesize);
            good = s.encoder.Encode(s.output, s.stream, m_nFrameIndex);
        }
    }
    if (!good) {
        showMessage(kWriteFailed);
        ReleaseAll();
        return kAviFail;
    }
    ++m_nFrameIndex;
    return kAviOk;
}

// Before the first frame this fails without a message and leaves the writer waiting, so a first
// frame can still follow.
int32_t CAviWriter::RepeatLastFrame() {
    if (m_nState != State::kWriting) return kAviFail;
    Streams& s = *m_streams;
    if (!s.encoder.Repeat(s.output, s.stream, m_nFrameIndex)) {
        showMessage(kWriteFailed);
        ReleaseAll();
        return kAviFail;
    }
    ++m_nFrameIndex;
    return kAviOk;
}

bool CAviWriter::Finish() {
    if (m_nState != State::kWriting) {
        ReleaseAll();
        return false;
    }
    Streams& s = *m_streams;
    // The encoder's remaining packets must be out before the trailer. If the flush fails, the
    // output is not finished and ReleaseAll discards the file.
    const bool good = s.encoder.Flush(s.output, s.stream) && s.output.Finish();
    if (!good) showMessage(kWriteFailed);
    ReleaseAll();
    return good;
}
