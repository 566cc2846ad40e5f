#pragma once

#include <cstdint>
#include <cstring>

// Counts of the byte values (luminances) in a sliding window, with a coarse level of 16
// bins of 16 so that finding the value of a given rank takes about 32 steps, not 256.
class WindowHistogram {
public:
    void Clear() {
        std::memset(m_fine, 0, sizeof m_fine);
        std::memset(m_coarse, 0, sizeof m_coarse);
        m_total = 0;
    }
    void Add(uint8_t v) {
        ++m_fine[v];
        ++m_coarse[v >> 4];
        ++m_total;
    }
    void Remove(uint8_t v) {
        --m_fine[v];
        --m_coarse[v >> 4];
        --m_total;
    }
    int Total() const { return m_total; }
    int Count(int v) const { return m_fine[v]; }

    // The smallest value whose running count reaches n (1 <= n <= Total()); below gets the
    // count of the smaller values.
    int ValueReaching(int n, int& below) const {
        int sum = 0;
        int bin = 0;
        while (bin < 15 && sum + m_coarse[bin] < n)
            sum += m_coarse[bin++];
        int v = bin * 16;
        while (v < 255 && sum + m_fine[v] < n)
            sum += m_fine[v++];
        below = sum;
        return v;
    }

private:
    int32_t m_fine[256];
    int32_t m_coarse[16];
    int32_t m_total = 0;
};
