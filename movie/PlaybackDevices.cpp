#include "movie/PlaybackDevices.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>

namespace {

QAudioFormat stereo16(int rate) {
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

} // namespace

QtSoundSink::QtSoundSink() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return;
    const int preferred = device.preferredFormat().sampleRate();
    for (const int rate : {preferred, 48000, 44100}) {
        if (rate <= 0 || !device.isFormatSupported(stereo16(rate))) continue;
        m_rate = rate;
        m_sink = std::make_unique<QAudioSink>(device, stereo16(rate));
        return;
    }
}

QtSoundSink::~QtSoundSink() {
    Stop();
}

bool QtSoundSink::Start() {
    if (!m_sink) return false;
    // Null at once when the device has gone; playing goes on without sound then.
    m_device = m_sink->start();
    return m_device != nullptr;
}

int64_t QtSoundSink::BytesFree() const {
    return m_device ? m_sink->bytesFree() : 0;
}

int64_t QtSoundSink::Write(const uint8_t* bytes, int64_t count) {
    if (!m_device || count <= 0) return 0;
    return std::max<int64_t>(0, m_device->write(reinterpret_cast<const char*>(bytes), count));
}

int64_t QtSoundSink::PlayedUsecs() const {
    return m_device ? m_sink->processedUSecs() : 0;
}

void QtSoundSink::Suspend() {
    if (m_device) m_sink->suspend();
}

void QtSoundSink::Resume() {
    if (m_device) m_sink->resume();
}

void QtSoundSink::Stop() {
    if (m_sink && m_device) m_sink->stop();
    m_device = nullptr;
}
