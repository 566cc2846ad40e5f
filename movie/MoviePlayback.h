#pragma once

#include "movie/PlaybackDevices.h"
#include "platform/media/MediaPlayback.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// Plays one loaded file on the user-interface thread: a timer shows the picture due at the
// playing time and keeps the sound about 200 ms ahead of it. The playing time is the
// sound device's while it plays (the sound it has taken less what its buffer still holds,
// so the picture meets the sound that is heard), otherwise the clock's. At the end the last
// picture stays and the timer stops.
class MoviePlayback : public QObject {
    Q_OBJECT
public:
    using SinkFactory = std::function<std::unique_ptr<SoundSink>()>;

    explicit MoviePlayback(QObject* parent = nullptr);
    ~MoviePlayback() override;

    // Tests give their own clock (kept by them) and sinks; null restores the defaults.
    void SetClock(PlaybackClock* clock);
    void SetSinkFactory(SinkFactory factory);

    // 0, or FFmpeg's code for why the file does not play; what was loaded before is gone
    // either way. Nothing shows until Cue or Run.
    int32_t Load(const QString& path);
    // One still picture that plays as a movie of one frame.
    void LoadPicture(const QImage& picture);
    void Unload();
    bool IsLoaded() const { return m_loaded; }
    bool HasVideo() const { return m_loaded && (m_still || m_media.HasVideo()); }
    bool HasSound() const { return m_loaded && !m_still && m_media.HasSound(); }
    // Successful loads so far (tests: a resume does not load again).
    int LoadCount() const { return m_loads; }

    void Run();
    void Pause();
    // Holds where it is; Cue then goes back to the start.
    void Halt();
    // Back to the start, the first picture shown, not running.
    void Cue();
    // Nothing more to play; the last picture stays.
    bool IsFinished() const { return m_finished; }
    // Microseconds into the file.
    int64_t PositionUsecs() const;

    // The picture shown now; null before the first one.
    const QImage& Picture() const { return m_picture; }
    // Called with every new picture, and with a null one when the picture goes.
    std::function<void(const QImage&)> m_onPicture;

    // One step of the timer: tests call it after moving their clock.
    void Tick();
    QTimer& Timer() { return m_timer; }

private:
    void showPicture();
    void clearPicture();
    void feedSound(int64_t position);
    void stopSink();
    // The device's time of the sound heard now; restartSoundClock takes a fresh reading.
    int64_t soundClock() const;
    int64_t restartSoundClock();

    MediaPlayback m_media;
    bool m_loaded = false;
    bool m_still = false;
    int m_loads = 0;
    bool m_running = false;
    bool m_finished = false;
    QImage m_picture;
    QImage m_stillPicture;
    QTimer m_timer;

    MonotonicClock m_ownClock;
    PlaybackClock* m_clock = &m_ownClock;
    SinkFactory m_makeSink;
    std::unique_ptr<SoundSink> m_sink;
    bool m_sinkStarted = false; // playing sets the time
    int m_soundRate = 0;

    int64_t m_heldUsecs = 0;            // the position when the present run began
    int64_t m_anchorUsecs = 0;          // the clock's or the sink's time then
    int64_t m_soundBytes = 0;           // decoded since the start, whether played or dropped
    std::vector<uint8_t> m_soundBuffer; // decoded, not yet taken by the device

    // The device's readings come in steps of its period: between two, the sound it holds
    // plays on at the clock's pace. The time given out never goes back.
    mutable int64_t m_heardUsecs = 0; // the last reading
    mutable int64_t m_heardAt = 0;    // the clock's time of that reading
    mutable int64_t m_heldAhead = 0;  // what the device held then
    mutable int64_t m_soundClockUsecs = 0;
};
