#pragma once

// Shared by the sources of this library only: FFmpeg's headers, owners for its objects and
// the one way a media file of the user's is opened.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/media/AviWriter.h"
#include "platform/media/MediaJobs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct ResampleFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ScalePtr = std::unique_ptr<SwsContext, ScaleFreer>;
using ResamplePtr = std::unique_ptr<SwrContext, ResampleFreer>;

// An output file being muxed; closing without Finish leaves the file unfinished.
class Output {
public:
    Output() = default;
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // An AVI at path (the "avi" muxer whatever the extension says); false when the muxer
    // cannot be made. The file itself is opened by OpenFile after the streams exist.
    bool Create(const std::string& path);
    bool OpenFile();
    AVFormatContext* Get() const { return m_context; }
    // The trailer and the close, both checked: a full disk shows only here.
    bool Finish();
    // Closes an unfinished output and removes the file when it is a regular file of ours.
    void Discard();

private:
    AVFormatContext* m_context = nullptr;
    std::string m_path;
    bool m_headerWritten = false;
    friend bool WriteHeader(Output& output);
};
bool WriteHeader(Output& output);

// Opens a user's media file: a regular file only (a FIFO would block), through the "file"
// protocol alone, by the demuxers a movie maker reads, with stream facts looked up. Null when
// any of that fails, with FFmpeg's code for the failure in *error when asked.
InputPtr OpenInputFile(const std::string& path, int* error = nullptr);
// The same over an I/O context the caller owns (the fuzz target's memory reader).
InputPtr OpenInputIo(AVIOContext* io);

// Whether FFmpeg has a decoder for the stream's codec (nothing is opened).
bool HasDecoder(const AVStream* stream);

enum class ReadStep { kPacket, kEnd, kError };
// The next packet of input, of any stream: the one read of packets of this library, which
// the decoder below, the mux and the length measure share; an error other than the end is
// told to the debug output.
ReadStep ReadPacket(AVFormatContext* input, AVPacket* packet);

// One stream of an open input read through a decoder of its own, frame by frame: the one
// opener and the one decoder loop of this library.
class StreamDecoder {
public:
    // The best stream of kind type in input and a decoder opened for it (all cores, packets
    // in the stream's time base); 0, or FFmpeg's code for why not.
    int Open(AVFormatContext* input, AVMediaType type);
    AVStream* Stream() const { return m_stream; }
    int Index() const { return m_index; }
    AVCodecContext* Decoder() const { return m_decoder.get(); }

    enum class Step {
        kFrame,       // frame holds the next frame of the stream
        kEnd,         // the file ended and what the decoder held has come out
        kReadError,   // the file could not be read on; the decoder is told to give what it holds
        kDecodeError, // the decoder failed on a packet; the next call reads on
        kCancelled,   // control's cancel was set before a read
    };
    // Reads packets of the file as the decoder needs them; packets of other streams are
    // skipped and one the decoder rejects costs that packet only. With control, cancel is
    // looked at before every read and every packet read counts in progress.
    Step Next(AVFrame* frame, JobControl* control = nullptr);
    // Forgets what the decoder holds, after a seek of the input.
    void Flush();

private:
    AVFormatContext* m_input = nullptr;
    AVStream* m_stream = nullptr;
    int m_index = -1;
    CodecPtr m_decoder;
    PacketPtr m_packet;
    bool m_draining = false;
    bool m_readFirst = false;
};

// Stream sizes are checked like pictures before any buffer is made.
bool VideoSizeAcceptable(int width, int height);

// Scales the frame into height rows of width pixels of pixelBytes each, the first (top) row
// at rows and the next stride bytes on (negative for bottom-up rows); false when swscale
// makes fewer rows. swscale's vector code writes whole blocks of pixels, so a row whose width
// is not a multiple of the block gets bytes past its end: into the neighbour row's first
// pixels, and past the buffer for the row written last. It therefore scales into padded rows
// of scratch and only the pixels are copied out.
bool ScaleIntoRows(SwsContext* scale, const AVFrame* frame, int width, int height, int pixelBytes,
                   uint8_t* rows, ptrdiff_t stride, std::vector<uint8_t>& scratch);

// Quarter turns clockwise (0 to 3) that show the stream's pictures upright, as players
// show them: from its display matrix, or from the "rotate" tag of an older file. A phone
// stores a portrait movie's pictures on their side and says so there.
int StreamQuarterTurns(const AVStream* stream);
// Turns width x height pixels of pixelBytes bytes each by turns quarter turns clockwise:
// from's rows are fromStride bytes apart, to's toStride (negative for bottom-up rows, the
// pointers then at the top row); to holds height x width pixels for an odd number of turns.
void TurnPixels(const uint8_t* from, ptrdiff_t fromStride, int width, int height, int pixelBytes,
                int turns, uint8_t* to, ptrdiff_t toStride);

// Movies run at NTSC's 29.97 frames a second: 30000 frames every 1001 seconds.
inline constexpr int kNtscFrames = 30000;
inline constexpr int kNtscSeconds = 1001;

// The built-in MPEG-4 part 2 encoder set up the way every movie of the program is written:
// time base 1001/30000, every frame a key frame, fixed quantiser 3, tag 'XVID'.
class Mpeg4Encoder {
public:
    // Whether the library has the encoder.
    static bool Available();

    enum class OpenResult { kOk, kNoEncoder, kRefused };
    OpenResult Open(int width, int height, uint32_t fourcc, bool globalHeader,
                    AVRational timeBase = AVRational{kNtscSeconds, kNtscFrames});
    AVCodecContext* Context() const { return m_codec.get(); }
    // A YUV420P frame of the opened size for the caller to fill before Encode; the encoder
    // may still hold the previous one, so this makes it writable first.
    AVFrame* Picture();
    // Encodes Picture() at pts (frame), or flushes when flush, writing packets to stream of
    // output; false when the encoder or a write failed.
    bool Encode(Output& output, AVStream* stream, int64_t pts);
    // The picture encoded last once more at pts: every frame is a key frame at a fixed
    // quantiser, so its packet is the same but for the times it carries, which are set to
    // those of pts. A packet whose times are not where they are looked for is not reused:
    // the picture is encoded again.
    bool Repeat(Output& output, AVStream* stream, int64_t pts);
    bool Flush(Output& output, AVStream* stream);

private:
    bool drain(Output& output, AVStream* stream, bool keep);
    bool write(Output& output, AVStream* stream, AVPacket* packet);
    CodecPtr m_codec;
    FramePtr m_picture;
    PacketPtr m_packet;
    // The packet of the last encoded frame, before its times were put in the stream's base.
    std::vector<uint8_t> m_lastBytes;
    int64_t m_lastPts = AV_NOPTS_VALUE;
    int64_t m_lastDts = AV_NOPTS_VALUE;
    int64_t m_lastDuration = 0;
    int m_lastFlags = 0;
};

// Sets the times an MPEG-4 part 2 key frame carries, as FFmpeg's encoder writes them at
// timeBase, from those of frame from to those of frame to: the group-of-VOPs time code
// (hours, minutes, seconds) and the VOP's time increment. False, with data untouched, when
// the headers are not as that encoder writes them or their times are not those of from.
bool SetMpeg4FrameTime(uint8_t* data, size_t size, AVRational timeBase, int64_t from, int64_t to);

using ::FourCc;

} // namespace media
