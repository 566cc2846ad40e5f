/*
 * Gives each dialog a nested namespace of numbers, kTemplate for the dialog itself and the rest
 * for its controls. A number has meaning only together with its dialog, since values recur: 1153
 * is the name in LayerName, the angle in Rotate and the preview in Calendar. A control must
 * therefore be looked up inside its own dialog. Where controls stand for an index, the index is
 * the distance from the first number, so such runs must stay unbroken and in order.
 * res/PanelDialogIds.h reopens DialogId, so a nested name added here must differ from those used
 * there.
 */
#pragma once

// Control and template numbers of the size, name and new-image dialogs. Captions and
// labels share 5000; OK is 1 in every dialog.
namespace DialogId {

inline constexpr int kOk = 1;
// Several dialogs give their cancel button a number of its own, kCancelButton, which a test for 2
// alone does not match: 5131 in ImageSize, 5272 in CanvasSize.
inline constexpr int kCancel = 2;
inline constexpr int kLabel = 5000;

namespace ImageSize {
inline constexpr int kTemplate = 1014;
inline constexpr int kWidth = 2015;
inline constexpr int kHeight = 2019;
// Pair a field with its spin by name, not by arithmetic: the width's spin is one above the
// height's for pixels (1176, 1175) and inches (1180, 1179), but one below for percent (1177,
// 1178).
inline constexpr int kWidthSpin = 1176;
inline constexpr int kHeightSpin = 1175;
inline constexpr int kWidthPercent = 2022;
inline constexpr int kHeightPercent = 2023;
inline constexpr int kWidthPercentSpin = 1177;
inline constexpr int kHeightPercentSpin = 1178;
inline constexpr int kWidthInch = 2016;
inline constexpr int kHeightInch = 2020;
inline constexpr int kWidthInchSpin = 1180;
inline constexpr int kHeightInchSpin = 1179;
inline constexpr int kResolution = 2024;
inline constexpr int kResolutionSpin = 1181;
inline constexpr int kAllDocuments = 5002;
inline constexpr int kCancelButton = 5131;
inline constexpr int kLockToggle = 5134;
inline constexpr int kLockLabel = 5133;
} // namespace ImageSize

namespace CanvasSize {
inline constexpr int kTemplate = 3368;
inline constexpr int kWidth = 2015;
inline constexpr int kHeight = 2019;
inline constexpr int kWidthSpin = 1176;
inline constexpr int kHeightSpin = 1175;
inline constexpr int kPresentSize = 3010;
inline constexpr int kCancelButton = 5272;
// 5277 is anchor 4. kCancelButton lies directly below the run at 5272, so a range test needs the
// lower bound too.
inline constexpr int kFirstAnchor = 5273; // anchors 0..8 are 5273..5281
} // namespace CanvasSize

namespace NewImage {
inline constexpr int kTemplate = 1022;
inline constexpr int kWidth = 2041;
inline constexpr int kHeight = 1155;
inline constexpr int kWidthSpin = 2042;
inline constexpr int kHeightSpin = 2043;
inline constexpr int kName = 2044;
inline constexpr int kBackground = 5250;
inline constexpr int kFormat = 5251;
inline constexpr int kCancelButton = 5253;
} // namespace NewImage

namespace LayerName {
inline constexpr int kTemplate = 4015;
inline constexpr int kName = 1153;
} // namespace LayerName

namespace BalloonEdit {
inline constexpr int kTemplate = 4670;
inline constexpr int kEditText = 1001;
inline constexpr int kEditTail = 1002;
inline constexpr int kThin = 1003;
inline constexpr int kThick = 1004;
inline constexpr int kTailIcon = 4671;
inline constexpr int kTextIcon = 4672;
} // namespace BalloonEdit

namespace Brush {
inline constexpr int kTemplate = 1054;
inline constexpr int kBrushMode = 1163;
inline constexpr int kPencilMode = 1164;
inline constexpr int kWidth = 4609;
inline constexpr int kWidthSlider = 4610;
// The presets of widths 1, 3, 5, 7, 9 and 11.
inline constexpr int kPresets[] = {1222, 1224, 1226, 1228, 1229, 1230};
} // namespace Brush

namespace Rotate {
inline constexpr int kTemplate = 1006;
inline constexpr int kAngle = 1153;
inline constexpr int kAngleSpin = 1173;
inline constexpr int kStartImage = 5645;
inline constexpr int kPreview = 5646;
} // namespace Rotate

namespace FreeTransform {
inline constexpr int kTemplate = 3394;
inline constexpr int kCancelButton = 5322;
} // namespace FreeTransform

namespace PathStrip {
// The same template number as GradientStripId::kTemplate, so 3369 alone does not tell the two
// strips apart.
inline constexpr int kTemplate = 3369;
inline constexpr int kToSelection = 5623;
inline constexpr int kStroke = 5625;
} // namespace PathStrip

namespace Calendar {
inline constexpr int kTemplate = 3397;
inline constexpr int kYear = 3343;
inline constexpr int kMonth = 3347;
inline constexpr int kYearSpin = 3351;
inline constexpr int kMonthSpin = 3354;
inline constexpr int kPreview = 1153;
inline constexpr int kFace = 1211;
inline constexpr int kSize = 1234;
inline constexpr int kStyle = 1235;
inline constexpr int kCancelButton = 5322;
} // namespace Calendar

namespace ImageFrame {
inline constexpr int kTemplate = 3374;
inline constexpr int kThickness = 3357;
inline constexpr int kThicknessSpin = 3359;
inline constexpr int kCancelButton = 5332;
// The pictures Icon::kFrameStyle0 to kFrameStyle3 are not evenly spaced (3408, 3415, 3418, 3424),
// so a style's picture needs a lookup, not an offset.
inline constexpr int kFirstStyle = 5341; // styles 0..3 are 5341..5344
} // namespace ImageFrame

namespace PatternLayer {
inline constexpr int kTemplate = 4651;
inline constexpr int kSpacing = 4819;
inline constexpr int kSpacingSpin = 4817;
// Horizontal comes before vertical here, while the Icon::kHatch pictures start with vertical
// (4652), then horizontal (4653). Adding one offset to all four numbers would swap those two
// pictures.
inline constexpr int kHorizontal = 5650;
inline constexpr int kVertical = 5651;
inline constexpr int kDiagonal = 5652;
inline constexpr int kAntiDiagonal = 5653;
} // namespace PatternLayer

namespace LayerEffect {
inline constexpr int kTemplate = 2096;
inline constexpr int kSize = 2059;
inline constexpr int kOpacity = 2051;
inline constexpr int kSpread = 2053;
// The sliders run on in the order size, opacity, spread, but their number fields do not (2059,
// 2051, 2053), so each pair has to be matched by name.
inline constexpr int kSizeSlider = 4605;
inline constexpr int kOpacitySlider = 4606;
inline constexpr int kSpreadSlider = 4607;
inline constexpr int kAngle = 4814;
inline constexpr int kAngleSpin = 1173;
inline constexpr int kRemove = 1253;
inline constexpr int kPreview = 5640;
} // namespace LayerEffect

namespace BrightContrast {
inline constexpr int kTemplate = 2089;
inline constexpr int kApplyAll = 5002;
inline constexpr int kCancelButton = 5128;
inline constexpr int kBrightnessSlider = 5125;
inline constexpr int kContrastSlider = 5126;
inline constexpr int kBrightness = 2046;
inline constexpr int kContrast = 2047;
} // namespace BrightContrast

namespace ColourAdjust {
inline constexpr int kTemplate = 4009;
inline constexpr int kApplyAll = 5002;
inline constexpr int kCancelButton = 5102;
inline constexpr int kStartImage = 5645;
inline constexpr int kRedSlider = 5111;
inline constexpr int kGreenSlider = 5112;
inline constexpr int kBlueSlider = 5113;
inline constexpr int kSaturationSlider = 5114;
inline constexpr int kRed = 2004;
inline constexpr int kGreen = 2007;
inline constexpr int kBlue = 2010;
// Breaks the step of 3 between the red, green and blue fields (2004, 2007, 2010), although the
// saturation slider does continue its run as 5114.
inline constexpr int kSaturation = 2005;
} // namespace ColourAdjust

namespace Histogram {
inline constexpr int kTemplate = 4011;
inline constexpr int kRgb = 5263; // the channels 0..3 are 5263..5266
inline constexpr int kRed = 5264;
inline constexpr int kGreen = 5265;
inline constexpr int kBlue = 5266;
inline constexpr int kCancelButton = 5262;
} // namespace Histogram

namespace Channel {
inline constexpr int kTemplate = 1050;
inline constexpr int kFirstRowButton = 200; // rows 0..3 are 200..203
// A row's label is its button plus 10: button 202 goes with label 212. A fifth row would need
// label 214, which kTitle already holds.
inline constexpr int kFirstRowLabel = 210;  // rows 0..3 are 210..213
inline constexpr int kTitle = 214;
} // namespace Channel

} // namespace DialogId
