// Saving and opening a ten-layer 3000 x 2000 layered file, beside a plain write and read of
// the same bytes to and from the same folder in the same run. The save composite, which
// the document makes before it writes, is timed apart, and BM_SaveSteps times every step
// of both saves in turns.

#include "NativeFixtures.h"
#include "document/VqdFormat.h"
#include "image/LayerOrder.h"
#include "image/LayerStack.h"
#include "image/ZuGrim.h"
#include "platform/Files.h"
#include "platform/Utf.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 3000;
constexpr int kHeight = 2000;
constexpr int kLayers = 10;

ImageState& stack() {
    static ImageState* state = [] {
        auto* s = new ImageState;
        for (int i = 0; i < kLayers; ++i) {
            LayerStack::InitArgs a;
            a.slot = i;
            a.width = kWidth;
            a.height = kHeight;
            a.canvasWidth = kWidth;
            a.canvasHeight = kHeight;
            a.kind = i == 0 ? kLayerPicture : kLayerRaster;
            a.alphaFill = i == 0 ? 255 : 128;
            if (!LayerStack(*s, 0).InitLayer(a)) std::abort();
            LayerRecord& r = s->layers[i];
            r.inUse = 1;
            r.visible = 1;
            LayerOrder::SetLinks(r, {static_cast<int16_t>(i - 1),
                                     static_cast<int16_t>(i + 1 == kLayers ? kNoLayer : i + 1)});
            for (int32_t k = 0; k < r.colourBytes; ++k) r.colourRows[k] = static_cast<uint8_t>(k * 7 + i);
        }
        return s;
    }();
    return *state;
}

const std::vector<uint8_t>& composite() {
    static const std::vector<uint8_t> flat = [] {
        std::vector<uint8_t> out;
        ZuGrim engine(kFormatBmp);
        if (!engine.RenderSavePicture(stack(), 0, 0, 0, out)) std::abort();
        return out;
    }();
    return flat;
}

const std::string& folder() {
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vqd-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return path;
}

std::string filePath(const char* name) {
    return folder() + "/" + name;
}

// The blocks a layered file holds, in file order, without the text lines and records.
std::vector<std::pair<const uint8_t*, size_t>> blocks() {
    const ImageState& s = stack();
    std::vector<std::pair<const uint8_t*, size_t>> out;
    out.emplace_back(composite().data(), size_t(s.imageBytes));   // as many bytes as the flat rows
    for (int i = 0; i < kLayers; ++i) {
        const LayerRecord& r = s.layers[i];
        out.emplace_back(r.colourRows.get(), size_t(r.colourBytes));
        out.emplace_back(r.alphaPlane.get(), size_t(r.alphaBytes));
        out.emplace_back(r.effectPlane.get(), size_t(r.alphaBytes));
    }
    return out;
}

void BM_SaveComposite(benchmark::State& st) {
    stack();
    ZuGrim engine(kFormatBmp);
    std::vector<uint8_t> out;
    for (auto _ : st) benchmark::DoNotOptimize(engine.RenderSavePicture(stack(), 0, 0, 0, out));
}

void BM_VqdSave(benchmark::State& st) {
    const std::u16string path = Utf8ToUtf16(filePath("save.vqd"));
    composite();
    for (auto _ : st)
        if (WriteVqdAt(path, stack(), 0, 0, composite()) != VqdStatus::kOk) st.SkipWithError("save failed");
}

