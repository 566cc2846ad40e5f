#pragma once

#include <string_view>

// Messages that several of the document's commands (and the canvas view) show, named once.
namespace DocumentText {

// A raster-only command asked of a text or balloon layer.
inline constexpr std::u16string_view kTextLayerRefused =
    u"현재는 [글] 혹은 [말풍선] 레이어. \n\r레이어창에서 다른 레이어 선택";
inline constexpr std::u16string_view kTooManyLayers =
    u"레이어수 과다... 기존 레이어의 병합 혹은 제거하신 후에 다시 시도.";
inline constexpr std::u16string_view kCannotOpen = u"해당 파일을 열 수 없습니다.";
// A picture whose planes the system cannot give now: %1 x %2 pixels, about %3 MB.
inline constexpr std::u16string_view kNotEnoughMemory =
    u"메모리가 부족합니다.\n%1 x %2 픽셀의 그림에는 약 %3 MB가 더 필요합니다.";
// A command or a drawing that ran out of memory on the way; the program goes on.
inline constexpr std::u16string_view kOutOfMemory = u"메모리가 부족하여 작업을 마치지 못했습니다.";
// A long work that failed for another reason than memory (a thread the system would not
// start, an error of the library); the reason follows.
inline constexpr std::u16string_view kWorkFailed = u"작업을 마치지 못했습니다.";
// A long work was asked for while another still runs.
inline constexpr std::u16string_view kWorkStillRunning = u"앞의 작업이 아직 끝나지 않았습니다.";
// Put before a reader's, the system's or the image library's own (English) reason under a
// Korean message.
inline constexpr std::u16string_view kLibraryTextMark = u"라이브러리 원문: ";
// A paste whose picture on the clipboard its reader cannot read.
inline constexpr std::u16string_view kClipboardUnreadable = u"클립보드의 그림을 읽을 수 없습니다.";
inline constexpr std::u16string_view kTooManyPathPoints =
    u"경로 설정에 사용된 안내점이 너무 많습니다.";

} // namespace DocumentText
