#include "document/StateCopy.h"

#include "document/PlaneBands.h"
#include "image/ZuGrim.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

template <typename T> HeldItems<T> CopyBuffer(const T* source, int64_t count, bool& failed) {
    if (!source || count <= 0) return nullptr;
    HeldItems<T> copy;
    // Planes come from the plane pool, which reuses the memory of dropped ones.
    if constexpr (std::is_same_v<T, uint8_t>)
        copy = AllocateBytes(static_cast<size_t>(count));
    else
        copy.reset(new (std::nothrow) T[static_cast<size_t>(count)]);
    if (!copy) {
        failed = true;
        return nullptr;
    }
    std::memcpy(copy.get(), source, static_cast<size_t>(count) * sizeof(T));
    return copy;
}

template HeldItems<uint8_t> CopyBuffer(const uint8_t*, int64_t, bool&);
template HeldItems<char16_t> CopyBuffer(const char16_t*, int64_t, bool&);
template HeldItems<RgbQuad> CopyBuffer(const RgbQuad*, int64_t, bool&);

namespace {

bool allZero(const uint8_t* bytes, int64_t count) {
    return count <= 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size_t(count - 1)) == 0);
}

// One plane of a layer copy: a target buffer of the same size is brought up to date in
// place, and only when its bytes differ (a snapshot mostly already holds them); any other
// is replaced by a new copy, made in `fresh` before anything changes.
template <class T> struct PlaneCopy {
    PlaneCopy(HeldItems<T>& target, int64_t targetCount, const T* source, int64_t count)
        : target(target), targetCount(targetCount), source(source), count(count) {}

    HeldItems<T>& target;
    int64_t targetCount;
    const T* source;
    int64_t count;
    HeldItems<T> fresh;

    bool reusable() const { return target && source && count > 0 && targetCount == count; }
    bool prepare() {
        if (reusable()) return true;
        // A plane of zeros (a layer's effect plane mostly is) is copied as fresh zeros, which
        // take no memory until something writes there.
        if constexpr (sizeof(T) == 1)
            if (source && count > 0 && allZero(source, count)) {
                fresh = AllocateZeroBytes(static_cast<size_t>(count));
                return fresh != nullptr;
            }
        bool failed = false;
        fresh = CopyBuffer(source, count, failed);
        return !failed;
    }
    void apply() {
        if (!reusable()) {
            target = std::move(fresh);
            return;
        }
        if constexpr (sizeof(T) == 1) {
            RefreshPlaneBytes(target.get(), source, count);
        } else {
            const size_t bytes = static_cast<size_t>(count) * sizeof(T);
            if (std::memcmp(target.get(), source, bytes) != 0)
                std::memcpy(target.get(), source, bytes);
        }
    }
};

// The four planes of a layer copy; the effect plane has the alpha plane's size.
struct LayerPlaneCopies {
    LayerPlaneCopies(LayerRecord& target, const LayerRecord& source)
        : colour(target.colourRows, target.colourBytes, source.colourRows.get(),
                 source.colourBytes),
          alpha(target.alphaPlane, target.alphaBytes, source.alphaPlane.get(), source.alphaBytes),
          effect(target.effectPlane, target.alphaBytes, source.effectPlane.get(),
                 source.alphaBytes),
          text(target.textBuffer, target.textLength, source.textBuffer.get(), source.textLength) {}
    PlaneCopy<uint8_t> colour, alpha, effect;
    PlaneCopy<char16_t> text;
};

} // namespace

bool CopyLayerRecord(LayerRecord& target, const LayerRecord& source) {
    if (&target == &source) return true;
    LayerPlaneCopies planes(target, source);
    auto& [colour, alpha, effect, text] = planes;
    if (!colour.prepare() || !alpha.prepare() || !effect.prepare() || !text.prepare()) return false;
    colour.apply();
    alpha.apply();
    effect.apply();
    text.apply();
    target.CopyFieldsFrom(source);
    return true;
}

bool CopyLayerRecordBesidePlanes(LayerRecord& target, const LayerRecord& source) {
    if (&target == &source) return true;
    LayerPlaneCopies planes(target, source);
    auto& [colour, alpha, effect, text] = planes;
    if (!colour.reusable() || !alpha.reusable() || !effect.prepare() || !text.prepare())
        return false;
    effect.apply();
    text.apply();
    target.CopyFieldsFrom(source);
    return true;
}
