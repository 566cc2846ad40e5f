#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// What the system can still give this process. A command that makes big planes asks first
// and is refused whole, rather than failing halfway or taking the memory the window needs
// to paint.

// The bytes the process can still take: the smaller of the kernel's MemAvailable and what
// its address-space limit leaves, and the planes the pool keeps for reuse; nothing when
// neither is known.
std::optional<uint64_t> AvailableMemoryBytes();
// The same without the pool's kept planes: what the system itself still gives.
std::optional<uint64_t> SystemAvailableBytes();

// Whether bytes more fit and still leave room for the window's own drawing. True when the
// system does not say.
bool MemoryRoomFor(uint64_t bytes);

// Makes every freed buffer of a plane's size go straight back to the system. The C library
// otherwise keeps freed buffers of up to 32 MiB for reuse, and a paste, an open or a resize
// frees several: the program would hold their memory long after. Planes are reused through
// the plane pool instead, which decides when to let them go.
void ReturnFreedPlanesToTheSystem();

// Where AvailableMemoryBytes looks; an empty probe puts the system's back.
using MemoryProbe = std::function<std::optional<uint64_t>()>;
void SetMemoryProbe(MemoryProbe probe);
