#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Turns the frames a scanner delivers into one device-independent bitmap: bottom-up rows
// padded to 4 bytes; colour as 24-bit BGR, grey as 8 bits with a grey palette, line art
// as 1 bit with 1 black; 16-bit samples keep their high byte. Every size the device
// reports is checked before anything is allocated for it.

// A frame's description as the scanner reports it. The formats keep the scanner
// interface's numbers.
enum class ScanFormat : int { Gray = 0, Rgb = 1, Red = 2, Green = 3, Blue = 4 };

struct ScanParameters {
    int format = 0;
    bool lastFrame = true;
    int bytesPerLine = 0;
    int pixelsPerLine = 0;
    int lines = 0; // -1: not known before the end of the frame
    int depth = 0;
};

class ScanImageAssembler {
public:
    // Starts the next frame; false when its parameters are outside the limits or do not
    // match the frames before it.
    bool BeginFrame(const ScanParameters& parameters);
    // Takes bytes as they are read. Rows beyond a known height, or beyond the picture
    // limit for an unknown one, are dropped. False after a failure.
    bool Append(const uint8_t* data, size_t size);
    // Ends the frame: false when it ended short of its rows (or of a whole row, or with no
    // row at all).
    bool EndFrame();
    // The last frame has ended and, for separate colour frames, each colour came once.
    bool Complete() const;
    // True while more bytes than the picture can hold keep arriving: the reader may stop.
    bool Full() const;
    // The packed bitmap (header, palette, rows); empty unless Complete.
    std::vector<uint8_t> TakeDib();

    const std::string& Error() const { return m_error; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    bool fail(const char* text);
    void convertRow(const uint8_t* in, uint8_t* out) const;

    std::string m_error;
    bool m_failed = false;
    bool m_inFrame = false;
    bool m_lastEnded = false;
    ScanParameters m_frame;
    int m_colourFrames = 0; // bits 0..2: red, green and blue frames seen
    int m_width = 0;
    int m_height = -1; // fixed by the first frame's parameters or its end
    bool m_colour = false;
    int m_depthOut = 0; // 1, 8 (grey) or 24
    int64_t m_outRowBytes = 0;
    int64_t m_maxRows = 0;
    int m_rows = 0;                 // rows of the current frame so far
    std::vector<uint8_t> m_pending; // part of a row
    std::vector<uint8_t> m_bits;    // top-down rows
};
