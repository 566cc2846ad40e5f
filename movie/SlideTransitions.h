#pragma once

#include "movie/BannerPictures.h"

#include <cstdint>
#include <string>
#include <vector>

class FrameSink;
class MovieHost;

// The frame a transition works on: W x H frames of rowW-byte rows, the picture area mh rows
// high from byte areaOffset (the bottom banner below it, the top banner above it).
struct TransitionFrame {
    int W = 0;
    int H = 0;
    int rowW = 0;
    int mh = 0;
    int64_t areaOffset = 0;
    int step = 1; // the push step, at least 1
};

// The positions of a push: 0, step, 2 step... while below limit, then one frame at
// limit - 1 (so limit 10, step 4 gives 0, 4, 8, 9; limit 9 gives 0, 4, 8, 8).
std::vector<int> PushSteps(int limit, int step);

// The push step of the transition slider: (maximum - position) x 0.2 truncated, at least 1
// so that a push at the slow end of the slider still ends.
int PushStepOfSlider(int position, int maximum);

// Writes the frames that lead from previous to current for the code ("F", "L", "B", "↑",
// "↓", "→", "←", "P↓", "P→", "P↙"; any other code writes nothing). The pans read the
// enlarged picture from zoomPath and leave their last frame in previous. fadeStep above 0
// is the fade's step, else 0.01. False when an append failed.
bool RenderTransition(FrameSink& sink, MovieHost* host, const std::u16string& code,
                      const uint8_t* current, uint8_t* previous, const TransitionFrame& frame,
                      float fadeStep, const std::u16string& zoomPath);

bool IsPanCode(const std::u16string& code);

// The same frames one at a time, so that the caller can give the event loop a turn between
// them. current and previous must outlive the object; a pan leaves its last frame in
// previous once it has ended.
class TransitionFrames {
public:
    TransitionFrames(const std::u16string& code, const uint8_t* current, uint8_t* previous,
                     const TransitionFrame& frame, float fadeStep, const std::u16string& zoomPath);
    // False when the geometry leaves the frame: nothing is written, not even the bar's 0.
    bool Valid() const { return m_valid; }
    // The next frame (valid until the next call), or null after the last. progress gets the
    // bar's value before the frame (-1: leave the bar), animate whether the wait cursor
    // moves once the frame is written.
    const uint8_t* Next(int* progress, bool* animate);

private:
    enum class Kind {
        kNone,
        kFade,
        kUp,
        kPanDown,
        kPanRight,
        kPanBoth,
        kOutRight,
        kInLeft,
        kDown,
        kZoom,
        kLines
    };
    TransitionFrame m_f;
    const uint8_t* m_current;
    uint8_t* m_previous;
    std::u16string m_zoomPath;
    Kind m_kind = Kind::kNone;
    bool m_valid = false;
    bool m_ended = false;
    bool m_endsOnCurrent = false; // the fade, the zoom and the lines end on the new slide
    int64_t m_frameBytes = 0, m_area = 0, m_areaBytes = 0;
    int m_mh = 0, m_mw = 0, m_limit = 0;
    std::vector<int> m_positions; // push offsets, pan steps or line bands
    std::vector<float> m_values;  // fade strengths or zoom scales
    size_t m_index = 0;
    std::vector<uint8_t> m_work, m_window;
    Picture24 m_zoom;
};

// One fade step over count bytes: work := (int)(current x v + work x (1 - v)), truncated.
void FadeBytes(uint8_t* work, const uint8_t* current, int64_t count, float v);
// The same, byte by byte as the rule reads (the tests hold the two equal).
void FadeBytesPlain(uint8_t* work, const uint8_t* current, int64_t count, float v);

// One zoom step at scale s over an mw x mh area of rowW-byte rows: area pixel (c, r) takes
// current's pixel (int(c s), int(r s)) for every c s < mw and r s < mh.
void ZoomArea(uint8_t* work, const uint8_t* current, int rowW, int mw, int mh, float s);
// The same, pixel by pixel as the rule reads (the tests hold the two equal).
void ZoomAreaPlain(uint8_t* work, const uint8_t* current, int rowW, int mw, int mh, float s);
