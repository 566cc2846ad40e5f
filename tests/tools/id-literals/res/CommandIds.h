#pragma once

namespace Cmd {
inline constexpr int kFileOpen = 57601;
} // namespace Cmd
