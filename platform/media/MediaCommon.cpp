/*
 * Wraps FFmpeg for reading media files and writing MPEG-4 AVI movies. Input is opened with
 * restricted protocols and formats, then StreamDecoder pulls packets and hands out the frames of
 * one stream. On the writing side the order is Output::Create, OpenFile, WriteHeader, encoded
 * packets, Output::Finish; an output dropped before that deletes its file. Mpeg4Encoder makes each
 * frame a key frame and keeps the last packet, so a repeated frame can be written again with just
 * its times patched by SetMpeg4FrameTime. Failures come back as return values, and many are also
 * logged through DebugPrintError.
 */
#include "platform/media/MediaCommon.h"

#include "platform/CheckedSize.h"
#include "platform/media/DebugPrintf.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

// The demuxers of the kinds of file the movie maker offers; anything else is refused
// before a parser of another format sees the bytes.
constexpr const char* kFormatWhitelist = "avi,mpeg,mpegts,mpegvideo,mp3,asf,wav,ogg,flac,mov";

std::string fileUrl(const std::string& path) {
    // A name like "rtp:x" or "concat:a|b" is a file name here, never a protocol.
    return "file:" + path;
}

// stat follows links, so a link to a regular file passes, while directories, pipes and devices do
// not.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Takes over the context in every outcome: a failed open frees it, and after a successful one the
// smart pointer closes it, also when no stream information is found. The error is written on
// failure and left alone on success.
InputPtr finishOpen(AVFormatContext* context, const char* url, int* error = nullptr) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
    const int opened = avformat_open_input(&context, url, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) { // FFmpeg freed the context
        if (error) *error = opened;
        return nullptr;
    }
    InputPtr input(context);
    if (const int found = avformat_find_stream_info(input.get(), nullptr); found < 0) {
        if (error) *error = found;
        return nullptr;
    }
    return input;
}

} // namespace

InputPtr OpenInputFile(const std::string& path, int* error) {
    RouteFfmpegLog();
    if (path.empty() || !isRegularFile(path)) {
        if (error) *error = AVERROR(ENOENT);
        return nullptr;
    }
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        if (error) *error = AVERROR(ENOMEM);
        return nullptr;
    }
    const std::string url = fileUrl(path);
    return finishOpen(context, url.c_str(), error);
}

// The caller keeps ownership of io: with the custom-I/O flag FFmpeg does not close it along with
// the input. It must therefore outlive the returned input and be freed by the caller afterwards.
InputPtr OpenInputIo(AVIOContext* io) {
    RouteFfmpegLog();
    AVFormatContext* context = avformat_alloc_context();
    if (!context) return nullptr;
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    return finishOpen(context, "");
}

bool HasDecoder(const AVStream* stream) {
    return stream && avcodec_find_decoder(stream->codecpar->codec_id) != nullptr;
}

// ---- StreamDecoder

int StreamDecoder::Open(AVFormatContext* input, AVMediaType type) {
    // Everything from an earlier use is cleared first, so the object can be opened again on
    // another input. The input is borrowed and must outlive the decoding.
    m_input = input;
    m_stream = nullptr;
    m_decoder.reset();
    m_draining = m_readFirst = false;
    if (!input) return AVERROR(EINVAL);
    m_index = av_find_best_stream(input, type, -1, -1, nullptr, 0);
    // A negative index is FFmpeg's own error code, here for no stream of this type.
    if (m_index < 0) return m_index;
    m_stream = input->streams[m_index];
    const AVCodec* codec = avcodec_find_decoder(m_stream->codecpar->codec_id);
    if (!codec) return AVERROR_DECODER_NOT_FOUND;
    m_decoder.reset(avcodec_alloc_context3(codec));
    m_packet.reset(av_packet_alloc());
    if (!m_decoder || !m_packet) return AVERROR(ENOMEM);
    if (const int r = avcodec_parameters_to_context(m_decoder.get(), m_stream->codecpar); r < 0)
        return r;
    // Zero lets FFmpeg choose the number of threads.
    m_decoder->thread_count = 0;
    m_decoder->pkt_timebase = m_stream->time_base;
    if (const int r = avcodec_open2(m_decoder.get(), codec, nullptr); r < 0) {
        // An unopened decoder must not stay behind, because Flush takes a non-null one as usable.
        m_decoder.reset();
        return r;
    }
    return 0;
}

