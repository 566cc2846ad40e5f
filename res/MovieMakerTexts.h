#pragma once

#include <string_view>

// The movie maker window's texts, as the window shows them.
namespace MovieMakerText {

inline constexpr std::u16string_view kTitle = u"      무비 작성기 ";
inline constexpr std::u16string_view kProgressLabel = u"진행상황 : 0.0 | 0.0";
inline constexpr std::u16string_view kVersionLine = u" Version %1.%2.%3.%4";

// The file dialogs' standard titles and the all-files entry.
inline constexpr std::u16string_view kOpenTitle = u"열기";
inline constexpr std::u16string_view kSaveTitle = u"다른 이름으로 저장";
inline constexpr std::u16string_view kAllFiles = u"모든 파일 (*.*)";

// The choosers' entries as the dialogs name them; the patterns come from the file-type table.
inline constexpr std::u16string_view kPictureFiles = u"영상파일(*.jpg,*.gif,*.bmp)";
inline constexpr std::u16string_view kSoundFiles =
    u"미디파일(*.mp3;*.wav;*.wmv;*.avi;*.mpg;*.mpeg;*.MPG;*.MPEG)";
inline constexpr std::u16string_view kMovie1Files = u"동영상파일(*.avi, *.mpg,*.mpeg, *.wmv)";
inline constexpr std::u16string_view kMovie2Files = u"동영상파일(*.avi, *.mpg, *.mpeg,*.wmv)";
inline constexpr std::u16string_view kMediaFiles = u"미디파일(*.avi, *.mpg,*.wmv,*.bmp)";
inline constexpr std::u16string_view kOutputFiles = u"(*.mpg)";

// Messages
inline constexpr std::u16string_view kClickListFirst =
    u"먼저 [프레임] 혹은 [연결] 리스트의 라인을 클릭";
inline constexpr std::u16string_view kAskClearImages = u"이미지 리스트 전체를 제거하시겠습니까?";
inline constexpr std::u16string_view kAskCloseDocuments =
    u"현재 오픈 중인 파일도 모두 닫으시겠습니까?";
inline constexpr std::u16string_view kAskClearCaptions = u"캡션 리스트 전체를 제거하시겠습니까?";
inline constexpr std::u16string_view kNoImage = u"지정 이미지가 없습니다";
// A picture the maker writes (a banner, a slide's copy) that could not be saved.
inline constexpr std::u16string_view kCannotSaveFile = u"파일(%1)을 저장할 수 없습니다.";

// The caption font's sample text.
inline constexpr std::u16string_view kCaptionFontSample = u" 가나Aa";

// The motion symbols a caption line carries.
inline constexpr std::u16string_view kMotionUp = u"↑";
inline constexpr std::u16string_view kMotionRight = u"→";
inline constexpr std::u16string_view kMotionFade = u"∼";
inline constexpr std::u16string_view kMotionScroll = u"↔";

} // namespace MovieMakerText
