/*
 * Makes small movies and sounds with FFmpeg from a Recipe, and reads media files back to report
 * what they hold. Make draws a number into its pictures as black and white bars above a colour
 * gradient; FrameNumberAt reads that number from decoded rows, and Uprightness tells from bars and
 * gradient how a picture is turned. Probe decodes the audio and video streams to count packets,
 * samples and errors, while ForEachFrame and FirstFrame hand out pictures. Pictures in memory are
 * 24-bit BGR rows, bottom row first, each padded to a multiple of 4 bytes, and the writing and
 * reading halves depend on sharing that layout.
 */
#include "platform/media/testing/MediaFixtures.h"

#include "platform/media/DebugPrintf.h"
#include "platform/media/MediaCommon.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace media;

namespace MediaFixtures {

namespace {

// Ten bits hold 0 to 1023; a higher number loses its upper bits, so picture 1024 reads back as 0.
// drawNumber and FrameNumberAt must use the same count.
constexpr int kBits = 10;

// Rounds a row of 24-bit pixels up to whole 32-bit words: 5 pixels are 120 bits, (120 + 31) / 32 =
// 4 words, so 16 bytes for 15 bytes of colour.
int64_t rowBytes(int width) {
    return (int64_t(width) * 24 + 31) / 32 * 4;
}

// One stream being written. The codec context belongs to this struct, the stream to the output
// context it was added to.
struct Encoding {
    CodecPtr codec;
    AVStream* stream = nullptr;
    int64_t next = 0; // pts of the next frame, in the codec's time base
    bool done = false;
};

bool openEncoder(Encoding& e, const AVCodec* codec, AVFormatContext* out) {
    // The encoder has to know before it is opened that this container keeps codec headers in the
    // file header rather than in the packets.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.codec.get(), codec, nullptr) < 0) return false;
    e.stream = avformat_new_stream(out, nullptr);
    if (!e.stream) return false;
    e.stream->time_base = e.codec->time_base;
    // Copied after the open, because opening may fill in values such as the extradata that the
    // muxer needs.
    return avcodec_parameters_from_context(e.stream->codecpar, e.codec.get()) >= 0;
}

// Moves the packets that are ready from the encoder to the file. It runs after every frame sent,
// and once more after the null frame that ends a stream, when it empties what the encoder held
// back.
bool drain(Encoding& e, AVFormatContext* out, AVPacket* packet) {
    for (;;) {
        const int got = avcodec_receive_packet(e.codec.get(), packet);
        // EAGAIN means the encoder wants another frame first, and EOF that it is fully flushed;
        // both are a normal end here.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return false;
        // The muxer may change the stream's time base when it writes the header, so packet times
        // are converted from the codec's units for each packet.
        av_packet_rescale_ts(packet, e.codec->time_base, e.stream->time_base);
        packet->stream_index = e.stream->index;
        // This call takes over the packet's data and leaves the packet blank, ready for the next
        // round.
        if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
}

void drawNumber(std::vector<uint8_t>& frame, int width, int height, int number) {
    // kBits bars across the top half, most significant first; the bottom half a gradient.
    const int64_t row = rowBytes(width);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = frame.data() + y * row;
        // Rows run from the bottom up, so the higher y values are the upper half of the picture.
        const bool top = y >= height / 2; // bottom-up rows
        for (int x = 0; x < width; ++x, p += 3) {
            if (top) {
                // At width 320 a bar is 32 pixels wide, and x = 100 falls in bar 3. Number 5 is
                // 0000000101 in ten bits, which turns bars 7 and 9 white.
                const int bit = x * kBits / width;
                const uint8_t v = (number >> (kBits - 1 - bit)) & 1 ? 255 : 0;
                p[0] = p[1] = p[2] = v;
            } else {
                // Blue rises from left to right and red stays at 128, a value the bars never have;
                // Uprightness relies on both.
                p[0] = uint8_t(x * 255 / std::max(1, width - 1));
                p[1] = uint8_t(y * 255 / std::max(1, height - 1));
                p[2] = 128;
            }
        }
    }
}

} // namespace

// The sound fields keep the Recipe's own defaults; Make adds no stream for a codec name that is
// empty.
Recipe Movie(const std::string& muxer, const std::string& videoCodec, int frames, int width,
             int height) {
    Recipe s;
    s.muxer = muxer;
    s.videoCodec = videoCodec;
    s.frames = frames;
    s.width = width;
    s.height = height;
    return s;
}

Recipe Sound(const std::string& muxer, const std::string& audioCodec, int rate, int channels,
             double seconds) {
    Recipe s;
    s.muxer = muxer;
    s.audioCodec = audioCodec;
    s.audioRate = rate;
    s.audioChannels = channels;
    s.audioSeconds = seconds;
    return s;
}

// Asks the linked FFmpeg build by encoder name. A true answer does not promise that the encoder
// opens with a given size or rate.
bool HasEncoder(const std::string& name) {
    RouteFfmpegLog();
    return avcodec_find_encoder_by_name(name.c_str()) != nullptr;
}

// A picture that depends on position and seed alone, so the same arguments give the same bytes.
// Values wrap at 256: with seed 0, x = 40 gives blue 280 - 256 = 24. Padding at the row ends stays
// 0.
std::vector<uint8_t> PatternFrame(int width, int height, int seed) {
    std::vector<uint8_t> frame(size_t(rowBytes(width) * height));
    for (int y = 0; y < height; ++y) {
        uint8_t* p = frame.data() + y * rowBytes(width);
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = uint8_t(x * 7 + seed);
            p[1] = uint8_t(y * 5 + seed * 3);
            p[2] = uint8_t((x + y) * 3 + seed * 11);
        }
    }
    return frame;
}

