/*
 * Checks the pictures and cursors loaded by number from the folder that BRISCA_HOME names, and the
 * menus and command lists that use them. The fixture points the variable at the repository's res
 * folder, and the failure and hot spot tests then switch it to a scratch folder holding files they
 * wrote. Most checks turn a pixmap into an ARGB image and count or compare its pixels. Besides the
 * variable, the tests share the command-to-icon table of XoMenuStyle::Shared(), so teardown clears
 * both and a test may run in any order.
 */
#include "QtTestApp.h"

#include "TestSupport.h"
#include "res/CommandIds.h"
#include "res/ResourceIds.h"
#include "shell/CommandRouter.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/CommandActions.h"
#include "shell/qt/ViewCursors.h"
#include "shell/qt/XoMenu.h"

#include <QAction>
#include <QImage>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Tool buttons (normal and pressed), panel buttons, the dialog bar, the command-to-icon
// map, and the thumbnail browser's folder.
const std::vector<int> kIcons = {
    2543, 2567, 4640, 2545, 2546, 2573, 3389, 2562, 2558, 2556, 2554, 2551, 2550, 2564, 2547, 4658,
    4151, 4122, 4132, 4641, 4131, 3439, 3407, 4137, 4128, 2559, 4123, 4124, 4125, 3425, 4126, 4130,
    4659, 4139, 4140, 4144, 4146, 4142, 4147, 4141, 4148, 4143, 4145, 3481, 4149, 3307, 2536, 2535,
    2540, 4662, 2542, 2541, 3312, 2586, 2555, 2565, 2566, 2570, 4154, 4843, 4846, 2715, 2615, 2518,
    4601, 3468, 2114, 2569, 2581, 2524, 4706, 2544, 2557, 2561, 2560, 2572, 3373, 4642, 2519, 1118,
    2582, 2583, 2182, 2181, 2580, 2188, 2571, 3196, 2721, 3367, 3480, 3396, 3433, 2588, 4120, 4602,
    4656, 4669, 2577, 2578, 2575, 2576, 2590, 4657, 2553, 4665, 2143,
};

// Pressed icon → its normal icon.
const std::vector<std::pair<int, int>> kPressed = {
    {4122, 2543}, {4132, 2567}, {4641, 4640}, {4131, 2545}, {3439, 2546}, {3407, 2573},
    {4137, 3389}, {4128, 2562}, {2559, 2558}, {4123, 2556}, {4124, 2554}, {4125, 2551},
    {3425, 2550}, {4126, 2564}, {4130, 2547}, {4659, 4658}, {4140, 4139}, {4146, 4144},
    {4147, 4142}, {4148, 4141}, {4145, 4143},
};

const std::vector<int> kCursors = {
    CursorId::kProgram,    CursorId::kText,    CursorId::kPointHandle, CursorId::kMove,
    CursorId::kColourPick, CursorId::kStretch, CursorId::kZoom,        CursorId::kEraser,
    CursorId::kFrameSize,  CursorId::kBalloon};

// The strip's 625 is 25 cells of 25 pixels, which the history test relies on. A number added to
// kIcons is taken as 24 x 24 unless it gets a line here.
QSize ownSize(int number) {
    if (number == 4665) return {48, 48};
    if (number == 2143) return {625, 23};
    return {24, 24};
}

// QRect's bottom() and right() are the last row and column inside it, hence <=. The area must lie
// within the image, since pixel() is not valid outside it. Alpha has to pass 128, so the faint
// half of a smoothed edge does not count.
int opaquePixels(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

bool hasDarkPixel(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The alpha test comes first because a transparent pixel usually reads as black. The
            // sum runs to 765: a grey of 60 gives 180 and counts as dark, one of 70 gives 210 and
            // does not.
            if (qAlpha(p) > 200 && qRed(p) + qGreen(p) + qBlue(p) < 200) return true;
        }
    return false;
}

// One common format lets images be compared with == and pixel by pixel, whatever format the pixmap
// hands out. A null pixmap stays a null image.
QImage argb(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

class ArtworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first pixmap is made.
        TestApplication();
        UseResources(std::string(BRISCA_SOURCE_DIR) + "/res");
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a folder left set would reach the tests
        // that run later.
        unsetenv("BRISCA_HOME");
        // The menu test fills the shared command-to-icon table; other tests expect it empty.
        for (int resource : {kBarCommandsResource, kOtherCommandsResource})
            for (int command : ToolBarCommands(resource))
                XoMenuStyle::Shared().SetCommandIcon(command, QIcon());
    }
    static void UseResources(const std::string& folder) {
        // The last argument overwrites, which a test needs when it changes the folder that SetUp
        // has already set.
        setenv("BRISCA_HOME", folder.c_str(), 1);
    }
};

