/*
 * Plays one file forward as timed pictures and 16-bit stereo sound. Open gives Video and Sound a
 * Track each, with its own demuxer and decoder, so either can run ahead without queueing packets
 * for the other, and a file with just one of them still opens. AdvanceTo decodes one picture past
 * the wanted time and holds it as pending, while ConvertPicture draws the current one; ReadSound
 * decodes until the request is met and keeps the surplus. Rewind seeks both tracks back, or opens
 * the file again when that fails.
 */
#include "platform/media/MediaPlayback.h"

#include "platform/media/MediaCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace media;

namespace {

// One stereo sample frame is 4 bytes, and sound is handed out in multiples of it.
constexpr int kSoundChannels = 2;
constexpr int kSoundSampleBytes = 2 * kSoundChannels;

// One stream of a file with a demuxer and a decoder of its own; the other streams are
// skipped by the demuxer.
struct Track {
    InputPtr input; // before decoder: closed last
    StreamDecoder decoder;
    AVStream* stream = nullptr;
    int index = -1;
    // Zero point of the track's times and the target of rewind, in the stream's own ticks.
    int64_t startPts = 0;
    FramePtr frame;
    // Set when decodeNext gives no frame; stays set until rewind.
    bool ended = false;

    // 0, or FFmpeg's code for why the track cannot be read.
    int open(const std::string& path, AVMediaType type) {
        int error = 0;
        input = OpenInputFile(path, &error);
        // Callers test for a negative code, so a failure that left none is given one.
        if (!input) return error < 0 ? error : AVERROR_INVALIDDATA;
        const int opened = decoder.Open(input.get(), type);
        index = decoder.Index();
        stream = decoder.Stream();
        // Tested because a failed open may have found no stream; index and stream are read before
        // that failure is returned.
        if (stream)
            for (unsigned k = 0; k < input->nb_streams; ++k)
                if (int(k) != index) input->streams[k]->discard = AVDISCARD_ALL;
        if (opened < 0) return opened;
        startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        frame.reset(av_frame_alloc());
        if (!frame) return AVERROR(ENOMEM);
        return 0;
    }

    // Tries the stream's own start first, then any point of the file at or before time 0. The
    // flush drops frames decoded from the old position, which would otherwise come out after the
    // seek.
    bool rewind() {
        ended = false;
        if (av_seek_frame(input.get(), index, startPts, AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(input.get(), -1, INT64_MIN, 0, 0, 0) < 0)
            return false;
        decoder.Flush();
        return true;
    }

    // The next decoded frame into frame; false at the end of the stream or on a fault.
    bool decodeNext() {
        StreamDecoder::Step step;
        // A read error ends the file: what the decoder holds still comes out.
        while ((step = decoder.Next(frame.get())) == StreamDecoder::Step::kReadError) {
        }
        if (step == StreamDecoder::Step::kFrame) return true;
        // Anything but a frame ends the track, a decoding error included, whereas decodeStream in
        // the conversion jobs skips those.
        ended = true;
        return false;
    }
};

} // namespace

// Holds two pictures: current is on show, and track.frame is the one after it while havePending is
// set. The pending picture's time tells how long current stays.
struct MediaPlayback::Video {
    Track track;
    double timeBase = 0;
    double frameSeconds = 1.0 / 25;
    FramePtr current; // shown
    bool haveCurrent = false;
    bool havePending = false; // track.frame holds the picture after current
    double currentTime = 0;
    double pendingTime = 0;
    ScalePtr scale;
    std::vector<uint8_t> scaled; // swscale's padded rows
    int turns = 0;               // quarter turns clockwise that show the pictures upright
    std::vector<uint8_t> stored; // a picture converted as stored, before its turn

