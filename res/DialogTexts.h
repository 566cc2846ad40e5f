#pragma once

#include <string_view>

// Texts that more than one dialog shows, named once. The %d marks are filled with
// QString::asprintf (see dialogs/DialogControls.h for the validation messages).
namespace DialogText {

inline constexpr std::u16string_view kOk = u"확인";
inline constexpr std::u16string_view kCancel = u"취소";
inline constexpr std::u16string_view kClose = u"닫기";
inline constexpr std::u16string_view kRun = u"실행";
inline constexpr std::u16string_view kPreview = u"미리보기";
inline constexpr std::u16string_view kStartImage = u"시작 영상";
// The check box that applies an adjustment to every open picture.
inline constexpr std::u16string_view kApplyToAllImages = u"모든 열린 이미지에 적용";

// Tooltips of the command buttons that both a panel and the dialog bar show.
inline constexpr std::u16string_view kRectSelectionTip = u"사각형 영역을 지정함";
inline constexpr std::u16string_view kCutToNewTip = u"복사뒤 새로 만들기";

// The data exchange's integer validation: a text that is no whole number, one outside
// the field's range, one below the field's minimum.
inline constexpr std::u16string_view kEnterInteger = u"정수를 입력하세요.";
inline constexpr std::u16string_view kEnterIntegerBetween = u"%d ~ %d 사이의 정수를 입력하세요.";
inline constexpr std::u16string_view kEnterIntegerAtLeast = u"%d 이상의 정수를 입력하세요.";
// A picture size past the program's limits.
inline constexpr std::u16string_view kImageTooLarge = u"이미지가 너무 큽니다.";

} // namespace DialogText
