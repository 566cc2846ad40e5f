/*
 * Checks that work cut into bands of rows and spread over threads gives the same result as a plain
 * loop. The first tests drive the pool itself with small counting bodies: coverage, progress,
 * nested runs, exceptions and thread counts. The later ones run the engine's effects under a
 * thread count held for a scope, then compare bytes with a per-pixel reference or with the
 * one-thread run. Where the work planes are compared, both sides must start from the same
 * scrambled bytes, because the comparison also covers pixels that an effect leaves alone.
 */
#include "image/RowPool.h"

#include "EffectFixture.h"
#include "image/EffectPixels.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <typeinfo>
#include <thread>
#include <vector>

TEST(RowPool, EveryRowRunsOnceAndProgressStaysOnTheCallersThread) {
    struct Case {
        int threads, rows, minRows;
    };
    // The sets include fewer rows than threads (8 threads, 1 row), a row count that minRows does
    // not divide (33 by 16) and a minRows equal to the whole run (64, 64).
    const Case cases[] = {{1, 100, 4},   {8, 1, 1},   {8, 7, 4},    {3, 97, 1},
                          {8, 1000, 16}, {2, 33, 16}, {8, 4096, 1}, {5, 64, 64}};
    for (const Case& c : cases) {
        RowPool pool(c.threads);
        // Atomic counters, because bands on different threads write here: a row handed out twice
        // then reads 2 instead of losing an increment.
        std::vector<std::atomic<int>> runs(size_t(c.rows));
        std::vector<int> reports;
        const std::thread::id caller = std::this_thread::get_id();
        bool elsewhere = false;
        pool.Run(
            c.rows, c.minRows,
            [&](int first, int last) {
                // A failed ASSERT returns from this lambda only, so the run goes on; the band's
                // rows stay uncounted and the check after the run names them.
                ASSERT_LE(0, first);
                ASSERT_LT(first, last);
                ASSERT_LE(last, c.rows);
                for (int y = first; y < last; ++y)
                    ++runs[size_t(y)];
            },
            [&](int done) {
                // Once true it stays true, so a single report from a foreign thread is enough to
                // fail the case.
                elsewhere = elsewhere || std::this_thread::get_id() != caller;
                reports.push_back(done);
            });
        for (int y = 0; y < c.rows; ++y)
            EXPECT_EQ(runs[size_t(y)], 1) << "row " << y << ", " << c.threads << " threads";
        EXPECT_FALSE(elsewhere);
        ASSERT_FALSE(reports.empty());
        // Equal neighbours pass as sorted; what is ruled out is progress that falls, or that ends
        // short of the full row count.
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        EXPECT_EQ(reports.back(), c.rows);
    }
}

TEST(RowPool, ARunInsideABandRunsInlineAndAFailedBandFailsTheRun) {
    RowPool& pool = RowPool::Shared();
    RowPool::ThreadCountForScope threads(4);
    std::atomic<int> inner{0};
    pool.Run(64, 1, [&](int first, int last) {
        // Each outer band adds 10 for each of its rows however the inner run is split, so the
        // total is 64 x 10 = 640. The inner run uses the same pool, whose threads may all be busy
        // with outer bands, so it must not wait for a free one.
        pool.Run(10, 1, [&](int a, int b) { inner += (b - a) * (last - first); });
    });
    EXPECT_EQ(inner, 640);
    EXPECT_THROW(pool.Run(64, 1,
                          [](int first, int) {
                              // Only a band that starts past row 20 throws, so the run has to be
                              // split for this to fail at all: one band from row 0 would pass
                              // quietly.
                              if (first > 20) throw std::bad_alloc();
                          }),
                 std::bad_alloc);
    // A band's failure comes back as it was thrown, not as a want of memory.
    const std::function<void()> throwers[] = {
        [] { throw std::length_error("length"); },
        [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
        [] { throw std::runtime_error("runtime"); },
    };
    for (const std::function<void()>& thrower : throwers) {
        std::exception_ptr caught;
        try {
            pool.Run(64, 1, [&](int first, int) {
                if (first > 20) thrower();
            });
        } catch (...) {
            caught = std::current_exception();
        }
        // The pointer is null if the run returned normally, and rethrowing a null exception_ptr is
        // undefined, so the test stops here first.
        ASSERT_TRUE(caught);
        std::exception_ptr expected;
        try {
            // The same thrower called directly on this thread gives the type and text to expect.
            thrower();
        } catch (...) {
            expected = std::current_exception();
        }
        // The two exceptions are separate objects, so they are compared by content. typeid on the
        // caught reference names the type actually thrown, so an exception sliced down to a base
        // class would differ even with the same text.
        const auto typeOf = [](const std::exception_ptr& e) -> std::string {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                return typeid(x).name() + std::string(": ") + x.what();
            }
        };
        EXPECT_EQ(typeOf(caught), typeOf(expected));
    }
    // The pool works on after a failure.
    std::atomic<int> rows{0};
    pool.Run(50, 1, [&](int first, int last) { rows += last - first; });
    EXPECT_EQ(rows, 50);
}