// The same bytes written to a temporary file that is synced and renamed, as every save is.
void BM_PlainWrite(benchmark::State& st) {
    const std::string path = filePath("plain.bin"), temp = filePath(".plain.tmp");
    const auto parts = blocks();
    for (auto _ : st) {
        FileStream f = OpenFile(temp, "wb");
        for (const auto& [data, size] : parts) std::fwrite(data, 1, size, f.Get());
        std::fflush(f.Get());
        fdatasync(fileno(f.Get()));
        f.Reset();
        std::rename(temp.c_str(), path.c_str());
    }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The steps of a save one by one, each as a counter in milliseconds per save: the composite
// (into a new buffer, as the document makes it for every save), the file bytes handed to
// the system, the flush and sync that put them on the disk, and the close and rename. The
// layered file and the plain write of its bytes alternate, so both see the same state of
// the machine; ratio is the whole save against the whole plain write.
void BM_SaveSteps(benchmark::State& st) {
    const std::string vqd = filePath("steps.vqd"), plain = filePath("steps.bin");
    const std::string vqdTemp = filePath(".steps.vqd.tmp"), plainTemp = filePath(".steps.bin.tmp");
    const std::u16string name = Utf8ToUtf16(vqd);
    const auto parts = blocks();
    ZuGrim engine(kFormatBmp);
    double composed = 0, vqdWrite = 0, vqdSync = 0, vqdRename = 0, plainWrite = 0, plainSync = 0,
           plainRename = 0;
    auto steps = [&](const std::string& temp, const std::string& target, auto&& write,
                     double& written, double& synced, double& renamed) {
        auto t = std::chrono::steady_clock::now();
        FileStream f = OpenFile(temp, "wb");
        if (!f || !write(f.Get())) st.SkipWithError("write failed");
        written += secondsSince(t);
        t = std::chrono::steady_clock::now();
        std::fflush(f.Get());
        fdatasync(fileno(f.Get()));
        synced += secondsSince(t);
        t = std::chrono::steady_clock::now();
        f.Reset();
        std::rename(temp.c_str(), target.c_str());
        renamed += secondsSince(t);
    };
    for (auto _ : st) {
        auto t = std::chrono::steady_clock::now();
        std::vector<uint8_t> picture;
        if (!engine.RenderSavePicture(stack(), 0, 0, 0, picture)) st.SkipWithError("no composite");
        composed += secondsSince(t);
        steps(
            vqdTemp, vqd,
            [&](FILE* f) {
                return WriteVqdStream(f, name, stack(), 0, 0, picture) == VqdStatus::kOk;
            },
            vqdWrite, vqdSync, vqdRename);
        steps(
            plainTemp, plain,
            [&](FILE* f) {
                bool ok = true;
                for (const auto& [data, size] : parts)
                    ok = ok && std::fwrite(data, 1, size, f) == size;
                return ok;
            },
            plainWrite, plainSync, plainRename);
    }
    const auto perSave = [&](double seconds) {
        return benchmark::Counter(seconds * 1000.0 / double(st.iterations()));
    };
    st.counters["vqd_composite_ms"] = perSave(composed);
    st.counters["vqd_write_ms"] = perSave(vqdWrite);
    st.counters["vqd_sync_ms"] = perSave(vqdSync);
    st.counters["vqd_rename_ms"] = perSave(vqdRename);
    st.counters["plain_write_ms"] = perSave(plainWrite);
    st.counters["plain_sync_ms"] = perSave(plainSync);
    st.counters["plain_rename_ms"] = perSave(plainRename);
    const double plainTotal = plainWrite + plainSync + plainRename;
    if (plainTotal > 0)
        st.counters["ratio"] = (composed + vqdWrite + vqdSync + vqdRename) / plainTotal;
}

void BM_VqdOpen(benchmark::State& st) {
    const std::u16string path = Utf8ToUtf16(filePath("open.vqd"));
    if (WriteVqdAt(path, stack(), 0, 0, composite()) != VqdStatus::kOk) st.SkipWithError("save failed");
    for (auto _ : st) {
        auto state = std::make_unique<ImageState>();
        int head = 0, current = 0;
        if (ReadVqdFile(path, *state, head, current) != VqdStatus::kOk) st.SkipWithError("open failed");
    }
}

// The same bytes read back into freshly allocated planes.
void BM_PlainRead(benchmark::State& st) {
    const std::string path = filePath("plain.bin");
    const auto parts = blocks();
    {
        const FileStream f = OpenFile(path, "wb");
        for (const auto& [data, size] : parts) std::fwrite(data, 1, size, f.Get());
    }
    for (auto _ : st) {
        FileStream f = OpenFile(path, "rb");
        std::vector<PlaneBytes> planes;
        // The flat picture is skipped, as the reader does.
        std::fseek(f.Get(), long(parts[0].second), SEEK_SET);
        for (size_t i = 1; i < parts.size(); ++i) {
            planes.push_back(AllocateBytes(parts[i].second));
            if (std::fread(planes.back().get(), 1, parts[i].second, f.Get()) != parts[i].second)
                st.SkipWithError("short read");
        }
        f.Reset();
        benchmark::DoNotOptimize(planes.data());
    }
}

BENCHMARK(BM_SaveComposite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VqdSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VqdOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
    return 0;
}
