// PCX and PSD reading of one 6000 x 4000 photo-like picture against GraphicsMagick and
// ImageMagick converting the same files to PPM. The files are written here, so the run
// needs nothing but the peers' programs; a missing peer is reported as skipped.
#include "image/ZuGrim.h"
#include "image/codecs/PsdReader.h"
#include "platform/Utf.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds one synthetic picture as three colour planes, encodes it as PCX and PSD with small
// writers of its own, and times reading both files here and in two external programs. main runs
// the stages in order: create the folder, find the peers, write the files, compare decoded pixels
// with the planes, then register and run the benchmarks. The planes are the reference for every
// pixel check. Paths travel through g_setup, which must be filled before a benchmark runs.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct Planes {
    std::vector<uint8_t> red, green, blue;  // rows from the top
};

// Smooth shading with fine grain, a flat sky band and hard edges: runs where a photo has
// them, noise where it has that.
Planes makePicture() {
    Planes p;
    const size_t n = size_t(kWidth) * kHeight;
    p.red.resize(n);
    p.green.resize(n);
    p.blue.resize(n);
    uint32_t state = 12345;
    // Gives -3 to 3. The generator's state carries over from call to call, so adding, dropping or
    // reordering a call changes all the grain after it, and with it the file sizes.
    auto noise = [&state]() {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % 7) - 3;
    };
    for (int y = 0; y < kHeight; ++y) {
        const double fy = y / double(kHeight);
        for (int x = 0; x < kWidth; ++x) {
            const double fx = x / double(kWidth);
            const size_t i = size_t(y) * kWidth + x;
            int r, g, b;
            // Covers rows 0 to 999. The colour depends on y alone, so a whole row is one value per
            // plane; row 500 has fy = 0.125 and becomes 115, 158, 230. No noise is drawn here.
            if (fy < 0.25) {
                // Sky: banded, so long runs within each band.
                r = 90 + int(fy * 200);
                g = 140 + int(fy * 150);
                b = 230;
            } else {
                const double s = std::sin(fx * 17.0 + fy * 5.0) * 0.5 + 0.5;
                const double c = std::cos(fx * 3.0 - fy * 11.0) * 0.5 + 0.5;
                // Marks diagonal chains of 400 x 300 tiles, for example column 1, row 4, which
                // spans x 400 to 799 and y 1200 to 1499. Red jumps by 40 and blue drops by 20
                // there, while green stays smooth.
                const bool edge = ((x / 400) + (y / 300)) % 5 == 0;
                r = int(40 + 150 * s * c) + noise() + (edge ? 40 : 0);
                g = int(60 + 120 * c) + noise();
                b = int(30 + 90 * s) + noise() - (edge ? 20 : 0);
            }
            // With the present constants the limits are not reached: below the sky red stays
            // within 37 to 233 and blue within 7 to 123. They matter once a constant changes,
            // since the cast alone would wrap.
            p.red[i] = static_cast<uint8_t>(std::clamp(r, 0, 255));
            p.green[i] = static_cast<uint8_t>(std::clamp(g, 0, 255));
            p.blue[i] = static_cast<uint8_t>(std::clamp(b, 0, 255));
        }
    }
    return p;
}

