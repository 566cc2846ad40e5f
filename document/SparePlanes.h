#pragma once

#include "image/ZuGrim.h"

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Planes a layer let go of while a preview restores and regrows it move after move, kept
// so that the next move writes into memory it already has instead of fresh pages. A plane
// handed out may be larger than asked (its record still gives the size in use), so that a
// frame that grows a little with every move keeps writing into the same memory: fresh pages
// cost far more to touch the first time than to write again.
class SparePlanes {
public:
    // A plane of at least bytes bytes: the smallest kept one that holds them, else a new one,
    // with room for growing to roomFor bytes when that is more; null when memory runs out.
    PlaneBytes Take(int64_t bytes, int64_t roomFor = 0) {
        size_t best = m_planes.size();
        for (size_t i = m_planes.size(); i-- > 0;) {
            const int64_t capacity = m_planes[i].second;
            // A kept plane far larger than asked stays for the request it suits.
            if (capacity < bytes || capacity > 4 * bytes) continue;
            if (best == m_planes.size() || capacity < m_planes[best].second) best = i;
        }
        if (best != m_planes.size()) {
            PlaneBytes plane = std::move(m_planes[best].first);
            m_planes.erase(m_planes.begin() + std::ptrdiff_t(best));
            return plane;
        }
        if (bytes <= 0) return nullptr;
        // Pages of the room that nothing touches cost nothing, so the room is asked for first.
        if (roomFor > bytes)
            if (auto plane = AllocateBytes(static_cast<size_t>(roomFor))) return plane;
        return AllocateBytes(static_cast<size_t>(bytes));
    }
    // Keeps a plane whose record gave bytes bytes; the oldest goes when too many are kept.
    void Keep(PlaneBytes plane, int64_t bytes) {
        if (!plane || bytes <= 0) return;
        // The allocation's own size, which a plane taken with room exceeds its record by.
        const int64_t capacity = std::max<int64_t>(bytes, int64_t(malloc_usable_size(plane.get())));
        if (m_planes.size() == kMaxKept) m_planes.erase(m_planes.begin());
        m_planes.emplace_back(std::move(plane), capacity);
    }
    void Clear() { m_planes.clear(); }
    size_t Count() const { return m_planes.size(); }

private:
    // Two layers' planes and masks: the restored size's and the grown size's.
    static constexpr size_t kMaxKept = 8;
    std::vector<std::pair<PlaneBytes, int64_t>> m_planes;
};
