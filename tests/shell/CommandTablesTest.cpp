/*
 * Holds the menu tables and the accelerator table to literal texts, IDs and keys. A menu is a
 * tree, so flatten() walks it depth first into rows of path and ID, and expectMenu() compares
 * those rows one by one with a written-out list; an entry that moves to another popup or place
 * fails just like a changed text. Further tests look up single texts with FindMenuText and check
 * the accelerators in table order.
 */
#include "res/CommandIds.h"
#include "res/CommandTables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A menu written out one line per entry: "popup>item" and the ID, "-" for a separator.
using Flat = std::vector<std::pair<std::string, int>>;

// Appends to out, so the recursive calls fill one list in menu order. A popup gives a row of its
// own with ID 0 before the rows of its entries. For example, entry 4222, two popups deep, becomes
// "변형 및 꾸미기>캔버스 회전>180  회전".
void flatten(std::span<const MenuItem> items, const std::string& prefix, Flat& out) {
    for (const MenuItem& item : items) {
        switch (item.kind) {
        case MenuItemKind::Separator: out.emplace_back(prefix + "-", 0); break;
        case MenuItemKind::Command: out.emplace_back(prefix + std::string(item.text), item.id); break;
        case MenuItemKind::Popup:
            out.emplace_back(prefix + std::string(item.text) + ">", 0);
            // The longer prefix is a new string for the nested call only, so the entries after the
            // popup go on with the old one.
            flatten(item.items, prefix + std::string(item.text) + ">", out);
            break;
        }
    }
}

Flat flatMenu(int menuId) {
    Flat out;
    flatten(MenuResource(menuId), "", out);
    return out;
}

void expectMenu(int menuId, const Flat& expected) {
    const Flat actual = flatMenu(menuId);
    // The loop indexes actual by the size of expected, so a differing count has to stop here.
    // ASSERT_EQ leaves only this helper; the calling test goes on, and a second menu in it is
    // still compared.
    ASSERT_EQ(actual.size(), expected.size()) << "menu " << menuId;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].first, expected[i].first) << "menu " << menuId << " entry " << i;
        EXPECT_EQ(actual[i].second, expected[i].second) << "menu " << menuId << " entry " << i;
    }
}