// Reads back what drawNumber drew, sampling one pixel for each bar. The rows must be 24-bit and
// bottom-up at the given size; withHeader skips 40 bytes in front of them.
int FrameNumberAt(const uint8_t* block, int width, int height, bool withHeader) {
    const uint8_t* rows = block + (withHeader ? 40 : 0);
    const int y = height * 3 / 4; // in the bars (bottom-up)
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // The middle of the bar, away from edges that compression blurs: at width 320, bit 3 is
        // read at 7 * 320 / 20 = 112, inside its bar of 96 to 127.
        const int x = (2 * bit + 1) * width / (2 * kBits);
        const uint8_t* p = rows + y * rowBytes(width) + x * 3;
        // A bar counts as white when its three colours average above 128, so it need not come back
        // as exactly 0 or 255.
        number = number * 2 + ((p[0] + p[1] + p[2]) > 3 * 128 ? 1 : 0);
    }
    return number;
}

// Names the side the bars are on, then the direction in which blue rises. An upright picture gives
// "top right", a quarter turn clockwise "right down", a half turn "bottom left" and three quarters
// "left up". A mirrored picture has bars and blue in a pairing that matches none of these and
// gives "?". Here top is the upper row, and stride may be negative for bottom-up rows.
std::string Uprightness(const uint8_t* top, ptrdiff_t stride, int width, int height,
                        int pixelBytes) {
    // The centres of the four quarters, away from the line between bars and gradient.
    enum { kTopLeft, kTopRight, kBottomLeft, kBottomRight };
    const int xs[] = {width / 4, 3 * width / 4, width / 4, 3 * width / 4};
    const int ys[] = {height / 4, height / 4, 3 * height / 4, 3 * height / 4};
    bool bars[4];
    int blue[4];
    for (int q = 0; q < 4; ++q) {
        const uint8_t* p = top + ys[q] * stride + ptrdiff_t(xs[q]) * pixelBytes;
        bars[q] = std::abs(int(p[2]) - 128) > 64; // the gradient's red is 128, the bars' 0 or 255
        blue[q] = p[0];
    }
    // Between the quarter centres blue differs by about half its range, at width 320 from 63 to
    // 191, so a margin of 64 leaves room for coding losses.
    auto rises = [&](int from, int to) { return blue[to] > blue[from] + 64; };
    if (bars[kTopLeft] && bars[kTopRight] && !bars[kBottomLeft] && !bars[kBottomRight] &&
        rises(kBottomLeft, kBottomRight))
        return "top right";
    if (bars[kTopRight] && bars[kBottomRight] && !bars[kTopLeft] && !bars[kBottomLeft] &&
        rises(kTopLeft, kBottomLeft))
        return "right down";
    if (bars[kBottomLeft] && bars[kBottomRight] && !bars[kTopLeft] && !bars[kTopRight] &&
        rises(kTopRight, kTopLeft))
        return "bottom left";
    if (bars[kTopLeft] && bars[kBottomLeft] && !bars[kTopRight] && !bars[kBottomRight] &&
        rises(kBottomRight, kTopRight))
        return "left up";
    return "?";
}

