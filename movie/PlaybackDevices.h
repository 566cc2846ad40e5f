#pragma once

#include <QElapsedTimer>

#include <cstdint>
#include <memory>

class QAudioSink;
class QIODevice;

// The time a playing movie follows when no sound device sets it; tests step it by hand.
class PlaybackClock {
public:
    virtual ~PlaybackClock() = default;
    // Microseconds from any fixed point, never going back.
    virtual int64_t NowUsecs() const = 0;
};

class MonotonicClock : public PlaybackClock {
public:
    MonotonicClock() { m_timer.start(); }
    int64_t NowUsecs() const override { return m_timer.nsecsElapsed() / 1000; }

private:
    QElapsedTimer m_timer;
};

// Where the sound of a movie goes: 16-bit stereo pushed in as the device has room. While
// it plays, the picture follows the samples it has played.
class SoundSink {
public:
    virtual ~SoundSink() = default;
    // Samples a second the device plays; 0 when there is no device.
    virtual int Rate() const = 0;
    // False when the device cannot be opened; nothing else is asked of it then.
    virtual bool Start() = 0;
    virtual int64_t BytesFree() const = 0;
    // The bytes taken.
    virtual int64_t Write(const uint8_t* bytes, int64_t count) = 0;
    // Microseconds of sound the device has taken since Start, heard or still in its buffer.
    virtual int64_t PlayedUsecs() const = 0;
    // Microseconds of that sound the device still holds: the part not heard yet.
    virtual int64_t BufferedUsecs() const { return 0; }
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
};

// The system's default sound output through Qt Multimedia. The device pulls the sound from
// a queue of our own: Qt's push mode stops taking data for good after the device has once
// run dry, which a busy machine makes happen. What it has taken is counted at the queue,
// what it still holds from its buffer's free room. Without a sound server (a headless
// machine) Qt finds no device and Rate gives 0.
class QtSoundSink : public SoundSink {
public:
    QtSoundSink();
    ~QtSoundSink() override;
    int Rate() const override { return m_rate; }
    bool Start() override;
    int64_t BytesFree() const override;
    int64_t Write(const uint8_t* bytes, int64_t count) override;
    int64_t PlayedUsecs() const override;
    int64_t BufferedUsecs() const override;
    void Suspend() override;
    void Resume() override;
    void Stop() override;

private:
    class Queue;
    int m_rate = 0;
    std::unique_ptr<Queue> m_queue;
    std::unique_ptr<QAudioSink> m_sink; // after the queue: goes first
    bool m_started = false;
    mutable int64_t m_bufferedBytes = 0; // as last seen while the device played
};
