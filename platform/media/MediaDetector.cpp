#include "platform/media/MediaDetector.h"

#include "platform/DibTypes.h"
#include "platform/media/AviWriter.h"
#include "platform/media/MediaCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace media;

namespace {

// Seeking beats decoding forward only past a few seconds of frames.
constexpr double kForwardDecodeSeconds = 3.0;

struct MemoryReader {
    const uint8_t* bytes;
    size_t size;
    size_t at = 0;

    static int Read(void* opaque, uint8_t* to, int count) {
        auto* r = static_cast<MemoryReader*>(opaque);
        const size_t left = r->size - r->at;
        if (left == 0) return AVERROR_EOF;
        const size_t n = std::min(left, size_t(count));
        std::memcpy(to, r->bytes + r->at, n);
        r->at += n;
        return int(n);
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* r = static_cast<MemoryReader*>(opaque);
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE) return int64_t(r->size);
        int64_t base = whence == SEEK_CUR   ? int64_t(r->at)
                       : whence == SEEK_END ? int64_t(r->size)
                                            : 0;
        if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
        if (offset > int64_t(r->size) || offset < -int64_t(r->size)) return -1;
        const int64_t to = base + offset;
        if (to < 0 || to > int64_t(r->size)) return -1;
        r->at = size_t(to);
        return to;
    }
};

struct IoFreer {
    void operator()(AVIOContext* io) const {
        // FFmpeg may have replaced the buffer while probing: free the one it holds now.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

// Timestamps from a damaged file may be anywhere in 64 bits.
int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

} // namespace

struct MediaDetector::State {
    std::unique_ptr<MemoryReader> memory;
    std::unique_ptr<AVIOContext, IoFreer> io;
    InputPtr input; // after io: closed first
    StreamDecoder video;
    AVStream* stream = nullptr;
    int index = -1;
    int64_t startPts = 0;
    double length = 0;
    double rate = 0;
    PacketPtr packet;
    FramePtr current; // the last frame decoded at or before the last target
    FramePtr pending; // a frame decoded past the last target, kept for the next one
    bool haveCurrent = false;
    bool havePending = false;
    bool ended = false;
    ScalePtr scale;
    std::vector<uint8_t> scaled; // swscale's padded rows
    int turns = 0;               // quarter turns clockwise that show the pictures upright
    std::vector<uint8_t> stored; // a frame scaled as stored, before its turn

    ~State() {
        video = StreamDecoder();
        input.reset();
    }

    bool setUp() {
        if (!input || video.Open(input.get(), AVMEDIA_TYPE_VIDEO) != 0) return false;
        index = video.Index();
        stream = video.Stream();
        if (!VideoSizeAcceptable(stream->codecpar->width, stream->codecpar->height)) return false;
        turns = StreamQuarterTurns(stream);
        startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        const double tb = av_q2d(stream->time_base);
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            length = double(stream->duration) * tb;
        else if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
            length = double(input->duration) / AV_TIME_BASE;
        if (!std::isfinite(length) || length < 0) length = 0;
        const AVRational guessed = av_guess_frame_rate(input.get(), stream, nullptr);
        rate = guessed.num > 0 && guessed.den > 0 ? av_q2d(guessed) : 0;
        if (rate > 0 && rate * tb > 1e-12) frameTicks = int64_t(std::min(1.0 / (rate * tb), 1e12));
        packet.reset(av_packet_alloc());
        current.reset(av_frame_alloc());
        pending.reset(av_frame_alloc());
        if (!packet || !current || !pending) return false;
        measureLengthFromTail();
        return true;
    }

    int64_t ptsAfterDts = 0; // how far presentation trails decoding, seen on frames with both
    int64_t frameTicks = 0;  // one frame in the stream's time base, when the rate is known
    int64_t pendingTime = AV_NOPTS_VALUE;
    int64_t currentTime = AV_NOPTS_VALUE;

    // A frame's presentation time. MPEG program streams leave the time off some packets and
    // the frames drained at the end have none: those follow the frame before.
    int64_t timeOfDecoded(const AVFrame* f) const {
        if (f->pts != AV_NOPTS_VALUE) return f->pts;
        if (f->pkt_dts != AV_NOPTS_VALUE) return saturatingAdd(f->pkt_dts, ptsAfterDts);
        if (f->best_effort_timestamp != AV_NOPTS_VALUE) return f->best_effort_timestamp;
        if (currentTime != AV_NOPTS_VALUE) return saturatingAdd(currentTime, frameTicks);
        return AV_NOPTS_VALUE;
    }

