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
inline constexpr std::u16string_view kTooManyPathPoints =
    u"경로 설정에 사용된 안내점이 너무 많습니다.";

} // namespace DocumentText