// Sets up the streams, writes the header, feeds pictures and sound in time order, then writes the
// trailer. When something fails after the file was opened for writing, the file is removed.
bool Make(const std::string& path, const Recipe& recipe) {
    RouteFfmpegLog();
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, recipe.muxer.c_str(), path.c_str()) < 0)
        return false;
    // Frees the output context on every return. The file is still open only on paths that did not
    // reach the explicit close, which sets pb to null.
    struct OutputCloser {
        AVFormatContext* c;
        ~OutputCloser() {
            if (c->pb) avio_closep(&c->pb);
            avformat_free_context(c);
        }
    } closer{out};

    Encoding video, sound;
    const AVCodec* videoCodec = nullptr;
    const AVCodec* soundCodec = nullptr;
    auto addVideo = [&]() -> bool {
        videoCodec = avcodec_find_encoder_by_name(recipe.videoCodec.c_str());
        if (!videoCodec) return false;
        video.codec.reset(avcodec_alloc_context3(videoCodec));
        AVCodecContext* c = video.codec.get();
        c->width = recipe.width;
        c->height = recipe.height;
        // One tick lasts one picture, 1/25 second at 25 pictures a second, so a picture's number
        // serves directly as its pts.
        c->time_base = AVRational{recipe.rateDen, recipe.rateNum};
        c->framerate = AVRational{recipe.rateNum, recipe.rateDen};
        c->gop_size = recipe.gop;
        // Without B-frames the packets leave the encoder in the order the pictures are shown.
        c->max_b_frames = 0;
        // The encoder's first listed pixel format is one it accepts; sendVideo converts the BGR
        // drawing to it.
        c->pix_fmt = videoCodec->pix_fmts ? videoCodec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
        c->bit_rate = 2000000;
        c->thread_count = 1;
        return openEncoder(video, videoCodec, out);
    };
    auto addSound = [&]() -> bool {
        soundCodec = avcodec_find_encoder_by_name(recipe.audioCodec.c_str());
        if (!soundCodec) return false;
        sound.codec.reset(avcodec_alloc_context3(soundCodec));
        AVCodecContext* c = sound.codec.get();
        c->sample_rate = recipe.audioRate;
        av_channel_layout_default(&c->ch_layout, recipe.audioChannels);
        c->sample_fmt = soundCodec->sample_fmts ? soundCodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        // One tick lasts one sample, so pts values count samples.
        c->time_base = AVRational{1, recipe.audioRate};
        c->bit_rate = 128000;
        return openEncoder(sound, soundCodec, out);
    };
    const bool hasVideo = !recipe.videoCodec.empty();
    const bool hasSound = !recipe.audioCodec.empty();
    // Streams get their index in the order they are added, so soundFirst makes the sound stream 0.
    if (recipe.soundFirst) {
        if ((hasSound && !addSound()) || (hasVideo && !addVideo())) return false;
    } else {
        if ((hasVideo && !addVideo()) || (hasSound && !addSound())) return false;
    }
    // The matrix must be on the stream before the header is written. It only tells a player how to
    // turn the pictures; the pictures themselves are encoded unturned.
    if (hasVideo && recipe.rotation != 0) {
        int32_t matrix[9];
        // As a phone writes it: a quarter turn clockwise reads back as a rotation of -90.
        av_display_rotation_set(matrix, double(recipe.rotation));
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 30, 100)
        AVPacketSideData* side = av_packet_side_data_new(
            &video.stream->codecpar->coded_side_data, &video.stream->codecpar->nb_coded_side_data,
            AV_PKT_DATA_DISPLAYMATRIX, sizeof matrix, 0);
        uint8_t* data = side ? side->data : nullptr;
