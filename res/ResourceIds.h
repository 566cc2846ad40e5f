#pragma once

// The numbers of the program's pictures: icons, cursors, the bar's picture strips, the start
// windows' pictures. An icon file under res/icons is named after its number. A command
// whose icon is not listed here shows the icon of its own number.

namespace Icon {
// File and edit
inline constexpr int kFileNew = 3307;
inline constexpr int kFileOpen = 2536;
inline constexpr int kFileSave = 2535;
inline constexpr int kFileSaveAs = 2577;
inline constexpr int kFilePrint = 2578;
inline constexpr int kFilePrintPreview = 4662;
inline constexpr int kAcquire = 2540;
inline constexpr int kAppExit = 2553;
inline constexpr int kEditCopy = 2575;
inline constexpr int kEditCut = 2576;
inline constexpr int kEditPaste = 2590;
inline constexpr int kEditUndo = 2542;
inline constexpr int kEditRedo = 2541;
inline constexpr int kEditCutToNew = 2586;
inline constexpr int kSettings = 2524;
inline constexpr int kAppAbout = 4657;
inline constexpr int kGoWebSite = 2570;

// Selection and moving; "Down" is the picture of the chosen tool's button
inline constexpr int kRectSelection = 2543;
inline constexpr int kRectSelectionDown = 4122;
inline constexpr int kFreeSelection = 2544;
inline constexpr int kMagicWand = 2545;
inline constexpr int kMagicWandDown = 4131;
inline constexpr int kPolygonSelection = 2567;
inline constexpr int kPolygonSelectionDown = 4132;
inline constexpr int kEllipseSelection = 4640;
inline constexpr int kEllipseSelectionDown = 4641;
inline constexpr int kColourRangeSelection = 3367;
inline constexpr int kSelectNone = 3312;
inline constexpr int kMove = 2546;
inline constexpr int kMoveDown = 3439;

// Drawing tools
inline constexpr int kSpray = 2557;
inline constexpr int kBrush = 2558;
inline constexpr int kBrushDown = 2559;
inline constexpr int kFill = 2556;
inline constexpr int kFillDown = 4123;
inline constexpr int kGradient = 2555;
inline constexpr int kWaterDrop = 2554;
inline constexpr int kWaterDropDown = 4124;
inline constexpr int kEraser = 2551;
inline constexpr int kEraserDown = 4125;
inline constexpr int kLine = 2562;
inline constexpr int kLineDown = 4128;
inline constexpr int kPolyline = 2561;
inline constexpr int kCircle = 2560;
inline constexpr int kText = 2550;
inline constexpr int kTextDown = 3425;
inline constexpr int kColourPick = 2547;
inline constexpr int kColourPickDown = 4130;
inline constexpr int kHistoryBrush = 4658;
inline constexpr int kHistoryBrushDown = 4659;
inline constexpr int kBrushTip = 4843;  // the brush panel button with the soft brush
inline constexpr int kPencilTip = 4846; // the brush panel button with the hard pencil

// Colours
inline constexpr int kSwapColours = 4154;

// Image and view
inline constexpr int kBrightContrast = 2715;
inline constexpr int kColorAdjust = 2615;
inline constexpr int kAutoColor = 2571;
inline constexpr int kGreyscale = 3373;
inline constexpr int kRedEye = 4642;
inline constexpr int kFilterSettings = 2114;
inline constexpr int kViewStretch = 2572;
inline constexpr int kZoomIn = 2564;
inline constexpr int kZoomInDown = 4126;
inline constexpr int kZoomOut = 2565;
inline constexpr int kViewActualSize = 2566;
inline constexpr int kViewGrid = 2188;
inline constexpr int kViewLayerPanel = 2569;
inline constexpr int kOneClickPanel = 2519;
inline constexpr int kMoviePanels = 4706;

// Transform and decorate
inline constexpr int kImageResize = 2518;
inline constexpr int kCanvasSize = 3468;
inline constexpr int kFreeRotation = 2573;
inline constexpr int kFreeRotationDown = 3407;
inline constexpr int kFreeTransformSize = 4601;
inline constexpr int kFreeTransformDistort = 3389;
inline constexpr int kFreeTransformDistortDown = 4137;
inline constexpr int kFreeTransformPerspective = 4602;
inline constexpr int kStretchSqueeze = 3481;
inline constexpr int kStartImage = 3480; // back to the picture the effect started from
inline constexpr int kStretchPanelButton3 = 4149;
inline constexpr int kCalendar = 3396;
inline constexpr int kPhotoFrame = 3433;
inline constexpr int kHatchPattern = 4656;
inline constexpr int kBalloon = 4669; // also the layer row's balloon edit button

// Layers
inline constexpr int kLayerAdd = 2582;
inline constexpr int kLayerDelete = 2583;
inline constexpr int kLayerDuplicate = 2588;
inline constexpr int kFlattenImage = 2581;
inline constexpr int kMergeUp = 2182;
inline constexpr int kMergeDown = 2181;
inline constexpr int kDropShadow = 2580;
inline constexpr int kConvertToRaster = 1118;
inline constexpr int kEyeOpen = 2196;
inline constexpr int kEyeClosed = 2120;
inline constexpr int kEditText = 4667;
inline constexpr int kHistoryStrip = 2143; // the history list's step pictures

// Path panel
inline constexpr int kPath = 4151;
inline constexpr int kMakePath = 4139;
inline constexpr int kMakePathDown = 4140;
inline constexpr int kMovePathPoint = 4144;
inline constexpr int kMovePathPointDown = 4146;
inline constexpr int kAddPathPoint = 4142;
inline constexpr int kAddPathPointDown = 4147;
inline constexpr int kRemovePathPoint = 4141;
inline constexpr int kRemovePathPointDown = 4148;
inline constexpr int kPathNoMouse = 4143;
inline constexpr int kPathNoMouseDown = 4145;
inline constexpr int kStrokePath = 4636;

// Tool windows
inline constexpr int kPreview = 4639;
// The brush window's presets for the widths 1, 3, 5, 7, 9 and 11.
inline constexpr int kBrushPresets[] = {4818, 4813, 4821, 4823, 4824, 4826};

// Text dialog alignment buttons
inline constexpr int kAlignLeft = 4159;
inline constexpr int kAlignCentre = 4160;
inline constexpr int kAlignRight = 4158;
inline constexpr int kAlignLeftDown = 4155;
inline constexpr int kAlignCentreDown = 4156;
inline constexpr int kAlignRightDown = 4157;

// The photo-frame dialog's styles 0..3 and the hatch dialog's line kinds
inline constexpr int kFrameStyle0 = 3408;
inline constexpr int kFrameStyle1 = 3415;
inline constexpr int kFrameStyle2 = 3418;
inline constexpr int kFrameStyle3 = 3424;
inline constexpr int kHatchVertical = 4652;
inline constexpr int kHatchHorizontal = 4653;
inline constexpr int kHatchDiagonal = 4654;
inline constexpr int kHatchAntiDiagonal = 4655;
// Gradient strip, colour-range panel, stretch and squeeze panel
inline constexpr int kGradientLinear = 3384;
inline constexpr int kGradientMirrored = 3378;
inline constexpr int kColourPickSample = 3342;
inline constexpr int kColourPickSampleDown = 4167;
inline constexpr int kColourAddSample = 3346;
inline constexpr int kColourAddSampleDown = 4168;
inline constexpr int kColourRangeReset = 3355;
inline constexpr int kStretchFace = 3495;

// The file browser
inline constexpr int kFolder = 4665;

// The movie maker's buttons
inline constexpr int kBannerFromDocument = 4724;
inline constexpr int kClearPath = 4725;
inline constexpr int kAddImage = 4726;
inline constexpr int kAddAudio = 4727;
inline constexpr int kAddCaption = 4728;
inline constexpr int kMakeMovie = 4729;
inline constexpr int kBlankImage = 2534;
inline constexpr int kInsertMovie = 4706; // the movie panels' picture
// The movie player's pictures
inline constexpr int kPlayerReel = 4710;
inline constexpr int kPlayerSpeaker = 4712;
// The one-click panel's own pictures
inline constexpr int kOneClickHistogram = 3387;
inline constexpr int kOneClickAutoColor = 3383;
inline constexpr int kOneClickGreyscale = 3388;
inline constexpr int kOneClickImageSize = 3403;
inline constexpr int kOneClickRotateRight = 3414;
inline constexpr int kOneClickRotateLeft = 3417;
inline constexpr int kOneClickCutToNew = 3423;
inline constexpr int kOneClickCalendar = 3426;
inline constexpr int kOneClickPhotoFrame = 3428;
inline constexpr int kOneClickOpen = 3438;

// Commands no menu shows
inline constexpr int kSpareIconCommand1 = 3196;
inline constexpr int kSpareIconCommand2 = 2721;
inline constexpr int kSpareIconCommand3 = 4120;
} // namespace Icon

// The picture strips of the dialog bar's buttons.
namespace ArtworkId {
inline constexpr int kBarCommands = 1031;
inline constexpr int kOtherCommands = 2031;
} // namespace ArtworkId

// Pointer pictures.
namespace CursorId {
inline constexpr int kProgram = 1110; // the program's own: an arrow with a dot
inline constexpr int kText = 1404;
inline constexpr int kPointHandle = 2049;
inline constexpr int kMove = 2052;
inline constexpr int kColourPick = 3353;
inline constexpr int kStretch = 3461;
inline constexpr int kZoom = 4012;
inline constexpr int kEraser = 4153;
inline constexpr int kFrameSize = 4600;
inline constexpr int kBalloon = 4668;
inline constexpr int kMovieWaitA = 4730;
inline constexpr int kMovieWaitB = 4731;
} // namespace CursorId
