#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

// Where the program's big buffers come from and go back to: a layer's planes, a picture's
// block, the copies, work planes and composites a command makes and drops. A dropped plane
// is kept by its size and handed to the next request it suits, because a first touch of fresh
// pages costs far more than writing pages already touched. The kept planes go back to the
// system when a document closes (ReleaseKeptPlanes) or when the system runs short. Safe to use
// from any thread.

struct GivePlaneBack {
    void operator()(uint8_t* bytes) const noexcept;
};
// A buffer that goes back to the pool when dropped. It also takes bytes made with new[]
// elsewhere, which are simply freed when dropped.
class PlaneBytes : public std::unique_ptr<uint8_t[], GivePlaneBack> {
    using Owner = std::unique_ptr<uint8_t[], GivePlaneBack>;

public:
    using Owner::Owner;
    PlaneBytes() noexcept = default;
    PlaneBytes(Owner&& bytes) noexcept : Owner(std::move(bytes)) {}
    PlaneBytes(std::unique_ptr<uint8_t[]>&& bytes) noexcept : Owner(bytes.release()) {}
    PlaneBytes& operator=(std::unique_ptr<uint8_t[]>&& bytes) noexcept {
        reset(bytes.release());
        return *this;
    }
    PlaneBytes& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }
};

// n bytes, their contents undefined: a kept plane that holds them, else fresh ones; null when
// memory runs out even after the kept planes went back.
PlaneBytes TakePlaneBytes(size_t n);

// The same for planes of other plain values (packed colours, sums, distances).
template <typename T> struct GiveArrayBack {
    void operator()(T* items) const noexcept { GivePlaneBack{}(reinterpret_cast<uint8_t*>(items)); }
};
template <typename T> using PlaneArray = std::unique_ptr<T[], GiveArrayBack<T>>;

// count items of T, their contents undefined; null when memory runs out.
template <typename T> PlaneArray<T> TakePlaneArray(size_t count) {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= alignof(std::max_align_t));
    if (count > SIZE_MAX / sizeof(T)) return nullptr;
    return PlaneArray<T>(reinterpret_cast<T*>(TakePlaneBytes(count * sizeof(T)).release()));
}

// Gives every kept plane back to the system; planes in use are kept when they are dropped.
void ReleaseKeptPlanes();
// Releases the kept planes when it goes: the first member of an owner of planes, it goes
// after them, so theirs go back to the system too.
struct ReleaseKeptPlanesLast {
    ReleaseKeptPlanesLast() = default;
    ReleaseKeptPlanesLast(const ReleaseKeptPlanesLast&) = delete;
    ReleaseKeptPlanesLast& operator=(const ReleaseKeptPlanesLast&) = delete;
    ~ReleaseKeptPlanesLast() { ReleaseKeptPlanes(); }
};

struct PlanePoolCounts {
    uint64_t keptBytes = 0; // held for reuse now
    size_t keptPlanes = 0;
    uint64_t freshTakes = 0;  // requests served by new memory, since the start
    uint64_t reusedTakes = 0; // requests served by a kept plane, since the start
    uint64_t inUseBytes = 0;  // handed out and not given back yet
    // Of what ZeroBytes cleared since the start: the bytes it wrote, and those whose pages it
    // handed back to the system, which hold no memory until they are written.
    uint64_t zeroesWritten = 0;
    uint64_t zeroesLeftToTheSystem = 0;
};
PlanePoolCounts CountPlanePool();

// Sets n bytes to 0 and hands their whole pages back to the system, which gives them again,
// zeroed, at the first write: a plane of zeros costs no memory until something is drawn in
// it.
void ZeroBytes(uint8_t* bytes, size_t n);

// Asks the system to back a large buffer with large pages before its first write; a hint only.
void AdviseLargePages(void* bytes, size_t n);
