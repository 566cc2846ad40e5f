/*
 * Checks how XoMenu and its shared style measure, paint and run menu items. The cases about an
 * item's look fill in a DrawnItem, let the style paint it into an image without a window, and
 * compare single pixels with known colours. The other cases call the colour, tick and icon helpers
 * directly, or build real menus that are laid out, shown and typed into. The positions assume one
 * layout: the picture column at x 0 to 30, the item background from 31 and the label from 39.
 * Pictures given to one menu tree are found by menus filled later, so the order of steps matters
 * in the icon case.
 */
#include "QtTestApp.h"

#include "res/CommandIds.h"
#include "res/ResourceIds.h"
#include "shell/CommandRouter.h"
#include "shell/qt/CommandActions.h"
#include "shell/qt/XoMenu.h"

#include <QAction>
#include <QFontMetrics>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QStyleOptionMenuItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Written without alpha bits, so they can be compared directly with what rgb() returns.
constexpr QRgb kMenuHighlight = 0x3060C0;
constexpr QRgb kMenuText = 0x102030;
constexpr QRgb kPictureRed = 0xE01010;

// Drops the alpha byte: an opaque pixel reads as 0xFF3060C0 and becomes 0x3060C0, which then
// equals the constants above.
QRgb rgb(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFF;
}
QRgb rgb(QColor colour) {
    return colour.rgb() & 0xFFFFFF;
}

// The pixmap is 24 pixels square, the size on which the corner positions in the picture case rest:
// drawn at (4, 4) it ends at (27, 27).
QIcon solidIcon(QRgb colour) {
    QPixmap pixmap(24, 24);
    pixmap.fill(QColor::fromRgb(colour));
    return QIcon(pixmap);
}

// One item drawn by the style alone, at the item size the style asks for.
struct DrawnItem {
    QString text = QStringLiteral("항목");
    bool enabled = true;
    bool selected = false;
    QStyleOptionMenuItem::CheckType checkType = QStyleOptionMenuItem::NotCheckable;
    bool checked = false;
    QIcon icon;
    QStyleOptionMenuItem::MenuItemType type = QStyleOptionMenuItem::Normal;

    // Takes only the height from the style's own measurement; the width is the caller's, so checks
    // at the right edge can use fixed numbers such as 159 for the default 160.
    QImage draw(int width = 160) const {
        QStyleOptionMenuItem option;
        option.menuItemType = type;
        option.text = text;
        // The font registered for menus also decides the height, so measuring and drawing use the
        // same one.
        option.font = QApplication::font("QMenu");
        option.checkType = checkType;
        option.checked = checked;
        option.icon = icon;
        option.state = QStyle::State_None;
        if (enabled) option.state |= QStyle::State_Enabled;
        if (selected) option.state |= QStyle::State_Selected;
        // Puts known colours in the palette, so the expected tints do not depend on the desktop's
        // theme.
        option.palette.setColor(QPalette::Highlight, QColor::fromRgb(kMenuHighlight));
        option.palette.setColor(QPalette::WindowText, QColor::fromRgb(kMenuText));
        const QSize size =
            XoMenuStyle::Shared().sizeFromContents(QStyle::CT_MenuItem, &option, {}, nullptr);
        option.rect = QRect(0, 0, width, size.height());
        QImage image(option.rect.size(), QImage::Format_RGB32);
        // A new QImage holds undefined pixels. The black fill makes anything the style leaves
        // unpainted read the same in every run.
        image.fill(Qt::black);
        QPainter painter(&image);
        XoMenuStyle::Shared().drawControl(QStyle::CE_MenuItem, &option, &painter, nullptr);
        return image;
    }
};

// Applies the change to a default item and returns it, so a case names only what differs and can
// chain draw() in one expression.
template <typename Change> DrawnItem drawn(Change change) {
    DrawnItem item;
    change(item);
    return item;
}

struct XoMenuTest : ::testing::Test {
    // Initialised with the fixture, before the test body runs, because widgets and pixmaps need an
    // application object to exist first.
    QApplication& application = TestApplication();
};

