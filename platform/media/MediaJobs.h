#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The long conversions of the movie maker as plain functions: they run on a worker thread,
// look at cancel between packets and count the packets they handled in progress.
struct JobControl {
    std::atomic<bool> cancel{false};
    std::atomic<int64_t> progress{0};
};

enum class JobResult {
    kDone,         // read to its end, something written, every write and the close good
    kInputFailed,  // the source could not be read, or has nothing to convert
    kOutputFailed, // the output could not be made
    kRunFailed,    // an error while converting; no output is left
    kCancelled,
};

// Any sound the maker offers (MP3, MPEG, AVI, WMV/ASF, WAV...) decoded from its best sound
// stream into a 16-bit PCM WAV at the source's rate, over two channels mixed down to two.
JobResult ConvertSoundToWav(const std::string& source, const std::string& output,
                            JobControl& control);
// An AVI whose video is MJPEG re-encoded as the movie writer writes (MPEG-4, 'XVID', every
// frame a key frame) at its own rate, video only; any other file gives kInputFailed.
JobResult ReencodeMjpegAvi(const std::string& source, const std::string& output,
                           JobControl& control);
// One AVI of the video file's video stream (packets copied, tag and time base kept) and the
// WAV file's PCM sound as it is, in whole sample frames: the video whole, the sound up to
// where the last picture ends (a shorter sound whole).
JobResult MuxVideoAndWav(const std::string& video, const std::string& wav,
                         const std::string& output, JobControl& control);
