/*
 * Numbers the movie maker window, its controls and the commands of its mode buttons, grouped by
 * the page that shows them. Pages share one namespace, so a new number has to be checked against
 * all the groups and not just its own. Controls that come in pairs or sets mostly have
 * neighbouring numbers, but the exceptions noted below make names the surer way to match them. The
 * last group repeats numbers of the separate player, declared in MoviePlayerId, and the two lists
 * have to agree.
 */
#pragma once

// The movie maker window's template, control and command numbers. A widget's object name
// is its number; labels share 5000.
namespace MovieMakerId {

inline constexpr int kTemplate = 4111;
inline constexpr int kLabel = 5000;

// Always shown
inline constexpr int kProgress = 1253;
inline constexpr int kClose = 5752;
inline constexpr int kOutputCodec = 4107;
inline constexpr int kFrameSize = 1209;
inline constexpr int kLog = 4698;
inline constexpr int kTaskTab = 3324;
// The mode buttons and the commands they send
inline constexpr int kModeSlideShow = 5781;
inline constexpr int kModeBanners = 5782;
inline constexpr int kModeTwoMovies = 5783;

// Picture page
inline constexpr int kAddImage = 5765;
inline constexpr int kImages = 2025;
inline constexpr int kTransitions = 1156;
inline constexpr int kClearImages = 5830;
inline constexpr int kDeleteImage = 5763;
inline constexpr int kTransition = 4705;

// Audio page
inline constexpr int kChooseAudio = 5799;
inline constexpr int kAudio = 4644;
inline constexpr int kClearAudio = 5802;
inline constexpr int kAudioRange = 5809;
inline constexpr int kAudioStartMark = 5821;
inline constexpr int kAudioEndMark = 5822;

// Output page
inline constexpr int kSlideDuration = 5812;
inline constexpr int kTransitionSpeed = 5813;
inline constexpr int kOutputFile = 5706;
inline constexpr int kOutputName = 4104;
inline constexpr int kMakeMovie = 5707;

// Banner page
inline constexpr int kChooseTopBanner = 5791;
inline constexpr int kChooseBottomBanner = 5792;
// In each top and bottom pair of this page the bottom number is the top one plus 1.
inline constexpr int kBlankTopBanner = 5800;
inline constexpr int kBlankBottomBanner = 5801;
inline constexpr int kTopFromDocument = 5793;
inline constexpr int kBottomFromDocument = 5794;
inline constexpr int kTopImage = 4635;
inline constexpr int kBottomImage = 4636;
inline constexpr int kClearTopImage = 5795;
inline constexpr int kClearBottomImage = 5796;
inline constexpr int kGradientFill = 1353;
inline constexpr int kPaintFill = 1352;
inline constexpr int kImageHeight = 4658;
// The other height and duration fields lie 3409 above their spins (4659 and 1250, 4660 and 1251,
// 4661 and 1252), but this pair is 3410 apart.
inline constexpr int kImageHeightSpin = 1248;

// Movie pages
inline constexpr int kChooseMovie1 = 5767;
inline constexpr int kChooseMovie2 = 5768;
inline constexpr int kMovie1 = 4642;
inline constexpr int kMovie2 = 4643;
inline constexpr int kClearMovie1 = 5803;
inline constexpr int kClearMovie2 = 5804;
inline constexpr int kMovie1Range = 5810;
inline constexpr int kMovie2Range = 5811;
// The marks go by movie first, then start and end, so movie 2's start is 5814 + 2 = 5816. The
// other movie 1 and movie 2 pairs differ by 1.
inline constexpr int kMovie1StartMark = 5814;
inline constexpr int kMovie1EndMark = 5815;
inline constexpr int kMovie2StartMark = 5816;
inline constexpr int kMovie2EndMark = 5817;
inline constexpr int kMovie1Speed = 5805;
inline constexpr int kMovie2Speed = 5806;
inline constexpr int kMovieBrightness = 5808;
inline constexpr int kMovieHeight = 4659;
inline constexpr int kMovieHeightSpin = 1250;

// Caption page
inline constexpr int kCaptionTab = 3325;
inline constexpr int kCaptionText = 4637;
inline constexpr int kCaptionFont = 5760;
inline constexpr int kCaptionPoint = 5769;
inline constexpr int kCaptionHeightSlider = 5770;
inline constexpr int kCaptionHeight = 4660;
inline constexpr int kCaptionHeightSpin = 1251;
inline constexpr int kCaptionDuration = 4661;
inline constexpr int kCaptionDurationSpin = 1252;
// The four motions keep the order of the symbols in MovieMakerText: up, right, fade, scroll.
inline constexpr int kMotionUp = 5840;
inline constexpr int kMotionRight = 5841;
inline constexpr int kMotionFade = 5842;
inline constexpr int kMotionScroll = 5843;
inline constexpr int kAddCaption = 5766;
inline constexpr int kClearCaptions = 5755;
inline constexpr int kDeleteCaption = 5756;
inline constexpr int kCaptionTexts = 2026;
// The number just below, 1156, is kTransitions on the picture page, and the caption texts are
// apart at 2026, so only four of the five caption lists form a run.
inline constexpr int kCaptionMotions = 1157;
inline constexpr int kCaptionTimes = 1158;
inline constexpr int kCaptionHeights = 1159;
inline constexpr int kCaptionDurations = 1160;

// Never shown
inline constexpr int kCompressor = 4106;
inline constexpr int kRotate90 = 5797;

// The player's controls that the maker places and writes
inline constexpr int kPlayerVideo = 4102;
// Equal to kOutputName, so 4104 alone cannot tell the two apart, and both names cannot be case
// labels of one switch.
inline constexpr int kPlayerName = 4104;
inline constexpr int kPlay = 5702;
inline constexpr int kPause = 5703;
inline constexpr int kStop = 5704;
inline constexpr int kOpenMedia = 5705;

} // namespace MovieMakerId
