/*
 * Builds the frames that lead from one slide to the next. The TransitionFrames constructor checks
 * the geometry, turns the code into a kind and lays out its steps, as positions or as float
 * values. Next takes one step a call and composes the frame in m_work, and RenderTransition passes
 * the frames to the sink while it moves the bar and the wait cursor. The fade, the pans and the
 * lines work on what m_work already holds, so their steps must run in order; the other kinds
 * rebuild the whole frame each time.
 */
#include "movie/SlideTransitions.h"

#include "movie/BannerPictures.h"
#include "movie/MovieHost.h"
#include "movie/MovieOutputJob.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kSlideCursorFirst = 10;
constexpr int kSlideCursorSecond = 20;
// Both the number of steps and the distance between the rows of one step: band 2 copies rows 2,
// 32, 62 and so on, so 30 steps cover each row once.
constexpr int kLineBands = 30;

} // namespace

// The vectorizer's full cost model turns this loop into packed float arithmetic with the
// very same roundings as the byte-by-byte form.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("O3")))
#endif
void FadeBytes(uint8_t* __restrict work, const uint8_t* __restrict current, int64_t count, float v) {
    const float keep = 1 - v;
    for (int64_t i = 0; i < count; ++i)
        work[i] = uint8_t(int(current[i] * v + work[i] * keep));
}

void FadeBytesPlain(uint8_t* work, const uint8_t* current, int64_t count, float v) {
    for (int64_t i = 0; i < count; ++i)
        work[i] = uint8_t(int(current[i] * v + work[i] * (1 - v)));
}

void ZoomAreaPlain(uint8_t* work, const uint8_t* current, int rowW, int mw, int mh, float s) {
    // The loop test also guards the read: r * s < mh keeps the source row below mh. With mh 5 and
    // s 2, rows 0, 1, 2 take source rows 0, 2, 4. The scale must be at least 1, since a smaller
    // one would write past row mh - 1 and 0 would never end.
    for (int r = 0; r * s < mh; ++r) {
        uint8_t* w = work + int64_t(r) * rowW;
        const uint8_t* c = current + int64_t(int(r * s)) * rowW;
        for (int col = 0; col * s < mw; ++col) {
            const uint8_t* p = c + 3 * int(col * s);
            w[3 * col] = p[0];
            w[3 * col + 1] = p[1];
            w[3 * col + 2] = p[2];
        }
    }
}

void ZoomArea(uint8_t* work, const uint8_t* current, int rowW, int mw, int mh, float s) {
    // Every row samples the same columns, so their offsets are worked out once a frame.
    std::vector<int> columns;
    for (int col = 0; col * s < mw; ++col)
        columns.push_back(3 * int(col * s));
    const int n = int(columns.size());
    const int* offsets = columns.data();
    for (int r = 0; r * s < mh; ++r) {
        // The restrict promise holds only while work and current are separate buffers.
        uint8_t* __restrict w = work + int64_t(r) * rowW;
        const uint8_t* __restrict c = current + int64_t(int(r * s)) * rowW;
        for (int col = 0; col < n; ++col, w += 3) {
            const uint8_t* p = c + offsets[col];
            w[0] = p[0];
            w[1] = p[1];
            w[2] = p[2];
        }
    }
}

std::vector<int> PushSteps(int limit, int step) {
    std::vector<int> positions;
    // An empty area gives no positions at all, while limit 1 gives 0 twice.
    if (limit <= 0) return positions;
    step = std::max(1, step);
    int k = 0;
    for (;;) {
        positions.push_back(k);
        if (k + step < limit) {
            k += step;
        } else {
            positions.push_back(limit - 1);
            break;
        }
    }
    return positions;
}

int PushStepOfSlider(int position, int maximum) {
    // With maximum 20, position 3 gives 3.4, cut to 3; position 18 gives 0.4, cut to 0 and raised
    // to 1.
    return std::max(1, int((maximum - position) * 0.2));
}

bool IsPanCode(const std::u16string& code) {
    return code == u"P↓" || code == u"P→" || code == u"P↙";
}