    // Program and transport streams only estimate their length from the times near the end,
    // and miss packets that carry no presentation time: read the tail and take the video's
    // own last time.
    void measureLengthFromTail() {
        if (input->duration_estimation_method != AVFMT_DURATION_FROM_PTS || !input->pb ||
            !(input->pb->seekable & AVIO_SEEKABLE_NORMAL))
            return;
        const int64_t size = avio_size(input->pb);
        if (size <= 0) return;
        const int64_t from = std::max<int64_t>(0, size - (int64_t(1) << 20));
        if (av_seek_frame(input.get(), -1, from, AVSEEK_FLAG_BYTE) < 0) return;
        int64_t end = AV_NOPTS_VALUE;
        int64_t offset = 0;
        const int64_t frame = frameTicks;
        while (ReadPacket(input.get(), packet.get()) == ReadStep::kPacket) {
            if (packet->stream_index == index) {
                const int64_t step = packet->duration > 0 ? packet->duration : frame;
                int64_t gap;
                if (packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE &&
                    !__builtin_sub_overflow(packet->pts, packet->dts, &gap))
                    offset = gap;
                const int64_t shown = packet->pts != AV_NOPTS_VALUE ? packet->pts
                                      : packet->dts != AV_NOPTS_VALUE
                                          ? saturatingAdd(packet->dts, offset)
                                          : AV_NOPTS_VALUE;
                if (shown != AV_NOPTS_VALUE) {
                    const int64_t last = saturatingAdd(shown, step);
                    if (end == AV_NOPTS_VALUE || last > end) end = last;
                }
            }
            av_packet_unref(packet.get());
        }
        if (end != AV_NOPTS_VALUE && end > startPts) {
            const double seconds = (double(end) - double(startPts)) * av_q2d(stream->time_base);
            if (std::isfinite(seconds) && seconds > 0) length = seconds;
        }
        av_seek_frame(input.get(), index, startPts, AVSEEK_FLAG_BACKWARD);
        video.Flush();
    }

    // Decodes the next frame into pending; false at the end or on a read error.
    bool decodeNext() {
        StreamDecoder::Step step;
        // A read error ends the file: what the decoder holds still comes out.
        while ((step = video.Next(pending.get())) == StreamDecoder::Step::kReadError) {
        }
        if (step != StreamDecoder::Step::kFrame) {
            ended = true;
            return false;
        }
        int64_t gap;
        if (pending->pts != AV_NOPTS_VALUE && pending->pkt_dts != AV_NOPTS_VALUE &&
            !__builtin_sub_overflow(pending->pts, pending->pkt_dts, &gap))
            ptsAfterDts = gap;
        pendingTime = timeOfDecoded(pending.get());
        havePending = true;
        return true;
    }

    void promotePending() {
        std::swap(current, pending);
        currentTime = pendingTime;
        av_frame_unref(pending.get());
        havePending = false;
        haveCurrent = true;
    }

    void seekBefore(int64_t target) {
        av_seek_frame(input.get(), index, target, AVSEEK_FLAG_BACKWARD);
        video.Flush();
        av_frame_unref(current.get());
        av_frame_unref(pending.get());
        haveCurrent = havePending = ended = false;
        currentTime = pendingTime = AV_NOPTS_VALUE;
    }

    // Reads forward until current is the frame shown at target: the last one not later than
    // it, or the first of the stream when even that is later.
    bool advanceTo(int64_t target) {
        for (;;) {
            if (!havePending && (ended || !decodeNext())) return haveCurrent;
            const int64_t t = pendingTime;
            if (haveCurrent && t != AV_NOPTS_VALUE && t > target) return true;
            promotePending();
            if (t == target) return true;
        }
    }

    bool frameAt(double seconds) {
        const double tb = av_q2d(stream->time_base);
        if (!(tb > 0)) return false;
        const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e7) : 0.0;
        const double ticks = std::min(clamped / tb, 4e18);
        const int64_t target = saturatingAdd(startPts, int64_t(ticks));
        const double near = kForwardDecodeSeconds / tb;
        const int64_t here = haveCurrent ? currentTime : AV_NOPTS_VALUE;
        const bool behind = here != AV_NOPTS_VALUE && target < here;
        const bool farAhead =
            here != AV_NOPTS_VALUE && !ended && double(target) - double(here) > near;
        if (behind || farAhead) {
            // Some demuxers (MPEG-PS, MPEG-TS) land up to a GOP after the target, and near the
            // end nothing decodes: step further back, and last from the start, until the
            // first frame is not later than the target.
            int64_t back = 0;
            for (int attempt = 0; attempt < 5; ++attempt) {
                seekBefore(attempt == 4 ? startPts : saturatingAdd(target, -back));
                decodeNext();
                if (havePending && pendingTime <= target) break;
                back = back == 0 ? int64_t(std::min(1.0 / tb, 1e15)) : back * 4;
            }
        }
        return advanceTo(target);
    }
};

