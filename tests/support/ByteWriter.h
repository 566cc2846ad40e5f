/*
 * Appends bytes to a growing buffer, each writing call returning the writer so that calls chain in
 * file order.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Little-endian byte building for hand-made fixtures.
class ByteWriter {
public:
    ByteWriter& U8(uint32_t v) {
        m_bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    ByteWriter& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    // Low half first: 0x12345678 is stored as 78 56 34 12, since U8 keeps just the lowest byte.
    ByteWriter& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    ByteWriter& Bytes(const std::vector<uint8_t>& v) {
        m_bytes.insert(m_bytes.end(), v.begin(), v.end());
        return *this;
    }
    ByteWriter& Zeros(size_t n) {
        m_bytes.insert(m_bytes.end(), n, 0);
        return *this;
    }
    size_t Size() const { return m_bytes.size(); }
    // A reference to the live buffer, so edits change the writer.
    std::vector<uint8_t>& Data() { return m_bytes; }
    const std::vector<uint8_t>& Data() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};
