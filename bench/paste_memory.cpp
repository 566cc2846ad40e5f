// What one paste of another program's 6000 x 4000 picture ("붙이기") leaves resident, held
// against the planes the pasted layer cannot do without (its colour rows and its alpha,
// 96 MB), which a floor allocates and touches in the same process; and how long a paste
// takes that memory refuses, beside one that is taken.

#include "document/VemoDoc.h"
#include "platform/DibTypes.h"
#include "platform/MemoryRoom.h"

#include "bench/DocumentBench.h"
#include "MemoryLimit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kPastes = 4;
// A plain 24-bit block, as another program's picture reaches the clipboard.
constexpr int32_t kForeignMark = 2835;

std::vector<uint8_t> foreignBlock() {
    const int rowBytes = (kWidth * 3 + 3) / 4 * 4;
    std::vector<uint8_t> dib(BitmapInfoHeader::kBytes + size_t(rowBytes) * kHeight);
    BitmapInfoHeader h;
    h.biSize = BitmapInfoHeader::kBytes;
    h.biWidth = kWidth;
    h.biHeight = kHeight;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biSizeImage = uint32_t(rowBytes) * kHeight;
    h.biXPelsPerMeter = kForeignMark;
    h.biYPelsPerMeter = 2835;
    h.Store(dib.data());
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = dib.data() + BitmapInfoHeader::kBytes + size_t(y) * rowBytes;
        for (int x = 0; x < kWidth; ++x) {
            row[x * 3] = uint8_t(x);
            row[x * 3 + 1] = uint8_t(y);
            row[x * 3 + 2] = uint8_t(x ^ y);
        }
    }
    return dib;
}

const uint64_t kPlanes = uint64_t(kWidth) * kHeight * 4;

// A picture of the paste's size with another program's picture on its clipboard; null, with
// the run marked failed, when the picture cannot be made.
std::unique_ptr<BenchDocument> documentToPasteInto(benchmark::State& st) {
    auto b = std::make_unique<BenchDocument>(kWidth, kHeight);
    if (!b->ok) {
        st.SkipWithError("the document could not be made");
        return nullptr;
    }
    b->frame.clipboard.block = foreignBlock();
    b->frame.clipboard.fromOtherProgram = true;
    return b;
}

void BM_PasteMemory24MP(benchmark::State& st) {
    ReturnFreedPlanesToTheSystem(); // as the program does at its start
    double each = 0;
    for (auto _ : st) {
        const std::unique_ptr<BenchDocument> made = documentToPasteInto(st);
        if (!made) return;
        BenchDocument& b = *made;
        b.doc.OnEditPaste(); // the first paste also makes what every later one reuses
        const uint64_t before = ResidentBytes();
        for (int i = 0; i < kPastes; ++i) b.doc.OnEditPaste();
        if (b.doc.GetLayerCount() != 2 + kPastes) {
            st.SkipWithError("a paste was refused");
            return;
        }
        each = double(ResidentBytes() - before) / kPastes;
    }
    st.counters["MB_per_paste"] = each / 1e6;
    st.counters["times_planes"] = each / double(kPlanes);
}

// The floor: the pasted layer's colour and alpha planes, made and touched.
void BM_PasteMemoryFloor24MP(benchmark::State& st) {
    double each = 0;
    for (auto _ : st) {
        std::vector<std::unique_ptr<uint8_t[]>> planes;
        const uint64_t before = ResidentBytes();
        for (int i = 0; i < kPastes; ++i) {
            planes.emplace_back(new uint8_t[kPlanes]);
            for (uint64_t at = 0; at < kPlanes; at += 4096) planes.back()[at] = uint8_t(at);
        }
        each = double(ResidentBytes() - before) / kPastes;
        benchmark::DoNotOptimize(planes.back().get());
    }
    st.counters["MB_per_paste"] = each / 1e6;
    st.counters["times_planes"] = each / double(kPlanes);
}

// Fifty pastes in a process whose address space may grow by 1 GB beyond the document: the
// first few are taken, the others refused with their text, each in about the time of a
// paste that is taken (below).
constexpr int kRefusedRun = 50;
constexpr uint64_t kRoomForPastes = uint64_t(1024) << 20;

void BM_PastesRefusedUnderAMemoryLimit24MP(benchmark::State& st) {
    if (!kMemoryLimitsWork) {
        st.SkipWithError("a sanitizer aborts on a failed allocation");
        return;
    }
    for (auto _ : st) {
        const std::unique_ptr<BenchDocument> made = documentToPasteInto(st);
        if (!made) return;
        BenchDocument& b = *made;
        b.doc.FinishHistoryWrites();
        const auto start = std::chrono::steady_clock::now();
        const int code = RunWithMemoryLimit(kRoomForPastes, [&] {
            for (int i = 0; i < kRefusedRun; ++i)
                b.doc.OnEditPaste();
            const int layers = b.doc.GetLayerCount();
            if (layers < 2 || layers > kRefusedRun) return 1; // some fit, not all
            return b.frame.prompter.messages.size() == size_t(kRefusedRun + 1 - layers) ? 0 : 2;
        });
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (code != 0) {
            st.SkipWithError("a refused paste said nothing, or aborted");
            return;
        }
        st.counters["ms_per_paste"] = seconds * 1e3 / kRefusedRun;
    }
}

// Beside it, a paste that is taken, in a process with no limit.
void BM_PasteTaken24MP(benchmark::State& st) {
    for (auto _ : st) {
        const std::unique_ptr<BenchDocument> made = documentToPasteInto(st);
        if (!made) return;
        BenchDocument& b = *made;
        const auto start = std::chrono::steady_clock::now();
        b.doc.OnEditPaste();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (b.doc.GetLayerCount() != 2) {
            st.SkipWithError("the paste was refused");
            return;
        }
        st.counters["ms_per_paste"] = seconds * 1e3;
    }
}

BENCHMARK(BM_PasteMemory24MP)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteMemoryFloor24MP)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PastesRefusedUnderAMemoryLimit24MP)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteTaken24MP)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