TEST_F(ArtworkTest, EveryListedIconLoadsAtItsOwnSizeWithAnOutline) {
    for (int number : kIcons) {
        SCOPED_TRACE(number);
        const QPixmap pixmap = ArtPixmap(number);
        // An ASSERT ends the whole test, not just this round of the loop, so the trace above tells
        // which number stopped it.
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), ownSize(number));
        const QImage image = argb(pixmap);
        EXPECT_GT(opaquePixels(image, image.rect()), 16);
        EXPECT_TRUE(hasDarkPixel(image));
        const QIcon icon = ArtIcon(number);
        ASSERT_FALSE(icon.isNull());
        EXPECT_FALSE(icon.pixmap(ownSize(number)).isNull());
    }
}

TEST_F(ArtworkTest, APressedIconIsItsNormalPictureOnAPressedGround) {
    for (const auto& [pressed, normal] : kPressed) {
        SCOPED_TRACE(pressed);
        const QImage down = argb(ArtPixmap(pressed));
        const QImage up = argb(ArtPixmap(normal));
        ASSERT_FALSE(down.isNull());
        ASSERT_FALSE(up.isNull());
        // Without this, a pressed file that merely copies the normal one could pass the pixel
        // comparison below.
        EXPECT_NE(down, up);
        // The ground fills the button, and the normal picture's solid pixels show on it as
        // they are (a few where smoothed edges overlap may blend differently).
        EXPECT_EQ(opaquePixels(down, down.rect()), 24 * 24);
        int same = 0, drawn = 0;
        // Rows and columns 1 to 22 leave out the outermost pixel on each side, so the button's
        // edge is not compared.
        for (int y = 1; y < 23; ++y)
            for (int x = 1; x < 23; ++x) {
                // A partly transparent pixel takes on some of the ground's colour, so only fully
                // opaque ones can be expected unchanged.
                if (qAlpha(up.pixel(x, y)) < 255) continue;
                ++drawn;
                same += up.pixel(x, y) == down.pixel(x, y);
            }
        // A share of 97 percent without division: with 200 solid pixels drawn, at least 194 must
        // be the same.
        EXPECT_GE(same * 100, drawn * 97);
    }
}

TEST_F(ArtworkTest, TheHistoryStripHasTwentyFiveDistinctCells) {
    const QImage strip = argb(ArtPixmap(2143));
    // The cells are cut at fixed offsets, so the size has to be right first; the last cell covers
    // x from 600 to 624.
    ASSERT_EQ(strip.size(), QSize(25 * 25, 23));
    std::vector<QImage> cells;
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE(i);
        const QRect cell(25 * i, 0, 25, 23);
        EXPECT_GT(opaquePixels(strip, cell), 25);
        cells.push_back(strip.copy(cell));
    }
    // Starting j after i compares each pair once, 300 pairs for 25 cells.
    for (int i = 0; i < 25; ++i)
        for (int j = i + 1; j < 25; ++j)
            EXPECT_NE(cells[i], cells[j]) << i << " and " << j;
}

TEST_F(ArtworkTest, EveryListedCursorLoadsWithItsHotSpotOnThePicture) {
    for (int number : kCursors) {
        SCOPED_TRACE(number);
        ASSERT_TRUE(HasArtCursor(number));
        const QCursor cursor = ArtCursor(number);
        // A cursor made from a picture reports this shape; the missing ones below report the arrow
        // instead.
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
        const QImage image = argb(cursor.pixmap());
        ASSERT_EQ(image.size(), QSize(32, 32));
        const QPoint spot = cursor.hotSpot();
        ASSERT_TRUE(image.rect().contains(spot)) << spot.x() << "," << spot.y();
        // The spot is where the picture points: something is drawn within two pixels.
        EXPECT_GT(opaquePixels(image, QRect(spot - QPoint(2, 2), QSize(5, 5)) & image.rect()), 0);
        // The canvas view takes the loaded picture, not its drawn stand-in.
        EXPECT_EQ(ViewCursor(number).hotSpot(), spot);
        EXPECT_EQ(argb(ViewCursor(number).pixmap()), image);
    }
}