TEST(MenuTables, MainMenuTextsAndIds) {
    // Each prefix ends in ">" as flatten() writes it, so f alone is the popup's own row and f plus
    // a text is a row inside it.
    const std::string f = "파일(&F)>", e = "편집(&E)>", d = "그리기>", i = "영상(&I)>", l = "레이어(&L)>",
                      s = "영역선택(&S)>", t = "변형 및 꾸미기>", v = "보기(&V)>", w = "윈도우(&W)>",
                      h = "도움말(&H)>";
    const std::string lr = t + "레이어 회전..>", cr = t + "캔버스 회전>", ft = t + "자유 변형>";
    // Texts are compared byte for byte, with their doubled and trailing blanks and the tab before
    // the key name. After the nested rows of lr, cr and ft the list returns to t with its
    // separator, as the walk does.
    expectMenu(MenuId::kMain, {
        {f, 0}, {f + "새파일(&N)\tCtrl+N", 57600}, {f + "열기(&O)\tCtrl+O", 57601}, {f + "닫기(&C)", 57602},
        {f + "저장하기(&S)\tCtrl+S", 57603}, {f + "새이름으로(&A)\tCtrl+Shift+S", 57604}, {f + "-", 0},
        {f + "외부 장치 선택...", 1474}, {f + "외부 이미지 입력 ", 1475}, {f + "-", 0},
        {f + "이미지 인쇄", 57609}, {f + "프린터지정(R)", 57606}, {f + "-", 0}, {f + "환경설정", 1571},
        {f + "코덱 다운로드", 4204}, {f + "종료(&x)", 57665}, {f + "-", 0}, {f + "Recent File", 57616},
        {e, 0}, {e + "실행취소(&Z)\tCtrl+Z", 57643}, {e + "실행반복(&Y)\tCtrl+Y", 57644}, {e + "-", 0},
        {e + "자르기(&t)\tCtrl+X", 57635}, {e + "복사(&C)\tCtrl+C", 57634}, {e + "이미지복사", 4604},
        {e + "붙이기(&P)\tCtrl+V", 57637}, {e + "-", 0}, {e + "잘라서새로만들기", 1482},
        {d, 0}, {d + "물방울", 1354}, {d + "붓 그리기", 1347}, {d + "선분", 1356}, {d + "원 그리기", 1380},
        {d + "다각선", 1357}, {d + "스프레이", 1346}, {d + "지우개", 1355}, {d + "채우기", 1352},
        {i, 0}, {i + "명도·대비", 1450}, {i + "색상조정", 1503}, {i + "픽셀분포조정", 2533},
        {i + "자동색상조정", 2076}, {i + "반전변환", 1413}, {i + "-", 0}, {i + "그레이스케일 표현", 1414},
        {i + "이진영상 으로", 2113}, {i + "적안 제거", 1476},
        {l, 0}, {l + "레이어추가", 1552}, {l + "레이어삭제", 1553}, {l + "복제 레이어 만들기", 3500},
        {l + "떡이미지만들기", 1500}, {l + "아래쪽 레이어로  합치기", 1557}, {l + "위쪽 레이어로 합치기", 1555},
        {l + "그림자 효과", 1558}, {l + "레스터 형식으로 변환", 1545},
        {s, 0}, {s + "이동", 1570}, {s + "사각선택", 1342}, {s + "원선택", 4812}, {s + "다각형선택", 1345},
        {s + "자유선택", 1343}, {s + "자동선택", 1344}, {s + "색상범위지정 선택", 3327}, {s + "선택반전", 2058},
        {s + "선택/명령 해제\tCtrl+D", 2060},
        {t, 0}, {t + "이미지 크기 조정", 1431},
        {lr, 0}, {lr + "자유회전", 1415}, {lr + "90   시계방향", 4210}, {lr + "90   반시계방향", 4214},
        {lr + "180  회전", 4221}, {lr + "수직제비회전", 4219}, {lr + "수평제비회전", 4220},
        {cr, 0}, {cr + " 90  시계방향", 1491}, {cr + " 90  반시계방향", 1492}, {cr + "180  회전", 4222},
        {cr + "수직제비회전", 1411}, {cr + "수평제비회전", 1410},
        {ft, 0}, {ft + "크기", 4250}, {ft + "뒤틀림", 4251}, {ft + "원근감", 4252},
        {t + "-", 0}, {t + "달력 넣기", 3379}, {t + "사진틀 넣기", 3392}, {t + "그라디언트", 1353},
        {t + "캔버스 크기 늘리기", 1432}, {t + "늘리고쭈구리기", 3339}, {t + "빗살무뉘넣기", 4816},
        {t + "말풍선넣기", 4828},
        {v, 0}, {v + "레이어.작업내역", 1554}, {v + "-", 0}, {v + "늘여보기(&e)", 1405}, {v + "-", 0},
        {v + "확대\t Ctrl + + ", 1420}, {v + "축소\tCtrl + -", 1421}, {v + "(1:1)보기 \tCtrl + 1", 1422},
        {v + "격자보기", 1572},
        {w, 0}, {w + "레이어 복제창", 1412}, {w + "이미지 복제창(&N)", 57648}, {w + "계단식 보기(&C)", 57650},
        {w + "타일 보기(&T)", 57651}, {w + "-", 0}, {w + "모두닫기", 1426},
        {h, 0}, {h + "'Quorvel Brisca'에 관하여(&A)...", 57664}, {h + "'Quorvel' 웹사이트 연결", 2074},
    });
}