#else
        uint8_t* data =
            av_stream_new_side_data(video.stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof matrix);
#endif
        if (!data) return false;
        std::memcpy(data, matrix, sizeof matrix);
    }
    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    bool good = avformat_write_header(out, nullptr) >= 0;

    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    ScalePtr scale;
    const double videoSeconds = double(recipe.frames) * recipe.rateDen / recipe.rateNum;
    // Without a length of its own the sound lasts as long as the pictures: 50 pictures at 25 a
    // second give 2 seconds, or 88200 samples at 44100.
    const double soundSeconds = recipe.audioSeconds > 0 ? recipe.audioSeconds : videoSeconds;
    const int64_t totalSamples = int64_t(soundSeconds * recipe.audioRate);
    std::vector<uint8_t> picture(size_t(rowBytes(recipe.width) * recipe.height));
    // A stream that does not exist counts as finished, so the loop below never asks for it.
    video.done = !hasVideo;
    sound.done = !hasSound;

    auto sendVideo = [&]() -> bool {
        if (video.next >= recipe.frames) {
            video.done = true;
            // A null frame tells the encoder that the stream is over; drain then writes the
            // packets it still holds.
            avcodec_send_frame(video.codec.get(), nullptr);
            return drain(video, out, packet.get());
        }
        AVCodecContext* c = video.codec.get();
        drawNumber(picture, recipe.width, recipe.height, int(video.next));
        // The frame gets a fresh buffer each time, since the encoder may still hold a reference to
        // the last one.
        av_frame_unref(frame.get());
        frame->format = c->pix_fmt;
        frame->width = c->width;
        frame->height = c->height;
        if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
        // This call reuses the context it is given or frees it and makes another, so ownership is
        // released to it first; otherwise the old context could be freed twice.
        scale.reset(sws_getCachedContext(scale.release(), c->width, c->height, AV_PIX_FMT_BGR24,
                                         c->width, c->height, c->pix_fmt, SWS_BICUBIC, nullptr,
                                         nullptr, nullptr));
        // Starting at the last row in memory, which is the top of the picture, and stepping
        // backwards turns the bottom-up drawing into the top-down frame.
        const int stride = -int(rowBytes(recipe.width));
        const uint8_t* top = picture.data() + int64_t(recipe.height - 1) * rowBytes(recipe.width);
        sws_scale(scale.get(), &top, &stride, 0, c->height, frame->data, frame->linesize);
        frame->pts = video.next++;
        return avcodec_send_frame(c, frame.get()) >= 0 && drain(video, out, packet.get());
    };
    auto sendSound = [&]() -> bool {
        AVCodecContext* c = sound.codec.get();
        if (sound.next >= totalSamples) {
            sound.done = true;
            avcodec_send_frame(c, nullptr);
            return drain(sound, out, packet.get());
        }
        // A frame_size of 0 means the encoder takes frames of any length, and 1024 samples are
        // sent at a time.
        const int size = c->frame_size > 0 ? c->frame_size : 1024;
        const int count = int(std::min<int64_t>(size, totalSamples - sound.next));
        av_frame_unref(frame.get());
        frame->format = c->sample_fmt;
        frame->sample_rate = c->sample_rate;
        // An encoder with a fixed frame size gets a full last frame too: with 1152 a frame and
        // 2500 samples in all, the third frame has 196 samples of tone and silence for the rest.
        frame->nb_samples = c->frame_size > 0 ? c->frame_size : count;
        if (av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) < 0 ||
            av_frame_get_buffer(frame.get(), 0) < 0)
            return false;
        // Done before the tone is written, so the unused end of a short last frame is silent
        // rather than undefined. It also leaves silence for sample formats the switch below does
        // not handle.
        av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, c->ch_layout.nb_channels,
                               c->sample_fmt);
        const bool planar = av_sample_fmt_is_planar(c->sample_fmt);
        const int channels = c->ch_layout.nb_channels;
        for (int i = 0; i < count; ++i) {
            // A 440 Hz tone at 0.3 of full scale. The phase comes from the sample's place in the
            // whole sound, so the wave runs on smoothly from frame to frame.
            const double v =
                0.3 * std::sin(2 * M_PI * 440.0 * double(sound.next + i) / c->sample_rate);
            for (int ch = 0; ch < channels; ++ch) {
                // Planar formats have a buffer for each channel. Interleaved ones share the first,
                // where sample 5 of a stereo sound's second channel is at 5 * 2 + 1 = 11.
                const int plane = planar ? ch : 0;
                const int at = planar ? i : i * channels + ch;
                switch (c->sample_fmt) {
                case AV_SAMPLE_FMT_S16:
                case AV_SAMPLE_FMT_S16P:
                    reinterpret_cast<int16_t*>(frame->extended_data[plane])[at] =
                        int16_t(v * 32767);
                    break;
                case AV_SAMPLE_FMT_S32:
                case AV_SAMPLE_FMT_S32P:
                    // 0.3 * 2e9 is 600 million, well inside 32 bits.
                    reinterpret_cast<int32_t*>(frame->extended_data[plane])[at] = int32_t(v * 2e9);
                    break;
                case AV_SAMPLE_FMT_FLT:
                case AV_SAMPLE_FMT_FLTP:
                    reinterpret_cast<float*>(frame->extended_data[plane])[at] = float(v);
                    break;
                default:
                    break;
                }
            }
        }
        frame->pts = sound.next;
        // Advances by the samples of tone, not by the padding, so the count ends exactly at
        // totalSamples.
        sound.next += count;
        return avcodec_send_frame(c, frame.get()) >= 0 && drain(sound, out, packet.get());
    };
    while (good && (!video.done || !sound.done)) {
        // The stream whose next frame is due earlier goes first, pictures winning a tie. A
        // finished stream gets a time beyond any real one, so the other can run to its end.
        const double tv = video.done ? 1e30 : double(video.next) * recipe.rateDen / recipe.rateNum;
        const double ts = sound.done ? 1e30 : double(sound.next) / recipe.audioRate;
        good = tv <= ts ? sendVideo() : sendSound();
    }
    good = good && av_write_trailer(out) >= 0;
    // The close stands on the left of the and, so it happens even after a failure; its own result
    // counts because buffered bytes may fail to be written only now.
    good = avio_closep(&out->pb) >= 0 && good;
    if (!good) unlink(path.c_str());
    return good;
}

