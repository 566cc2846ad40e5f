#pragma once

#include <string_view>

// The history step names, each written once: the history list shows them, and a step takes
// its icon from its name when it is pushed (HistoryIconFor), so a step is always recorded
// under one of these names.

// The name of the step that starts every history; the list shows it as kStepOpeningShown.
inline constexpr std::u16string_view kStepOpening = u"Opening....";
inline constexpr std::u16string_view kStepOpeningShown = u"(처음이미지)";

// Layers
inline constexpr std::u16string_view kStepLayerAdd = u"레이어추가";
inline constexpr std::u16string_view kStepLayerDelete = u"레이어삭제";
inline constexpr std::u16string_view kStepLayerMove = u"레이어 위치 이동";
inline constexpr std::u16string_view kStepFlatten = u"떡이미지";
inline constexpr std::u16string_view kStepMerge = u"레이어병합";
inline constexpr std::u16string_view kStepShadow = u"레이어효과(그림자)";
inline constexpr std::u16string_view kStepImageFrame = u"사진틀 넣기";
inline constexpr std::u16string_view kStepLinePattern = u"패턴 레이어 넣기";
inline constexpr std::u16string_view kStepCalendar = u"[달력]";
inline constexpr std::u16string_view kStepTextEntered = u"글자입력";
inline constexpr std::u16string_view kStepTextEdited = u"글자수정";

// Selection and clipboard
inline constexpr std::u16string_view kStepPaste = u"복사물 붙이기";
inline constexpr std::u16string_view kStepCut = u"자르기";
inline constexpr std::u16string_view kStepMoveSelection = u"선택영역 위치이동";
inline constexpr std::u16string_view kStepMoveCanvas = u"전체영상 위치이동";

// Colours
inline constexpr std::u16string_view kStepColourAdjust = u"색상조정";
inline constexpr std::u16string_view kStepAutoColour = u"자동 색상 조정";
inline constexpr std::u16string_view kStepBrightContrast = u"명도·대비 조절";
inline constexpr std::u16string_view kStepRedEye = u"적안 제거";
inline constexpr std::u16string_view kStepChannels = u"채널별 보기";
inline constexpr std::u16string_view kStepGreyscale = u"그레이스케일 변환";
inline constexpr std::u16string_view kStepInvert = u"반전변환";

// Geometry
inline constexpr std::u16string_view kStepImageSize = u"이미지크기";
inline constexpr std::u16string_view kStepCanvasSize = u"캔버스크기조정";
inline constexpr std::u16string_view kStepFlipHorizontal = u"수평제비회전";
inline constexpr std::u16string_view kStepFlipVertical = u"수직제비회전";
inline constexpr std::u16string_view kStepLayerFlipHorizontal = u"레이어 수평제비회전";
inline constexpr std::u16string_view kStepLayerFlipVertical = u"레이어 수직제비회전";
inline constexpr std::u16string_view kStepCanvasRotateRight = u"캔버스 90 우회전";
inline constexpr std::u16string_view kStepCanvasRotateLeft = u"캔버스 90 좌회전";
inline constexpr std::u16string_view kStepCanvasRotate180 = u"캔버스 180 회전";
inline constexpr std::u16string_view kStepLayerRotateRight = u"레이어 90 우회전";
inline constexpr std::u16string_view kStepLayerRotateLeft = u"레이어 90 좌회전";
inline constexpr std::u16string_view kStepLayerRotate180 = u"레이어 180 회전";
inline constexpr std::u16string_view kStepFreeRotation = u"자유회전";
inline constexpr std::u16string_view kStepDistort = u"자유변형_왜곡";
inline constexpr std::u16string_view kStepFreeScale = u"자유변형_크기";
inline constexpr std::u16string_view kStepPerspective = u"자유변형_원근";
inline constexpr std::u16string_view kStepStretch = u"늘리고쭈구리기";

// The canvas tools
inline constexpr std::u16string_view kStepBrush = u"붓그리기";
inline constexpr std::u16string_view kStepHistoryBrush = u"작업취소붓";
inline constexpr std::u16string_view kStepErase = u"영역지우기";
inline constexpr std::u16string_view kStepSpray = u"스프레이";
inline constexpr std::u16string_view kStepFill = u"채우기";
inline constexpr std::u16string_view kStepWaterDrop = u"물방울";
inline constexpr std::u16string_view kStepLine = u"선그리기";
inline constexpr std::u16string_view kStepPolygon = u"다각형그리기";
inline constexpr std::u16string_view kStepEllipse = u"원 그리기";
inline constexpr std::u16string_view kStepTouchWarp = u"터치변형";
inline constexpr std::u16string_view kStepGradient = u"그라디언트";
inline constexpr std::u16string_view kStepPathStroke = u"경로따라 선긋기";

// Names that only the icon table knows: no command records them.
inline constexpr std::u16string_view kStepDot = u"점찍기";
inline constexpr std::u16string_view kStepMirror = u"거울변환";
inline constexpr std::u16string_view kStepRotate180Right = u"180 우회전";
inline constexpr std::u16string_view kStepRotate180Left = u"180 좌회전";
inline constexpr std::u16string_view kStepRotate90Left = u"90 좌회전";
inline constexpr std::u16string_view kStepRotate90Right = u"90 우회전";

// The history list's icon of a step by its name: the first equal name wins; every other
// name (a filter's, the rotations of the menus) gets kOtherStepIcon. Icon 6 is never chosen.
struct HistoryStepIcon {
    std::u16string_view name;
    int icon;
};
inline constexpr HistoryStepIcon kHistoryIcons[] = {
    {kStepLayerMove, 0},      {kStepShadow, 1},          {kStepFlatten, 2},
    {kStepLayerDelete, 3},    {kStepLayerAdd, 4},        {kStepImageSize, 5},
    {kStepColourAdjust, 7},   {kStepEllipse, 8},         {kStepInvert, 9},
    {kStepPolygon, 10},       {kStepLine, 11},           {kStepDot, 12},
    {kStepBrush, 13},         {kStepSpray, 14},          {kStepFill, 15},
    {kStepWaterDrop, 16},     {kStepErase, 17},          {kStepTextEntered, 18},
    {kStepOpening, 19},       {kStepPaste, 20},          {kStepCut, 21},
    {kStepMoveSelection, 22}, {kStepMoveCanvas, 22},     {kStepMirror, 23},
    {kStepFlipVertical, 23},  {kStepRotate180Right, 23}, {kStepRotate180Left, 23},
    {kStepRotate90Left, 23},  {kStepRotate90Right, 23},  {kStepFreeRotation, 23},
};
inline constexpr int kOtherStepIcon = 24;

constexpr int HistoryIconFor(std::u16string_view name) {
    for (const HistoryStepIcon& entry : kHistoryIcons)
        if (entry.name == name) return entry.icon;
    return kOtherStepIcon;
}
