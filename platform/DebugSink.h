#pragma once

#include <functional>
#include <string_view>

// Where diagnostic lines that no user needs to see go: by default a file "debug.log" in the
// process's temporary folder, never the terminal. Tests install a sink that keeps the lines.
namespace DebugSink {

using Sink = std::function<void(std::u16string_view line)>;

// Replaces the sink; an empty function restores the default file.
void Install(Sink sink);
void Write(std::u16string_view line);

} // namespace DebugSink
