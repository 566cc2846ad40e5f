#include "QtTestApp.h"

#include "platform/qt/FontAliases.h"
#include "shell/CommandRouter.h"
#include "shell/qt/CommandActions.h"

#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <string>

namespace {

// Pixels of text, also of a disabled item: darker than every background the menu paints.
bool isInk(QRgb pixel) {
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel) < 3 * 230;
}

// Every item of the menu and of its submenus, drawn with the Korean faces the program
// installs, keeps its text clear of the right edge.
void expectTextClearOfTheRightEdge(QMenu& menu, const std::string& path) {
    menu.ensurePolished();
    menu.adjustSize();
    const QImage picture = menu.grab().toImage();
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || !action->isVisible() || action->text().isEmpty()) continue;
        const std::string where = path + " > " + action->text().toStdString();
        if (QMenu* sub = action->menu()) {
            expectTextClearOfTheRightEdge(*sub, where);
            continue;
        }
        const QRect item = menu.actionGeometry(action);
        int rightmostInk = -1;
        for (int y = item.top() + 2; y < item.bottom() - 1; ++y)
            for (int x = item.left() + 40; x <= item.right(); ++x)
                if (isInk(picture.pixel(x, y))) rightmostInk = std::max(rightmostInk, x);
        ASSERT_GE(rightmostInk, 0) << where << ": no text drawn";
        EXPECT_LE(rightmostInk, item.right() - 12) << where;
    }
}

TEST(MenuTextFit, NoMenuItemRunsIntoTheRightEdge) {
    ASSERT_TRUE(LoadFontAliases(std::string(BRISCA_SOURCE_DIR) + "/res/fonts.conf"));
    TestApplication();
    QMainWindow window;
    CommandRouter router;
    router.SetRoute([] { return std::vector<CommandTarget*>{}; });
    CommandActions actions(router, &window);
    actions.BuildMainMenu(window.menuBar());
    int menus = 0;
    for (QAction* top : window.menuBar()->actions())
        if (QMenu* menu = top->menu()) {
            ++menus;
            expectTextClearOfTheRightEdge(*menu, top->text().toStdString());
        }
    EXPECT_GE(menus, 8);
}

} // namespace