// The end of the file is an ordinary result and is not logged; other failures are.
ReadStep ReadPacket(AVFormatContext* input, AVPacket* packet) {
    const int result = av_read_frame(input, packet);
    if (result == AVERROR_EOF) return ReadStep::kEnd;
    if (result < 0) {
        DebugPrintError(result, "av_read_frame");
        return ReadStep::kError;
    }
    return ReadStep::kPacket;
}

// Asks the decoder for a frame first and reads a packet when it wants more input. One packet may
// give no frame or several, so the loop runs until there is a frame or a reason to stop. Open must
// have succeeded before.
StreamDecoder::Step StreamDecoder::Next(AVFrame* frame, JobControl* control) {
    for (;;) {
        if (!m_readFirst) {
            const int got = avcodec_receive_frame(m_decoder.get(), frame);
            if (got == 0) return Step::kFrame;
            // While draining, a decoding error counts as the end, as no further packet could move
            // the decoder past it.
            if (got == AVERROR_EOF || (got != AVERROR(EAGAIN) && m_draining)) return Step::kEnd;
            if (got != AVERROR(EAGAIN)) {
                // The next call starts by reading a packet instead of asking the decoder again, so
                // the caller can go on after a damaged frame.
                m_readFirst = true;
                return Step::kDecodeError;
            }
        }
        m_readFirst = false;
        if (m_draining) return Step::kEnd;
        if (control && control->cancel) return Step::kCancelled;
        const ReadStep read = ReadPacket(m_input, m_packet.get());
        if (read != ReadStep::kPacket) {
            // What the decoder still holds comes out before the end.
            avcodec_send_packet(m_decoder.get(), nullptr);
            // After a read error the caller hears of it once; calls after that return the frames
            // the decoder still held and then kEnd.
            m_draining = true;
            if (read == ReadStep::kError) return Step::kReadError;
            continue;
        }
        // Packets of other streams count as progress too, although they are dropped below.
        if (control) ++control->progress;
        if (m_packet->stream_index == m_index) avcodec_send_packet(m_decoder.get(), m_packet.get());
        av_packet_unref(m_packet.get());
    }
}

// For use after a seek: drops the frames in flight and leaves draining mode, so the decoder
// accepts packets again. The position in the input is not touched.
void StreamDecoder::Flush() {
    if (m_decoder) avcodec_flush_buffers(m_decoder.get());
    m_draining = m_readFirst = false;
}

bool VideoSizeAcceptable(int width, int height) {
    return PictureSizeError(width, height) == nullptr;
}

// Scales into padded scratch rows and copies just the real pixels out, so that swscale's writes
// past a row end do not reach the caller's memory. At width 100 and 3 bytes a pixel, 300 bytes are
// used and a scratch row takes 320 + 64 = 384. The stride may be negative for bottom-up rows. The
// caller keeps scratch so its memory can serve the next frame.
bool ScaleIntoRows(SwsContext* scale, const AVFrame* frame, int width, int height, int pixelBytes,
                   uint8_t* rows, ptrdiff_t stride, std::vector<uint8_t>& scratch) {
    if (!scale || !frame || !rows || width <= 0 || height <= 0 || pixelBytes <= 0) return false;
    // A whole AVX-512 block of slack after every row, and rows that start 64-byte aligned
    // relative to the first.
    constexpr int64_t kSlack = 64;
    const int64_t used = int64_t(width) * pixelBytes;
    const int64_t padded = (used + kSlack - 1) / kSlack * kSlack + kSlack;
    // swscale takes line sizes as int, so a larger row could not be described to it.
    if (padded > INT32_MAX) return false;
    scratch.resize(size_t(padded * height + kSlack));
    uint8_t* to = scratch.data();
    const int lineSize = int(padded);
    if (sws_scale(scale, frame->data, frame->linesize, 0, frame->height, &to, &lineSize) != height)
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(rows + y * stride, scratch.data() + y * padded, size_t(used));
    return true;
}

// ---- Turned pictures

