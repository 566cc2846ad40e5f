#pragma once

// The movie maker window as the frame and its document manager see it: only whether it is
// showing.
class MovieMakerWindow {
public:
    virtual ~MovieMakerWindow() = default;
    virtual bool IsWindowVisible() const = 0;
};