    int open(const std::string& path) {
        if (const int r = track.open(path, AVMEDIA_TYPE_VIDEO); r < 0) return r;
        const AVCodecParameters* par = track.stream->codecpar;
        if (!VideoSizeAcceptable(par->width, par->height)) return AVERROR_INVALIDDATA;
        turns = StreamQuarterTurns(track.stream);
        timeBase = av_q2d(track.stream->time_base);
        // Written as a negation so that a NaN from a zero denominator is refused as well.
        if (!(timeBase > 0)) return AVERROR_INVALIDDATA;
        const AVRational rate = av_guess_frame_rate(track.input.get(), track.stream, nullptr);
        if (rate.num > 0 && rate.den > 0) {
            // Implausible rates keep the default of 0.04 seconds: 30000/1001 gives about 0.0334
            // and is taken, while 90000 frames a second gives about 0.00001 and is not.
            const double seconds = av_q2d(av_inv_q(rate));
            if (std::isfinite(seconds) && seconds > 1e-4 && seconds < 10) frameSeconds = seconds;
        }
        current.reset(av_frame_alloc());
        return current ? 0 : AVERROR(ENOMEM);
    }

    // The time of the picture just decoded. A missing or backward stamp follows the last.
    double timeOfDecoded() const {
        const int64_t stamp = track.frame->best_effort_timestamp;
        // Before the first picture the last time is one frame below zero, so a first picture
        // without a stamp lands at 0.
        const double last = haveCurrent ? currentTime : -frameSeconds;
        if (stamp == AV_NOPTS_VALUE) return last + frameSeconds;
        const double seconds = (double(stamp) - double(track.startPts)) * timeBase;
        // An equal time is let through; only an earlier one is replaced. With a last time of 2.00
        // and 25 frames a second, a stamp at 1.50 becomes 2.04, so times do not run backward.
        if (!std::isfinite(seconds) || seconds < last) return last + frameSeconds;
        return std::min(seconds, 1e9);
    }

    bool decodePending() {
        // Decoding again here would overwrite the picture that waits in track.frame.
        if (havePending) return true;
        if (track.ended || !track.decodeNext()) return false;
        pendingTime = timeOfDecoded();
        havePending = true;
        return true;
    }

    // Needs a pending picture. The swap shows it without copying pixels, and the old picture's
    // frame, once unreferenced, becomes the buffer for the next decode.
    void promote() {
        std::swap(current, track.frame);
        av_frame_unref(track.frame.get());
        currentTime = pendingTime;
        havePending = false;
        haveCurrent = true;
    }

    // Shows the last picture due at or before seconds. With pictures 0.04 apart and seconds at
    // 0.10, it goes on to 0.08 and keeps 0.12 pending. The first picture is shown whatever its
    // time, so there is something to draw. maxPictures bounds the work of one call; a later call
    // carries on from there.
    bool advanceTo(double seconds, int maxPictures) {
        bool changed = false;
        for (int k = 0; k < maxPictures; ++k) {
            if (!decodePending()) break;
            if (haveCurrent && pendingTime > seconds) break;
            promote();
            changed = true;
        }
        return changed;
    }

    bool rewind() {
        if (!track.rewind()) return false;
        av_frame_unref(current.get());
        av_frame_unref(track.frame.get());
        // With haveCurrent cleared, the next picture counts as the first again, both for its time
        // and for being shown at once.
        haveCurrent = havePending = false;
        currentTime = pendingTime = 0;
        return true;
    }
};

// Decoded sound passes through the resampler into ready, from which read takes what is asked for.
struct MediaPlayback::Sound {
    Track track;
    ResamplePtr resample;
    int rate = 0;
    // What the resampler was made for; a change mid-stream makes a new one.
    int inRate = 0;
    int inFormat = -1;
    AVChannelLayout inLayout{};
    std::vector<uint8_t> ready; // converted, not yet handed out
    // Set once the resampler's remainder has been drained, so that it is not drained twice.
    bool flushed = false;

    ~Sound() { av_channel_layout_uninit(&inLayout); }

    int open(const std::string& path, int outRate) {
        rate = outRate;
        if (rate <= 0 || rate > 768000) return AVERROR(EINVAL);
        return track.open(path, AVMEDIA_TYPE_AUDIO);
    }

