#include "image/RowPool.h"

#include "EffectFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The pool's size for one test, and back to what it was afterwards.
struct PoolThreads {
    explicit PoolThreads(int n) : saved(RowPool::Shared().Threads()) {
        RowPool::Shared().SetThreads(n);
    }
    ~PoolThreads() { RowPool::Shared().SetThreads(saved); }
    int saved;
};

} // namespace

TEST(RowPool, EveryRowRunsOnceAndProgressStaysOnTheCallersThread) {
    struct Case {
        int threads, rows, minRows;
    };
    const Case cases[] = {{1, 100, 4},   {8, 1, 1},   {8, 7, 4},    {3, 97, 1},
                          {8, 1000, 16}, {2, 33, 16}, {8, 4096, 1}, {5, 64, 64}};
    for (const Case& c : cases) {
        RowPool pool(c.threads);
        std::vector<std::atomic<int>> runs(size_t(c.rows));
        std::vector<int> reports;
        const std::thread::id caller = std::this_thread::get_id();
        bool elsewhere = false;
        pool.Run(
            c.rows, c.minRows,
            [&](int first, int last) {
                ASSERT_LE(0, first);
                ASSERT_LT(first, last);
                ASSERT_LE(last, c.rows);
                for (int y = first; y < last; ++y)
                    ++runs[size_t(y)];
            },
            [&](int done) {
                elsewhere = elsewhere || std::this_thread::get_id() != caller;
                reports.push_back(done);
            });
        for (int y = 0; y < c.rows; ++y)
            EXPECT_EQ(runs[size_t(y)], 1) << "row " << y << ", " << c.threads << " threads";
        EXPECT_FALSE(elsewhere);
        ASSERT_FALSE(reports.empty());
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        EXPECT_EQ(reports.back(), c.rows);
    }
}

TEST(RowPool, ARunInsideABandRunsInlineAndAFailedBandFailsTheRun) {
    RowPool& pool = RowPool::Shared();
    PoolThreads threads(4);
    std::atomic<int> inner{0};
    pool.Run(64, 1, [&](int first, int last) {
        pool.Run(10, 1, [&](int a, int b) { inner += (b - a) * (last - first); });
    });
    EXPECT_EQ(inner, 640);
    EXPECT_THROW(pool.Run(64, 1,
                          [](int first, int) {
                              if (first > 20) throw std::bad_alloc();
                          }),
                 std::bad_alloc);
    // The pool works on after a failure.
    std::atomic<int> rows{0};
    pool.Run(50, 1, [&](int first, int last) { rows += last - first; });
    EXPECT_EQ(rows, 50);
}

namespace {

// The edge slopes as first written: both Sobel gradients of the green into planes of bytes
// over every tap (the outside colour beyond the layer), then their quotient.
std::vector<float> plainEdgeSlopes(const ZuGrim& e, const ImageState& s, int layer) {
    const LayerRecord& r = s.layers[layer];
    const int w = r.width, h = r.height;
    const int outside = RgbGreen(e.GetLayerPixelColor(s, layer, -1, -1));
    static const int kPasses[2][9] = {{-1, 0, 1, -2, 0, 2, -1, 0, 1},
                                      {-1, -2, -1, 0, 0, 0, 1, 2, 1}};
    std::vector<uint8_t> g[2] = {std::vector<uint8_t>(size_t(w) * h),
                                 std::vector<uint8_t>(size_t(w) * h)};
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (r.alphaPlane[size_t(y) * w + x] == 0) continue;
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        const bool inside = xx >= 0 && xx < w && yy >= 0 && yy < h;
                        const int green =
                            inside ? RgbGreen(e.GetLayerPixelColor(s, layer, xx, yy)) : outside;
                        sum += kPasses[pass][(dy + 1) * 3 + dx + 1] * green;
                    }
                g[pass][size_t(y) * w + x] = uint8_t(std::clamp(sum, 0, 255));
            }
    std::vector<float> map(size_t(w) * h);
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = g[0][i] == 0 ? 0.0f : float(g[1][i]) / float(g[0][i]);
    return map;
}

} // namespace

TEST(EdgeDetect, RowsOnAnyThreadCountEqualThePlainSlopes) {
    struct Case {
        int width, height, bits;
    };
    const Case cases[] = {{1, 1, 24},   {1, 9, 24},    {9, 1, 24},   {2, 3, 24},
                          {37, 23, 24}, {129, 67, 24}, {31, 40, 32}, {17, 19, 8}};
    unsigned seed = 7;
    for (const Case& c : cases) {
        EffectFixture f(c.width, c.height, 0, 255, c.bits, c.bits == 8 ? 256 : 0);
        if (c.bits == 8)
            for (int i = 0; i < 256; ++i)
                f.state->palette[i] = RgbQuad{uint8_t(i * 7), uint8_t(255 - i), uint8_t(i), 0};
        f.Randomise(seed++);
        const std::vector<float> plain = plainEdgeSlopes(f.engine, *f.state, 0);
        for (int threads : {1, 3, 8}) {
            PoolThreads pool(threads);
            std::vector<float> map(plain.size(), -1.0f);
            ASSERT_TRUE(f.engine.EdgeDetect(*f.state, 0, map.data()));
            EXPECT_EQ(std::memcmp(map.data(), plain.data(), map.size() * sizeof(float)), 0)
                << c.width << " x " << c.height << " at " << c.bits << " bits, " << threads
                << " threads";
        }
    }
}
