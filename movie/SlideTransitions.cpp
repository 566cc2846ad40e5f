#include "movie/SlideTransitions.h"

#include "movie/BannerPictures.h"
#include "movie/MovieHost.h"
#include "movie/MovieOutputJob.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kCursorFirst = 10;
constexpr int kCursorSecond = 20;
constexpr int kLineBands = 30;

class Stepper {
public:
    Stepper(FrameSink& sink, MovieHost* host, const TransitionFrame& f)
        : m_sink(sink), m_host(host), m_f(f) {}
    bool append(const uint8_t* frame) {
        if (!m_sink.AppendFrame(true, m_f.W, m_f.H, frame)) return false;
        if (m_host) AnimateWaitCursor(*m_host, &m_cursor, kCursorFirst, kCursorSecond);
        return true;
    }
    void progress(int value) {
        if (m_host) m_host->SetProgressPos(value);
    }

private:
    FrameSink& m_sink;
    MovieHost* m_host;
    const TransitionFrame& m_f;
    int m_cursor = 0;
};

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
    return std::max(1, int((maximum - position) * 0.2));
}

bool IsPanCode(const std::u16string& code) {
    return code == u"P↓" || code == u"P→" || code == u"P↙";
}

bool RenderTransition(FrameSink& sink, MovieHost* host, const std::u16string& code,
                      const uint8_t* current, uint8_t* previous, const TransitionFrame& f,
                      float fadeStep, const std::u16string& zoomPath) {
    const int64_t frameBytes = int64_t(f.rowW) * f.H;
    const int mh = std::clamp(f.mh, 0, f.H);
    const int mw = f.W;
    const int64_t area = f.areaOffset;
    const int64_t areaBytes = int64_t(mh) * f.rowW;
    if (frameBytes <= 0 || area < 0 || area + areaBytes > frameBytes) return true;
    std::vector<uint8_t> work(static_cast<size_t>(frameBytes));
    Stepper out(sink, host, f);
    out.progress(0);
    auto rowOf = [&](uint8_t* frame, int r) { return frame + area + int64_t(r) * f.rowW; };
    auto crowOf = [&](const uint8_t* frame, int r) { return frame + area + int64_t(r) * f.rowW; };

    if (code == u"F") {
        const float a = fadeStep > 0 ? fadeStep : 0.01f;
        std::memcpy(work.data(), previous, size_t(frameBytes));
        for (float v = 0; v < 1; v += a) {
            out.progress(int(v * 100));
            FadeBytes(work.data() + area, current + area, areaBytes, v);
            if (!out.append(work.data())) return false;
        }
        return sink.AppendFrame(true, f.W, f.H, current);
    }
    if (code == u"↑") {
        for (int k : PushSteps(mh, f.step)) {
            out.progress(mh ? k * 100 / mh : 0);
            std::memcpy(work.data(), current, size_t(frameBytes));
            std::memcpy(rowOf(work.data(), k), crowOf(previous, 0), size_t(mh - k) * f.rowW);
            if (!out.append(work.data())) return false;
        }
        return true;
    }
    if (IsPanCode(code)) {
        std::memcpy(work.data(), previous, size_t(frameBytes));
        Picture24 zoom;
        LoadImageFile24(zoomPath, zoom);
        const int limit = code == u"P↓" ? mh : code == u"P→" ? mw : std::min(mh, mw);
        std::vector<uint8_t> window(size_t(RowBytes24(mw)) * std::max(1, mh));
        for (int t = 0; t < limit && zoom.height > 0; t += 2) {
            out.progress(int(double(t) / limit * 100));
            const int x = code == u"P↓" ? 0 : t;
            const int y = code == u"P→" ? 0 : t;
            int gotW = 0, gotH = 0;
            if (!CopyImageWindow(mw, mh, zoomPath, window.data(), &gotW, &gotH, x, y, &zoom))
                continue; // the window left the picture: the pan runs on without frames
            for (int r = 0; r < mh; ++r)
                std::memcpy(rowOf(work.data(), r), window.data() + int64_t(r) * RowBytes24(mw),
                            size_t(RowBytes24(mw)));
            if (!out.append(work.data())) return false;
        }
        std::memcpy(previous, work.data(), size_t(frameBytes));
        return true;
    }
    if (code == u"→" || code == u"←") {
        const bool outRight = code == u"→";
        for (int k : PushSteps(mw, f.step)) {
            out.progress(mw ? k * 100 / mw : 0);
            std::memcpy(work.data(), outRight ? current : previous, size_t(frameBytes));
            for (int r = 0; r < mh; ++r) {
                uint8_t* w = rowOf(work.data(), r);
                if (outRight)
                    std::memcpy(w + 3 * k, crowOf(previous, r), size_t(mw - k) * 3);
                else
                    std::memcpy(w + 3 * (mw - k), crowOf(current, r), size_t(k) * 3);
            }
            if (!out.append(work.data())) return false;
        }
        return true;
    }
    if (code == u"↓") {
        for (int k : PushSteps(mh, f.step)) {
            out.progress(mh ? k * 100 / mh : 0);
            std::memcpy(work.data(), previous, size_t(frameBytes));
            std::memcpy(rowOf(work.data(), mh - k), crowOf(current, 0), size_t(k) * f.rowW);
            if (!out.append(work.data())) return false;
        }
        return true;
    }
    if (code == u"B") {
        for (float s = 10.0f; s >= 1; s -= 0.2f) {
            out.progress(int((21 - s) * 5));
            std::memcpy(work.data(), previous, size_t(frameBytes));
            ZoomArea(work.data() + area, current + area, f.rowW, mw, mh, s);
            if (!out.append(work.data())) return false;
        }
        return sink.AppendFrame(true, f.W, f.H, current);
    }
    if (code == u"L") {
        std::memcpy(work.data(), previous, size_t(frameBytes));
        for (int band = 0; band < kLineBands; ++band) {
            out.progress(band * 100 / kLineBands);
            for (int r = band; r < mh; r += kLineBands)
                std::memcpy(rowOf(work.data(), r), crowOf(current, r), size_t(f.rowW));
            if (!out.append(work.data())) return false;
        }
        return sink.AppendFrame(true, f.W, f.H, current);
    }
    return true;
}