TEST_F(ArtworkTest, MissingOrBrokenFilesGiveNoPicture) {
    ScratchDir home;
    const std::string icons = home.File("icons"), cursors = home.File("cursors");
    std::filesystem::create_directories(icons);
    std::filesystem::create_directories(cursors);
    WriteFileBytes(icons + "/1.svg", {'n', 'o', 't', ' ', 's', 'v', 'g'});
    WriteFileBytes(icons + "/2.svg", {});
    // Well-formed SVG, unlike the files above, but with no area to draw on.
    const std::string noSize =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"0\"/>";
    WriteFileBytes(icons + "/3.svg", std::vector<uint8_t>(noSize.begin(), noSize.end()));
    std::filesystem::create_directories(icons + "/4.svg"); // a folder, not a file
    WriteFileBytes(cursors + "/5.svg", {'<', 's', 'v', 'g'});
    // From here on the loaders must look in the scratch folder, no longer in res.
    UseResources(home.Path());

    // 2543 is in kIcons and loads from res, so a null result here shows that the lookup follows
    // the folder now set.
    for (int number : {1, 2, 3, 4, 9999, -1, 2543}) {
        SCOPED_TRACE(number);
        EXPECT_TRUE(ArtPixmap(number).isNull());
        EXPECT_TRUE(ArtIcon(number).isNull());
    }
    for (int number : {5, 9999, 1110}) {
        SCOPED_TRACE(number);
        EXPECT_FALSE(HasArtCursor(number));
        EXPECT_TRUE(ArtCursor(number).pixmap().isNull());
        EXPECT_EQ(ArtCursor(number).shape(), Qt::ArrowCursor);
    }
    // Here even the home folder does not exist, not just the files in it.
    UseResources(home.File("nowhere"));
    EXPECT_TRUE(ArtPixmap(2543).isNull());
    EXPECT_FALSE(HasArtCursor(CursorId::kProgram));
}

TEST_F(ArtworkTest, HotSpotsComeFromTheTableAndStayOnThePicture) {
    ScratchDir home;
    const std::string cursors = home.File("cursors");
    std::filesystem::create_directories(cursors);
    // A picture filled to its edges, so that every spot from (0, 0) to (31, 31) lies on something
    // drawn.
    const std::string picture =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\">"
        "<rect width=\"32\" height=\"32\" fill=\"#000\"/></svg>";
    for (int number : {1, 2, 3, 4, 5})
        WriteFileBytes(cursors + "/" + std::to_string(number) + ".svg",
                       std::vector<uint8_t>(picture.begin(), picture.end()));
    // The rows cover a comment line, a blank line, indentation and a trailing comment, besides the
    // good and bad numbers.
    const std::string table = "# number x y\n1 3 29\n2 40 -5\n3 7\n4 a b\n\n  5  0 31   # last\n";
    WriteFileBytes(cursors + "/hotspots.txt", std::vector<uint8_t>(table.begin(), table.end()));
    UseResources(home.Path());

    // Each axis is limited on its own to 0 to 31, so 40 becomes 31 and -5 becomes 0. The middle is
    // 32 / 2 = 16.
    const struct {
        int number;
        QPoint spot;
    } cases[] = {
        {1, {3, 29}},  // as listed
        {2, {31, 0}},  // outside: the nearest pixel of the picture
        {3, {16, 16}}, // a short row counts as none: the middle
        {4, {16, 16}}, // so does one that is not numbers
        {5, {0, 31}},  // spaces and a comment around the numbers
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // The picture alone decides whether a cursor exists; an unusable row in the table costs
        // only its hot spot.
        ASSERT_TRUE(HasArtCursor(c.number));
        EXPECT_EQ(ArtCursor(c.number).hotSpot(), c.spot);
    }
}