namespace {

// A test that fails while it holds a thread count of its own.
void failAtThreeThreads() {
    // Declared before the failing ASSERT, which leaves by a plain return, so the destructor still
    // runs and puts the old count back.
    const RowPool::ThreadCountForScope three(3);
    ASSERT_EQ(RowPool::Shared().Threads(), 0) << "stops here";
}

} // namespace

TEST(RowPool, AThreadCountForAScopeEndsWithItAlsoWhenATestFails) {
    const int before = RowPool::Shared().Threads();
    // The macro runs its statement where local variables can't be used, hence a free function
    // without arguments. It passes only if there is a fatal failure containing this text.
    EXPECT_FATAL_FAILURE(failAtThreeThreads(), "stops here");
    EXPECT_EQ(RowPool::Shared().Threads(), before);
    {
        const RowPool::ThreadCountForScope outer(1);
        {
            const RowPool::ThreadCountForScope inner(20);
            // A request for 20 is cut to the pool's maximum.
            EXPECT_EQ(RowPool::Shared().Threads(), RowPool::kMaxThreads);
        }
        // The inner scope gives back the count it found, 1, and not the one from before both
        // scopes.
        EXPECT_EQ(RowPool::Shared().Threads(), 1);
    }
    EXPECT_EQ(RowPool::Shared().Threads(), before);
}

// A count set on one thread while another runs rows: every run still covers its rows once,
// and the count is read under the lock it is written under (ThreadSanitizer watches).
TEST(RowPool, ACountSetWhileAnotherThreadRunsLeavesEveryRunWhole) {
    // A pool of its own, so the changing counts don't reach the shared one.
    RowPool pool(2);
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        for (int k = 0; !stop; ++k) {
            // k modulo the maximum, plus 1, walks through 1 to kMaxThreads and never asks for 0.
            // The scope ends with each turn, so the count is written twice per turn: once set,
            // once restored.
            const RowPool::ThreadCountForScope count(1 + k % RowPool::kMaxThreads, pool);
            EXPECT_GE(pool.Threads(), 1);
        }
    });
    for (int run = 0; run < 200; ++run) {
        std::atomic<int> rows{0};
        pool.Run(256, 1, [&](int first, int last) { rows += last - first; });
        // EXPECT rather than ASSERT: returning early would destroy a thread that is still
        // joinable, which ends the program.
        EXPECT_EQ(rows, 256) << "run " << run;
    }
    // Must come before the join, as the setter loops until it sees this.
    stop = true;
    setter.join();
}

namespace {

// The edge slopes as first written: both Sobel gradients of the green into planes of bytes
// over every tap (the outside colour beyond the layer), then their quotient.
std::vector<float> plainEdgeSlopes(const ZuGrim& e, const ImageState& s, int layer) {
    const LayerRecord& r = s.layers[layer];
    const int w = r.width, h = r.height;
    // One colour, read at (-1, -1), stands for all taps beyond the layer.
    const int outside = RgbGreen(e.GetLayerPixelColor(s, layer, -1, -1));
    // The first kernel takes right minus left, the second the row at y + 1 minus the row at y - 1;
    // both are indexed by (dy + 1) * 3 + dx + 1.
    static const int kPasses[2][9] = {{-1, 0, 1, -2, 0, 2, -1, 0, 1},
                                      {-1, -2, -1, 0, 0, 0, 1, 2, 1}};
    std::vector<uint8_t> g[2] = {std::vector<uint8_t>(size_t(w) * h),
                                 std::vector<uint8_t>(size_t(w) * h)};
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A transparent pixel keeps 0 in both planes and so gets slope 0.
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
                // Falling gradients are cut to 0 and steep ones to 255: a sum of -40 stores 0, and
                // the largest, 4 x 255 = 1020, stores 255.
                g[pass][size_t(y) * w + x] = uint8_t(std::clamp(sum, 0, 255));
            }
    std::vector<float> map(size_t(w) * h);
    // A zero first gradient gives 0 instead of a division by zero; otherwise 200 over 50 gives 4.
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
            RowPool::ThreadCountForScope pool(threads);
            // No slope is negative, so an entry that the engine leaves unwritten shows as -1.
            std::vector<float> map(plain.size(), -1.0f);
            ASSERT_TRUE(f.engine.EdgeDetect(*f.state, 0, map.data()));
            // Compares bytes, which is stricter than float equality: 0 and -0 would differ.
            EXPECT_EQ(std::memcmp(map.data(), plain.data(), map.size() * sizeof(float)), 0)
                << c.width << " x " << c.height << " at " << c.bits << " bits, " << threads
                << " threads";
        }
    }
}

