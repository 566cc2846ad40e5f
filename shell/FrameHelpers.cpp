#include "shell/FrameHelpers.h"

#include "image/ZuGrim.h"
#include "platform/CheckedSize.h"
#include "platform/Locations.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

int DocumentSerialCounter::NextDocumentSerial() {
    // Stops only where int ends, billions of documents away.
    if (m_nDocSerial < INT_MAX) ++m_nDocSerial;
    return m_nDocSerial;
}

std::u16string GetFileExtension(std::u16string_view path) {
    const size_t dot = path.rfind(u'.');
    return dot == std::u16string_view::npos ? std::u16string{} : std::u16string(path.substr(dot + 1));
}

int FindExtensionDot(std::u16string_view name) {
    for (size_t i = name.size(); i-- > 1;) {
        if (name[i] == u'/') return -1;
        if (name[i] == u'.') return static_cast<int>(i);
    }
    return -1;
}

std::string MakeUndoTempFileName(int a, int b, int c) {
    const std::string name = "UD_" + std::to_string(a) + "_" + std::to_string(b) + "_" +
                             std::to_string(c) + ".vqdtmp";
    return Locations::TempFilePath(name);
}

Point PointOnEllipse(double angleDegrees, int cx, int cy, int rx, int ry) {
    if (angleDegrees < 0) angleDegrees += 360;
    const double radians = angleDegrees * kDegreeToRadian;
    const double x = cx + rx * std::cos(radians);
    const double y = cy - ry * std::sin(radians);
    // Out-of-range results (absurd radii) clamp instead of overflowing the conversion.
    auto toInt = [](double v) {
        if (!(v > INT32_MIN)) return INT32_MIN;
        if (!(v < INT32_MAX)) return INT32_MAX;
        return static_cast<int32_t>(v);
    };
    return {toInt(x), toInt(y)};
}

void CopyMask::Free() {
    m_pCopyMask.reset();
    m_nCopyMaskWidth = 0;
    m_nCopyMaskHeight = 0;
}

bool CopyMask::AllocCopyMask(int width, int height) {
    Free();
    if (width <= 0 || height <= 0) return true;
    if (PictureSizeError(width, height) != nullptr) return false;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    m_pCopyMask = AllocateBytes(bytes);
    if (!m_pCopyMask) return false;
    std::memset(m_pCopyMask.get(), 0, bytes);
    m_nCopyMaskWidth = width;
    m_nCopyMaskHeight = height;
    return true;
}

ToolCursor LoadToolCursor(int kind) {
    switch (kind) {
    case 1: return ToolCursor::Arrow;
    case 2: return ToolCursor::UpArrow;
    case 3: return ToolCursor::Program;
    case 4: return ToolCursor::IBeam;
    default: return ToolCursor::Cross;
    }
}
