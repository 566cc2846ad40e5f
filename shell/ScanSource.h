#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class ProgressSink;

// The scanner or camera as the main frame uses it. The pictures it delivers come back
// through the frame's scanned-picture receiver.
class ScanSource {
public:
    virtual ~ScanSource() = default;
    // True once the user has chosen a source.
    virtual bool HasSource() const = 0;
    // Lets the user choose a source.
    virtual void SelectSource() = 0;
    // Transfers up to count pictures (-1 any number).
    virtual void Acquire(int count) = 0;
    // Lets the device go; the frame does this once it really closes.
    virtual void Release() = 0;
    // Where each picture goes: a packed DIB and the size the device announced.
    using Receiver =
        std::function<void(const uint8_t* block, size_t length, int width, int height)>;
    virtual void SetReceiver(Receiver receiver) { (void)receiver; }
    // Where a transfer reports how far it is.
    virtual void SetProgressSink(ProgressSink* sink) { (void)sink; }
};