namespace {

// Every opaque pixel through channel tables as a selection-limited paint of each pixel.
void plainMapped(EffectFixture& f, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
    // The reference for the table effects: one thread, one pixel at a time, with red taken from
    // bits 16 to 23 of the colour and blue from the lowest eight.
    EffectPixels px(f.engine, *f.state, 0);
    for (int y = 0; y < px.Height(); ++y) {
        const uint8_t* alpha = px.AlphaRow(y);
        for (int x = 0; x < px.Width(); ++x) {
            if (alpha[x] == 0) continue;
            const RgbValue c = px.Colour(x, y);
            px.Paint(x, y,
                     MakeRgbValue(red[(c >> 16) & 0xFF], green[(c >> 8) & 0xFF], blue[c & 0xFF]),
                     true);
        }
    }
}

// A copy of what an effect writes, kept apart from the state because the next run overwrites the
// same planes. The picture flag is compared too, so painting the right bytes without marking the
// layer fails.
struct WorkPlanes {
    std::vector<uint8_t> colour, alpha;
    int32_t hasPicture;
    bool operator==(const WorkPlanes& o) const {
        return colour == o.colour && alpha == o.alpha && hasPicture == o.hasPicture;
    }
};

WorkPlanes workPlanes(const EffectFixture& f) {
    const ImageState& s = *f.state;
    return {std::vector<uint8_t>(s.workColour.get(), s.workColour.get() + s.workSize),
            std::vector<uint8_t>(s.workAlpha.get(), s.workAlpha.get() + s.workAlphaBytes),
            s.layers[0].hasPicture};
}

// Random work planes, so that pixels left alone show.
void scrambleWork(EffectFixture& f, unsigned seed) {
    // The same seed gives the same bytes, which is what makes two runs comparable.
    std::mt19937 rng(seed);
    for (int64_t i = 0; i < f.state->workSize; ++i)
        f.state->workColour[i] = uint8_t(rng());
    for (int64_t i = 0; i < f.state->workAlphaBytes; ++i)
        f.state->workAlpha[i] = uint8_t(rng());
    // Cleared so that the run itself has to set it.
    f.Layer().hasPicture = 0;
}

} // namespace

