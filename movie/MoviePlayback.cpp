/*
 * Plays a movie or a still picture by polling. Each timer tick reads the playing time once,
 * advances the decoder to the picture due then and tops up the sound. The time is a held position
 * plus what has passed since an anchor, both taken from the sound device once it has started and
 * from the clock otherwise. So m_sinkStarted decides which source counts, and it may be true only
 * while m_sink exists. Pictures go out through m_onPicture.
 */
#include "movie/MoviePlayback.h"

#include "platform/media/DebugPrintf.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kSoundLeadUsecs = 200'000;
constexpr int64_t kSoundBytesPerSample = 4; // 16-bit stereo
constexpr int kDefaultSoundRate = 44100;
// A late timer catches up over a few ticks instead of stalling the event loop.
constexpr int kMaxPicturesPerTick = 120;
// With no pictures to show, ticks only keep the sound fed and notice the end.
constexpr int kSoundOnlyTickMs = 20;

} // namespace

MoviePlayback::MoviePlayback(QObject* parent) : QObject(parent) {
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MoviePlayback::Tick);
    m_makeSink = [] { return std::make_unique<QtSoundSink>(); };
}

MoviePlayback::~MoviePlayback() {
    stopSink();
}

// Change the clock only while not running: the anchor of a run is a reading of the clock in use
// when it began.
void MoviePlayback::SetClock(PlaybackClock* clock) {
    m_clock = clock ? clock : &m_ownClock;
}

void MoviePlayback::SetSinkFactory(SinkFactory factory) {
    if (factory)
        m_makeSink = std::move(factory);
    else
        m_makeSink = [] { return std::make_unique<QtSoundSink>(); };
}

int32_t MoviePlayback::Load(const QString& path) {
    Unload();
    // The device is made before the file is opened because its rate is the one the sound is
    // decoded at. Without a usable device the sound is still decoded, at 44100, and then dropped,
    // so the end of the file is found the same way.
    m_sink = m_makeSink();
    const int deviceRate = m_sink ? m_sink->Rate() : 0;
    if (deviceRate <= 0) m_sink.reset();
    m_soundRate = deviceRate > 0 ? deviceRate : kDefaultSoundRate;
    const QByteArray name = path.toUtf8();
    const int32_t result = m_media.Open(name.toStdString(), m_soundRate);
    if (result != 0) {
        m_sink.reset();
        return result;
    }
    if (!m_media.HasSound())
        m_sink.reset();
    else if (!m_sink)
        DebugPrintf("No sound device: the sound of %s is not played\r\n", name.constData());
    m_loaded = true;
    ++m_loads;
    const int frameMs = int(std::lround(m_media.FrameSeconds() * 1000));
    // At 60 pictures a second a frame lasts 17 ms and so does the tick; at 5 a second the frame's
    // 200 ms is cut to 40, so the sound is still fed often enough.
    m_timer.setInterval(m_media.HasVideo() ? std::clamp(frameMs, 10, 40) : kSoundOnlyTickMs);
    return 0;
}

void MoviePlayback::LoadPicture(const QImage& picture) {
    Unload();
    m_still = true;
    m_stillPicture = picture.convertToFormat(QImage::Format_RGB32);
    m_loaded = true;
    ++m_loads;
}

void MoviePlayback::Unload() {
    m_timer.stop();
    // Stop before the reset: stopSink needs the device and clears m_sinkStarted, on which other
    // methods rely to use m_sink without a null check.
    stopSink();
    m_sink.reset();
    m_media.Close();
    m_loaded = m_still = m_running = m_finished = false;
    m_stillPicture = QImage();
    m_heldUsecs = m_anchorUsecs = m_soundBytes = 0;
    m_soundBuffer.clear();
    clearPicture();
}