TransitionFrames::TransitionFrames(const std::u16string& code, const uint8_t* current,
                                   uint8_t* previous, const TransitionFrame& f, float fadeStep,
                                   const std::u16string& zoomPath)
    : m_f(f), m_current(current), m_previous(previous), m_zoomPath(zoomPath) {
    m_frameBytes = int64_t(f.rowW) * f.H;
    // From here on the clamped m_mh counts, not f.mh, so row loops stay within the frame's height.
    m_mh = std::clamp(f.mh, 0, f.H);
    m_mw = f.W;
    m_area = f.areaOffset;
    m_areaBytes = int64_t(m_mh) * f.rowW;
    // Leaves m_kind at kNone as well, so Next on an invalid object returns null at once.
    if (m_frameBytes <= 0 || m_area < 0 || m_area + m_areaBytes > m_frameBytes) return;
    m_valid = true;
    if (code == u"F") {
        m_kind = Kind::kFade;
        const float a = fadeStep > 0 ? fadeStep : 0.01f;
        // Step 0.25 gives 0, 0.25, 0.5, 0.75. The first frame is the previous one unchanged, and
        // as v stays below 1 the full new slide comes only as the closing frame.
        for (float v = 0; v < 1; v += a)
            m_values.push_back(v);
        m_endsOnCurrent = true;
    } else if (code == u"↑") {
        m_kind = Kind::kUp;
        m_positions = PushSteps(m_mh, f.step);
    } else if (IsPanCode(code)) {
        m_kind = code == u"P↓" ? Kind::kPanDown : code == u"P→" ? Kind::kPanRight : Kind::kPanBoth;
        LoadImageFile24(zoomPath, m_zoom);
        // The limit is how far the window travels; the diagonal pan stops at the shorter side.
        const int limit = m_kind == Kind::kPanDown    ? m_mh
                          : m_kind == Kind::kPanRight ? m_mw
                                                      : std::min(m_mh, m_mw);
        // Two pixels a frame: limit 7 gives 0, 2, 4, 6. Without a loaded picture there are no
        // steps, and the pan ends with previous unchanged.
        for (int t = 0; t < limit && m_zoom.height > 0; t += 2)
            m_positions.push_back(t);
        m_limit = limit;
        m_window.resize(size_t(RowBytes24(m_mw)) * std::max(1, m_mh));
    } else if (code == u"→" || code == u"←") {
        m_kind = code == u"→" ? Kind::kOutRight : Kind::kInLeft;
        m_positions = PushSteps(m_mw, f.step);
    } else if (code == u"↓") {
        m_kind = Kind::kDown;
        m_positions = PushSteps(m_mh, f.step);
    } else if (code == u"B") {
        m_kind = Kind::kZoom;
        // The repeated subtraction gathers rounding errors, so the last scale is only near 1; the
        // exact slide follows as the closing frame.
        for (float s = 10.0f; s >= 1; s -= 0.2f)
            m_values.push_back(s);
        m_endsOnCurrent = true;
    } else if (code == u"L") {
        m_kind = Kind::kLines;
        for (int band = 0; band < kLineBands; ++band)
            m_positions.push_back(band);
        m_endsOnCurrent = true;
    } else {
        // An unknown code stays valid but has no kind: RenderTransition still sets the bar to 0,
        // then gets no frame.
        return;
    }
    m_work.resize(size_t(m_frameBytes));
    // The fade, the pans and the line overlay build on the frame they start from.
    if (m_kind == Kind::kFade || m_kind == Kind::kLines || m_kind == Kind::kPanDown ||
        m_kind == Kind::kPanRight || m_kind == Kind::kPanBoth)
        std::memcpy(m_work.data(), previous, size_t(m_frameBytes));
}

