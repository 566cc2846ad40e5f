/*
 * Turns media files into other media files, one blocking call per job: sound to WAV, MJPEG to
 * MPEG-4, or a video and a WAV joined. The first two share decodeStream, which pulls frames from a
 * StreamDecoder and hands them to a callback that converts and writes; the join copies packets
 * without decoding. Each job checks its input before it creates the output, drains what a
 * converter or encoder still holds after the last frame, and calls Finish last. The JobResult
 * tells the stage that failed, and the caller's JobControl goes along into the decoding and
 * copying loops.
 */
#include "platform/media/MediaJobs.h"

#include "platform/media/DebugPrintf.h"
#include "platform/media/MediaCommon.h"
#include "platform/media/WavFile.h"

#include <cstring>
#include <functional>
#include <vector>

using namespace media;

namespace {

// Bounds both the layout a job accepts at its start and the layout a later frame may change to.
constexpr int kMaxChannels = 8;

// Sound from one frame layout to S16 at a fixed rate and layout; rebuilt when the decoder's
// frames change format mid-stream.
class SoundConverter {
public:
    // Only the output side is fixed here. The resampler waits for the first frame, whose real
    // format may differ from what the file's header says.
    SoundConverter(int rate, int channels) : m_rate(rate) {
        av_channel_layout_default(&m_outLayout, channels);
    }
    ~SoundConverter() {
        av_channel_layout_uninit(&m_outLayout);
        av_channel_layout_uninit(&m_inLayout);
    }
    // Converts frame (or drains with null) into S16 bytes appended to out.
    bool Convert(const AVFrame* frame, std::vector<uint8_t>& out) {
        // A null frame skips the format check, since draining uses the resampler as it stands.
        if (frame && !matches(frame) && !rebuild(frame)) return false;
        // Draining before any frame has come finds no resampler; that counts as success and leaves
        // out as it was.
        if (!m_swr) return true;
        const int inSamples = frame ? frame->nb_samples : 0;
        // An upper bound that includes samples still held inside the resampler, so out is grown to
        // it first and cut to the real count after the conversion.
        const int room = swr_get_out_samples(m_swr.get(), inSamples);
        if (room < 0) return false;
        // S16 takes 2 bytes per channel, interleaved: with two channels a bound of 1152 samples
        // reserves 4608 bytes, and if 1100 are made the block is cut to 4400.
        const size_t frameBytes = size_t(m_outLayout.nb_channels) * 2;
        const size_t before = out.size();
        out.resize(before + size_t(room) * frameBytes);
        uint8_t* to = out.data() + before;
        const int made = swr_convert(
            m_swr.get(), &to, room,
            frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
        if (made < 0) return false;
        out.resize(before + size_t(made) * frameBytes);
        return true;
    }

private:
    // False while there is no resampler, so the first frame leads to rebuild.
    bool matches(const AVFrame* f) const {
        return m_swr && f->format == m_inFormat && f->sample_rate == m_inRate &&
               av_channel_layout_compare(&f->ch_layout, &m_inLayout) == 0;
    }
    bool rebuild(const AVFrame* f) {
        if (f->sample_rate <= 0 || f->ch_layout.nb_channels < 1 ||
            f->ch_layout.nb_channels > kMaxChannels)
            return false;
        // The old layout may own memory, so it is released before the new one is written over it.
        av_channel_layout_uninit(&m_inLayout);
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&m_inLayout, f->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&m_inLayout, &f->ch_layout) < 0)
            return false;
        m_inFormat = f->format;
        m_inRate = f->sample_rate;
        SwrContext* swr = nullptr;
        if (swr_alloc_set_opts2(&swr, &m_outLayout, AV_SAMPLE_FMT_S16, m_rate, &m_inLayout,
                                AVSampleFormat(f->format), f->sample_rate, 0, nullptr) < 0)
            return false;
        // Ownership passes before swr_init, so a failed init frees the context, and the empty
        // pointer makes the next frame try again.
        m_swr.reset(swr);
        if (swr_init(swr) < 0) {
            m_swr.reset();
            return false;
        }
        return true;
    }

