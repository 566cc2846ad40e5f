#pragma once

// The numbers of every command: menu items, accelerators, dialog bar buttons and tools
// share them, and the main frame's current tool is one of them.

namespace Cmd {
// File
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileClose = 57602;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrintSetup = 57606;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFilePrintDirect = 57608; // print without the printer dialog
inline constexpr int kFilePrintPreview = 57609;
inline constexpr int kRecentFileFirst = 57616;
inline constexpr int kRecentFileCount = 9;
inline constexpr int kRecentFileLast = kRecentFileFirst + kRecentFileCount - 1;
inline constexpr int kSelectSource = 1474; // the scanner source dialog
inline constexpr int kAcquire = 1475;      // a picture from the scanner
inline constexpr int kSettings = 1571;
inline constexpr int kCodecDownload = 4204;
inline constexpr int kAppExit = 57665;
inline constexpr int kScreenCapture = 1424;

// Edit
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditPaste = 57637;
inline constexpr int kEditUndo = 57643;
inline constexpr int kEditRedo = 57644;
inline constexpr int kCopyImage = 4604; // the flat picture to the clipboard
inline constexpr int kEditCutToNew = 1482;

// Drawing tools
inline constexpr int kSpray = 1346;
inline constexpr int kBrush = 1347;
inline constexpr int kFill = 1352;
inline constexpr int kGradient = 1353;
inline constexpr int kWaterDrop = 1354;
inline constexpr int kEraser = 1355;
inline constexpr int kLine = 1356;
inline constexpr int kPolyline = 1357;
inline constexpr int kCircle = 1380;
inline constexpr int kText = 1382;
inline constexpr int kColourPick = 2097;
inline constexpr int kHistoryBrush = 4660; // paints the layer back as it was one step ago
inline constexpr int kBalloonEdit = 4829;  // the balloon's tail and outline handles

// Image
inline constexpr int kBrightContrast = 1450;
inline constexpr int kColorAdjust = 1503;
inline constexpr int kHistogram = 2533;
inline constexpr int kSplitRgb = 1441; // the channel viewer; in no menu
inline constexpr int kAutoColor = 2076;
inline constexpr int kInvert = 1413;
inline constexpr int kGreyscale = 1414;
inline constexpr int kTwoLevel = 2113; // black and white by threshold or dithering
inline constexpr int kRedEye = 1476;
inline constexpr int kClearLayerEffect = 2068;
inline constexpr int kFloydSteinberg = 1435; // two levels by error diffusion
inline constexpr int kOrderedDither = 1436;  // two levels by a dither matrix
inline constexpr int kThreshold = 1440;      // two levels by a threshold
inline constexpr int kSaveComposite = 4016;  // the view's flat picture for saving

// Filters of the filter list and the effect strip
inline constexpr int kFilterEmboss = 1452;
inline constexpr int kFilterBlur = 1453;
inline constexpr int kFilterSoften = 1454;
inline constexpr int kFilterSharpen = 1455;
inline constexpr int kFilterOutline = 1456;
inline constexpr int kFilterShrink = 1457;
inline constexpr int kFilterDenoiseA = 1458;
inline constexpr int kFilterGrow = 1460;
inline constexpr int kFilterStamp = 1461;
inline constexpr int kFilterConfetti = 1462;
inline constexpr int kFilterLineColour = 1463;
inline constexpr int kFilterWatercolour = 1465;
inline constexpr int kFilterHanji = 1466;
inline constexpr int kFilterRaindrops = 1467;
inline constexpr int kFilterFrostedGlass = 1468; // also the routine of the second softening
inline constexpr int kFilterDenoiseB = 1469;
inline constexpr int kFilterEdgeEnhance = 1470;
inline constexpr int kFilterBubbleColour = 1471;
inline constexpr int kFilterOilPaint = 1472;
inline constexpr int kFilterAreaGrow = 1473;
inline constexpr int kFilterDalmatian = 2106;
inline constexpr int kFilterBathroom = 3477;
inline constexpr int kLensEffect = 3479;

// Layers
inline constexpr int kLayerAdd = 1552;
inline constexpr int kLayerDelete = 1553;
inline constexpr int kLayerDuplicate = 3500;
inline constexpr int kLayerRename = 3994;
inline constexpr int kFlattenImage = 1500;
inline constexpr int kMergeDown = 1557;
inline constexpr int kMergeUp = 1555;
inline constexpr int kDropShadow = 1558;
inline constexpr int kConvertToRaster = 1545;

// Selection
inline constexpr int kMove = 1570;
inline constexpr int kRectSelection = 1342;
inline constexpr int kFreeSelection = 1343; // the lasso
inline constexpr int kMagicWand = 1344;
inline constexpr int kPolygonSelection = 1345;
inline constexpr int kEllipseSelection = 4812;
inline constexpr int kColourRangeSelection = 3327;
inline constexpr int kColourRangeTool = 3344; // the tool the colour range command chooses
inline constexpr int kSelectInvert = 2058;
inline constexpr int kSelectNone = 2060; // also ends the running tool command

// Transform and decorate
inline constexpr int kImageResize = 1431;
inline constexpr int kCanvasSize = 1432;
inline constexpr int kFreeRotation = 1415;
inline constexpr int kLayerRotate90Cw = 4210;
inline constexpr int kLayerRotate90Ccw = 4214;
inline constexpr int kLayerRotate180 = 4221;
inline constexpr int kLayerFlipVertical = 4219;
inline constexpr int kLayerFlipHorizontal = 4220;
inline constexpr int kCanvasRotate90Cw = 1491;
inline constexpr int kCanvasRotate90Ccw = 1492;
inline constexpr int kCanvasRotate180 = 4222;
inline constexpr int kCanvasFlipVertical = 1411;
inline constexpr int kCanvasFlipHorizontal = 1410;
inline constexpr int kFreeTransformSize = 4250;
inline constexpr int kFreeTransformDistort = 4251;
inline constexpr int kFreeTransformPerspective = 4252;
inline constexpr int kFreeTransformTools[] = {kFreeTransformSize, kFreeTransformDistort,
                                              kFreeTransformPerspective};
inline constexpr int kCalendar = 3379;
inline constexpr int kPhotoFrame = 3392;
inline constexpr int kStretchSqueeze = 3339;
inline constexpr int kHatchPattern = 4816;
inline constexpr int kBalloon = 4828;

// View
inline constexpr int kViewLayerPanel = 1554;
inline constexpr int kViewStretch = 1405; // fit the picture to the window
inline constexpr int kZoomIn = 1420;
inline constexpr int kZoomOut = 1421;
inline constexpr int kViewActualSize = 1422;
inline constexpr int kZoomInKey = 1428;  // Ctrl with '=' in the view
inline constexpr int kZoomOutKey = 1429; // Ctrl with '-' in the view
inline constexpr int kViewGrid = 1572;

// Window
inline constexpr int kLayerWindow = 1412; // a window of the current layer alone
inline constexpr int kWindowNew = 57648;
inline constexpr int kWindowCascade = 57650;
inline constexpr int kWindowTile = 57651;
inline constexpr int kWindowCloseAll = 1426;

// Help
inline constexpr int kAppAbout = 57664;
inline constexpr int kGoWebSite = 2074;

// Dialog bar and panels
inline constexpr int kForegroundColour = 1384;
inline constexpr int kBackgroundColour = 1385;
inline constexpr int kSwapColours = 1386;
inline constexpr int kFilterList = 1388;
inline constexpr int kFilterSettings = 1505;
inline constexpr int kPath = 1509;
inline constexpr int kBrushPanel = 1510;
inline constexpr int kOneClickPanel = 1511;
inline constexpr int kMoviePanels = 5009; // the movie maker and player, shown or hidden together
inline constexpr int kBarSeparator = 5000;
inline constexpr int kOption1Slider = 5003;
inline constexpr int kOption1Edit = 5004;
inline constexpr int kOption2Slider = 5005;
inline constexpr int kOption2Edit = 5006;
inline constexpr int kBrushWidthLabel = 5007;
inline constexpr int kProgressBar = 1253;
inline constexpr int kBarDivider = 1558; // a static that shares its number with kDropShadow

// Path panel tools
inline constexpr int kMakePath = 5615;
inline constexpr int kMovePathPoint = 5616;
inline constexpr int kAddPathPoint = 5620;
inline constexpr int kRemovePathPoint = 5621;
inline constexpr int kPathNoMouse = 5622;

// Stretch-and-squeeze panel buttons beside its rectangle selection
inline constexpr int kStretchPanelButton2 = 3340;
inline constexpr int kStretchPanelButton3 = 1508;

// Commands no menu shows whose icons the menu style still knows
inline constexpr int kSpareIconCommand1 = 3198;
inline constexpr int kSpareIconCommand2 = 3306;
inline constexpr int kSpareIconCommand3 = 4201;
} // namespace Cmd

// The menu resources.
namespace MenuId {
inline constexpr int kMain = 3315;       // also the accelerator table
inline constexpr int kViewPopup = 2054;  // the canvas view's context menu
inline constexpr int kLayerPopup = 4004; // the layer panel's context menu
} // namespace MenuId

// The cursor resources: the canvas tools', and the movie maker's two wait cursors, shown
// in turn during its long runs.