const uint8_t* TransitionFrames::Next(int* progress, bool* animate) {
    *progress = -1;
    *animate = true;
    if (m_kind == Kind::kNone || m_ended) return nullptr;
    // At most one of the two lists is filled, so the other can be ignored.
    const size_t steps = m_values.empty() ? m_positions.size() : m_values.size();
    uint8_t* work = m_work.data();
    const int rowW = m_f.rowW;
    auto rowOf = [&](uint8_t* frame, int r) { return frame + m_area + int64_t(r) * rowW; };
    auto crowOf = [&](const uint8_t* frame, int r) { return frame + m_area + int64_t(r) * rowW; };
    // Only a pan whose window could not be copied goes round again; the other kinds return in
    // their first pass.
    while (m_index < steps) {
        const size_t i = m_index++;
        switch (m_kind) {
        case Kind::kFade: {
            const float v = m_values[i];
            *progress = int(v * 100);
            // Each step mixes into the last result, so the new slide gains faster than v: with
            // step 0.25 its share is 0, 0.25, 0.625, then about 0.91. Only the picture area fades;
            // the banners change with the closing frame.
            FadeBytes(work + m_area, m_current + m_area, m_areaBytes, v);
            return work;
        }
        case Kind::kUp: {
            const int k = m_positions[i];
            *progress = m_mh ? k * 100 / m_mh : 0;
            // The new frame lies beneath and the old picture shifts by k rows in memory order.
            // With m_mh 100 and k 40, rows 0 to 39 show the new slide and rows 40 to 99 the old
            // rows 0 to 59.
            std::memcpy(work, m_current, size_t(m_frameBytes));
            std::memcpy(rowOf(work, k), crowOf(m_previous, 0), size_t(m_mh - k) * rowW);
            return work;
        }
        case Kind::kPanDown:
        case Kind::kPanRight:
        case Kind::kPanBoth: {
            const int t = m_positions[i];
            *progress = int(double(t) / m_limit * 100);
            const int x = m_kind == Kind::kPanDown ? 0 : t;
            const int y = m_kind == Kind::kPanRight ? 0 : t;
            int gotW = 0, gotH = 0;
            if (!CopyImageWindow(m_mw, m_mh, m_zoomPath, m_window.data(), &gotW, &gotH, x, y,
                                 &m_zoom))
                continue; // the window left the picture: the pan runs on without frames
            // The window has its own row length, which need not equal rowW, so it is copied row by
            // row.
            const int64_t windowRow = RowBytes24(m_mw);
            for (int r = 0; r < m_mh; ++r)
                std::memcpy(rowOf(work, r), m_window.data() + int64_t(r) * windowRow,
                            size_t(windowRow));
            return work;
        }
        case Kind::kOutRight:
        case Kind::kInLeft: {
            const int k = m_positions[i];
            *progress = m_mw ? k * 100 / m_mw : 0;
            const bool outRight = m_kind == Kind::kOutRight;
            // The base frame is the slide that stands still. Moving out, the old picture shifts
            // right over the new one; moving in, the new one enters from the right edge: with m_mw
            // 100 and k 30, columns 70 to 99 take its columns 0 to 29.
            std::memcpy(work, outRight ? m_current : m_previous, size_t(m_frameBytes));
            for (int r = 0; r < m_mh; ++r) {
                uint8_t* w = rowOf(work, r);
                if (outRight)
                    std::memcpy(w + 3 * k, crowOf(m_previous, r), size_t(m_mw - k) * 3);
                else
                    std::memcpy(w + 3 * (m_mw - k), crowOf(m_current, r), size_t(k) * 3);
            }
            return work;
        }
        case Kind::kDown: {
            const int k = m_positions[i];
            *progress = m_mh ? k * 100 / m_mh : 0;
            std::memcpy(work, m_previous, size_t(m_frameBytes));
            // The first k rows of the new picture land on the last k rows of the area; k 0 copies
            // nothing and shows the previous frame.
            std::memcpy(rowOf(work, m_mh - k), crowOf(m_current, 0), size_t(k) * rowW);
            return work;
        }
        case Kind::kZoom: {
            // The bar starts at 55 for scale 10 and nears 100 as the scale nears 1.
            const float s = m_values[i];
            *progress = int((21 - s) * 5);
            // Each step starts from the old frame, and the copy grows from the area's first row
            // and column: at scale 10, a width of 200 fills 20 columns.
            std::memcpy(work, m_previous, size_t(m_frameBytes));
            ZoomArea(work + m_area, m_current + m_area, rowW, m_mw, m_mh, s);
            return work;
        }
        case Kind::kLines: {
            const int band = m_positions[i];
            *progress = band * 100 / kLineBands;
            for (int r = band; r < m_mh; r += kLineBands)
                std::memcpy(rowOf(work, r), crowOf(m_current, r), size_t(rowW));
            return work;
        }
        case Kind::kNone:
            return nullptr;
        }
    }
    // Set before the closing frame is handed out, so the call after it returns null.
    m_ended = true;
    if (m_kind == Kind::kPanDown || m_kind == Kind::kPanRight || m_kind == Kind::kPanBoth)
        std::memcpy(m_previous, work, size_t(m_frameBytes)); // a following fade starts here
    // Pushes and pans have no closing frame; their last step is the last thing shown.
    if (!m_endsOnCurrent) return nullptr;
    *animate = false;
    return m_current;
}

bool RenderTransition(FrameSink& sink, MovieHost* host, const std::u16string& code,
                      const uint8_t* current, uint8_t* previous, const TransitionFrame& f,
                      float fadeStep, const std::u16string& zoomPath) {
    TransitionFrames frames(code, current, previous, f, fadeStep, zoomPath);
    if (!frames.Valid()) return true;
    if (host) host->SetProgressPos(0);
    int cursor = 0, progress = -1;
    bool animate = false;
    while (const uint8_t* frame = frames.Next(&progress, &animate)) {
        if (host && progress >= 0) host->SetProgressPos(progress);
        // Stopping here leaves a pan's last frame out of previous, as Next copies it only once the
        // steps have run out.
        if (!sink.AppendFrame(true, f.W, f.H, frame)) return false;
        if (host && animate)
            AnimateWaitCursor(*host, &cursor, kSlideCursorFirst, kSlideCursorSecond);
    }
    return true;
}
