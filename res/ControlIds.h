#pragma once

// The control numbers of the program's dialogs. A widget's object name is its number, so
// tests and the dialog's own code find a control the same way.

// The text dialog.
namespace TextDialogId {
inline constexpr int kOk = 1; // the usual OK button's number
inline constexpr int kText = 1242;
inline constexpr int kFace = 1211;
inline constexpr int kSize = 1234;
inline constexpr int kStyle = 1235;
inline constexpr int kStrikeOut = 1160;
inline constexpr int kUnderline = 1171;
inline constexpr int kWidthRatio = 1209;
inline constexpr int kLineSpacing = 4106;
inline constexpr int kAlignLeft = 5630;
inline constexpr int kAlignCentre = 5632;
inline constexpr int kAlignRight = 5631;
inline constexpr int kCancel = 5136;
inline constexpr int kLabel = 5000;
} // namespace TextDialogId

// The gradient option strip.
namespace GradientStripId {
inline constexpr int kTemplate = 3369;
inline constexpr int kClose = 1;
inline constexpr int kForeground = 5164;
inline constexpr int kBothColours = 5165;
inline constexpr int kMirrored = 5166;
inline constexpr int kLinear = 5167;
inline constexpr int kLabel = 5000;
} // namespace GradientStripId

// The colour-range selection panel.
namespace ColourRangePanelId {
inline constexpr int kTemplate = 3337;
inline constexpr int kOk = 1;
inline constexpr int kCancel = 5136;
inline constexpr int kReset = 5137;
inline constexpr int kPick = 5118;
inline constexpr int kAddPick = 5119;
inline constexpr int kTolerance = 5117;
inline constexpr int kValueBox = 5006;
inline constexpr int kLabel = 5000;
} // namespace ColourRangePanelId

// The stretch and squeeze panel.
namespace StretchPanelId {
inline constexpr int kTemplate = 3366;
inline constexpr int kOk = 1;
inline constexpr int kSelectArea = 1342; // the rectangle selection's own number
inline constexpr int kConvert = 3340;
inline constexpr int kStartImage = 1508;
inline constexpr int kHelp = 2074; // the web-site command's number
inline constexpr int kStretch = 5353;
inline constexpr int kSqueeze = 5354;
inline constexpr int kStrength = 3484;
inline constexpr int kStrengthSpin = 3482;
inline constexpr int kLabel = 5000;
} // namespace StretchPanelId

// The red-eye strip.
namespace RedEyeStripId {
inline constexpr int kTemplate = 4644;
inline constexpr int kClose = 1;
inline constexpr int kCircleSelect = 4812; // the ellipse selection's own number
inline constexpr int kStartImage = 5645;
inline constexpr int kConvert = 5635;
inline constexpr int kStrength = 4611;
inline constexpr int kStrengthSpin = 1173;
inline constexpr int kLabel = 5000;
} // namespace RedEyeStripId

// The effect strip under the dialog bar.
namespace EffectStripId {
inline constexpr int kClose = 5122;
inline constexpr int kRun = 1507;
inline constexpr int kStartImage = 1508;
inline constexpr int kFrame = 1562; // the grey band behind the sliders, named as the first label
inline constexpr int kMode = 1390;
inline constexpr int kEdit1 = 1153;
inline constexpr int kEdit2 = 1155;
inline constexpr int kEdit3 = 1161;
inline constexpr int kSlider1 = 1556;
inline constexpr int kSlider2 = 1560;
inline constexpr int kSlider3 = 1561;
inline constexpr int kLabel1 = 1562;
inline constexpr int kLabel2 = 1563;
inline constexpr int kLabel3 = 1564;
} // namespace EffectStripId

// The movie player window.
namespace MoviePlayerId {
inline constexpr int kTemplate = 4662;
inline constexpr int kVideoFrame = 4102;
inline constexpr int kFileName = 4104;
inline constexpr int kPicture1 = 4699; // shows Icon::kPlayerReel
inline constexpr int kPicture2 = 4701; // shows Icon::kPlayerSpeaker
inline constexpr int kPlay = 5702;
inline constexpr int kPause = 5703;
inline constexpr int kStop = 5704;
inline constexpr int kOpen = 5705;
} // namespace MoviePlayerId
