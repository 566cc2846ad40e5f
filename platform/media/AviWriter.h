#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Prompter;

// What the AVI writer needs of the movie maker: its turn check box (MovieMakerId::kRotate90),
// its progress log (MovieMakerId::kLog), its prompter and the codec-download command.
class AviWriterHost {
public:
    virtual ~AviWriterHost() = default;
    virtual bool IsRotateChecked() const = 0;
    virtual void ClearLog() = 0;
    virtual Prompter& GetPrompter() = 0;
    virtual void DownloadCodec() = 0;
    // Whether the machine has a compressor for the codec's four characters: the media
    // library's MPEG-4 part 2 encoder, which writes under any tag it is given.
    virtual bool HasCompressor(uint32_t codec) const;
};

constexpr uint32_t FourCc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// Results of the writer, with the values the movie pipeline tests.
inline constexpr int32_t kAviOk = 0;
inline constexpr int32_t kAviFail = int32_t(0x80004005); // E_FAIL

// The movie time one frame of the writer's movies stands for (its time base).
inline constexpr double kAviFrameSeconds = 1001.0 / 30000.0;

// Writes a movie's frames into an AVI file: one MPEG-4 video stream tagged with the codec's
// four characters, time base 1001/30000, every frame a key frame. The first frame opens the
// file at its size; Finish completes it.
class CAviWriter {
public:
    CAviWriter(std::string fileName, uint32_t codec, AviWriterHost& host);
    ~CAviWriter(); // only releases: an unfinished file is removed
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    // Appends one frame of 24-bit bottom-up rows (each padded to 4 bytes), turned 90 degrees
    // clockwise when allowTurn and the host's turn box is checked. kAviOk, or kAviFail after
    // the failure was told once; after a failure every append fails silently.
    int32_t AppendFrame(bool allowTurn, int width, int height, const uint8_t* bits, int bitCount);
    // Appends the frame appended last once more, as a held slide does: the same file as
    // appending its bits again, without encoding them again. kAviOk, or kAviFail as
    // AppendFrame gives it (also before any frame).
    int32_t RepeatLastFrame();
    // Completes the file; false, after the write message, when the end of the stream, the
    // index or the close failed (a full disk shows only here), or nothing was written.
    bool Finish();
    void ReleaseAll();

    int FrameCount() const { return m_nFrameIndex; }

private:
    // The writer's states, indexed as its frame handlers are.
    enum class State : int {
        kClosed = 0,          // every append fails
        kWaitingForFirst = 1, // the first frame opens the file
        kWriting = 2,
    };

    int32_t openStreams(int width, int height, int bitCount);
    int32_t appendFirstBits(int width, int height, const uint8_t* bits, int bitCount);
    int32_t appendBits(int width, int height, const uint8_t* bits, int bitCount);
    void showMessage(std::u16string_view text);
    static bool frameSizeRefused(int width, int height);

    struct Streams;
    AviWriterHost& m_host;
    std::string m_fileName;
    uint32_t m_codec;
    State m_nState = State::kWaitingForFirst;
    int m_nFrameIndex = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bCodecAsked = false;
    std::unique_ptr<Streams> m_streams;
};

// Turns a 24-bit bottom-up frame 90 degrees clockwise: source column x, row y (from the
// bottom) goes to column y, row width - 1 - x of a height x width frame.
void TurnFrameClockwise(int width, int height, const uint8_t* bits, uint8_t* turned);
// Bytes of one 24-bit row of width pixels, padded to 4.
inline int64_t RowBytes24(int64_t width) {
    return (width * 24 + 31) / 32 * 4;
}
