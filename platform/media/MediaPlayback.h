#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A movie or sound file read forward for playing: its pictures in order with their times,
// converted to 32-bit BGRA rows at their own size, and its sound as interleaved 16-bit
// stereo at a rate the caller chooses. The picture and the sound are read through two
// demuxers of their own, so either can run ahead of the other. Timestamps that are missing
// or go backwards follow the picture before.
class MediaPlayback {
public:
    MediaPlayback();
    ~MediaPlayback();
    MediaPlayback(const MediaPlayback&) = delete;
    MediaPlayback& operator=(const MediaPlayback&) = delete;

    // 0 when the file has a picture or a sound stream that decodes; otherwise FFmpeg's
    // error code (negative) and nothing open. Sound comes at soundRate samples a second.
    int32_t Open(const std::string& path, int soundRate);
    void Close();
    bool IsOpen() const;
    bool HasVideo() const;
    bool HasSound() const;
    // Seconds a picture stays shown when the file says nothing better (1 / frame rate).
    double FrameSeconds() const;

    // Back to the first picture and the first sample; nothing is shown until the next
    // AdvanceTo. False when the file could not be read again.
    bool Rewind();

    // ---- Pictures
    // Makes the current picture the last one whose time is not after seconds (the first
    // picture when even that is later), decoding forward at most maxPictures; true when
    // the current picture changed.
    bool AdvanceTo(double seconds, int maxPictures);
    bool HasPicture() const;
    int PictureWidth() const;
    int PictureHeight() const;
    // No picture follows the current one.
    bool PicturesEnded() const;
    // Writes the current picture as width x height BGRA rows, stride bytes apart (the
    // picture's own size; another size is refused); false without a picture.
    bool ConvertPicture(uint8_t* rows, ptrdiff_t stride, int width, int height);

    // ---- Sound
    // Appends at most maxBytes of sound (whole sample pairs); 0 once the sound has ended.
    size_t ReadSound(std::vector<uint8_t>& to, size_t maxBytes);
    bool SoundEnded() const;

private:
    struct Video;
    struct Sound;
    std::unique_ptr<Video> m_video;
    std::unique_ptr<Sound> m_sound;
    std::string m_path;
    int m_soundRate = 0;
};