TEST(ColourTables, RowsOnAnyThreadCountEqualPaintingEachPixel) {
    struct Case {
        int width, height;
        bool narrowMask; // a selection one column narrower than the layer
    };
    const Case cases[] = {{1, 1, false},   {1, 5, false},    {7, 1, false},
                          {33, 29, false}, {130, 71, false}, {21, 9, true}};
    unsigned seed = 40;
    for (const Case& c : cases) {
        EffectFixture f(c.width, c.height);
        f.Randomise(seed++);
        if (c.narrowMask) f.state->maskWidth = c.width - 1;
        struct Adjustment {
            const char* name;
            std::function<void(ZuGrim&, ImageState&)> run;
            // Fills three tables of 256 entries, in the order red, green, blue.
            std::function<void(uint8_t (*)[256])> tables;
        };
        const Adjustment adjustments[] = {
            {"colour balance", [](ZuGrim& e, ImageState& s) { e.ColorBalance(20, -10, 300, s, 0); },
             [](uint8_t(*t)[256]) {
                 // Sums are clamped, not wrapped: red 250 + 20 gives 255, green 5 - 10 gives 0,
                 // and + 300 takes every blue to 255.
                 for (int k = 0; k < 256; ++k) {
                     t[0][k] = uint8_t(std::clamp(k + 20, 0, 255));
                     t[1][k] = uint8_t(std::clamp(k - 10, 0, 255));
                     t[2][k] = uint8_t(std::clamp(k + 300, 0, 255));
                 }
             }},
            {"brightness and contrast",
             [](ZuGrim& e, ImageState& s) { e.BrightnessContrast(s, 0, 20, 30, 255); },
             [](uint8_t(*t)[256]) {
                 for (int v = 0; v < 256; ++v) {
                     // The fraction is dropped, not rounded: v = 0 gives 4.94 and stores 4, v =
                     // 200 gives 228.47 and stores 228. The limits are tested before the cast,
                     // since 289 for v = 255 would otherwise wrap to 33.
                     const double x = (v - 128) * (285.0 / 255) + 128 + 20;
                     t[0][v] = t[1][v] = t[2][v] = uint8_t(x <= 0 ? 0 : x >= 255 ? 255 : int(x));
                 }
             }},
        };
        for (const Adjustment& a : adjustments) {
            uint8_t tables[3][256];
            a.tables(tables);
            scrambleWork(f, seed);
            plainMapped(f, tables[0], tables[1], tables[2]);
            const WorkPlanes plain = workPlanes(f);
            for (int threads : {1, 3, 8}) {
                RowPool::ThreadCountForScope pool(threads);
                // Scrambled again with the seed used for the reference, as the run before has
                // painted over the planes.
                scrambleWork(f, seed);
                a.run(f.engine, *f.state);
                EXPECT_TRUE(workPlanes(f) == plain) << a.name << ", " << c.width << " x "
                                                    << c.height << ", " << threads << " threads";
            }
        }
    }
}

// Window filters in bands: each thread count paints the same bytes as one thread, which
// runs the rows top to bottom as before.
TEST(WindowFilters, BandsOnAnyThreadCountEqualOneThread) {
    struct Filter {
        const char* name;
        std::function<void(ZuGrim&, ImageState&)> run;
    };
    const Filter filters[] = {
        {"blur 3", [](ZuGrim& e, ImageState& s) { e.Blur(3, 1, s, 0); }},
        {"soften 4", [](ZuGrim& e, ImageState& s) { e.Blur(4, 16, s, 0); }},
        {"blur 9", [](ZuGrim& e, ImageState& s) { e.Blur(9, 1, s, 0); }},
        {"erode 4", [](ZuGrim& e, ImageState& s) { e.Erode(4, s, 0); }},
        {"erode 9", [](ZuGrim& e, ImageState& s) { e.Erode(9, s, 0); }},
        {"dilate 5", [](ZuGrim& e, ImageState& s) { e.Dilate(5, s, 0); }},
        {"median 2", [](ZuGrim& e, ImageState& s) { e.NoiseRemovalA(2, s, 0); }},
        {"median 5", [](ZuGrim& e, ImageState& s) { e.NoiseRemovalA(5, s, 0); }},
    };
    struct Size {
        int width, height;
    };
    // Includes layers only 3 pixels across in one direction, less than most of the filter sizes
    // above.
    const Size sizes[] = {{1, 1}, {3, 70}, {70, 3}, {41, 37}, {97, 131}};
    unsigned seed = 90;
    for (const Size& size : sizes) {
        EffectFixture f(size.width, size.height);
        f.Randomise(seed++);
        ZuGrim engine(1, 1, 24, kFormatBmp);
        for (const Filter& filter : filters) {
            std::vector<WorkPlanes> results;
            // One thread must come first: results[0] is what the other counts are held against.
            for (int threads : {1, 2, 8}) {
                RowPool::ThreadCountForScope pool(threads);
                scrambleWork(f, seed);
                filter.run(engine, *f.state);
                results.push_back(workPlanes(f));
            }
            for (size_t k = 1; k < results.size(); ++k)
                EXPECT_TRUE(results[k] == results[0])
                    << filter.name << ", " << size.width << " x " << size.height << ", run " << k;
            // Guards against a filter that does nothing, which would leave three equal scrambles
            // and pass the comparison. A single pixel is exempt.
            if (size.width * size.height > 1) {
                EXPECT_EQ(results[0].hasPicture, 1) << filter.name;
            }
        }
    }
}
