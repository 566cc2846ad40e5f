/*
 * Holds the program's menus and keyboard shortcuts as constant tables and looks up menu texts in
 * them. Item, Separator and Popup build the entries, and popups point at other arrays, so each
 * menu is a tree with its innermost arrays defined first. MenuResource picks a tree by its number,
 * and FindMenuText searches that tree for a command. The accelerators form a separate flat table,
 * linked to the menus only by the command ids. Everything is built at compile time and lives for
 * the whole run, so the spans and texts handed out stay valid.
 */
#include "res/CommandTables.h"

#include "res/CommandIds.h"

#include <array>

namespace {

using K = MenuItemKind;

// The text is kept whole: an & before the mnemonic letter and, after a tab, the shortcut to show.
// That shortcut is only text; the key itself works through kAccelerators or a handler elsewhere.
constexpr MenuItem Item(std::string_view text, int id) {
    return {K::Command, text, id, {}};
}
// The id 0 is a filler. findText goes by kind, so searching for 0 does not return a separator.
constexpr MenuItem Separator() {
    return {K::Separator, {}, 0, {}};
}
// Keeps a view of items, not a copy. The array must therefore have static storage and be defined
// above its popup, or the constant table would not compile.
constexpr MenuItem Popup(std::string_view text, std::span<const MenuItem> items) {
    return {K::Popup, text, 0, items};
}

// ---- Menu 3315
constexpr std::array kFileMenu{
    Item("새파일(&N)\tCtrl+N", Cmd::kFileNew),
    Item("열기(&O)\tCtrl+O", Cmd::kFileOpen),
    Item("닫기(&C)", Cmd::kFileClose),
    Item("저장하기(&S)\tCtrl+S", Cmd::kFileSave),
    Item("새이름으로(&A)\tCtrl+Shift+S", Cmd::kFileSaveAs),
    Separator(),
    Item("외부 장치 선택...", Cmd::kSelectSource),
    Item("외부 이미지 입력 ", Cmd::kAcquire),
    Separator(),
    Item("이미지 인쇄", Cmd::kFilePrintPreview),
    Item("프린터지정(R)", Cmd::kFilePrintSetup),
    Separator(),
    Item("환경설정", Cmd::kSettings),
    Item("코덱 다운로드", Cmd::kCodecDownload),
    Item("종료(&x)", Cmd::kAppExit),
    Separator(),
    Item("Recent File", Cmd::kRecentFileFirst),
};

constexpr std::array kEditMenu{
    Item("실행취소(&Z)\tCtrl+Z", Cmd::kEditUndo),
    Item("실행반복(&Y)\tCtrl+Y", Cmd::kEditRedo),
    Separator(),
    Item("자르기(&t)\tCtrl+X", Cmd::kEditCut),
    Item("복사(&C)\tCtrl+C", Cmd::kEditCopy),
    Item("이미지복사", Cmd::kCopyImage),
    Item("붙이기(&P)\tCtrl+V", Cmd::kEditPaste),
    Separator(),
    Item("잘라서새로만들기", Cmd::kEditCutToNew),
};

// Entries sharing a line are read from left to right, and that is their order in the menu.
constexpr std::array kDrawMenu{
    Item("물방울", Cmd::kWaterDrop), Item("붓 그리기", Cmd::kBrush), Item("선분", Cmd::kLine),
    Item("원 그리기", Cmd::kCircle), Item("다각선", Cmd::kPolyline), Item("스프레이", Cmd::kSpray),
    Item("지우개", Cmd::kEraser),    Item("채우기", Cmd::kFill),
};

// Of the two-level commands only kTwoLevel is listed. kFloydSteinberg, kOrderedDither and
// kThreshold have no item, so a text lookup for them comes back empty.
constexpr std::array kImageMenu{
    Item("명도·대비", Cmd::kBrightContrast),
    Item("색상조정", Cmd::kColorAdjust),
    Item("픽셀분포조정", Cmd::kHistogram),
    Item("자동색상조정", Cmd::kAutoColor),
    Item("반전변환", Cmd::kInvert),
    Separator(),
    Item("그레이스케일 표현", Cmd::kGreyscale),
    Item("이진영상 으로", Cmd::kTwoLevel),
    Item("적안 제거", Cmd::kRedEye),
};

constexpr std::array kLayerMenu{
    Item("레이어추가", Cmd::kLayerAdd),
    Item("레이어삭제", Cmd::kLayerDelete),
    Item("복제 레이어 만들기", Cmd::kLayerDuplicate),
    Item("떡이미지만들기", Cmd::kFlattenImage),
    Item("아래쪽 레이어로  합치기", Cmd::kMergeDown),
    Item("위쪽 레이어로 합치기", Cmd::kMergeUp),
    Item("그림자 효과", Cmd::kDropShadow),
    Item("레스터 형식으로 변환", Cmd::kConvertToRaster),
};

// Lists the command kColourRangeSelection (3327), not the tool kColourRangeTool (3344), which has
// no menu text.
constexpr std::array kSelectMenu{
    Item("이동", Cmd::kMove),
    Item("사각선택", Cmd::kRectSelection),
    Item("원선택", Cmd::kEllipseSelection),
    Item("다각형선택", Cmd::kPolygonSelection),
    Item("자유선택", Cmd::kFreeSelection),
    Item("자동선택", Cmd::kMagicWand),
    Item("색상범위지정 선택", Cmd::kColourRangeSelection),
    Item("선택반전", Cmd::kSelectInvert),
    Item("선택/명령 해제\tCtrl+D", Cmd::kSelectNone),
};

// Several labels recur in kCanvasRotateMenu under other ids: "180  회전" is 4221 here and 4222
// there. A label alone does not identify a command.
constexpr std::array kLayerRotateMenu{
    Item("자유회전", Cmd::kFreeRotation),
    Item("90   시계방향", Cmd::kLayerRotate90Cw),
    Item("90   반시계방향", Cmd::kLayerRotate90Ccw),
    Item("180  회전", Cmd::kLayerRotate180),
    Item("수직제비회전", Cmd::kLayerFlipVertical),
    Item("수평제비회전", Cmd::kLayerFlipHorizontal),
};

constexpr std::array kCanvasRotateMenu{
    Item(" 90  시계방향", Cmd::kCanvasRotate90Cw),
    Item(" 90  반시계방향", Cmd::kCanvasRotate90Ccw),
    Item("180  회전", Cmd::kCanvasRotate180),
    Item("수직제비회전", Cmd::kCanvasFlipVertical),
    Item("수평제비회전", Cmd::kCanvasFlipHorizontal),
};

// Holds the ids of Cmd::kFreeTransformTools in the same order. Nothing ties the two lists
// together, so a change to one does not reach the other.
constexpr std::array kFreeTransformMenu{
    Item("크기", Cmd::kFreeTransformSize),
    Item("뒤틀림", Cmd::kFreeTransformDistort),
    Item("원근감", Cmd::kFreeTransformPerspective),
};

constexpr std::array kTransformMenu{
    Item("이미지 크기 조정", Cmd::kImageResize),
    Popup("레이어 회전..", kLayerRotateMenu),
    Popup("캔버스 회전", kCanvasRotateMenu),
    Popup("자유 변형", kFreeTransformMenu),
    Separator(),
    Item("달력 넣기", Cmd::kCalendar),
    Item("사진틀 넣기", Cmd::kPhotoFrame),
    Item("그라디언트", Cmd::kGradient),
    Item("캔버스 크기 늘리기", Cmd::kCanvasSize),
    Item("늘리고쭈구리기", Cmd::kStretchSqueeze),
    Item("빗살무뉘넣기", Cmd::kHatchPattern),
    Item("말풍선넣기", Cmd::kBalloon),
};

// The zoom items carry kZoomIn and kZoomOut, while the keys named in their texts have ids of their
// own, kZoomInKey and kZoomOutKey, and no row in kAccelerators.
constexpr std::array kViewMenu{
    Item("레이어.작업내역", Cmd::kViewLayerPanel),
    Separator(),
    Item("늘여보기(&e)", Cmd::kViewStretch),
    Separator(),
    Item("확대\t Ctrl + + ", Cmd::kZoomIn),
    Item("축소\tCtrl + -", Cmd::kZoomOut),
    Item("(1:1)보기 \tCtrl + 1", Cmd::kViewActualSize),
    Item("격자보기", Cmd::kViewGrid),
};

constexpr std::array kWindowMenu{
    Item("레이어 복제창", Cmd::kLayerWindow),
    Item("이미지 복제창(&N)", Cmd::kWindowNew),
    Item("계단식 보기(&C)", Cmd::kWindowCascade),
    Item("타일 보기(&T)", Cmd::kWindowTile),
    Separator(),
    Item("모두닫기", Cmd::kWindowCloseAll),
};

constexpr std::array kHelpMenu{
    Item("'Quorvel Brisca'에 관하여(&A)...", Cmd::kAppAbout),
    Item("'Quorvel' 웹사이트 연결", Cmd::kGoWebSite),
};

// The top level holds popups only. Their order is both the order of the menu bar and the order in
// which findText searches.
constexpr std::array kMainMenu{
    Popup("파일(&F)", kFileMenu),
    Popup("편집(&E)", kEditMenu),
    Popup("그리기", kDrawMenu),
    Popup("영상(&I)", kImageMenu),
    Popup("레이어(&L)", kLayerMenu),
    Popup("영역선택(&S)", kSelectMenu),
    Popup("변형 및 꾸미기", kTransformMenu),
    Popup("보기(&V)", kViewMenu),
    Popup("윈도우(&W)", kWindowMenu),
    Popup("도움말(&H)", kHelpMenu),
};

// ---- Menu 2054
constexpr std::array kViewPopupItems{
    Item("확대\tCtrl++", Cmd::kZoomIn),
    Item("축소\tCtrl--", Cmd::kZoomOut),
    Item("선택/명령 해제\tCtrl+D", Cmd::kSelectNone),
    Item("복사\tCtrl+C", Cmd::kEditCopy),
    Item("붙이기\tCtrl+V", Cmd::kEditPaste),
    Item("실행취소\tCtrl+Z", Cmd::kEditUndo),
    Item("실행반복\tCtrl+Y", Cmd::kEditRedo),
    Item("이미지복사", Cmd::kCopyImage),
};
// The context menu is wrapped in a single popup, so its commands are one level down, in the items
// of entry 0. "rbtn" is the wrapper's text, not a command's.
constexpr std::array kViewPopupMenu{Popup("rbtn", kViewPopupItems)};

// ---- Menu 4004
constexpr std::array kLayerPopupItems{
    Item("복사\tCtrl+C", Cmd::kEditCopy),         Item("붙이기\tCtrl+V", Cmd::kEditPaste),
    Item("레이어 복제", Cmd::kLayerDuplicate),    Item("레이어 삭제", Cmd::kLayerDelete),
    Item("레이어 추가", Cmd::kLayerAdd),          Item("레이어 이름 변경", Cmd::kLayerRename),
    Item("떡 이미지 만들기", Cmd::kFlattenImage), Item("레스터 만들기", Cmd::kConvertToRaster),
};
// Wrapped like kViewPopupMenu. kLayerRename appears in this tree alone, so looking it up in the
// main menu gives an empty text.
constexpr std::array kLayerPopupMenu{Popup("레이어", kLayerPopupItems)};

// ---- Accelerators 3315
constexpr uint8_t kCtrl = kAccelCtrl;
constexpr uint8_t kCtrlShift = kAccelCtrl | kAccelShift;
// The size is written out: a 17th row needs it raised, and removing a row without lowering it
// would leave a zeroed entry at the end. A command may have several keys, as kEditCopy has Ctrl+C
// and Ctrl+Insert, and S appears twice, told apart by its modifiers. Some rows, such as Ctrl+P for
// kFilePrint, belong to commands without a menu item.
constexpr std::array<Accelerator, 16> kAccelerators{{
    {AccelKey::E, kCtrlShift, Cmd::kClearLayerEffect},
    {AccelKey::C, kCtrl, Cmd::kEditCopy},
    {AccelKey::Insert, kCtrl, Cmd::kEditCopy},
    {AccelKey::Delete, kAccelNone, Cmd::kEditCut},
    {AccelKey::X, kCtrl, Cmd::kEditCut},
    {AccelKey::V, kCtrl, Cmd::kEditPaste},
    {AccelKey::Y, kCtrl, Cmd::kEditRedo},
    {AccelKey::Z, kCtrl, Cmd::kEditUndo},
    {AccelKey::N, kCtrl, Cmd::kFileNew},
    {AccelKey::O, kCtrl, Cmd::kFileOpen},
    {AccelKey::P, kCtrl, Cmd::kFilePrint},
    {AccelKey::S, kCtrl, Cmd::kFileSave},
    {AccelKey::S, kCtrlShift, Cmd::kFileSaveAs},
    {AccelKey::L, kCtrlShift, Cmd::kDropShadow},
    {AccelKey::D, kCtrl, Cmd::kSelectNone},
    {AccelKey::Digit1, kCtrl, Cmd::kViewActualSize},
}};

// Searches depth first and returns the first match. For 4210 in the main menu it passes six
// popups, enters "변형 및 꾸미기", then its first popup, and returns "90   시계방향". Popups are entered but
// not matched themselves. An empty result means not found, so a command with an empty text would
// be passed over.
std::string_view findText(std::span<const MenuItem> items, int id) {
    for (const MenuItem& item : items) {
        if (item.kind == K::Command && item.id == id) return item.text;
        if (item.kind == K::Popup) {
            const std::string_view found = findText(item.items, id);
            if (!found.empty()) return found;
        }
    }
    return {};
}

} // namespace

// An unknown number gives an empty span, which callers can loop over without a special case.
std::span<const MenuItem> MenuResource(int menuId) {
    switch (menuId) {
    case MenuId::kMain:
        return kMainMenu;
    case MenuId::kViewPopup:
        return kViewPopupMenu;
    case MenuId::kLayerPopup:
        return kLayerPopupMenu;
    default:
        return {};
    }
}

// The same command can read differently in each menu: kZoomIn is "확대\tCtrl++" in 2054 but has
// other spacing in 3315. The text comes back with its & and tab part, so a caller wanting the bare
// label must strip them. Empty means either an unknown menu or a command it does not contain.
std::string_view FindMenuText(int menuId, int id) {
    return findText(MenuResource(menuId), id);
}

std::span<const Accelerator> Accelerators() {
    return kAccelerators;
}