namespace {

// The error lines the libraries log while a probe runs (the tests probe on one thread).
std::vector<std::string>* g_errorLines = nullptr;

void keepErrorLine(void* object, int level, const char* format, va_list arguments) {
    // FFmpeg's levels fall as severity rises, so this keeps errors and the graver levels while
    // warnings are only passed on.
    if (level <= AV_LOG_ERROR && g_errorLines)
        g_errorLines->push_back(FormatFfmpegLogLine(object, level, format, arguments));
    SendFfmpegLogLine(object, level, format, arguments);
}

// Collects error lines for as long as it lives. FFmpeg's log callback is one for the whole
// process, so two captures must not overlap: the first to end would stop the other's collecting
// too.
class ErrorCapture {
public:
    explicit ErrorCapture(std::vector<std::string>& lines) {
        RouteFfmpegLog();
        g_errorLines = &lines;
        av_log_set_callback(keepErrorLine);
    }
    ~ErrorCapture() {
        av_log_set_callback(SendFfmpegLogLine);
        g_errorLines = nullptr;
    }
};

} // namespace

// Describes the streams, then reads the whole file and decodes what it can. Trouble along the way
// goes into errors without ending the probe, so ok alone does not mean that everything decoded. A
// file that does not open returns with ok unset.
Facts Probe(const std::string& path, bool keepPackets) {
    Facts facts;
    ErrorCapture capture(facts.errors);
    InputPtr input = OpenInputFile(path);
    if (!input) return facts;
    facts.format = input->iformat->name;
    std::vector<CodecPtr> decoders;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* s = input->streams[i];
        Stream st;
        // The name is null for a stream type FFmpeg does not know, and a string cannot be made
        // from that.
        st.type = av_get_media_type_string(s->codecpar->codec_type)
                      ? av_get_media_type_string(s->codecpar->codec_type)
                      : "";
        st.codec = avcodec_get_name(s->codecpar->codec_id);
        st.tag = s->codecpar->codec_tag;
        st.timeBaseNum = s->time_base.num;
        st.timeBaseDen = s->time_base.den;
        st.width = s->codecpar->width;
        st.height = s->codecpar->height;
        st.channels = s->codecpar->ch_layout.nb_channels;
        st.sampleRate = s->codecpar->sample_rate;
        st.bitRate = s->codecpar->bit_rate;
        st.blockAlign = s->codecpar->block_align;
        const AVRational r = av_guess_frame_rate(input.get(), input->streams[i], nullptr);
        st.rate = r.den ? av_q2d(r) : 0;
        facts.streams.push_back(st);
        CodecPtr decoder;
        if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ||
            s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id)) {
                decoder.reset(avcodec_alloc_context3(codec));
                avcodec_parameters_to_context(decoder.get(), s->codecpar);
                // Tells the decoder the unit of the packet times, which the copied parameters do
                // not include.
                decoder->pkt_timebase = s->time_base;
                if (avcodec_open2(decoder.get(), codec, nullptr) < 0) decoder.reset();
            }
        }
        // Added even when empty, so that a stream and its decoder share an index; packets of a
        // stream without a decoder are still counted.
        decoders.push_back(std::move(decoder));
    }
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    std::vector<int64_t> samples(input->nb_streams);
    auto receive = [&](unsigned i) {
        for (;;) {
            const int got = avcodec_receive_frame(decoders[i].get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            if (got < 0) {
                facts.errors.push_back("decoding stream " + std::to_string(i) + " failed");
                return;
            }
            // Video frames have no samples and add 0.
            samples[i] += frame->nb_samples;
            av_frame_unref(frame.get());
        }
    };
    // A null packet flushes the decoder, after which receive collects the frames it had held back.
    auto send = [&](unsigned i, const AVPacket* p) {
        const int sent = avcodec_send_packet(decoders[i].get(), p);
        if (sent < 0 && sent != AVERROR_EOF)
            facts.errors.push_back("packet of stream " + std::to_string(i) + " refused");
        receive(i);
    };
    for (;;) {
        const int read = av_read_frame(input.get(), packet.get());
        if (read < 0) {
            if (read != AVERROR_EOF) facts.errors.push_back("reading the file failed");
            break;
        }
        const unsigned i = unsigned(packet->stream_index);
        Stream& st = facts.streams[i];
        ++st.packets;
        st.packetBytes += packet->size;
        if (packet->flags & AV_PKT_FLAG_KEY) ++st.keyPackets;
        // Copied, because the packet's data is released at the end of this round.
        if (keepPackets) st.packetData.emplace_back(packet->data, packet->data + packet->size);
        if (decoders[i]) send(i, packet.get());
        av_packet_unref(packet.get());
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        Stream& st = facts.streams[i];
        if (decoders[i]) send(i, nullptr);
        if (decoders[i] && st.type == "audio") {
            // Sound length comes from the samples really decoded, not from what the file claims.
            st.seconds = st.sampleRate ? double(samples[i]) / st.sampleRate : 0;
            // The size the sound would have as 16-bit samples, whatever the decoder's format:
            // 44100 samples in stereo make 176400 bytes.
            st.decodedBytes = samples[i] * st.channels * 2;
        } else if (st.rate > 0) {
            // Takes one packet for one picture: 30 packets at 25 a second are 1.2 seconds.
            st.seconds = double(st.packets) / st.rate;
        }
    }
    facts.ok = true;
    return facts;
}

