#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The menus, the accelerators and which class handles each command, as plain data that
// the windowed shell turns into actions and that tests read directly.

enum class MenuItemKind : uint8_t { Command, Separator, Popup };

// One entry of a menu. text is UTF-8; '&' marks the mnemonic and the part after a tab is
// the shortcut hint shown at the right.
struct MenuItem {
    MenuItemKind kind = MenuItemKind::Command;
    std::string_view text;
    int id = 0;                      // 0 for separators and popups
    std::span<const MenuItem> items; // a popup's entries
};

// The entries of menu resource menuId (MenuId::kMain: the bar's popups; the two context
// menus: their one popup), or an empty span for an unknown resource.
std::span<const MenuItem> MenuResource(int menuId);

// The text of id in the first place menuId shows it (popups searched depth first), or an
// empty view.
std::string_view FindMenuText(int menuId, int id);

// Keys of the accelerator table; letters and digits are their upper-case characters.
enum class AccelKey : char16_t {
    Digit1 = u'1',
    C = u'C',
    D = u'D',
    E = u'E',
    L = u'L',
    N = u'N',
    O = u'O',
    P = u'P',
    S = u'S',
    V = u'V',
    X = u'X',
    Y = u'Y',
    Z = u'Z',
    Insert = 0x100,
    Delete,
};

enum AccelModifier : uint8_t { kAccelNone = 0, kAccelCtrl = 1, kAccelShift = 2 };

struct Accelerator {
    AccelKey key;
    uint8_t modifiers; // AccelModifier bits
    int id;
};

// The main window's accelerators (resource 3315). The view's zoom keys and arrows are not
// among them: the canvas view reads those keys itself.
std::span<const Accelerator> Accelerators();