int StreamQuarterTurns(const AVStream* stream) {
    // Gives the clockwise quarter turns, 0 to 3, needed to show the picture upright. A display
    // matrix wins over the "rotate" tag, and with neither the answer is 0.
    if (!stream) return 0;
    double clockwise = 0;
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 30, 100)
    const AVPacketSideData* side =
        av_packet_side_data_get(stream->codecpar->coded_side_data,
                                stream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    const uint8_t* matrix = side ? side->data : nullptr;
    const size_t size = side ? side->size : 0;
#else
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
#endif
    if (matrix && size >= 9 * sizeof(int32_t)) {
        int32_t values[9];
        // Copied out because the side data is a plain byte buffer, with no promise of alignment
        // for int32_t.
        std::memcpy(values, matrix, sizeof values);
        // The matrix turns counter-clockwise by the angle it gives.
        clockwise = -av_display_rotation_get(values);
    } else if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "rotate", nullptr, 0)) {
        clockwise = std::strtod(tag->value, nullptr);
    }
    // A matrix that cannot be inverted gives NaN, and a tag may hold any number; both must be
    // caught before lround, whose result is unspecified for values that do not fit.
    if (!std::isfinite(clockwise) || std::fabs(clockwise) > 1e6) return 0;
    // Angles go to the nearest quarter: 100 degrees gives 1. For -90 the remainder is -1, which
    // becomes 3.
    const long turns = std::lround(clockwise / 90.0) % 4;
    return int(turns < 0 ? turns + 4 : turns);
}

// Turns clockwise by turns quarters; the mask maps -1 to 3. With a 3 x 2 source and one turn, the
// result is 2 wide and 3 high: its row 0 starts at the source's x 0, y 1 and steps up one row to x
// 0, y 0. The destination must have room for the swapped size and must not overlap the source.
void TurnPixels(const uint8_t* from, ptrdiff_t fromStride, int width, int height, int pixelBytes,
                int turns, uint8_t* to, ptrdiff_t toStride) {
    turns &= 3;
    const bool odd = turns % 2 != 0;
    const int toWidth = odd ? height : width, toHeight = odd ? width : height;
    const ptrdiff_t pixel = pixelBytes;
    // Along a row of to, the source walks right, up, left or down by the turn.
    const ptrdiff_t step = turns == 0   ? pixel
                           : turns == 1 ? -fromStride
                           : turns == 2 ? -pixel
                                        : fromStride;
    for (int y = 0; y < toHeight; ++y) {
        // The source pixel that lands first in row y, rows counted from the top.
        const int sx = turns == 0 ? 0 : turns == 1 ? y : width - 1 - (turns == 2 ? 0 : y);
        const int sy = turns == 0 ? y : turns == 1 ? height - 1 : turns == 2 ? height - 1 - y : 0;
        const uint8_t* in = from + sy * fromStride + sx * pixel;
        uint8_t* out = to + y * toStride;
        for (int x = 0; x < toWidth; ++x, in += step, out += pixel)
            std::memcpy(out, in, size_t(pixelBytes));
    }
}

// ---- Output

Output::~Output() {
    Discard();
}

// Allocates the AVI context and leaves the disk alone. An output still in progress is discarded
// first.
bool Output::Create(const std::string& path) {
    RouteFfmpegLog();
    Discard();
    m_path = path;
    if (path.empty()) return false;
    return avformat_alloc_output_context2(&m_context, nullptr, "avi", nullptr) >= 0 && m_context;
}

bool Output::OpenFile() {
    if (!m_context) return false;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = fileUrl(m_path);
    const int result = avio_open2(&m_context->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        DebugPrintError(result, "avio_open");
        return false;
    }
    return true;
}

bool WriteHeader(Output& output) {
    if (!output.m_context || !output.m_context->pb) return false;
    const int result = avformat_write_header(output.m_context, nullptr);
    if (result < 0) {
        DebugPrintError(result, "avformat_write_header");
        return false;
    }
    // Finish refuses to work without this mark, since a trailer may not be written before a
    // header.
    output.m_headerWritten = true;
    return true;
}

