#include "movie/PlaybackDevices.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <deque>

namespace {

constexpr int kBytesPerSample = 4; // 16-bit stereo
// The device's own buffer, and at most how far ahead of it the queue may hold sound.
constexpr int kBufferMs = 200;
constexpr int kQueueMs = 1000;

QAudioFormat stereo16(int rate) {
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

int bytesFor(int rate, int milliseconds) {
    return int(int64_t(rate) * kBytesPerSample * milliseconds / 1000);
}

} // namespace

// Sound waiting for the device, read by it as it plays.
class QtSoundSink::Queue : public QIODevice {
public:
    std::deque<uint8_t> bytes;
    int64_t taken = 0; // read by the device since it started
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return qint64(bytes.size()) + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* to, qint64 most) override {
        const size_t n = size_t(std::clamp<qint64>(most, 0, qint64(bytes.size())));
        std::copy_n(bytes.begin(), n, to);
        bytes.erase(bytes.begin(), bytes.begin() + ptrdiff_t(n));
        taken += int64_t(n);
        return qint64(n);
    }
    qint64 writeData(const char*, qint64) override { return -1; }
};

QtSoundSink::QtSoundSink() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return;
    const int preferred = device.preferredFormat().sampleRate();
    for (const int rate : {preferred, 48000, 44100}) {
        if (rate <= 0 || !device.isFormatSupported(stereo16(rate))) continue;
        m_rate = rate;
        m_queue = std::make_unique<Queue>();
        m_sink = std::make_unique<QAudioSink>(device, stereo16(rate));
        return;
    }
}

QtSoundSink::~QtSoundSink() {
    Stop();
}

bool QtSoundSink::Start() {
    if (!m_sink) return false;
    Stop();
    m_queue->bytes.clear();
    m_queue->taken = 0;
    m_bufferedBytes = 0;
    if (!m_queue->open(QIODevice::ReadOnly)) return false;
    m_sink->setBufferSize(bytesFor(m_rate, kBufferMs));
    m_sink->start(m_queue.get());
    // Without a sound server the start fails at once; playing goes on without sound then.
    m_started = m_sink->error() == QAudio::NoError && m_sink->state() != QAudio::StoppedState;
    if (!m_started) m_queue->close();
    return m_started;
}

int64_t QtSoundSink::BytesFree() const {
    if (!m_started) return 0;
    return std::max<int64_t>(0, bytesFor(m_rate, kQueueMs) - int64_t(m_queue->bytes.size()));
}

int64_t QtSoundSink::Write(const uint8_t* bytes, int64_t count) {
    if (!m_started || count <= 0) return 0;
    const int64_t taken = std::min(count, BytesFree());
    m_queue->bytes.insert(m_queue->bytes.end(), bytes, bytes + taken);
    // A device that ran dry waits for this before it reads again.
    if (taken > 0) emit m_queue->readyRead();
    return taken;
}

int64_t QtSoundSink::PlayedUsecs() const {
    return m_started ? m_queue->taken * 1'000'000 / (int64_t(m_rate) * kBytesPerSample) : 0;
}

int64_t QtSoundSink::BufferedUsecs() const {
    if (!m_started) return 0;
    // A suspended device tells no free room; it still holds what it held.
    const QAudio::State state = m_sink->state();
    if (state == QAudio::ActiveState || state == QAudio::IdleState)
        m_bufferedBytes = std::clamp<int64_t>(int64_t(m_sink->bufferSize()) - m_sink->bytesFree(),
                                              0, m_queue->taken);
    return m_bufferedBytes * 1'000'000 / (int64_t(m_rate) * kBytesPerSample);
}

void QtSoundSink::Suspend() {
    if (m_started) m_sink->suspend();
}

void QtSoundSink::Resume() {
    if (m_started) m_sink->resume();
}

void QtSoundSink::Stop() {
    if (m_sink && m_started) m_sink->stop();
    if (m_queue) m_queue->close();
    m_started = false;
}
