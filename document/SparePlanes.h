#pragma once

#include "image/ZuGrim.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Planes a layer let go of while a preview restores and regrows it move after move, kept
// so that the next move writes into memory it already has instead of fresh pages. Only a
// plane of exactly the size asked for is handed out, so every plane stays exactly the size
// its record gives.
class SparePlanes {
public:
    // A plane of bytes bytes: a kept one of that size, else a new one; null when memory runs out.
    std::unique_ptr<uint8_t[]> Take(int64_t bytes) {
        for (size_t i = m_planes.size(); i-- > 0;)
            if (m_planes[i].second == bytes) {
                std::unique_ptr<uint8_t[]> plane = std::move(m_planes[i].first);
                m_planes.erase(m_planes.begin() + std::ptrdiff_t(i));
                return plane;
            }
        return bytes > 0 ? AllocateBytes(static_cast<size_t>(bytes)) : nullptr;
    }
    // Keeps a plane of bytes bytes; the oldest goes when too many are kept.
    void Keep(std::unique_ptr<uint8_t[]> plane, int64_t bytes) {
        if (!plane || bytes <= 0) return;
        if (m_planes.size() == kMaxKept) m_planes.erase(m_planes.begin());
        m_planes.emplace_back(std::move(plane), bytes);
    }
    void Clear() { m_planes.clear(); }
    size_t Count() const { return m_planes.size(); }

private:
    // Two layers' planes and masks: the restored size's and the grown size's.
    static constexpr size_t kMaxKept = 8;
    std::vector<std::pair<std::unique_ptr<uint8_t[]>, int64_t>> m_planes;
};
