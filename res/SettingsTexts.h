#pragma once

// What the person is told about the settings files, named once.

inline constexpr const char16_t* kMissingSettingsMessage =
    u"프로그램 실행에 필요한 환경 설정 파일이 없어서 종료합니다(0).";
inline constexpr const char16_t* kSettingsResetMessage =
    u"환경 설정 파일이 손상되어 읽을 수 없는 설정을 처음 값으로 되돌렸습니다. 손상된 "
    u"파일은 다음 이름으로 보관했습니다:";
inline constexpr const char16_t* kSettingsFolderUnwritableMessage =
    u"환경 설정 폴더에 파일을 쓸 수 없어서 이번에 바꾼 설정은 저장되지 않습니다:";
// Each file that follows is named with the system's reason.
inline constexpr const char16_t* kSettingsUnreadableMessage =
    u"환경 설정 파일을 읽을 수 없어서 처음 값으로 시작합니다. 이 파일은 그대로 두므로 이번에 "
    u"바꾼 설정은 저장되지 않습니다:";
inline constexpr const char16_t* kSettingsNotWrittenMessage =
    u"환경 설정 파일을 쓸 수 없어서 이번에 바꾼 설정이 저장되지 않았습니다:";
