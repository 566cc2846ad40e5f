#pragma once

// Where a long image operation reports how far it has come (a progress bar in the
// editor, nothing in tests). The operation never owns it.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void SetProgress(int percent) = 0;
};