void MoviePlayback::Run() {
    if (!m_loaded || m_running) return;
    if (m_finished) return; // the end stays shown until the next load or cue
    // A device not yet started, or stopped by Halt or Cue, starts afresh; one suspended by Pause
    // resumes. If the start fails the device is dropped, and the clock gives the time until the
    // next load.
    if (m_sink && !m_sinkStarted) {
        if (m_sink->Start()) {
            m_sinkStarted = true;
        } else {
            DebugPrintf("The sound device did not start: the sound is not played\r\n");
            m_sink.reset();
        }
    } else if (m_sinkStarted) {
        m_sink->Resume();
    }
    // Taken after the start or resume and from the same source PositionUsecs will read, so the
    // time spent paused is not counted.
    m_anchorUsecs = m_sinkStarted ? restartSoundClock() : m_clock->NowUsecs();
    m_running = true;
    if (m_still) showPicture();
    m_timer.start();
    // The first step runs at once, so sound reaches the device without waiting an interval. A
    // still picture finishes in this very call, as it has nothing left to play.
    Tick();
}

void MoviePlayback::Pause() {
    if (!m_running) return;
    // Must be read while m_running is still set and before the device is suspended; afterwards
    // PositionUsecs only returns the old held value.
    m_heldUsecs = PositionUsecs();
    m_running = false;
    m_timer.stop();
    if (m_sinkStarted) m_sink->Suspend();
}

void MoviePlayback::Halt() {
    // Pause comes first because it may read the position from the device that stopSink then stops.
    Pause();
    stopSink();
}

void MoviePlayback::Cue() {
    m_timer.stop();
    stopSink();
    m_running = m_finished = false;
    // The count of decoded sound goes back to zero together with the position, since feedSound
    // compares the two.
    m_heldUsecs = m_anchorUsecs = m_soundBytes = 0;
    m_soundBuffer.clear();
    if (!m_loaded) {
        clearPicture();
        return;
    }
    if (m_still) {
        showPicture();
        return;
    }
    // Asks for one picture at time 0. If that fails, a null picture is sent so that an old one
    // does not stay in view.
    if (m_media.Rewind() && m_media.AdvanceTo(0, 1))
        showPicture();
    else
        clearPicture();
}

int64_t MoviePlayback::PositionUsecs() const {
    if (!m_running) return m_heldUsecs;
    const int64_t now = m_sinkStarted ? soundClock() : m_clock->NowUsecs();
    // With 3,000,000 held, an anchor of 10,000,000 and a reading of 10,040,000, the position is
    // 3,040,000. A reading before the anchor counts as no time passed.
    return m_heldUsecs + std::max<int64_t>(0, now - m_anchorUsecs);
}

int64_t MoviePlayback::soundClock() const {
    const int64_t buffered = std::max<int64_t>(0, m_sink->BufferedUsecs());
    const int64_t heard = m_sink->PlayedUsecs() - buffered;
    const int64_t now = m_clock->NowUsecs();
    if (heard != m_heardUsecs) {
        m_heardUsecs = heard;
        m_heardAt = now;
        m_heldAhead = buffered;
    } else {
        m_heldAhead = std::max(m_heldAhead, buffered); // a device that just got its first sound
    }
    // Between readings the time runs on, but no further than the sound the device held. After a
    // reading of 1,000,000 with 200,000 buffered, 15 ms later gives 1,015,000 and 300 ms later
    // stops at 1,200,000.
    const int64_t since = std::clamp<int64_t>(now - m_heardAt, 0, m_heldAhead);
    // If 1,015,000 was given out and a new reading says 1,010,000, the answer stays 1,015,000
    // until the device catches up.
    m_soundClockUsecs = std::max(m_soundClockUsecs, m_heardUsecs + since);
    return m_soundClockUsecs;
}

int64_t MoviePlayback::restartSoundClock() {
    m_heldAhead = std::max<int64_t>(0, m_sink->BufferedUsecs());
    m_heardUsecs = m_sink->PlayedUsecs() - m_heldAhead;
    m_heardAt = m_clock->NowUsecs();
    // Set outright, not by the maximum: a device started again counts from zero, and the old
    // higher time would freeze the position.
    m_soundClockUsecs = m_heardUsecs;
    return m_soundClockUsecs;
}