// Decodes the best video stream and calls onFrame with each picture as bottom-up BGR rows,
// numbered from 0. The rows buffer is used again for the next picture, so a callback that wants to
// keep it must copy it. A file that yields no picture gives false.
bool ForEachFrame(const std::string& path,
                  const std::function<void(int index, const std::vector<uint8_t>& rows, int width,
                                           int height)>& onFrame) {
    InputPtr input = OpenInputFile(path);
    if (!input) return false;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return false;
    const AVStream* s = input->streams[index];
    const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!codec || !decoder || avcodec_parameters_to_context(decoder.get(), s->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return false;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    ScalePtr scale;
    std::vector<uint8_t> rows, scratch;
    int count = 0;
    bool good = true;
    auto receive = [&] {
        while (good && avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const int w = frame->width, h = frame->height;
            // Pictures may change size or format within a stream; the cached context is then
            // rebuilt, and otherwise reused.
            scale.reset(sws_getCachedContext(scale.release(), w, h, AVPixelFormat(frame->format), w,
                                             h, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr,
                                             nullptr));
            rows.assign(size_t(rowBytes(w) * h), 0);
            // The last row in memory with a negative stride, so the top of the picture ends up
            // last.
            uint8_t* top = rows.data() + int64_t(h - 1) * rowBytes(w);
            good = scale &&
                   ScaleIntoRows(scale.get(), frame.get(), w, h, 3, top, -rowBytes(w), scratch);
            if (good) onFrame(count++, rows, w, h);
            av_frame_unref(frame.get());
        }
    };
    while (good && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(decoder.get(), packet.get());
            receive();
        }
        av_packet_unref(packet.get());
    }
    // The decoder may still hold pictures when the file ends; this flush brings them out, and they
    // are numbered on from the others.
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    return good && count > 0;
}