    bool ensureResampler(const AVFrame* f) {
        AVChannelLayout layout{};
        if (f->ch_layout.nb_channels > 0 && f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_copy(&layout, &f->ch_layout);
        else
            av_channel_layout_default(&layout, std::max(1, f->ch_layout.nb_channels));
        // Compared after an unspecified layout has been replaced by the default for its channel
        // count, so such frames match the stored layout too.
        const bool same = resample && inRate == f->sample_rate && inFormat == f->format &&
                          av_channel_layout_compare(&layout, &inLayout) == 0;
        if (same) {
            av_channel_layout_uninit(&layout);
            return true;
        }
        av_channel_layout_uninit(&inLayout);
        // A plain assignment hands over whatever memory the layout owns, so the local one must not
        // be released after this.
        inLayout = layout;
        inRate = f->sample_rate;
        inFormat = f->format;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        SwrContext* context = nullptr;
        if (inRate <= 0 || inRate > 768000 ||
            swr_alloc_set_opts2(&context, &stereo, AV_SAMPLE_FMT_S16, rate, &inLayout,
                                AVSampleFormat(inFormat), inRate, 0, nullptr) < 0) {
            // Without a resampler decodeMore leaves out this frame, and the next one tries to
            // build it again.
            resample.reset();
            return false;
        }
        resample.reset(context);
        if (swr_init(context) < 0) {
            resample.reset();
            return false;
        }
        return true;
    }

    // Null data with 0 samples drains the resampler. The room is an upper bound, so ready is cut
    // back to what was made, and after a failed conversion to its former size.
    void convert(const uint8_t** data, int samples) {
        const int room = swr_get_out_samples(resample.get(), samples);
        if (room <= 0) return;
        const size_t at = ready.size();
        ready.resize(at + size_t(room) * kSoundSampleBytes);
        uint8_t* out = ready.data() + at;
        const int made = swr_convert(resample.get(), &out, room, data, samples);
        ready.resize(at + size_t(std::max(made, 0)) * kSoundSampleBytes);
    }

    // Converts one more frame; false once nothing more comes.
    bool decodeMore() {
        if (!track.ended && track.decodeNext()) {
            AVFrame* f = track.frame.get();
            if (f->nb_samples > 0 && ensureResampler(f))
                convert(const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
            av_frame_unref(f);
            // True even when the frame gave no samples: it means that more may come, and read
            // keeps asking.
            return true;
        }
        // Returns false although this may have added samples; read looks at ready after its loop,
        // so they are still handed out.
        if (!flushed && resample) convert(nullptr, 0);
        flushed = true;
        return false;
    }

    size_t read(std::vector<uint8_t>& to, size_t maxBytes) {
        // Rounds down to whole sample frames: a request for 1023 bytes gives at most 1020, and one
        // below 4 gives none.
        maxBytes -= maxBytes % kSoundSampleBytes;
        while (ready.size() < maxBytes && decodeMore()) {
        }
        // Less than the rounded request comes back only when the track has ended. Bytes beyond it
        // stay in ready for the next call.
        const size_t n = std::min(maxBytes, ready.size());
        to.insert(to.end(), ready.begin(), ready.begin() + ptrdiff_t(n));
        ready.erase(ready.begin(), ready.begin() + ptrdiff_t(n));
        return n;
    }

    // The decoder's end is not enough: the resampler must be drained and the converted bytes taken
    // as well.
    bool ended() const { return track.ended && flushed && ready.empty(); }

    bool rewind() {
        if (!track.rewind()) return false;
        if (resample) swr_init(resample.get()); // drops what it still held
        ready.clear();
        flushed = false;
        return true;
    }
};

MediaPlayback::MediaPlayback() = default;
MediaPlayback::~MediaPlayback() = default;

int32_t MediaPlayback::Open(const std::string& path, int soundRate) {
    // Drops the earlier file first, so a failed Open leaves nothing open.
    Close();
    auto video = std::make_unique<Video>();
    const int videoResult = video->open(path);
    auto sound = std::make_unique<Sound>();
    // A missing file is not tried a second time.
    const int soundResult =
        videoResult == AVERROR(ENOENT) ? videoResult : sound->open(path, soundRate);
    // Fails only when neither track opens. If the file just has no video stream, the sound's error
    // tells more; otherwise the video's is returned.
    if (videoResult < 0 && soundResult < 0)
        return videoResult != AVERROR_STREAM_NOT_FOUND ? videoResult : soundResult;
    if (videoResult == 0) m_video = std::move(video);
    if (soundResult == 0) m_sound = std::move(sound);
    m_path = path;
    m_soundRate = soundRate;
    return 0;
}

void MediaPlayback::Close() {
    m_video.reset();
    m_sound.reset();
    m_path.clear();
}

bool MediaPlayback::IsOpen() const {
    return m_video || m_sound;
}
bool MediaPlayback::HasVideo() const {
    return m_video != nullptr;
}
bool MediaPlayback::HasSound() const {
    return m_sound != nullptr;
}
double MediaPlayback::FrameSeconds() const {
    return m_video ? m_video->frameSeconds : 1.0 / 25;
}

bool MediaPlayback::Rewind() {
    if (!IsOpen()) return false;
    // Both tracks are tried even if the first fails, and a track the file lacks counts as done.
    const bool videoBack = !m_video || m_video->rewind();
    const bool soundBack = !m_sound || m_sound->rewind();
    if (videoBack && soundBack) return true;
    // A demuxer that cannot seek to the start is read again from the beginning.
    const std::string path = m_path;
    // The path is copied because Open takes it by reference and its Close empties m_path before
    // the file is opened.
    return Open(path, m_soundRate) == 0;
}

bool MediaPlayback::AdvanceTo(double seconds, int maxPictures) {
    // A limit of zero or less is raised to 1, so a call can still move on by a picture.
    return m_video && m_video->advanceTo(seconds, std::max(1, maxPictures));
}
bool MediaPlayback::HasPicture() const {
    return m_video && m_video->haveCurrent;
}
int MediaPlayback::PictureWidth() const {
    if (!HasPicture()) return 0;
    // An odd number of quarter turns swaps the sides: a picture stored as 1920x1080 with one turn
    // is reported as 1080x1920.
    return m_video->turns % 2 ? m_video->current->height : m_video->current->width;
}
int MediaPlayback::PictureHeight() const {
    if (!HasPicture()) return 0;
    return m_video->turns % 2 ? m_video->current->width : m_video->current->height;
}
bool MediaPlayback::PicturesEnded() const {
    // Means that no picture follows the current one, which can still be drawn. The end is known
    // only after a decode has run into it.
    return !m_video || (!m_video->havePending && m_video->track.ended);
}

bool MediaPlayback::ConvertPicture(uint8_t* rows, ptrdiff_t stride, int width, int height) {
    if (!HasPicture() || !rows) return false;
    Video& v = *m_video;
    const AVFrame* f = v.current.get();
    // The decoder may change the size mid-stream: the caller asks for the present one.
    if (width != PictureWidth() || height != PictureHeight() ||
        !VideoSizeAcceptable(width, height) || f->format < 0 || stride < ptrdiff_t(width) * 4)
        return false;
    // Source and target have the same size, so this changes just the pixel format, to 4 bytes a
    // pixel. The old context is released into the call, which reuses or frees it.
    v.scale.reset(sws_getCachedContext(v.scale.release(), f->width, f->height,
                                       AVPixelFormat(f->format), f->width, f->height,
                                       AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr));
    if (!v.scale) return false;
    if (v.turns == 0)
        return ScaleIntoRows(v.scale.get(), f, width, height, 4, rows, stride, v.scaled);
    // A turned picture is first converted in its stored shape, with width and height as decoded,
    // then turned into the caller's rows.
    const ptrdiff_t storedRow = ptrdiff_t(f->width) * 4;
    v.stored.resize(size_t(storedRow * f->height));
    if (!ScaleIntoRows(v.scale.get(), f, f->width, f->height, 4, v.stored.data(), storedRow,
                       v.scaled))
        return false;
    TurnPixels(v.stored.data(), storedRow, f->width, f->height, 4, v.turns, rows, stride);
    return true;
}

size_t MediaPlayback::ReadSound(std::vector<uint8_t>& to, size_t maxBytes) {
    return m_sound ? m_sound->read(to, maxBytes) : 0;
}

bool MediaPlayback::SoundEnded() const {
    // A file without sound counts as ended, so a caller waiting for both tracks is not held up.
    return !m_sound || m_sound->ended();
}