// The trailer is written before the close, which pushes out what is still buffered, so a full disk
// may show as late as that. Each step's error is noted but the rest still runs, to release
// everything. On failure the file is removed; afterwards the context is null and Discard has
// nothing to do.
bool Output::Finish() {
    if (!m_context || !m_headerWritten) return false;
    bool good = true;
    if (const int result = av_write_trailer(m_context); result < 0) {
        DebugPrintError(result, "av_write_trailer");
        good = false;
    }
    // FFmpeg's I/O context remembers a failed write, so errors of earlier packets are caught here.
    if (m_context->pb && m_context->pb->error < 0) good = false;
    if (const int result = avio_closep(&m_context->pb); result < 0) {
        DebugPrintError(result, "avio_closep");
        good = false;
    }
    avformat_free_context(m_context);
    m_context = nullptr;
    if (!good && isRegularFile(m_path)) unlink(m_path.c_str());
    return good;
}

void Output::Discard() {
    if (!m_context) return;
    // Read before the close sets the pointer to null. If OpenFile failed or was not called, a file
    // already at that path is left alone. The check for a regular file keeps a device node from
    // being unlinked.
    const bool opened = m_context->pb != nullptr;
    avio_closep(&m_context->pb);
    avformat_free_context(m_context);
    m_context = nullptr;
    if (opened && isRegularFile(m_path)) unlink(m_path.c_str());
}

// ---- Mpeg4Encoder

namespace {
constexpr char kMpeg4EncoderName[] = "mpeg4";
}

bool Mpeg4Encoder::Available() {
    return avcodec_find_encoder_by_name(kMpeg4EncoderName) != nullptr;
}

Mpeg4Encoder::OpenResult Mpeg4Encoder::Open(int width, int height, uint32_t fourcc,
                                            bool globalHeader, AVRational timeBase) {
    RouteFfmpegLog();
    const AVCodec* codec = avcodec_find_encoder_by_name(kMpeg4EncoderName);
    if (!codec) return OpenResult::kNoEncoder;
    m_codec.reset(avcodec_alloc_context3(codec));
    m_picture.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    if (!m_codec || !m_picture || !m_packet) return OpenResult::kRefused;
    AVCodecContext* c = m_codec.get();
    c->width = width;
    c->height = height;
    c->time_base = timeBase;
    c->framerate = av_inv_q(timeBase);
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // Key frames throughout and no B-frames: frames do not depend on each other, which is what
    // lets Repeat write the same packet again.
    c->gop_size = 1;
    c->max_b_frames = 0;
    c->flags |= AV_CODEC_FLAG_QSCALE;
    // A constant quantiser of 3, in the lambda units FFmpeg uses for quality. Encode copies it to
    // each frame.
    c->global_quality = FF_QP2LAMBDA * 3;
    c->codec_tag = fourcc;
    c->thread_count = 0;
    // Puts the codec headers into the extradata instead of the packets, for containers that ask
    // for it.
    if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int result = avcodec_open2(c, codec, nullptr); result < 0) {
        DebugPrintError(result, "avcodec_open2");
        return OpenResult::kRefused;
    }
    AVFrame* f = m_picture.get();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f, 0) < 0) return OpenResult::kRefused;
    return OpenResult::kOk;
}

// The encoder may still hold a reference to the last picture; in that case the frame gets a new
// buffer, so filling it does not alter what is being encoded. Null means that allocation failed.
AVFrame* Mpeg4Encoder::Picture() {
    if (av_frame_make_writable(m_picture.get()) < 0) return nullptr;
    return m_picture.get();
}

bool Mpeg4Encoder::Encode(Output& output, AVStream* stream, int64_t pts) {
    AVFrame* f = m_picture.get();
    f->pts = pts;
    // The quantiser flag alone encodes at 2; the frame's own quality makes it 3.
    f->quality = m_codec->global_quality;
    // Asks for a key frame explicitly, in line with the group size of 1.
    f->pict_type = AV_PICTURE_TYPE_I;
    if (const int result = avcodec_send_frame(m_codec.get(), f); result < 0) {
        DebugPrintError(result, "avcodec_send_frame");
        return false;
    }
    // The old packet is forgotten before draining, so Repeat cannot bring back an earlier picture
    // if no packet comes out.
    m_lastBytes.clear();
    m_lastPts = AV_NOPTS_VALUE;
    return drain(output, stream, true);
}