TEST_F(XoMenuTest, LightenColorMovesEachChannelTowardWhiteOnlyForFactorsUpToOne) {
    // The channels cover a middle value, the lowest and the highest. With factor 0.5 they give 100
    // + 155 / 2 = 177, 0 + 255 / 2 = 127 and 255, fractions cut off. Factors outside 0 to 1, here
    // 1.5 and -0.5, return the colour unchanged instead of clamping.
    const QColor colour(100, 0, 255);
    struct Case {
        double factor;
        QColor expected;
    } cases[] = {
        {0.0, colour},  {0.5, QColor(177, 127, 255)},  {1.0, QColor(255, 255, 255)}, {1.5, colour},
        {-0.5, colour}, {0.85, QColor(231, 216, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LightenColor(colour, c.factor), c.expected) << "factor " << c.factor;
}

TEST_F(XoMenuTest, ItemsMeasureTheirTextPlusThePictureColumn) {
    XoMenu menu;
    QAction* item = menu.addAction(QStringLiteral("새 그림(&N)"));
    QAction* separator = menu.addSeparator();
    QAction* tabbed = menu.addAction(QStringLiteral("열기(&O)\tCtrl+O"));
    // Polishing can change the menu's font, so it has to happen before the metrics are taken from
    // it.
    menu.ensurePolished();
    const QFontMetrics metrics(menu.font());
    // Four pixels around the text, but never under 31, so a small font still leaves room for a
    // 24-pixel picture.
    const int height = std::max(metrics.height() + 4, 31);

    EXPECT_EQ(menu.actionGeometry(separator).height(), 3);
    EXPECT_EQ(menu.actionGeometry(item).height(), height);
    EXPECT_EQ(menu.actionGeometry(tabbed).height(), height);
    // The column is as wide as the widest item; Qt adds the widest accelerator to it, an
    // item with one keeps it 24 pixels from the right edge, one without keeps 20 free for
    // the submenu arrow.
    const int expected = std::max(metrics.horizontalAdvance(QStringLiteral("새 그림(&N)")) + 20,
                                  metrics.horizontalAdvance(QStringLiteral("열기(&O) ")) + 24) +
                         39 + metrics.horizontalAdvance(QStringLiteral("Ctrl+O"));
    EXPECT_EQ(menu.actionGeometry(item).width(), expected);

    // Asks the style directly, without the menu's layout, which would stretch each item to the
    // column. A separator wants a width of 1; a normal item without an accelerator wants its text
    // plus 39 on the left and 20 on the right.
    QStyleOptionMenuItem option;
    option.menuItemType = QStyleOptionMenuItem::Separator;
    EXPECT_EQ(XoMenuStyle::Shared().sizeFromContents(QStyle::CT_MenuItem, &option, {}, &menu),
              QSize(1, 3));
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.font = menu.font();
    option.text = QStringLiteral("&Wide item");
    EXPECT_EQ(XoMenuStyle::Shared().sizeFromContents(QStyle::CT_MenuItem, &option, {}, &menu),
              QSize(metrics.horizontalAdvance(option.text) + 39 + 20, height));
}

TEST_F(XoMenuTest, TickHasSevenStrokesTwoOrThreePixelsTall) {
    // Offset of each stroke's top pixel from the mark's origin, left to right: the tick falls to 4
    // at the third stroke and rises to 0 at the last.
    const int tops[7] = {2, 3, 4, 3, 2, 1, 0};
    for (bool narrow : {true, false}) {
        QImage image(12, 12, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        XoMenuStyle::DrawTick(painter, 2, 3, Qt::black, narrow);
        // Painting must be over before the pixels are read; otherwise the painter would stay
        // active on the image until the end of the loop body.
        painter.end();
        for (int column = 0; column < 12; ++column) {
            for (int row = 0; row < 12; ++row) {
                const int stroke = column - 2;
                // The range test has to come before tops[stroke]: column 0 gives stroke -2, which
                // would index outside the array. For stroke 2 the origin row 3 plus 4 gives rows 7
                // and 8 when narrow, and 7 to 9 when not.
                const bool inside = stroke >= 0 && stroke < 7 && row >= 3 + tops[stroke] &&
                                    row < 3 + tops[stroke] + (narrow ? 2 : 3);
                EXPECT_EQ(rgb(image, column, row), inside ? 0u : 0xFFFFFFu)
                    << "narrow " << narrow << " at " << column << "," << row;
            }
        }
    }
}

TEST_F(XoMenuTest, ItemBackgroundsAndHighlightFrame) {
    const QImage plain = DrawnItem{}.draw();
    const int h = plain.height();
    EXPECT_EQ(rgb(plain, 15, h / 2), XoMenuStyle::kPictureColumn);
    EXPECT_EQ(rgb(plain, 30, 0), XoMenuStyle::kPictureColumn);
    EXPECT_EQ(rgb(plain, 31, 0), XoMenuStyle::kItemBackground);
    EXPECT_EQ(rgb(plain, 159, h - 1), XoMenuStyle::kItemBackground);

    // The highlight makes a one-pixel frame in the full colour around a fill lightened by 0.85.
    // The fill covers the picture column too, which is why x 15 and x 150 are expected to match.
    const QImage selected = drawn([&](DrawnItem& d) { d.selected = true; }).draw();
    const QRgb sel = rgb(LightenColor(QColor::fromRgb(kMenuHighlight), 0.85));
    for (QPoint corner : {QPoint(0, 0), QPoint(159, 0), QPoint(0, h - 1), QPoint(159, h - 1),
                          QPoint(80, 0), QPoint(0, h / 2)})
        EXPECT_EQ(rgb(selected, corner.x(), corner.y()), kMenuHighlight)
            << corner.x() << "," << corner.y();
    EXPECT_EQ(rgb(selected, 15, h / 2), sel);
    EXPECT_EQ(rgb(selected, 150, h / 2), sel);

    // A disabled item never shows the highlight.
    const QImage disabled = drawn([&](DrawnItem& d) {
                                d.enabled = false;
                                d.selected = true;
                            }).draw();
    // Both corners would lie on the highlight's frame if one were drawn, so finding the resting
    // colours there shows that the selected state was ignored.
    EXPECT_EQ(rgb(disabled, 0, 0), XoMenuStyle::kPictureColumn);
    EXPECT_EQ(rgb(disabled, 159, 0), XoMenuStyle::kItemBackground);
}

TEST_F(XoMenuTest, AcceleratorEndsTwentyFourPixelsShortOfTheRightEdge) {
    const QImage image =
        drawn([](DrawnItem& d) { d.text = QStringLiteral("열기\tCtrl+O"); }).draw(200);
    // Scanning columns from left to right makes the first hit the label's left edge and the last
    // hit the accelerator's right edge. The scan starts at 31 because the picture column has
    // another colour and would count as ink.
    int firstInk = -1, lastInk = -1;
    for (int x = 31; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (rgb(image, x, y) != XoMenuStyle::kItemBackground) {
                if (firstInk < 0) firstInk = x;
                lastInk = x;
            }
    // A glyph may leave a little space before its first ink, so three pixels of slack are allowed
    // after 39.
    EXPECT_GE(firstInk, 39);
    EXPECT_LE(firstInk, 42);
    // With a width of 200 the accelerator's box ends before x 176, so 175 is the last column it
    // may touch. The lower bound of 172 allows for space on the glyph's right side.
    EXPECT_LE(lastInk, 200 - 24 - 1);
    EXPECT_GE(lastInk, 200 - 24 - 4);
}

TEST_F(XoMenuTest, SeparatorDrawsTheColumnAndALineFromLeftPlus38) {
    const QImage image = drawn([](DrawnItem& d) {
                             d.text.clear();
                             d.type = QStyleOptionMenuItem::Separator;
                         }).draw();
    ASSERT_EQ(image.height(), 3);
    EXPECT_EQ(rgb(image, 10, 1), XoMenuStyle::kPictureColumn);
    EXPECT_EQ(rgb(image, 37, 1), XoMenuStyle::kItemBackground);
    // Only a difference from the background is checked: the line's start at 38 and its reach to
    // the last pixel matter here, not its colour.
    EXPECT_NE(rgb(image, 38, 1), XoMenuStyle::kItemBackground);
    EXPECT_NE(rgb(image, 159, 1), XoMenuStyle::kItemBackground);
}

TEST_F(XoMenuTest, CheckedItemWithoutPictureGetsABoxWithATickOrADot) {
    const int tops[7] = {2, 3, 4, 3, 2, 1, 0};
    for (bool selected : {false, true}) {
        const QImage image = drawn([&](DrawnItem& d) {
                                 d.selected = selected;
                                 d.checkType = QStyleOptionMenuItem::NonExclusive;
                                 d.checked = true;
                             }).draw();
        const int h = image.height();
        // On a selected item the box is lightened less than the row around it, 0.55 against 0.85,
        // so it still stands out from the highlight.
        const QRgb box = rgb(LightenColor(QColor::fromRgb(kMenuHighlight), selected ? 0.55 : 0.85));
        EXPECT_EQ(rgb(image, 1, 1), kMenuHighlight);
        EXPECT_EQ(rgb(image, 28, h - 2), kMenuHighlight);
        EXPECT_EQ(rgb(image, 3, 3), box);
        // The cell is 28 wide, so the mark starts at 1 + 28 / 2 - 3.
        const int x = 12, y = 1 + (h - 2) / 2 - 3;
        // Two text-coloured pixels followed by one of the box colour show that the narrow tick is
        // the one used. At height 31, y is 1 + 14 - 3 = 12, so stroke 2 covers rows 16 and 17 and
        // row 18 is box again.
        for (int stroke = 0; stroke < 7; ++stroke) {
            EXPECT_EQ(rgb(image, x + stroke, y + tops[stroke]), kMenuText) << stroke;
            EXPECT_EQ(rgb(image, x + stroke, y + tops[stroke] + 1), kMenuText) << stroke;
            EXPECT_EQ(rgb(image, x + stroke, y + tops[stroke] + 2), box) << stroke;
        }
    }
    const QImage radio = drawn([&](DrawnItem& d) {
                             d.checkType = QStyleOptionMenuItem::Exclusive;
                             d.checked = true;
                         }).draw();
    const int y = 1 + (radio.height() - 2) / 2 - 3;
    EXPECT_EQ(rgb(radio, 12 + 3, y + 3), kMenuText);
    EXPECT_NE(rgb(radio, 12 + 6, y + 3), kMenuText);

    // Being checkable is not enough for a box: while unchecked, the pixel where the frame's corner
    // would be keeps the column's colour.
    const QImage unchecked =
        drawn([&](DrawnItem& d) { d.checkType = QStyleOptionMenuItem::NonExclusive; }).draw();
    EXPECT_EQ(rgb(unchecked, 1, 1), XoMenuStyle::kPictureColumn);
}

TEST_F(XoMenuTest, PicturesSitInTheColumnAndKeepTheirColoursWhenDisabled) {
    const QIcon red = solidIcon(kPictureRed);
    // 31 high: the picture's origin is (4, 4).
    const QImage resting = drawn([&](DrawnItem& d) { d.icon = red; }).draw();
    ASSERT_EQ(resting.height(), 31);
    EXPECT_EQ(rgb(resting, 4, 4), kPictureRed);
    EXPECT_EQ(rgb(resting, 27, 27), kPictureRed);
    EXPECT_EQ(rgb(resting, 3, 3), XoMenuStyle::kPictureColumn);
    EXPECT_EQ(rgb(resting, 28, 28), XoMenuStyle::kPictureColumn);

    // Hovered: the shadow one pixel down-right, the picture one pixel up-left.
    const QImage hovered = drawn([&](DrawnItem& d) {
                               d.selected = true;
                               d.icon = red;
                           }).draw();
    // The raised picture covers 3 to 26 and the shadow 5 to 28, so the pixel at 28 can come only
    // from the shadow, which is expected in the picture's own red.
    EXPECT_EQ(rgb(hovered, 3, 3), kPictureRed);
    EXPECT_EQ(rgb(hovered, 28, 28), kPictureRed);
    EXPECT_EQ(rgb(hovered, 2, 2), rgb(LightenColor(QColor::fromRgb(kMenuHighlight), 0.85)));

    const QImage checked = drawn([&](DrawnItem& d) {
                               d.checkType = QStyleOptionMenuItem::NonExclusive;
                               d.checked = true;
                               d.icon = red;
                           }).draw();
    // A checked picture moves up-left to 3 to 26 but casts no shadow: 27 already shows the box's
    // fill, and x 28 is the right side of its frame.
    EXPECT_EQ(rgb(checked, 1, 1), kMenuHighlight);
    EXPECT_EQ(rgb(checked, 3, 3), kPictureRed);
    EXPECT_EQ(rgb(checked, 27, 27), rgb(LightenColor(QColor::fromRgb(kMenuHighlight), 0.85)));
    EXPECT_EQ(rgb(checked, 28, 28), kMenuHighlight);

    const QImage disabled = drawn([&](DrawnItem& d) {
                                d.enabled = false;
                                d.icon = red;
                            }).draw();
    // QIcon normally fades a pixmap asked for in disabled mode; the full red at a corner and in
    // the middle shows that this does not happen here.
    EXPECT_EQ(rgb(disabled, 4, 4), kPictureRed);
    EXPECT_EQ(rgb(disabled, 16, 16), kPictureRed);
}

TEST_F(XoMenuTest, OpenMenuShowsTheTintsAndTheLabelAtLeftPlus39) {
    XoMenu menu;
    QPalette palette = menu.palette();
    // Set on the menu itself, since here the style gets its palette from the widget and not from a
    // DrawnItem.
    palette.setColor(QPalette::WindowText, QColor::fromRgb(kMenuText));
    menu.setPalette(palette);
    QAction* item = menu.addAction(QStringLiteral("IIII"));
    menu.addAction(QStringLiteral("둘째"));
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QImage image = menu.grab().toImage();
    const QRect r = menu.actionGeometry(item);
    EXPECT_EQ(rgb(image, r.left() + 10, r.center().y()), XoMenuStyle::kPictureColumn);
    EXPECT_EQ(rgb(image, r.left() + 35, r.center().y()), XoMenuStyle::kItemBackground);
    int firstInk = -1;
    // The break leaves only the inner loop; the firstInk test in the outer condition ends the
    // search at the leftmost column with ink.
    for (int x = r.left() + 31; x <= r.right() && firstInk < 0; ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (rgb(image, x, y) != XoMenuStyle::kItemBackground) {
                firstInk = x;
                break;
            }
    EXPECT_GE(firstInk, r.left() + 39);
    EXPECT_LE(firstInk, r.left() + 42);
    menu.close();
}

TEST_F(XoMenuTest, TypedLetterRunsTheFirstItemHoldingIt) {
    XoMenu menu;
    QAction* first = menu.addAction(QStringLiteral("새 그림(&N)"));
    QAction* second = menu.addAction(QStringLiteral("&next"));
    QAction* hidden = menu.addAction(QStringLiteral("&Open"));
    QAction* open = menu.addAction(QStringLiteral("열기(&O)"));
    hidden->setVisible(false);

    // The first two items share N and the earlier one wins, in either case of the letter. O passes
    // over the hidden item, and x finds nothing because in "next" it does not follow the
    // ampersand.
    EXPECT_EQ(XoMenu::FindMnemonic(u'n', menu), first);
    EXPECT_EQ(XoMenu::FindMnemonic(u'N', menu), first);
    EXPECT_EQ(XoMenu::FindMnemonic(u'o', menu), open);
    EXPECT_EQ(XoMenu::FindMnemonic(u'x', menu), nullptr);

    QSignalSpy firstRuns(first, &QAction::triggered);
    QSignalSpy secondRuns(second, &QAction::triggered);
    QSignalSpy openRuns(open, &QAction::triggered);
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // A letter no item holds must leave the menu open and run nothing, so the next key still
    // reaches the same popup.
    QTest::keyClick(&menu, Qt::Key_X, Qt::NoModifier);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(firstRuns.count() + secondRuns.count() + openRuns.count(), 0);
    // Qt's own menu only moves the highlight when several items share a mnemonic; here the first
    // item runs at once and the menu closes.
    QTest::keyClick(&menu, Qt::Key_N, Qt::ShiftModifier);
    EXPECT_EQ(firstRuns.count(), 1);
    EXPECT_EQ(secondRuns.count(), 0);
    EXPECT_FALSE(menu.isVisible());

    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::keyClick(&menu, Qt::Key_O);
    EXPECT_EQ(openRuns.count(), 1);
}

TEST_F(XoMenuTest, CommandsTakePicturesFromTheMapAndContextMenusOnlyOnceGiven) {
    EXPECT_EQ(XoMenu::CommandIconNumber(Cmd::kRectSelection), Icon::kRectSelection);
    EXPECT_EQ(XoMenu::CommandIconNumber(Cmd::kAppExit), Icon::kAppExit);
    EXPECT_EQ(XoMenu::CommandIconNumber(Cmd::kFlattenImage), Icon::kFlattenImage);
    // A command outside the map uses its own number as its picture number.
    EXPECT_EQ(XoMenu::CommandIconNumber(1501), 1501);

    // The commands passed in are left out of the result and the rest keep the map's order; 9999
    // matches no entry and changes nothing. The count of 66 has to follow whenever a command is
    // added to the map or removed from it.
    const int bar[] = {Cmd::kFreeSelection, Cmd::kFlattenImage, 9999};
    const std::vector<int> others = XoMenu::OtherMappedCommands(bar);
    EXPECT_EQ(others.size(), 66u);
    EXPECT_EQ(others.front(), Cmd::kRectSelection);
    EXPECT_EQ(others[1], Cmd::kMagicWand);
    EXPECT_EQ(others.back(), Cmd::kAppExit);
    EXPECT_EQ(std::count(others.begin(), others.end(), Cmd::kFlattenImage), 0);

    auto command = [](QMenu& menu, int id) {
        auto* action = new QAction(QString::number(id), &menu);
        action->setData(id); // as the menu builders do: the command is known when it is added
        menu.addAction(action);
        return action;
    };
    XoMenu earlyContext; // built before the frame's menus have pictures
    QAction* early = command(earlyContext, Cmd::kFreeSelection);

    XoMenu frameMenu;
    auto* sub = new XoMenu(QStringLiteral("sub"), &frameMenu);
    frameMenu.addMenu(sub);
    QAction* mapped = command(*sub, Cmd::kFreeSelection);
    QAction* ownNumber = command(frameMenu, 1501);
    QAction* noIcon = command(frameMenu, 1502);
    QAction* notListed = command(frameMenu, Cmd::kMagicWand);
    std::vector<int> loaded;
    const int list[] = {Cmd::kFreeSelection, 1501, 1502, Cmd::kColorAdjust};
    // The loader is called with picture numbers, not command ids, in the order of the list, and
    // only for commands that an item in this menu or its submenus carries.
    frameMenu.ImportCommandIcons(list, [&](int number) {
        loaded.push_back(number);
        return number == 1502 ? QIcon() : solidIcon(kPictureRed);
    });
    // The colour adjustment is in no item, so nothing is loaded for it.
    EXPECT_EQ(loaded, (std::vector<int>{Icon::kFreeSelection, 1501, 1502}));
    EXPECT_FALSE(sub->Picture(mapped).isNull());
    EXPECT_FALSE(frameMenu.Picture(ownNumber).isNull());
    // Two ways to stay without a picture: the loader returned a null icon for 1502, and the magic
    // wand has an item but is not in the list.
    EXPECT_TRUE(frameMenu.Picture(noIcon).isNull());
    EXPECT_TRUE(frameMenu.Picture(notListed).isNull());

    // The import does not reach back to a menu filled before it. An item added afterwards gets its
    // picture at once, without an import on its own menu, but only for commands that were given
    // one.
    EXPECT_TRUE(earlyContext.Picture(early).isNull());
    XoMenu lateContext;
    EXPECT_FALSE(lateContext.Picture(command(lateContext, Cmd::kFreeSelection)).isNull());
    EXPECT_FALSE(lateContext.Picture(command(lateContext, 1501)).isNull());
    EXPECT_TRUE(lateContext.Picture(command(lateContext, 1502)).isNull());
    EXPECT_TRUE(lateContext.Picture(command(lateContext, Cmd::kMagicWand)).isNull());
}

TEST_F(XoMenuTest, CommandActionsBuildEveryMenuAsAnXoMenu) {
    CommandRouter router;
    // An empty route is enough, since the menus are only built and none of their commands is run.
    router.SetRoute([] { return std::vector<CommandTarget*>{}; });
    CommandActions actions(router, nullptr);
    QMenuBar bar;
    actions.BuildMainMenu(&bar);
    ASSERT_FALSE(bar.actions().isEmpty());
    int menus = 0;
    // Held in a std::function so that it can call itself for submenus; a lambda stored with auto
    // could not name itself.
    std::function<void(QMenu*)> visit = [&](QMenu* menu) {
        EXPECT_NE(qobject_cast<XoMenu*>(menu), nullptr) << menu->title().toStdString();
        ++menus;
        for (QAction* action : menu->actions())
            if (action->menu()) visit(action->menu());
    };
    for (QAction* top : bar.actions())
        visit(top->menu());
    // More menus than entries in the bar means the walk really went down into submenus. It is
    // checked before the popup is visited, which would add to the count.
    EXPECT_GT(menus, bar.actions().size());
    // Built without a parent, so no other object deletes the popup and the pointer has to own it.
    std::unique_ptr<QMenu> popup(actions.BuildPopup(MenuId::kViewPopup, nullptr));
    ASSERT_NE(popup, nullptr);
    visit(popup.get());
}

} // namespace
