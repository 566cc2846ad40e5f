#pragma once

// A caption as the window shows it may name its patterns.
inline constexpr std::u16string_view kPictures = u"그림파일(*.jpg)";