    int m_rate;
    AVChannelLayout m_outLayout{};
    AVChannelLayout m_inLayout{};
    int m_inFormat = -1;
    int m_inRate = 0;
    ResamplePtr m_swr;
};

// Reads the file to its end and hands every frame the decoder makes of its stream to
// onFrame; a packet the decoder rejects is skipped, as players do.
JobResult decodeStream(StreamDecoder& decoder, JobControl& control,
                       const std::function<bool(AVFrame*)>& onFrame) {
    // One frame is reused for the whole run. It is unreferenced after each callback, even one that
    // failed, so onFrame must not keep pointers into it. A false from onFrame stops the job as
    // kRunFailed, and a break below leaves the switch, not the loop.
    FramePtr frame(av_frame_alloc());
    if (!frame) return JobResult::kRunFailed;
    for (;;) {
        switch (decoder.Next(frame.get(), &control)) {
        case StreamDecoder::Step::kFrame: {
            const bool used = onFrame(frame.get());
            av_frame_unref(frame.get());
            if (!used) return JobResult::kRunFailed;
            break;
        }
        case StreamDecoder::Step::kDecodeError:
            break;
        case StreamDecoder::Step::kEnd:
            return JobResult::kDone;
        case StreamDecoder::Step::kReadError:
            return JobResult::kRunFailed;
        case StreamDecoder::Step::kCancelled:
            return JobResult::kCancelled;
        }
    }
}

// Where the last picture of the video stream at index ends, in the stream's time base;
// AV_NOPTS_VALUE when no packet carries a time.
int64_t videoEnd(const std::string& path, int index) {
    // Opens the file a second time, so that reading it through does not move the caller's own
    // demuxer. The index stays valid because it is the same path.
    InputPtr input = OpenInputFile(path);
    PacketPtr packet(av_packet_alloc());
    if (!input || !packet || index < 0 || index >= int(input->nb_streams)) return AV_NOPTS_VALUE;
    AVStream* stream = input->streams[index];
    // Gives the length of one frame in stream ticks: 25 frames a second in a 1/90000 time base
    // makes 3600. Without a usable rate it is 0, and such a packet ends where it starts.
    const AVRational rate = av_guess_frame_rate(input.get(), stream, nullptr);
    // A packet that gives no duration shows for one frame.
    const int64_t frame =
        rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), stream->time_base) : 0;
    int64_t end = AV_NOPTS_VALUE;
    while (ReadPacket(input.get(), packet.get()) == ReadStep::kPacket) {
        if (packet->stream_index == index) {
            // Some containers give only decoding times, so dts stands in for a missing pts.
            const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            const int64_t shown = packet->duration > 0 ? packet->duration : frame;
            int64_t last;
            // Keeps the largest end, not the last one read, because packets come in decoding
            // order: ends of 3, 5 and 4 give 5. A sum that would overflow is passed over.
            if (at != AV_NOPTS_VALUE && !__builtin_add_overflow(at, shown, &last) &&
                (end == AV_NOPTS_VALUE || last > end))
                end = last;
        }
        av_packet_unref(packet.get());
    }
    return end;
}

} // namespace

