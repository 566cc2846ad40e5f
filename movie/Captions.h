#pragma once

#include "platform/Colour.h"

#include <cstdint>
#include <string>
#include <vector>

class CVemoDoc;
struct AppSettings;
class ToolState;
struct MovieOutputJob;

// One frame of movie time.
inline constexpr double kFrameSeconds = 0.0334;
// A caption's text is cut to this many characters.
inline constexpr int kCaptionTextLimit = 389;
// Rows of the caption band that the motions draw.
inline constexpr int kCaptionBandRows = 200;
// The frames a scrolling caption pauses before it scrolls again.
inline constexpr int kScrollPause = 59;

// How a caption moves, the numbers of the motion buttons' texts.
enum CaptionMotionKind : int {
    kCaptionRise = 0,   // "↑": up from the bottom, one row a frame
    kCaptionSlide = 1,  // "→": to the right, one column a frame
    kCaptionFade = 2,   // "∼": in and out where it stands
    kCaptionScroll = 3, // "↔": in from the right and on through the text, again and again
};
// The motion of a caption line's motion text; any other text rises.
CaptionMotionKind CaptionMotion(const std::u16string& text);

// The caption that starts at each of n frames, -1 for none: caption c at (int)(start % x n
// / 100), a later line replacing an earlier one at the same frame; a start of 100 % (or
// more) starts on the last frame.
struct CaptionSchedule {
    std::vector<int> caption;
    std::vector<int> motion;
    std::vector<int> height;
    std::vector<int> duration;
};
CaptionSchedule BuildCaptionSchedule(const MovieOutputJob& job, int n);

// The caption being drawn.
struct CaptionState {
    std::vector<uint8_t> mask; // 3W x H, one byte per pixel, bottom-up
    int motion = -1;           // a CaptionMotionKind; -1 before the first caption
    int height = 0;
    int frames = 0;
    RgbValue colour = 0; // blue in the low byte, as the text layer keeps it
    int j = 0;           // the caption's own frame counter
    // The lowest and highest mask rows that hold text (MeasureCaptionInk); -1 when not
    // measured or empty, which leaves the band where the motion's rule puts it.
    int inkLow = -1;
    int inkHigh = -1;
};

// A caption's frame count: 1000 for a scrolling one, else duration x 100 (clamped).
int CaptionFrames(int motion, int duration);

// The envelope of the fading motions at caption frame j of frames: up over the first
// quarter, full to 80 %, down at the same rate.
double CaptionEnvelope(int j, int frames);

// Draws the caption text once into the scratch document (3W x H) through the text
// placement, into a text layer that becomes its current layer, and copies that layer's
// coverage into mask (3W x H). The height of the text block, 0 when nothing was drawn.
int RenderCaptionMask(CVemoDoc& scratch, const AppSettings& settings, const ToolState& tools, int y,
                      const std::u16string& text, int maskRowLength, int rows,
                      std::vector<uint8_t>& mask, RgbValue* colour);

// Finds the mask rows of a W x H frame's caption that hold text.
void MeasureCaptionInk(CaptionState& state, int W, int H);

// Blends the caption's band into one W x H frame (24-bit bottom-up rows) at caption frame
// state.j. Pixels outside the frame are left out.
//
// The motion's rule places a band of mask rows on the frame. It stands when the band lies
// inside the frame and holds the whole text. Otherwise (a small frame, or a text drawn
// outside the band) the band becomes the text's own rows: the rising caption starts from
// the frame's bottom row, the others put the text's lowest row at the caption's height,
// moved down as far as needed to keep its top row inside the frame, and never below the
// bottom row.
void BlendCaption(const CaptionState& state, uint8_t* frame, int W, int H);
// The same, pixel by pixel as the rule reads (the tests hold the two equal).
void BlendCaptionPlain(const CaptionState& state, uint8_t* frame, int W, int H);

// The counter after a frame: on by one; a scrolling caption that reached its frame count
// pauses (the counter goes negative) and then scrolls again.
void AdvanceCaption(CaptionState& state);
// Whether the caption draws at its current counter.
inline bool CaptionDraws(const CaptionState& s) {
    return s.motion >= 0 && s.j >= 0 && s.j < s.frames;
}