MediaDetector::MediaDetector() = default;
MediaDetector::~MediaDetector() = default;

bool MediaDetector::Open(const std::string& path) {
    m_state = std::make_unique<State>();
    m_state->input = OpenInputFile(path);
    if (!m_state->setUp()) {
        m_state.reset();
        return false;
    }
    return true;
}

double MediaDetector::SoundLength(const std::string& path) {
    const InputPtr input = OpenInputFile(path);
    if (!input) return 0;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return 0;
    const AVStream* stream = input->streams[index];
    if (!HasDecoder(stream)) return 0;
    double length = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        length = double(stream->duration) * av_q2d(stream->time_base);
    else if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        length = double(input->duration) / AV_TIME_BASE;
    return std::isfinite(length) && length > 0 ? length : 0;
}

bool MediaDetector::OpenMemory(const uint8_t* bytes, size_t size) {
    m_state = std::make_unique<State>();
    State& s = *m_state;
    s.memory = std::make_unique<MemoryReader>(MemoryReader{bytes, size});
    constexpr int kBufferSize = 1 << 15;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    if (!buffer) return false;
    AVIOContext* io = avio_alloc_context(buffer, kBufferSize, 0, s.memory.get(), MemoryReader::Read,
                                         nullptr, MemoryReader::Seek);
    if (!io) {
        av_free(buffer);
        m_state.reset();
        return false;
    }
    s.io.reset(io);
    s.input = OpenInputIo(io);
    if (!s.setUp()) {
        m_state.reset();
        return false;
    }
    return true;
}

double MediaDetector::StreamLength() const {
    return m_state ? m_state->length : 0;
}
double MediaDetector::FrameRate() const {
    return m_state ? m_state->rate : 0;
}
int MediaDetector::Width() const {
    if (!m_state) return 0;
    const AVCodecParameters* par = m_state->stream->codecpar;
    return m_state->turns % 2 ? par->height : par->width;
}
int MediaDetector::Height() const {
    if (!m_state) return 0;
    const AVCodecParameters* par = m_state->stream->codecpar;
    return m_state->turns % 2 ? par->width : par->height;
}

int64_t MediaDetector::BitmapBitsSize(int width, int height) {
    if (!VideoSizeAcceptable(width, height)) return 0;
    return BitmapInfoHeader::kBytes + RowBytes24(width) * height;
}

bool MediaDetector::GetBitmapBits(double t, int width, int height, std::vector<uint8_t>& block) {
    const int64_t size = BitmapBitsSize(width, height);
    if (!m_state || size == 0) return false;
    State& s = *m_state;
    if (!s.frameAt(t)) return false;
    const AVFrame* f = s.current.get();
    if (!VideoSizeAcceptable(f->width, f->height) || f->format < 0) return false;
    // A turned movie is scaled as it is stored, to the size that the turn makes width x height.
    const bool odd = s.turns % 2 != 0;
    const int storedWidth = odd ? height : width, storedHeight = odd ? width : height;
    s.scale.reset(sws_getCachedContext(s.scale.release(), f->width, f->height,
                                       AVPixelFormat(f->format), storedWidth, storedHeight,
                                       AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!s.scale) return false;
    block.assign(size_t(size), 0);
    BitmapInfoHeader header;
    header.biSize = BitmapInfoHeader::kBytes;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = kBiRgb;
    header.biSizeImage = uint32_t(size - BitmapInfoHeader::kBytes);
    header.Store(block.data());
    const int rowBytes = int(RowBytes24(width));
    // Bottom-up: the top row of the picture is the last row of the block.
    uint8_t* top = block.data() + BitmapInfoHeader::kBytes + int64_t(height - 1) * rowBytes;
    if (s.turns == 0)
        return ScaleIntoRows(s.scale.get(), f, width, height, 3, top, -rowBytes, s.scaled);
    const ptrdiff_t storedRow = ptrdiff_t(storedWidth) * 3;
    s.stored.resize(size_t(storedRow * storedHeight));
    if (!ScaleIntoRows(s.scale.get(), f, storedWidth, storedHeight, 3, s.stored.data(), storedRow,
                       s.scaled))
        return false;
    TurnPixels(s.stored.data(), storedRow, storedWidth, storedHeight, 3, s.turns, top, -rowBytes);
    return true;
}