// Writes the kept packet again under a new time. Without a kept packet, or when its times cannot
// be patched, it encodes the picture again, which still holds the last frame's pixels. The kept
// bytes and their time stay unchanged, so each of several repeats starts from the original packet.
bool Mpeg4Encoder::Repeat(Output& output, AVStream* stream, int64_t pts) {
    if (m_lastPts == AV_NOPTS_VALUE || m_lastBytes.empty()) return Encode(output, stream, pts);
    PacketPtr again(av_packet_alloc());
    if (!again || av_new_packet(again.get(), int(m_lastBytes.size())) < 0) return false;
    std::memcpy(again->data, m_lastBytes.data(), m_lastBytes.size());
    if (!SetMpeg4FrameTime(again->data, m_lastBytes.size(), m_codec->time_base, m_lastPts, pts))
        return Encode(output, stream, pts);
    again->pts = pts;
    // Keeps the distance between the two timestamps: a packet with both at 10, repeated at 11,
    // gets 11 for both.
    again->dts = m_lastDts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : pts + (m_lastDts - m_lastPts);
    again->duration = m_lastDuration;
    again->flags = m_lastFlags;
    return write(output, stream, again.get());
}

// A null frame tells the encoder that the stream has ended, after which it accepts no further
// frames. It comes before Output::Finish, as the packets released here belong ahead of the
// trailer.
bool Mpeg4Encoder::Flush(Output& output, AVStream* stream) {
    if (const int result = avcodec_send_frame(m_codec.get(), nullptr); result < 0) return false;
    m_lastBytes.clear();
    m_lastPts = AV_NOPTS_VALUE;
    return drain(output, stream, false);
}

bool Mpeg4Encoder::drain(Output& output, AVStream* stream, bool keep) {
    for (int count = 0;; ++count) {
        const int got = avcodec_receive_packet(m_codec.get(), m_packet.get());
        // The encoder wants another frame, or after a flush is empty; both are the normal way out.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return false;
        // Only the one packet of the frame just sent can stand for it again.
        if (keep && count == 0 && m_packet->pts != AV_NOPTS_VALUE) {
            // Saved before write, which rescales the packet's times and releases its data; the
            // kept times therefore stay in the encoder's time base.
            m_lastBytes.assign(m_packet->data, m_packet->data + m_packet->size);
            m_lastPts = m_packet->pts;
            m_lastDts = m_packet->dts;
            m_lastDuration = m_packet->duration;
            m_lastFlags = m_packet->flags;
        } else {
            // A second packet, or one without a time, means that a single packet does not stand
            // for the frame, so Repeat has to encode.
            m_lastBytes.clear();
            m_lastPts = AV_NOPTS_VALUE;
        }
        if (!write(output, stream, m_packet.get())) return false;
    }
}