// Low byte first, as PCX stores its numbers: 5999 is 0x176F and becomes 6F 17. Bits above the
// lower 16 are dropped.
void put16le(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// High byte first, as PSD stores its numbers: 6000 is 0x1770 and becomes 17 70.
void put16be(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void put32be(std::vector<uint8_t>& out, uint32_t v) {
    put16be(out, v >> 16);
    // The upper half needs no masking, because put16be's casts discard it.
    put16be(out, v);
}

// 24-bit PCX: three 8-bit planes per line, each line's planes run-length coded apart.
std::vector<uint8_t> writePcx(const Planes& p) {
    std::vector<uint8_t> out;
    out.push_back(10);
    out.push_back(5);
    out.push_back(1);
    out.push_back(8);
    put16le(out, 0);
    put16le(out, 0);
    // The window's corners are inclusive, so the last column and row are stored, 5999 and 3999,
    // not the size.
    put16le(out, kWidth - 1);
    put16le(out, kHeight - 1);
    put16le(out, 72);
    put16le(out, 72);
    out.resize(out.size() + 48, 0);
    out.push_back(0);
    out.push_back(3);
    // Bytes per plane line. PCX expects an even number here; 6000 needs no padding, but an odd
    // kWidth would.
    put16le(out, kWidth);
    put16le(out, 1);
    // Fills the header up to its fixed 128 bytes; the coded lines start right after it.
    out.resize(128, 0);
    const std::vector<uint8_t>* planes[3] = {&p.red, &p.green, &p.blue};
    for (int y = 0; y < kHeight; ++y)
        for (const auto* plane : planes) {
            const uint8_t* line = plane->data() + size_t(y) * kWidth;
            // Runs restart for each plane of each line, so none crosses a boundary. A sky line of
            // 6000 equal bytes becomes 95 runs of 63 and one of 15, 192 bytes in all.
            for (int x = 0; x < kWidth;) {
                int n = 1;
                while (x + n < kWidth && line[x + n] == line[x] && n < 63) ++n;
                // The two top bits mark a count, which leaves six bits for it and limits a run to
                // 63. A single value above 0xBF would itself look like a count, so it gets a count
                // of 1: 230 is written as C1 E6.
                if (n > 1 || line[x] > 0xBF) out.push_back(uint8_t(0xC0 | n));
                out.push_back(line[x]);
                x += n;
            }
        }
    return out;
}

// Appends one row to out, switching between repeated runs and literal stretches. The row 5 5 5 7 8
// 8 9 becomes FE 05 and then 03 07 08 08 09: the pair of eights stays in the literal, as only runs
// of three or more are split off.
void packBitsRow(const uint8_t* row, int n, std::vector<uint8_t>& out) {
    int i = 0;
    while (i < n) {
        int run = 1;
        while (i + run < n && row[i + run] == row[i] && run < 128) ++run;
        if (run >= 3) {
            // Runs of 3 to 128 give 254 down to 129, and literals below give 0 to 127, so the
            // value 128, which PackBits reserves as a no-op, is not produced.
            out.push_back(uint8_t(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        const int start = i;
        int count = 0;
        while (i < n && count < 128) {
            // Stops the literal where a run of three begins. This cannot happen on the first pass,
            // since such a run was taken above, so count is at least 1 and count - 1 does not
            // wrap.
            if (i + 2 < n && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
            ++i;
            ++count;
        }
        out.push_back(uint8_t(count - 1));
        out.insert(out.end(), row + start, row + start + count);
    }
}

// RGB PSD, 8 bits, PackBits rows, as Photoshop writes its merged image.
std::vector<uint8_t> writePsd(const Planes& p) {
    std::vector<uint8_t> out{'8', 'B', 'P', 'S'};
    put16be(out, 1);
    out.resize(out.size() + 6, 0);
    put16be(out, 3);
    // Height comes before width here, the other way round from the PCX header.
    put32be(out, kHeight);
    put32be(out, kWidth);
    put16be(out, 8);
    put16be(out, 3);
    put32be(out, 0);  // colour-mode data
    put32be(out, 0);  // image resources
    put32be(out, 0);  // layers
    put16be(out, 1);
    const std::vector<uint8_t>* planes[3] = {&p.red, &p.green, &p.blue};
    // The table of packed row lengths precedes the pixel data, so all rows are packed into a side
    // buffer first. The planes follow one another whole, not line by line as in PCX, which gives 3
    // * 4000 = 12000 counts.
    std::vector<uint8_t> data;
    std::vector<uint16_t> counts;
    for (const auto* plane : planes)
        for (int y = 0; y < kHeight; ++y) {
            const size_t before = data.size();
            packBitsRow(plane->data() + size_t(y) * kWidth, kWidth, data);
            // Sixteen bits are enough: a row without any runs takes 6000 bytes plus 47 length
            // bytes, 6047 in all.
            counts.push_back(uint16_t(data.size() - before));
        }
    for (const uint16_t c : counts) put16be(out, c);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Returns the full path of the first executable match in PATH order, or an empty string, which the
// callers take as not installed.
std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin";
    size_t start = 0;
    // The comparison includes the end so that a trailing colon still yields its last, empty entry.
    // An empty entry means the current directory: "/a::/b" tries /a, then ".", then /b.
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// RGB bytes of a binary PPM, rows from the top; empty when it is not one.
std::vector<uint8_t> ppmPixels(const std::vector<uint8_t>& ppm, int& width, int& height) {
    size_t at = 0;
    // Skips white space and # comments, then reads up to the next white space without consuming
    // it. At the end of the data it returns an empty string.
    auto token = [&]() {
        std::string t;
        while (at < ppm.size()) {
            if (ppm[at] == '#') {
                while (at < ppm.size() && ppm[at] != '\n') ++at;
            } else if (std::isspace(ppm[at])) {
                ++at;
            } else {
                break;
            }
        }
        while (at < ppm.size() && !std::isspace(ppm[at])) t.push_back(char(ppm[at++]));
        return t;
    };
    if (token() != "P6") return {};
    width = std::atoi(token().c_str());
    height = std::atoi(token().c_str());
    if (token() != "255") return {};
    // Exactly one separator follows 255. Skipping white space as token does would swallow leading
    // pixel bytes that happen to equal 10 or 32.
    ++at;
    const size_t n = size_t(width) * height * 3;
    if (ppm.size() - at < n) return {};
    return std::vector<uint8_t>(ppm.begin() + long(at), ppm.begin() + long(at + n));
}

bool sameAsPlanes(const Planes& p, const std::vector<uint8_t>& rgb) {
    // Guards the indexing below, and also turns the empty result of a failed parse into a
    // mismatch.
    if (rgb.size() != p.red.size() * 3) return false;
    for (size_t i = 0; i < p.red.size(); ++i)
        if (rgb[3 * i] != p.red[i] || rgb[3 * i + 1] != p.green[i] || rgb[3 * i + 2] != p.blue[i]) return false;
    return true;
}

bool pictureEqualsPlanes(const ZuGrim& image, const Planes& p) {
    if (image.GetWidth() != kWidth || image.GetHeight() != kHeight || image.GetBpp() != 24) return false;
    for (int y = 0; y < kHeight; ++y) {
        // ZuGrim keeps its rows bottom-up with blue first, while the planes run from the top, so
        // both the row index and the channel order are turned round.
        const uint8_t* row = image.m_pBits + size_t(kHeight - 1 - y) * image.m_nRowBytes;
        const size_t first = size_t(y) * kWidth;
        for (int x = 0; x < kWidth; ++x)
            if (row[3 * x] != p.blue[first + x] || row[3 * x + 1] != p.green[first + x] ||
                row[3 * x + 2] != p.red[first + x])
                return false;
    }
    return true;
}

struct Setup {
    std::string folder, pcx, psd;
    std::string gm, im;
};
// Benchmark functions receive just a State, so main hands them the paths through this global. An
// empty gm or im means the program was not found.
Setup g_setup;

void BM_PcxDecode(benchmark::State& state) {
    const std::u16string path = Utf8ToUtf16(g_setup.pcx);
    for (auto _ : state) {
        ZuGrim image(kFormatBmp);
        if (!image.Load(path, kFormatPcx)) state.SkipWithError("PCX did not load");
        benchmark::DoNotOptimize(image.m_pBits);
    }
}

void BM_PsdLoad(benchmark::State& state) {
    const std::u16string path = Utf8ToUtf16(g_setup.psd);
    // Reader and picture are created and freed in each pass, so their allocation is part of the
    // measured time.
    for (auto _ : state) {
        CPsdReader reader;
        if (reader.Load(path) != 0) state.SkipWithError("PSD did not load");
        std::unique_ptr<ZuGrim> picture = reader.DetachBitmap();
        benchmark::DoNotOptimize(picture.get());
    }
}

void runPeer(benchmark::State& state, const std::string& program, const std::string& prefix,
             const std::string& file) {
    if (program.empty()) {
        state.SkipWithError("peer program not installed");
        for (auto _ : state) {
        }
        return;
    }
    // Writing to /dev/null leaves out the disk, but the time still includes starting the program
    // and converting to PPM. The prefix is gm's subcommand and is empty for ImageMagick.
    const std::string command = program + " " + prefix + " " + file + " ppm:/dev/null";
    for (auto _ : state)
        if (!RunQuietly(command)) state.SkipWithError(("failed: " + command).c_str());
}

void BM_PcxGm(benchmark::State& state) { runPeer(state, g_setup.gm, "convert", g_setup.pcx); }
void BM_PcxImageMagick(benchmark::State& state) { runPeer(state, g_setup.im, "", g_setup.pcx); }
void BM_PsdGm(benchmark::State& state) { runPeer(state, g_setup.gm, "convert", g_setup.psd); }
void BM_PsdImageMagick(benchmark::State& state) { runPeer(state, g_setup.im, "", g_setup.psd); }

// The peers only read PSD when they were built with it (Debian's gm is not).
bool peerReads(const std::string& program, const std::string& prefix, const std::string& file,
               const Planes& planes) {
    if (program.empty()) return false;
    const std::string out = g_setup.folder + "/peer.ppm";
    const bool ok = RunQuietly(program + " " + prefix + " " + file + " ppm:" + out);
    int w = 0, h = 0;
    // The output is read only after a successful conversion, so a failed one counts as no match
    // without opening the file.
    const bool same = ok && sameAsPlanes(planes, ppmPixels(ReadFileBytes(out), w, h));
    std::remove(out.c_str());
    std::fprintf(stderr, "  %s %s: %s\n", program.c_str(), file.c_str(),
                 !ok ? "cannot read it" : same ? "pixels equal to the source" : "PIXELS DIFFER");
    // Tells whether the peer could convert the file, not whether its pixels matched; a difference
    // is just printed.
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/brisca-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    g_setup.folder = folder;
    g_setup.pcx = g_setup.folder + "/photo.pcx";
    g_setup.psd = g_setup.folder + "/photo.psd";
    g_setup.gm = findProgram("gm");
    // The real ImageMagick program; a plain "convert" may be something else.
    g_setup.im = findProgram("convert-im6.q16");
    if (g_setup.im.empty()) g_setup.im = findProgram("magick");

    const Planes planes = makePicture();
    const std::vector<uint8_t> pcx = writePcx(planes);
    const std::vector<uint8_t> psd = writePsd(planes);
    if (!WriteBenchFile(g_setup.pcx, pcx) || !WriteBenchFile(g_setup.psd, psd)) return 1;
    std::fprintf(stderr, "%d x %d photo: PCX %zu bytes, PSD %zu bytes\n", kWidth, kHeight, pcx.size(), psd.size());

    {
        // An untimed check whose result is printed and does not stop the run. The block frees both
        // decoded pictures, about 72 MB each, before the benchmarks start.
        ZuGrim image(kFormatBmp);
        const bool ok = image.Load(Utf8ToUtf16(g_setup.pcx), kFormatPcx) && pictureEqualsPlanes(image, planes);
        std::fprintf(stderr, "  ours %s: %s\n", g_setup.pcx.c_str(), ok ? "pixels equal to the source" : "PIXELS DIFFER");
        CPsdReader reader;
        const int result = reader.Load(Utf8ToUtf16(g_setup.psd));
        const std::unique_ptr<ZuGrim> picture = reader.DetachBitmap();
        const bool psdOk = result == 0 && picture && pictureEqualsPlanes(*picture, planes);
        std::fprintf(stderr, "  ours %s: %s\n", g_setup.psd.c_str(), psdOk ? "pixels equal to the source" : "PIXELS DIFFER");
    }
    peerReads(g_setup.gm, "convert", g_setup.pcx, planes);
    peerReads(g_setup.im, "", g_setup.pcx, planes);
    // Kept because a gm that cannot read PSD gets no PSD benchmark below, instead of one that
    // fails.
    const bool gmPsd = peerReads(g_setup.gm, "convert", g_setup.psd, planes);
    peerReads(g_setup.im, "", g_setup.psd, planes);

    // Wall-clock time, since the peers work in child processes; passes repeat until about one
    // second has been measured.
    auto timed = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
    };
    timed(benchmark::RegisterBenchmark("PcxDecode/ours", BM_PcxDecode));
    timed(benchmark::RegisterBenchmark("PcxDecode/gm_convert", BM_PcxGm));
    timed(benchmark::RegisterBenchmark("PcxDecode/imagemagick_convert", BM_PcxImageMagick));
    timed(benchmark::RegisterBenchmark("PsdLoad/ours", BM_PsdLoad));
    if (gmPsd) timed(benchmark::RegisterBenchmark("PsdLoad/gm_convert", BM_PsdGm));
    timed(benchmark::RegisterBenchmark("PsdLoad/imagemagick_convert", BM_PsdImageMagick));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The error_code overload keeps a failed clean-up from throwing after the results are out.
    std::filesystem::remove_all(g_setup.folder, ignored);
    return 0;
}
