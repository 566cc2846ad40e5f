#pragma once

// Media files made on the spot for the tests of every movie part, and what a test needs to
// read back from an output, so that no test outside platform/media sees FFmpeg.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MediaFixtures {

struct Recipe {
    std::string muxer;      // "avi", "mpeg", "asf", "mp3", "wav", "mov"...
    std::string videoCodec; // empty: no video
    int width = 320;
    int height = 240;
    int frames = 0;
    int rateNum = 25; // frames per second as a fraction
    int rateDen = 1;
    int gop = 12;
    std::string audioCodec; // empty: no sound
    int audioRate = 44100;
    int audioChannels = 2;
    double audioSeconds = 0; // 0: as long as the video
    bool soundFirst = false; // the sound stream is stream 0
    // Degrees clockwise a player turns the pictures, as a phone marks a portrait movie: the
    // video stream's display matrix (the "mov" muxer writes it).
    int rotation = 0;
};

// A movie without sound, and a sound without video.
Recipe Movie(const std::string& muxer, const std::string& videoCodec, int frames, int width,
             int height);
Recipe Sound(const std::string& muxer, const std::string& audioCodec, int rate, int channels,
             double seconds);

bool HasEncoder(const std::string& name);
// Writes the file; false (with nothing left) when the libraries cannot make it. Frame k
// carries k in a row of black and white bars that survive compression (FrameNumberAt).
bool Make(const std::string& path, const Recipe& recipe);

// The number drawn into a frame, read from a 24-bit bottom-up frame block of width x height
// (after its 40-byte header when withHeader).
int FrameNumberAt(const uint8_t* block, int width, int height, bool withHeader);

// Which way up a frame drawn by Make stands, read from rows of width x height pixels of
// pixelBytes bytes (blue, green, red first), the top row at top and the next stride bytes on
// (negative for bottom-up rows): where its bars are and which way its gradient's blue rises,
// as "top right" for a frame as drawn, "right down" for one turned a quarter clockwise,
// "bottom left" half a turn, "left up" three quarters; "?" when neither is plain.
std::string Uprightness(const uint8_t* top, ptrdiff_t stride, int width, int height,
                        int pixelBytes);

// A 24-bit bottom-up picture whose rows are ((24 x width + 31) / 32) x 4 bytes, each pixel a
// function of its position and of seed.
std::vector<uint8_t> PatternFrame(int width, int height, int seed);

struct Stream {
    std::string type;  // "video", "audio"
    std::string codec; // "mpeg4", "pcm_s16le"...
    uint32_t tag = 0;
    int timeBaseNum = 0;
    int timeBaseDen = 0;
    int width = 0;
    int height = 0;
    int channels = 0;
    int sampleRate = 0;
    int64_t bitRate = 0;
    int blockAlign = 0;
    double rate = 0; // guessed frames per second
    int64_t packets = 0;
    int64_t keyPackets = 0;
    int64_t packetBytes = 0;                      // the stream's data, all packets together
    std::vector<std::vector<uint8_t>> packetData; // when asked for
    double seconds = 0;                           // decoded length: samples / rate, or frames
    int64_t decodedBytes = 0;                     // decoded S16 bytes of sound
};

struct Facts {
    bool ok = false;
    std::string format;
    std::vector<Stream> streams;
    // What the libraries reported as errors while reading and decoding every stream, as
    // "ffmpeg -v error" would print it; empty for a clean file.
    std::vector<std::string> errors;
};

// Demuxes and decodes the whole file.
Facts Probe(const std::string& path, bool keepPackets = false);
// Decodes every video frame in order and hands it over as 24-bit bottom-up rows (no header)
// with its size; false when the file has no video that decodes.
bool ForEachFrame(const std::string& path,
                  const std::function<void(int index, const std::vector<uint8_t>& rows, int width,
                                           int height)>& onFrame);
// The first video frame as 24-bit bottom-up rows (no header), its size in width and height.
std::vector<uint8_t> FirstFrame(const std::string& path, int* width, int* height);
// A tag as its four characters.
std::string FourCcText(uint32_t tag);

} // namespace MediaFixtures
