#pragma once

// Small file and process helpers shared by the benchmark programs.

#include "platform/Files.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

// A well-mixed 32-bit value of a pixel position: the grain of the synthetic photographs.
inline uint32_t HashNoise(uint32_t x, uint32_t y) {
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    const FileStream f = OpenFile(path, "rb");
    if (!f) return bytes;
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.Get())) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
}

inline bool WriteBenchFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FileStream f = OpenFile(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f.Get()) == bytes.size();
    return f.Close() && ok;
}

// Runs a shell command with its output discarded; true when it exits with 0.
inline bool RunQuietly(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A private folder under /tmp for a peer tool's files, removed with everything in it.
struct BenchFolder {
    std::filesystem::path dir;
    BenchFolder() = default;
    BenchFolder(BenchFolder&& other) noexcept : dir(std::move(other.dir)) { other.dir.clear(); }
    BenchFolder& operator=(BenchFolder&&) = delete;
    ~BenchFolder() {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
    // prefix names the folder ("bench_fill" gives /tmp/bench_fill_XXXXXX).
    bool Make(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "_XXXXXX";
        if (!mkdtemp(pattern.data())) return false;
        dir = pattern;
        return true;
    }
};

// 24-bit rows as the pictures store them (bottom row first, blue first, rows of rowBytes)
// as the raw pixels peer tools read: top row first, red first, no padding.
inline std::vector<uint8_t> TopDownRgb(const uint8_t* rows, int rowBytes, int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rows + size_t(height - 1 - y) * size_t(rowBytes);
        uint8_t* out = &rgb[size_t(y) * size_t(width) * 3];
        for (int x = 0; x < width; ++x) {
            out[x * 3] = row[x * 3 + 2];
            out[x * 3 + 1] = row[x * 3 + 1];
            out[x * 3 + 2] = row[x * 3];
        }
    }
    return rgb;
}

// The mean seconds of one run of a peer's command per benchmark iteration, its output
// discarded; 0, with the benchmark skipped, when a run fails. State is benchmark::State.
template <class State>
double TimeQuietCommand(State& st, const std::string& command, const char* failure) {
    double total = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!RunQuietly(command)) {
            st.SkipWithError(failure);
            return 0;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    return st.iterations() > 0 ? total / double(st.iterations()) : 0;
}

// A 10.2 s movie of 1366 x 768 pictures at 29.97 a second, XVID-tagged MPEG-4 with a key
// frame every gop pictures, made by ffmpeg in a folder of its own; made stays false without
// ffmpeg.
struct BenchMovie {
    BenchFolder folder;
    std::string path;
    bool made = false;
    bool tried = false;

    bool Make(const std::string& prefix, int gop) {
        if (tried) return made;
        tried = true;
        if (!RunQuietly("command -v ffmpeg") || !folder.Make(prefix)) return false;
        path = (folder.dir / "movie.avi").string();
        std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=1366x768:rate=30000/1001 "
            "-t 10.2 -c:v mpeg4 -vtag XVID -q:v 3 -g ";
        command.append(std::to_string(gop)).append(" ").append(path);
        made = RunQuietly(command);
        return made;
    }
};