bool Mpeg4Encoder::write(Output& output, AVStream* stream, AVPacket* packet) {
    // The stream's time base may differ from the encoder's once the header is written, so the
    // times are converted for each packet.
    av_packet_rescale_ts(packet, m_codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    const int written = av_interleaved_write_frame(output.Get(), packet);
    av_packet_unref(packet);
    if (written < 0) {
        DebugPrintError(written, "av_interleaved_write_frame");
        return false;
    }
    return true;
}

// ---- The times in an MPEG-4 part 2 key frame

namespace {

constexpr uint8_t kGopStartCode = 0xB3;
constexpr uint8_t kVopStartCode = 0xB6;

// The byte after the first start code 00 00 01 code at or after from, or size.
size_t afterStartCode(const uint8_t* data, size_t size, size_t from, uint8_t code) {
    // The bound keeps all four bytes inside the data. A code in the last four bytes also returns
    // size, so callers must check how much follows.
    for (size_t i = from; i + 4 <= size; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == code)
            return i + 4;
    return size;
}

// Bits counted from the most significant bit of data[0].
uint32_t getBits(const uint8_t* data, size_t bit, int count) {
    // The caller must make sure the bits lie inside the data. For the byte 10110100, bit 2 and
    // count 3 give 110, which is 6.
    uint32_t value = 0;
    for (int k = 0; k < count; ++k, ++bit)
        value = value << 1 | ((data[bit / 8] >> (7 - bit % 8)) & 1);
    return value;
}

// Writes the low count bits of value, highest first, and leaves the neighbouring bits in shared
// bytes as they were.
void putBits(uint8_t* data, size_t bit, int count, uint32_t value) {
    for (int k = count - 1; k >= 0; --k, ++bit) {
        const uint8_t mask = uint8_t(0x80 >> (bit % 8));
        if ((value >> k) & 1)
            data[bit / 8] |= mask;
        else
            data[bit / 8] &= uint8_t(~mask);
    }
}

struct FrameTime {
    uint32_t hours, minutes, seconds; // the time code
    uint32_t increment;               // the part of a second, in ticks of the time base
};

// The encoder counts time in units of timeBase.num, timeBase.den of them to the second.
bool frameTime(AVRational timeBase, int64_t pts, FrameTime& t) {
    // The last test keeps the multiplication below from overflowing.
    if (pts < 0 || timeBase.num <= 0 || timeBase.den <= 0 || pts > INT64_MAX / timeBase.num)
        return false;
    // For pts 100 at 1001/30000 the time is 100100 ticks: 3 whole seconds and an increment of
    // 100100 - 90000 = 10100. Hours wrap at 24, as the time code holds no days.
    const int64_t time = pts * timeBase.num;
    const int64_t seconds = time / timeBase.den;
    t.seconds = uint32_t(seconds % 60);
    t.minutes = uint32_t(seconds / 60 % 60);
    t.hours = uint32_t(seconds / 3600 % 24);
    t.increment = uint32_t(time % timeBase.den);
    return true;
}

} // namespace

// Moves a key frame from time from to time to by rewriting its time fields in place. The fields
// must first read exactly as from predicts; otherwise it returns false with the data untouched,
// since writing starts after the last check.
bool SetMpeg4FrameTime(uint8_t* data, size_t size, AVRational timeBase, int64_t from, int64_t to) {
    FrameTime was{}, will{};
    if (!data || !frameTime(timeBase, from, was) || !frameTime(timeBase, to, will)) return false;
    // The bits needed for the largest increment, timeBase.den - 1. For 30000 that is
    // av_log2(29999) + 1 = 14 + 1 = 15.
    const int incrementBits = av_log2(unsigned(timeBase.den - 1)) + 1;
    // The group of VOPs: hours (5 bits), minutes (6), a marker, seconds (6).
    const size_t gop = afterStartCode(data, size, 0, kGopStartCode);
    // The group's fields take 5 + 6 + 1 + 6 = 18 bits, so three bytes must follow the start code.
    if (gop + 3 > size) return false;
    const size_t vop = afterStartCode(data, size, gop, kVopStartCode);
    // The VOP: its type (2 bits, 0 for a key frame), a modulo time base of no whole second
    // (the group's time code holds the seconds), a marker, the increment and a marker.
    const size_t vopBits = size_t(2 + 1 + 1 + incrementBits + 1);
    // With a 15-bit increment the frame's fields take 20 bits.
    if (vop >= size || vop * 8 + vopBits > size * 8) return false;
    const size_t g = gop * 8, v = vop * 8;
    if (getBits(data, g, 5) != was.hours || getBits(data, g + 5, 6) != was.minutes ||
        getBits(data, g + 11, 1) != 1 || getBits(data, g + 12, 6) != was.seconds)
        return false;
    // A frame of another type, or one that carries whole seconds of its own, is refused here, and
    // Repeat then encodes instead.
    if (getBits(data, v, 2) != 0 || getBits(data, v + 2, 1) != 0 || getBits(data, v + 3, 1) != 1 ||
        getBits(data, v + 4, incrementBits) != was.increment ||
        getBits(data, v + 4 + size_t(incrementBits), 1) != 1)
        return false;
    // The old and new fields have the same widths, so the packet keeps its size and the marker
    // bits between them stay set.
    putBits(data, g, 5, will.hours);
    putBits(data, g + 5, 6, will.minutes);
    putBits(data, g + 12, 6, will.seconds);
    putBits(data, v + 4, incrementBits, will.increment);
    return true;
}

} // namespace media
