#pragma once

// Control and template numbers of the settings dialog, the print preview, the one-click
// panel and the screen-capture chooser. Labels share DialogId::kLabel (5000).
namespace DialogId {

namespace Settings {
inline constexpr int kTemplate = 1130;
inline constexpr int kTab = 1247;
inline constexpr int kGapEdit = 1251;
inline constexpr int kGapSpin = 1173;
inline constexpr int kFirstCursorPicture = 5088; // kinds 0..4
inline constexpr int kFirstCursorBox = 5060;     // kinds 0..4
inline constexpr int kSelectionTone = 5089;
inline constexpr int kFirstPatternPicture = 5026; // patterns 0..5
inline constexpr int kFirstPatternBox = 5020;     // patterns 0..5
inline constexpr int kFirstPaletteButton = 5040;  // colours 0..15
inline constexpr int kSwatch = 5001;              // the grid and both path swatches
inline constexpr int kPathPointTarget = 5015;
inline constexpr int kPathLineTarget = 5016;
inline constexpr int kOpenAtStart = 5011;
inline constexpr int kThumbnailBrowser = 5014;
inline constexpr int kStandardDialog = 5013;
} // namespace Settings

namespace PrintPreview {
inline constexpr int kTemplate = 4661;
inline constexpr int kPrint = 57607;
inline constexpr int kPreview = 1001;
inline constexpr int kDpiEdit = 4841;
inline constexpr int kDpiSpin = 1181;
inline constexpr int kPaperOutline = 4844;
inline constexpr int kPaperCombo = 1209;
} // namespace PrintPreview

namespace OneClick {
inline constexpr int kTemplate = 1101;
inline constexpr int kTab = 3324;
inline constexpr int kSelectionGroup = 3326;
inline constexpr int kColourGroup = 3328;
inline constexpr int kFinishGroup = 3332;
inline constexpr int kRotationGroup = 3334;
} // namespace OneClick

namespace Capture {
inline constexpr int kTemplate = 1013;
inline constexpr int kWindowList = 1154;
} // namespace Capture

} // namespace DialogId
