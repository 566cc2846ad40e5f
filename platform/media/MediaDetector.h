#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Frames of a movie by time: the movie's length and rate, and the frame shown at a time
// scaled to a size, as a 40-byte BITMAPINFOHEADER followed by 24-bit bottom-up rows. Reads
// the best video stream (stream 0 may be sound); decodes forward and seeks only for an
// earlier time or one far ahead.
class MediaDetector {
public:
    MediaDetector();
    ~MediaDetector();
    MediaDetector(const MediaDetector&) = delete;
    MediaDetector& operator=(const MediaDetector&) = delete;

    bool Open(const std::string& path);
    // The same over bytes in memory (the fuzz target), with the same checks.
    bool OpenMemory(const uint8_t* bytes, size_t size);

    // Seconds from the video stream's first frame to its end.
    double StreamLength() const;
    double FrameRate() const;
    int Width() const;
    int Height() const;

    // Bytes GetBitmapBits gives for a frame of width x height, or 0 when no such frame can
    // be made.
    static int64_t BitmapBitsSize(int width, int height);
    // The frame shown at t seconds (past the end, the last frame) into block; false when no
    // frame could be decoded.
    bool GetBitmapBits(double t, int width, int height, std::vector<uint8_t>& block);

    // Seconds of the sound a file carries (its best sound stream), whether the file has
    // video or not; 0 when it has no sound that can be decoded.
    static double SoundLength(const std::string& path);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
