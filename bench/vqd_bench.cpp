// Saving and opening a ten-layer 3000 x 2000 layered file, beside a plain write and read of
// the same bytes to and from the same folder in the same run. The save composite, which
// the document makes before it writes, is timed apart.

#include "document/VqdFormat.h"
#include "image/LayerStack.h"
#include "image/ZuGrim.h"
#include "platform/Utf.h"

#include <benchmark/benchmark.h>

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
            r.prevLayer = static_cast<int16_t>(i - 1);
            r.nextLayer = static_cast<int16_t>(i + 1 == kLayers ? kNoLayer : i + 1);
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
        if (WriteVqdFile(path, stack(), 0, 0, composite()) != VqdStatus::kOk) st.SkipWithError("save failed");
}

// The same bytes written to a temporary file that is synced and renamed, as every save is.
void BM_PlainWrite(benchmark::State& st) {
    const std::string path = filePath("plain.bin"), temp = filePath(".plain.tmp");
    const auto parts = blocks();
    for (auto _ : st) {
        FILE* f = std::fopen(temp.c_str(), "wb");
        for (const auto& [data, size] : parts) std::fwrite(data, 1, size, f);
        std::fflush(f);
        fdatasync(fileno(f));
        std::fclose(f);
        std::rename(temp.c_str(), path.c_str());
    }
}

void BM_VqdOpen(benchmark::State& st) {
    const std::u16string path = Utf8ToUtf16(filePath("open.vqd"));
    if (WriteVqdFile(path, stack(), 0, 0, composite()) != VqdStatus::kOk) st.SkipWithError("save failed");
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
        FILE* f = std::fopen(path.c_str(), "wb");
        for (const auto& [data, size] : parts) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    for (auto _ : st) {
        FILE* f = std::fopen(path.c_str(), "rb");
        std::vector<std::unique_ptr<uint8_t[]>> planes;
        // The flat picture is skipped, as the reader does.
        std::fseek(f, long(parts[0].second), SEEK_SET);
        for (size_t i = 1; i < parts.size(); ++i) {
            planes.push_back(AllocateBytes(parts[i].second));
            if (std::fread(planes.back().get(), 1, parts[i].second, f) != parts[i].second)
                st.SkipWithError("short read");
        }
        std::fclose(f);
        benchmark::DoNotOptimize(planes.data());
    }
}

BENCHMARK(BM_SaveComposite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VqdSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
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