TEST(MenuTables, ContextMenusTextsAndIds) {
    const std::string r = "rbtn>";
    expectMenu(MenuId::kViewPopup, {
        {r, 0}, {r + "확대\tCtrl++", 1420}, {r + "축소\tCtrl--", 1421}, {r + "선택/명령 해제\tCtrl+D", 2060},
        {r + "복사\tCtrl+C", 57634}, {r + "붙이기\tCtrl+V", 57637}, {r + "실행취소\tCtrl+Z", 57643},
        {r + "실행반복\tCtrl+Y", 57644}, {r + "이미지복사", 4604},
    });
    const std::string l = "레이어>";
    expectMenu(MenuId::kLayerPopup, {
        {l, 0}, {l + "복사\tCtrl+C", 57634}, {l + "붙이기\tCtrl+V", 57637}, {l + "레이어 복제", 3500},
        {l + "레이어 삭제", 1553}, {l + "레이어 추가", 1552}, {l + "레이어 이름 변경", 3994},
        {l + "떡 이미지 만들기", 1500}, {l + "레스터 만들기", 1545},
    });
    // An unknown menu ID gives an empty menu rather than an error.
    EXPECT_TRUE(MenuResource(9999).empty());
}

TEST(MenuTables, FindMenuTextSearchesNestedPopupsAndEachMenuOnItsOwn) {
    EXPECT_EQ(FindMenuText(MenuId::kMain, Cmd::kCanvasRotate180), "180  회전");
    EXPECT_EQ(FindMenuText(MenuId::kMain, Cmd::kEditCopy), "복사(&C)\tCtrl+C");
    // The same ID has another text here than in the main menu, so the menu ID has to choose the
    // tree that is searched.
    EXPECT_EQ(FindMenuText(MenuId::kLayerPopup, Cmd::kEditCopy), "복사\tCtrl+C");
    EXPECT_EQ(FindMenuText(MenuId::kMain, Cmd::kLayerRename), ""); // only in the layer menu
    EXPECT_EQ(FindMenuText(MenuId::kMain, Cmd::kFilePrint), "");   // Ctrl+P is in no menu
}

TEST(Accelerators, SixteenKeysForTheirCommands) {
    struct Case {
        AccelKey key;
        uint8_t modifiers;
        int id;
    };
    const uint8_t c = kAccelCtrl, cs = kAccelCtrl | kAccelShift;
    // The order is that of the table. One command may have two keys, as 57634 has Ctrl+C and
    // Ctrl+Insert, and one key may serve two commands through its modifiers, as S does for 57603
    // and 57604.
    const Case expected[] = {
        {AccelKey::E, cs, 2068},    {AccelKey::C, c, 57634}, {AccelKey::Insert, c, 57634},
        {AccelKey::Delete, kAccelNone, 57635}, {AccelKey::X, c, 57635}, {AccelKey::V, c, 57637},
        {AccelKey::Y, c, 57644},    {AccelKey::Z, c, 57643}, {AccelKey::N, c, 57600},
        {AccelKey::O, c, 57601},    {AccelKey::P, c, 57607}, {AccelKey::S, c, 57603},
        {AccelKey::S, cs, 57604},   {AccelKey::L, cs, 1558}, {AccelKey::D, c, 2060},
        {AccelKey::Digit1, c, 1422},
    };
    const auto table = Accelerators();
    ASSERT_EQ(table.size(), std::size(expected));
    // Collects pairs of key and modifiers. The second member of insert()'s result is false for a
    // pair already present, which catches two entries on the same combination.
    std::set<std::pair<int, int>> keys;
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i].key, expected[i].key);
        EXPECT_EQ(table[i].modifiers, expected[i].modifiers);
        EXPECT_EQ(table[i].id, expected[i].id);
        EXPECT_TRUE(keys.insert({int(table[i].key), table[i].modifiers}).second) << "key used twice";
    }
}

} // namespace