TEST_F(ArtworkTest, TheTwoCommandListsSplitTheMapAfterTheBarsButtons) {
    const std::span<const int> bar = ToolBarCommands(kBarCommandsResource);
    const std::span<const int> others = ToolBarCommands(kOtherCommandsResource);
    // The size is settled before the fixed indexes below are read.
    ASSERT_EQ(bar.size(), 44u);
    EXPECT_EQ(bar.front(), 57600);
    EXPECT_EQ(bar[3], 1475);
    EXPECT_EQ(bar[27], 2074); // the last of the first row
    EXPECT_EQ(bar[28], 1384); // the foreground swatch starts the second
    EXPECT_EQ(bar.back(), 5009);
    EXPECT_TRUE(ToolBarCommands(1032).empty());

    // The second list must equal what the map holds beyond the bar's commands, in the same order
    // too.
    const std::vector<int> expected = XoMenu::OtherMappedCommands(bar);
    EXPECT_EQ(std::vector<int>(others.begin(), others.end()), expected);
    EXPECT_EQ(others.size(), 35u);
    EXPECT_EQ(others.front(), 1343);
    EXPECT_EQ(others.back(), 57665);
    // Every command of either list that the map names has its picture.
    for (std::span<const int> list : {bar, others})
        for (int command : list) {
            const int number = XoMenu::CommandIconNumber(command);
            // CommandIconNumber gives back the command itself when the map has no entry, and such
            // a command need not have a picture.
            if (number == command) continue;
            EXPECT_FALSE(ArtIcon(number).isNull()) << command << " -> " << number;
        }
}

TEST_F(ArtworkTest, TheFramesMenusShowThePicturesOfTheMappedCommands) {
    CommandRouter router;
    // An empty route: the menus are built with no target to answer for their commands.
    router.SetRoute([] { return std::vector<CommandTarget*>{}; });
    CommandActions actions(router, nullptr);
    QMenuBar bar;
    actions.BuildMainMenu(&bar);
    // Needs the finished menus. It also fills the shared table that the context menu below draws
    // on and TearDown empties.
    ImportMenuPictures(bar);

    std::set<int> pictured;
    XoMenu* fileMenu = nullptr;
    QAction* open = nullptr;
    // A std::function rather than auto, because the lambda calls itself for submenus.
    std::function<void(XoMenu*)> visit = [&](XoMenu* menu) {
        for (QAction* action : menu->actions()) {
            // An action without a submenu gives a null menu, the cast stays null, and the action
            // is checked as a command.
            if (auto* sub = qobject_cast<XoMenu*>(action->menu())) {
                visit(sub);
                continue;
            }
            if (action->isSeparator()) continue;
            const int command = action->data().toInt();
            const int number = XoMenu::CommandIconNumber(command);
            SCOPED_TRACE(command);
            // Mapped commands have pictures; the rest only where a file of their own exists.
            EXPECT_EQ(menu->Picture(action).isNull(), ArtPixmap(number).isNull());
            if (number != command) {
                EXPECT_FALSE(menu->Picture(action).isNull());
            }
            if (!menu->Picture(action).isNull()) pictured.insert(command);
            if (command == Cmd::kFileOpen) {
                fileMenu = menu;
                open = action;
            }
        }
    };
    for (QAction* action : bar.actions())
        if (auto* menu = qobject_cast<XoMenu*>(action->menu())) visit(menu);
    // Guards against a walk that found few or no actions, where the checks inside would pass
    // without testing much.
    EXPECT_GT(pictured.size(), 30u);

    // A context menu made afterwards takes the pictures from the shared table.
    QMenu* context = actions.BuildPopup(MenuId::kViewPopup, &bar);
    ASSERT_NE(context, nullptr);
    auto* contextMenu = qobject_cast<XoMenu*>(context);
    ASSERT_NE(contextMenu, nullptr);
    for (QAction* action : contextMenu->actions()) {
        const int command = action->data().toInt();
        // An action without data reads as 0, so submenus and the like are passed over.
        if (command && !action->isSeparator()) {
            EXPECT_EQ(contextMenu->Picture(action).isNull(), !pictured.count(command)) << command;
        }
    }

    // On screen: the open item's picture column shows the folder's yellow.
    ASSERT_NE(fileMenu, nullptr);
    // popup() returns at once, where exec() would block; the wait that follows lets the menu reach
    // the screen before it is grabbed.
    fileMenu->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fileMenu));
    const QImage shot = fileMenu->grab().toImage();
    const QRect item = fileMenu->actionGeometry(open);
    int yellow = 0;
    for (int y = item.top(); y <= item.bottom(); ++y)
        for (int x = 0; x < XoMenuStyle::kColumnWidth; ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Low blue is what tells yellow from a light background: (255, 200, 80) counts, (240,
            // 240, 240) does not.
            yellow += c.red() > 200 && c.green() > 150 && c.blue() < 120;
        }
    EXPECT_GT(yellow, 20);
    fileMenu->hide();
}

} // namespace