JobResult ConvertSoundToWav(const std::string& source, const std::string& output,
                            JobControl& control) {
    // Declared before the decoder, so it is destroyed after it; the decoder was opened on one of
    // its streams.
    InputPtr input = OpenInputFile(source);
    StreamDecoder decoder;
    if (!input || decoder.Open(input.get(), AVMEDIA_TYPE_AUDIO) != 0)
        return JobResult::kInputFailed;
    const AVStream* stream = decoder.Stream();
    const int channels = stream->codecpar->ch_layout.nb_channels;
    const int rate = stream->codecpar->sample_rate;
    // Checked before the narrowing casts below, so the channel count fits 16 bits and the byte
    // rate 32: at most 768000 * 4.
    if (channels < 1 || channels > kMaxChannels || rate <= 0 || rate > 768000)
        return JobResult::kInputFailed;

    // Mono stays mono and six channels become two. The block is one sample frame in bytes, so
    // stereo at 44100 Hz gives 4 and a byte rate of 176400.
    const int outChannels = channels > 2 ? 2 : channels;
    const uint16_t block = uint16_t(outChannels * 2);
    WavWriter writer(output);
    if (!writer.Open(
            WavFormat{1, uint16_t(outChannels), uint32_t(rate), uint32_t(rate) * block, block, 16}))
        return JobResult::kOutputFailed;

    SoundConverter converter(rate, outChannels);
    std::vector<uint8_t> bytes;
    // The buffer is emptied for each frame but keeps its capacity, so a long file does not
    // allocate anew per frame.
    const JobResult read = decodeStream(decoder, control, [&](AVFrame* frame) {
        bytes.clear();
        return converter.Convert(frame, bytes) && writer.Write(bytes.data(), bytes.size());
    });
    if (read != JobResult::kDone) return read;
    // The resampler may still hold samples after the last frame; without this drain the end of the
    // sound would be cut off.
    bytes.clear();
    if (!converter.Convert(nullptr, bytes) || !writer.Write(bytes.data(), bytes.size()))
        return JobResult::kRunFailed;
    // A source that decoded to no samples fails instead of leaving a WAV with only a header, and
    // Finish is not reached then.
    if (writer.DataBytes() == 0 || !writer.Finish()) return JobResult::kRunFailed;
    return JobResult::kDone;
}

