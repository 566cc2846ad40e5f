/* Holds UTF-16 captions as inline constants, so the sources that include them share one
   definition. */
inline constexpr std::u16string_view kApplyToAll = u"모든 열린 이미지에 적용";
inline constexpr std::u16string_view kFileOnce = u"한 파일에만 있는 글자들";