void MoviePlayback::Tick() {
    if (!m_running) return;
    const int64_t position = PositionUsecs();
    bool picturesDone = true;
    if (!m_still && m_media.HasVideo()) {
        if (m_media.AdvanceTo(double(position) / 1e6, kMaxPicturesPerTick)) showPicture();
        picturesDone = m_media.PicturesEnded();
    }
    bool soundDone = true;
    if (HasSound()) {
        feedSound(position);
        // Decoding runs ahead of hearing, so the end waits for the position to pass all decoded
        // sound: 882,000 bytes at 44100 make 5 seconds.
        const int64_t soundUsecs = m_soundBytes * 1'000'000 / (m_soundRate * kSoundBytesPerSample);
        soundDone = m_media.SoundEnded() && m_soundBuffer.empty() && position >= soundUsecs;
    }
    if (picturesDone && soundDone) {
        // Stored before m_running is cleared, as PositionUsecs returns this value from then on.
        m_heldUsecs = position;
        m_running = false;
        m_finished = true;
        m_timer.stop();
    }
}

void MoviePlayback::feedSound(int64_t position) {
    const int64_t bytesPerSecond = int64_t(m_soundRate) * kSoundBytesPerSample;
    const int64_t target = position + kSoundLeadUsecs;
    // Each round first hands over what is left from the last read and then decodes more, until the
    // lead is reached, the device is full or the sound ends. The limit on rounds bounds the work
    // of one tick.
    for (int round = 0; round < 64; ++round) {
        if (!m_soundBuffer.empty()) {
            if (!m_sinkStarted) {
                // These bytes are already counted in m_soundBytes, so the lead and the end time
                // stay right.
                m_soundBuffer.clear(); // no device: the sound is dropped
            } else {
                const int64_t room =
                    std::min<int64_t>(m_sink->BytesFree(), int64_t(m_soundBuffer.size()));
                const int64_t taken = room > 0 ? m_sink->Write(m_soundBuffer.data(), room) : 0;
                m_soundBuffer.erase(
                    m_soundBuffer.begin(),
                    m_soundBuffer.begin() +
                        ptrdiff_t(std::clamp<int64_t>(taken, 0, int64_t(m_soundBuffer.size()))));
                if (!m_soundBuffer.empty()) return; // the device is full for now
            }
        }
        const int64_t decodedUsecs = m_soundBytes * 1'000'000 / bytesPerSecond;
        if (decodedUsecs >= target || m_media.SoundEnded()) return;
        // At 44100, with 1,150,000 decoded and a target of 1,200,000, the missing 50,000
        // microseconds are 8820 bytes. The clamp avoids tiny reads and bounds large ones.
        const int64_t wanted = (target - decodedUsecs) * bytesPerSecond / 1'000'000;
        const size_t bytes = size_t(std::clamp<int64_t>(wanted, 4096, 65536));
        const size_t read = m_media.ReadSound(m_soundBuffer, bytes);
        m_soundBytes += int64_t(read);
        if (read == 0) return;
    }
}

void MoviePlayback::stopSink() {
    if (m_sink && m_sinkStarted) m_sink->Stop();
    m_sinkStarted = false;
}

void MoviePlayback::showPicture() {
    if (m_still) {
        m_picture = m_stillPicture;
    } else {
        const int width = m_media.PictureWidth();
        const int height = m_media.PictureHeight();
        // A size that changes mid-stream gets a picture of its own size.
        if (m_picture.width() != width || m_picture.height() != height ||
            m_picture.format() != QImage::Format_RGB32)
            m_picture = QImage(width, height, QImage::Format_RGB32);
        // If a receiver still shares the last picture, bits() detaches first, so the new pixels do
        // not overwrite the receiver's copy.
        if (m_picture.isNull() ||
            !m_media.ConvertPicture(m_picture.bits(), m_picture.bytesPerLine(), width, height))
            return;
    }
    if (m_onPicture) m_onPicture(m_picture);
}

void MoviePlayback::clearPicture() {
    m_picture = QImage();
    if (m_onPicture) m_onPicture(m_picture);
}