// Returns the first picture that decodes, in the same row layout as ForEachFrame, or nothing on
// failure. Callers should go by the returned rows: the sizes stay untouched if no picture decodes,
// yet are already set if the conversion then fails.
std::vector<uint8_t> FirstFrame(const std::string& path, int* width, int* height) {
    InputPtr input = OpenInputFile(path);
    if (!input) return {};
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return {};
    const AVStream* s = input->streams[index];
    const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
    CodecPtr decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), s->codecpar);
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return {};
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    bool got = false;
    while (!got && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(decoder.get(), packet.get());
            got = avcodec_receive_frame(decoder.get(), frame.get()) == 0;
        }
        av_packet_unref(packet.get());
    }
    // A decoder can hold its first picture until it is told that no more packets come, as with a
    // movie of a single picture.
    if (!got) {
        avcodec_send_packet(decoder.get(), nullptr);
        got = avcodec_receive_frame(decoder.get(), frame.get()) == 0;
    }
    if (!got) return {};
    *width = frame->width;
    *height = frame->height;
    std::vector<uint8_t> rows(size_t(rowBytes(frame->width) * frame->height));
    ScalePtr scale(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                  frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr,
                                  nullptr, nullptr));
    uint8_t* top = rows.data() + int64_t(frame->height - 1) * rowBytes(frame->width);
    std::vector<uint8_t> scratch;
    if (!ScaleIntoRows(scale.get(), frame.get(), frame->width, frame->height, 3, top,
                       -rowBytes(frame->width), scratch))
        return {};
    return rows;
}

// The first character is in the lowest byte, so 0x34363248 gives H264. Bytes that do not print
// appear as numbers in brackets.
std::string FourCcText(uint32_t tag) {
    char text[AV_FOURCC_MAX_STRING_SIZE] = {};
    av_fourcc_make_string(text, tag);
    return text;
}

} // namespace MediaFixtures