JobResult ReencodeMjpegAvi(const std::string& source, const std::string& output,
                           JobControl& control) {
    InputPtr input = OpenInputFile(source);
    // Goes by the demuxer that was chosen, not by the path's suffix.
    if (!input || std::strcmp(input->iformat->name, "avi") != 0) return JobResult::kInputFailed;
    StreamDecoder decoder;
    if (decoder.Open(input.get(), AVMEDIA_TYPE_VIDEO) != 0) return JobResult::kInputFailed;
    AVStream* stream = decoder.Stream();
    const int width = stream->codecpar->width;
    const int height = stream->codecpar->height;
    if (stream->codecpar->codec_id != AV_CODEC_ID_MJPEG || !VideoSizeAcceptable(width, height))
        return JobResult::kInputFailed;
    AVRational rate = av_guess_frame_rate(input.get(), stream, nullptr);
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{kNtscFrames, kNtscSeconds};

    // The output context comes before the encoder because its format decides whether the codec
    // headers go into the file header, which the encoder must know when it opens.
    Output out;
    Mpeg4Encoder encoder;
    if (!out.Create(output)) return JobResult::kOutputFailed;
    const bool globalHeader = (out.Get()->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    if (encoder.Open(width, height, FourCc('X', 'V', 'I', 'D'), globalHeader, av_inv_q(rate)) !=
        Mpeg4Encoder::OpenResult::kOk)
        return JobResult::kOutputFailed;
    // The parameters are taken from the encoder after it has opened, when its codec headers exist.
    // The tag is set afterwards because the copy overwrites it.
    AVStream* outStream = avformat_new_stream(out.Get(), nullptr);
    if (!outStream || avcodec_parameters_from_context(outStream->codecpar, encoder.Context()) < 0)
        return JobResult::kOutputFailed;
    outStream->codecpar->codec_tag = FourCc('X', 'V', 'I', 'D');
    outStream->time_base = av_inv_q(rate);
    outStream->avg_frame_rate = rate;
    if (!out.OpenFile() || !WriteHeader(out)) return JobResult::kOutputFailed;

    // Lives across frames so that an unchanged size and format reuse one context.
    // sws_getCachedContext frees or returns the context it is given, hence the release before the
    // reset.
    ScalePtr scale;
    // Counts pictures in ticks of one frame: at 25 frames a second picture 50 goes to 2 seconds.
    // Source times are not used, so a packet the decoder rejects leaves no gap.
    int64_t pts = 0;
    const JobResult read = decodeStream(decoder, control, [&](AVFrame* frame) {
        // The MJPEG decoder gives full-range 4:4:4, 4:2:2 or 4:2:0; MPEG-4 takes 4:2:0.
        scale.reset(sws_getCachedContext(
            scale.release(), frame->width, frame->height, AVPixelFormat(frame->format), width,
            height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        AVFrame* picture = encoder.Picture();
        if (!scale || !picture) return false;
        sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, picture->data,
                  picture->linesize);
        return encoder.Encode(out, outStream, pts++);
    });
    if (read != JobResult::kDone) return read;
    // Flush brings out packets the encoder still holds, so it must come before Finish closes the
    // file.
    if (pts == 0 || !encoder.Flush(out, outStream) || !out.Finish()) return JobResult::kRunFailed;
    return JobResult::kDone;
}

JobResult MuxVideoAndWav(const std::string& video, const std::string& wav,
                         const std::string& output, JobControl& control) {
    InputPtr videoIn = OpenInputFile(video);
    if (!videoIn) return JobResult::kInputFailed;
    const int videoIndex =
        av_find_best_stream(videoIn.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    InputPtr soundIn = OpenInputFile(wav);
    if (videoIndex < 0 || !soundIn || std::strcmp(soundIn->iformat->name, "wav") != 0 ||
        soundIn->nb_streams < 1)
        return JobResult::kInputFailed;
    AVStream* videoStream = videoIn->streams[videoIndex];
    AVStream* soundStream = soundIn->streams[0];
    // The pcm_ prefix admits the uncompressed codecs, for which a packet can be cut at any
    // multiple of block_align. The trimming below depends on that.
    const AVCodecDescriptor* soundCodec = avcodec_descriptor_get(soundStream->codecpar->codec_id);
    if (soundStream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || !soundCodec ||
        std::strncmp(soundCodec->name, "pcm_", 4) != 0)
        return JobResult::kInputFailed;

    Output out;
    if (!out.Create(output)) return JobResult::kOutputFailed;
    AVStream* outVideo = avformat_new_stream(out.Get(), nullptr);
    AVStream* outSound = avformat_new_stream(out.Get(), nullptr);
    if (!outVideo || !outSound ||
        avcodec_parameters_copy(outVideo->codecpar, videoStream->codecpar) < 0 ||
        avcodec_parameters_copy(outSound->codecpar, soundStream->codecpar) < 0)
        return JobResult::kOutputFailed;
    // These time bases are requests; the muxer may choose others when the header is written, so
    // packets are rescaled to the output stream's time base in the loop.
    outVideo->time_base = videoStream->time_base;
    outVideo->avg_frame_rate = videoStream->avg_frame_rate;
    outVideo->r_frame_rate = videoStream->r_frame_rate;
    outSound->time_base = soundStream->time_base;
    if (!out.OpenFile() || !WriteHeader(out)) return JobResult::kOutputFailed;

    // One input stream and its place in the output, with one packet read ahead so that the two can
    // be compared by time. Once ended is set, next holds nothing to write.
    struct Source {
        AVFormatContext* input;
        AVStream* from;
        AVStream* to;
        PacketPtr next;
        bool ended = false;
    };
    Source sources[2] = {{videoIn.get(), videoStream, outVideo, PacketPtr(av_packet_alloc())},
                         {soundIn.get(), soundStream, outSound, PacketPtr(av_packet_alloc())}};
    // The next packet of the source's stream in next, or ended.
    auto advance = [](Source& s) -> bool {
        for (;;) {
            const ReadStep step = ReadPacket(s.input, s.next.get());
            if (step == ReadStep::kError) return false;
            if (step == ReadStep::kEnd) {
                s.ended = true;
                return true;
            }
            if (s.next->stream_index == s.from->index) return true;
            av_packet_unref(s.next.get());
        }
    };
    // Both sources must have their packet, or be known to have ended, before the loop compares
    // them. A source with no packets at all is not an error here.
    for (Source& s : sources)
        if (!s.next || !advance(s)) return JobResult::kRunFailed;
    // The sound ends with the picture, so that every player takes the movie for one length:
    // a longer sound would play on over the last picture.
    const int64_t pictureEnd = videoEnd(video, videoIndex);
    // The same moment in the sound's ticks: 250 at 1/25 is 10 seconds, or 441000 at 1/44100. With
    // no known picture end the sound is not cut.
    const int64_t soundEnd =
        pictureEnd == AV_NOPTS_VALUE
            ? AV_NOPTS_VALUE
            : av_rescale_q(pictureEnd, videoStream->time_base, soundStream->time_base);
    const int block = soundStream->codecpar->block_align;
    const int rate = soundStream->codecpar->sample_rate;
    int64_t soundAt = 0; // where the next sound packet starts when it carries no time
    int64_t written = 0;
    while (!sources[0].ended || !sources[1].ended) {
        if (control.cancel) return JobResult::kCancelled;
        // The earlier of the two next packets goes first, so the file stays interleaved.
        int pick = sources[0].ended ? 1 : 0;
        // Compared by decoding time, in each stream's own time base. On equal times, or when
        // either packet has none, the video goes first.
        if (!sources[0].ended && !sources[1].ended) {
            const int64_t t0 = sources[0].next->dts != AV_NOPTS_VALUE ? sources[0].next->dts
                                                                      : sources[0].next->pts;
            const int64_t t1 = sources[1].next->dts != AV_NOPTS_VALUE ? sources[1].next->dts
                                                                      : sources[1].next->pts;
            if (t0 != AV_NOPTS_VALUE && t1 != AV_NOPTS_VALUE &&
                av_compare_ts(t1, sources[1].from->time_base, t0, sources[0].from->time_base) < 0)
                pick = 1;
        }
        Source& s = sources[pick];
        AVPacket* p = s.next.get();
        if (s.from == soundStream && block > 0) {
            // A WAV whose data ends inside a sample frame gives a last packet no decoder takes.
            if (p->size % block != 0) av_shrink_packet(p, p->size - p->size % block);
            const int64_t start = p->pts != AV_NOPTS_VALUE ? p->pts : soundAt;
            if (soundEnd != AV_NOPTS_VALUE && rate > 0) {
                // Sample frames left before the picture ends. With soundEnd 441000 and start
                // 440000 at 44100 Hz, 1000 remain, so a stereo 16-bit packet of 1024 frames
                // shrinks from 4096 bytes to 4000 and lasts 1000.
                const int64_t room = soundEnd <= start
                                         ? 0
                                         : av_rescale_q(soundEnd - start, soundStream->time_base,
                                                        AVRational{1, rate});
                if (room < p->size / block) {
                    av_shrink_packet(p, int(room) * block);
                    p->duration = av_rescale_q(room, AVRational{1, rate}, soundStream->time_base);
                    if (p->size == 0) {
                        av_packet_unref(p);
                        s.ended = true; // the rest of the sound lies past the picture
                        continue;
                    }
                }
            }
            // Uses the size after trimming, so a following packet without a time starts right
            // where this one stops.
            soundAt = start + (rate > 0 ? av_rescale_q(p->size / block, AVRational{1, rate},
                                                       soundStream->time_base)
                                        : 0);
            // Reached when the packet held less than one whole sample frame. It is dropped, but
            // the source goes on.
            if (p->size == 0) {
                av_packet_unref(p);
                if (!advance(s)) return JobResult::kRunFailed;
                continue;
            }
        }
        av_packet_rescale_ts(p, s.from->time_base, s.to->time_base);
        p->stream_index = s.to->index;
        // The byte position belonged to the source file and means nothing in the output.
        p->pos = -1;
        // The muxer takes over the packet's reference and leaves it blank, so the unref after it
        // does no harm and readies the packet for advance.
        const int result = av_interleaved_write_frame(out.Get(), p);
        av_packet_unref(p);
        if (result < 0) {
            DebugPrintError(result, "av_interleaved_write_frame");
            return JobResult::kRunFailed;
        }
        ++written;
        ++control.progress;
        if (!advance(s)) return JobResult::kRunFailed;
    }
    if (written == 0 || !out.Finish()) return JobResult::kRunFailed;
    return JobResult::kDone;
}
