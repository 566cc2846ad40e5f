/*
 * Checks the frame's free-standing rules: which tools an open panel admits and how buttons, panels
 * and previews follow, then document serials, file extensions, ellipse points, cursors, dialog
 * numbers and launch folders. SelectTool returns its outcome as a ToolChange and PanelsAfter works
 * out the panels left open, so the tests compare plain values. Several of the other rules are
 * checked through tables of input and expected result.
 */
#include "shell/FrameHelpers.h"
#include "platform/IntegerText.h"
#include "shell/ToolRules.h"

#include "document/FileTypes.h"
#include "image/FormatTable.h"
#include "image/ZuGrim.h"
#include "platform/Locations.h"
#include "platform/Utf.h"
#include "TestSupport.h"
#include "res/CommandIds.h"
#include "res/ResourceIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace ToolId;

// Goes through the whole icon list, since a change may set one button more than once and the last
// entry decides what is seen. A result of 0 means the change does not touch the button.
int pressedIconOf(const ToolChange& change, ToolButtonGroup group, int commandId) {
    const int button = FindToolButton(group, commandId);
    int icon = 0;
    for (const ButtonIcon& set : change.icons)
        if (set.group == group && set.button == button) icon = set.icon; // the last one wins
    return icon;
}

// The button found is used directly as an index, so commandId must belong to the group.
int normalIconOf(ToolButtonGroup group, int commandId) {
    return ToolButtons(group)[static_cast<size_t>(FindToolButton(group, commandId))].normalIcon;
}

TEST(SelectTool, PathPanelAdmitsOnlyPathToolsPolygonSelectionAndZoom) {
    const ToolPanels pathOpen{.path = true};
    struct Case {
        int id;
        bool accepted;
        bool pathPanelStays;
    };
    // Polygon selection is the one accepted tool here that closes the path panel; the zoom and
    // path tools leave it open.
    const Case cases[] = {
        {kBrush, false, true},           {kRectSelection, false, true},
        {kFreeTransformDistort, false, true}, {kFlatten, false, true},
        {kZoomIn, true, true},           {kZoomOut, true, true},
        {kMakePath, true, true},         {kPathNoMouse, true, true},
        {kPolygonSelection, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ToolChange change = SelectTool(c.id, pathOpen);
        EXPECT_EQ(change.accepted, c.accepted);
        EXPECT_EQ(PanelsAfter(pathOpen, change).path, c.pathPanelStays);
        // A refusal must leave no trace, or the buttons would show a tool that is not in force.
        if (!c.accepted) {
            EXPECT_TRUE(change.icons.empty()); // the brush button keeps its normal look
            EXPECT_FALSE(change.focusActiveView);
        }
    }
}

TEST(SelectTool, FreeTransformPanelAdmitsOnlyItsThreeTools) {
    const ToolPanels transformOpen{.freeTransform = true};
    for (int id : {Cmd::kSettings, kBrush, kZoomIn, kPolygonSelection, kFlatten, 4249, 4253}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(SelectTool(id, transformOpen).accepted);
    }
    for (int id : {kFreeTransformFirst, kFreeTransformDistort, kFreeTransformLast}) {
        SCOPED_TRACE(id);
        const ToolChange change = SelectTool(id, transformOpen);
        EXPECT_TRUE(change.accepted);
        // Its preview goes before the panel closes.
        EXPECT_TRUE(change.restoreForFreeTransform);
        EXPECT_FALSE(PanelsAfter(transformOpen, change).freeTransform);
    }
}

TEST(SelectTool, NewToolCancelsPreviewsAndClosesThePreviousToolsPanels) {
    const ToolPanels open{.gradient = true, .rotation = true, .stretch = true, .redEye = true};
    const ToolChange change = SelectTool(kBrush, open);
    ASSERT_TRUE(change.accepted);
    // Restoring follows the panels that were open: rotation was, free transform was not. Of the
    // four open panels, gradient and rotation close while stretch and red-eye stay.
    EXPECT_TRUE(change.restoreForRotation);
    EXPECT_FALSE(change.restoreForFreeTransform);
    EXPECT_EQ(PanelsAfter(open, change), (ToolPanels{.stretch = true, .redEye = true}));
    EXPECT_TRUE(change.focusActiveView);
}

// A change carries a release of the command buttons and one command to push, where 0 pushes none.
// Resetting releases without pushing, and a refused tool does neither, so the buttons go on
// showing the tool still in use.
TEST(SelectTool, PanelCommandButtonsAreReleasedThenTheChosenOnePushed) {
    const ToolChange text = SelectTool(kText, {});
    EXPECT_TRUE(text.releaseCommandButtons);
    EXPECT_EQ(text.pushCommand, kText);
    const ToolChange reset = ResetToolButtons(kText, {});
    EXPECT_TRUE(reset.releaseCommandButtons);
    EXPECT_EQ(reset.pushCommand, 0);
    const ToolChange refused = SelectTool(kText, {.freeTransform = true});
    ASSERT_FALSE(refused.accepted);
    EXPECT_FALSE(refused.releaseCommandButtons);
    EXPECT_EQ(refused.pushCommand, 0);
}

TEST(SelectTool, ChosenButtonIsPressedAndTheOthersNormal) {
    const ToolChange brush = SelectTool(kBrush, {});
    EXPECT_EQ(pressedIconOf(brush, ToolButtonGroup::DialogBar, kBrush), Icon::kBrushDown);
    EXPECT_EQ(pressedIconOf(brush, ToolButtonGroup::DialogBar, kZoomIn), Icon::kZoomIn);
    // Every dialog-bar button got an icon: a stale pressed one cannot survive.
    for (const ToolButton& button : ToolButtons(ToolButtonGroup::DialogBar)) {
        SCOPED_TRACE(button.commandId);
        EXPECT_NE(pressedIconOf(brush, ToolButtonGroup::DialogBar, button.commandId), 0);
    }

    // The path button has no pressed icon of its own.
    EXPECT_EQ(pressedIconOf(SelectTool(kPath, {}), ToolButtonGroup::DialogBar, kPath), Icon::kPath);

    // An open panel has its own buttons set as well: the chosen one goes down and its neighbour
    // gets its normal icon back.
    const ToolChange makePath = SelectTool(kMakePath, {.path = true});
    EXPECT_EQ(pressedIconOf(makePath, ToolButtonGroup::PathPanel, kMakePath), Icon::kMakePathDown);
    EXPECT_EQ(pressedIconOf(makePath, ToolButtonGroup::PathPanel, kMovePathPoint),
              normalIconOf(ToolButtonGroup::PathPanel, kMovePathPoint));

    const ToolChange rect = SelectTool(kRectSelection, {.stretch = true});
    EXPECT_EQ(pressedIconOf(rect, ToolButtonGroup::StretchPanel, kRectSelection),
              Icon::kRectSelectionDown);
    // A command that sits both on an open panel and on the dialog bar is pressed in both places.
    EXPECT_EQ(pressedIconOf(rect, ToolButtonGroup::DialogBar, kRectSelection),
              Icon::kRectSelectionDown);

    const ToolChange ellipse = SelectTool(kEllipseSelection, {.redEye = true});
    EXPECT_EQ(pressedIconOf(ellipse, ToolButtonGroup::RedEyePanel, kEllipseSelection),
              Icon::kEllipseSelectionDown);
    // A hidden panel's buttons are left alone.
    EXPECT_TRUE(std::none_of(ellipse.icons.begin(), ellipse.icons.end(), [](const ButtonIcon& i) {
        return i.group == ToolButtonGroup::PathPanel || i.group == ToolButtonGroup::StretchPanel;
    }));
}

TEST(SelectTool, FlattenOnlyNeedsTheChecks) {
    const ToolPanels open{.gradient = true, .rotation = true};
    // Flatten passes the admission check but does not take over as a tool: icons, previews and
    // panels stay as they were, although the brush would close these same two panels.
    const ToolChange change = SelectTool(kFlatten, open);
    EXPECT_TRUE(change.accepted);
    EXPECT_TRUE(change.icons.empty());
    EXPECT_FALSE(change.restoreForRotation);
    EXPECT_EQ(PanelsAfter(open, change), open);
}

TEST(DocumentSerial, CountsOnPast999) {
    DocumentSerialCounter counter;
    EXPECT_EQ(counter.NextDocumentSerial(), 101);
    EXPECT_EQ(counter.NextDocumentSerial(), 102);
    int last = 0;
    // Two serials are already used, so 897 more calls reach 102 + 897 = 999. The next one is 1000,
    // with no return to 101.
    for (int i = 0; i < 897; ++i) last = counter.NextDocumentSerial();
    EXPECT_EQ(last, 999);
    EXPECT_EQ(counter.NextDocumentSerial(), 1000);
    EXPECT_EQ(counter.NextDocumentSerial(), 1001);
}

TEST(FileExtension, TypesComparedCaseSensitively) {
    struct Case {
        const char16_t* extension;
        int type;
    };
    // The comparison is exact, so upper or mixed case, a mere beginning such as "jp" and the empty
    // string give -1. Two spellings may share a type, as jpg and jpeg do with 0.
    const Case cases[] = {
        {u"JPG", -1}, {u"jpeg", 0}, {u"jpg", 0}, {u"vqd", 5}, {u"zlq", 6}, {u"bmp", 1},
        {u"gif", 2},  {u"tif", 3},  {u"tiff", 3}, {u"pcx", 4}, {u"mpeg", 10}, {u"wav", 11},
        {u"avi", 12}, {u"mp3", 13}, {u"wmv", 14}, {u"", -1},   {u"jp", -1},  {u"Bmp", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extension, c.extension + std::char_traits<char16_t>::length(c.extension)));
        EXPECT_EQ(GetFileTypeFromExtension(c.extension), c.type);
    }
}

TEST(FileExtension, OneRuleForTheExtensionAndWhereTheNameIsCut) {
    // The extension is the file name's: a folder's dot starts none. The cut is at the same
    // dot, except that a name made only of an extension is not cut.
    struct Case {
        const char16_t* path;
        const char16_t* extension;
        int dot;
    };
    // The dot's place counts UTF-16 units from the start of the path: 11 in "/home/photo.jpg", and
    // the last dot, 5, in "a.tar.gz". A dot at place 0, as in ".jpg", gives an extension but no
    // cut, while the one in "/x/.rc" cuts at 3. "name." has an empty extension and is still cut at
    // 4.
    const Case cases[] = {
        {u"a.b/c", u"", -1},           {u"/a.b/name", u"", -1},   {u"/home/photo.jpg", u"jpg", 11},
        {u"photo.jpg", u"jpg", 5},     {u"name", u"", -1},        {u"name.", u"", 4},
        {u".jpg", u"jpg", -1},         {u"", u"", -1},            {u"a.tar.gz", u"gz", 5},
        {u"/x/.rc", u"rc", 3},         {u"/x/y.z", u"z", 4},      {u"noext", u"", -1},
        {u"dir/", u"", -1},            {u"사진.JPG", u"JPG", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        EXPECT_EQ(GetPathExtension(c.path), c.extension);
        EXPECT_EQ(FindExtensionDot(c.path), c.dot);
    }
    // Unlike GetFileTypeFromExtension above, the lookup by path ignores case.
    EXPECT_EQ(GetFileTypeOfPath(u"/m/x.MP3"), kFormatMp3) << "any ASCII case";
    EXPECT_EQ(GetFileTypeOfPath(u"/m.avi/x"), -1);
    EXPECT_EQ(GetFileTypeOfPath(u"/m/x.psd"), -1) << "PSD files are previewed, never opened";
    // The extension comes with its dot, ready to append, and is empty where the type has none to
    // offer.
    EXPECT_EQ(GetTypeExtension(kFormatMpeg), u".mpg");
    EXPECT_EQ(GetTypeExtension(kFormatPsd), u"");
    EXPECT_EQ(GetSaveExtension(kFormatTiff), u".tif");
    EXPECT_EQ(GetSaveExtension(kFormatPcx), u"") << "read only";
}

TEST(PointOnEllipse, ShortDegreeConstantAndTruncation) {
    struct Case {
        double angle;
        Point expected;
    };
    // The centre is (100, 100), the half-axes are 50 and 20, and y falls as the angle grows from 0
    // to 90. The converted angle is slightly short: at 180 the sine is still just above zero, so y
    // lies just under 100 and truncates to 99. At 270 the exact (100, 120) becomes (99, 119) the
    // same way. Rounding in place of truncating would move these points.
    const Case cases[] = {
        {0, {150, 100}}, {90, {100, 80}}, {-90, {99, 119}}, {270, {99, 119}}, {180, {50, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(PointOnEllipse(c.angle, 100, 100, 50, 20), c.expected);
    }
}

TEST(ToolCursor, KindsAndTheCrossForTheRest) {
    EXPECT_EQ(LoadToolCursor(1), ToolCursor::Arrow);
    EXPECT_EQ(LoadToolCursor(2), ToolCursor::UpArrow);
    EXPECT_EQ(LoadToolCursor(3), ToolCursor::Program);
    EXPECT_EQ(LoadToolCursor(4), ToolCursor::IBeam);
    // Values on both sides of the known kinds, a negative one among them, fall back to the cross.
    for (int kind : {0, 5, -1}) EXPECT_EQ(LoadToolCursor(kind), ToolCursor::Cross);
}

TEST(TextDialog, NumbersReadAsTheEditFieldsReadThem) {
    struct IntCase {
        const char16_t* text;
        int32_t value;
    };
    // Leading blanks and tabs are skipped, a sign is taken, and reading stops at the first
    // character that is no digit: "  -7pt" gives -7 and "\t 40 0" gives 40. Text without a leading
    // number gives 0. Numbers beyond 32 bits stop at the nearest limit and do not wrap.
    const IntCase ints[] = {
        {u"12", 12},          {u"  -7pt", -7},        {u"+3", 3},
        {u"abc", 0},          {u"", 0},               {u"\t 40 0", 40},
        {u"99999999999", INT32_MAX}, {u"-99999999999", INT32_MIN}, {u"\uAC00" u"5", 0},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        EXPECT_EQ(ParseEditInt(c.text), c.value);
    }
    struct DoubleCase {
        const char16_t* text;
        double value;
    };
    // A comma ends the number, so "2,5" reads as 2 whatever the locale's decimal sign. "0x1p3"
    // gives 0 because reading stops at the x.
    const DoubleCase doubles[] = {
        {u"1.5", 1.5}, {u" -0.25x", -0.25}, {u"+2", 2.0}, {u"2,5", 2.0},
        {u"x", 0.0},   {u"", 0.0},          {u"1e-400", 0.0},
        // No number to the edits, though the C++ reader takes them.
        {u"inf", 0.0}, {u"-nan", 0.0},      {u"0x1p3", 0.0}, {u" .5", 0.5},
    };
    for (const DoubleCase& c : doubles) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        EXPECT_DOUBLE_EQ(DialogTextToDouble(c.text), c.value);
    }
    // An exponent too large gives infinity, while one too small, as in the table above, gives 0.
    EXPECT_EQ(DialogTextToDouble(u"1e400"), HUGE_VAL);
}

TEST(FrameFolders, StartFolderIsTheLaunchFolder) {
    // Read just before AtLaunch, so it is the folder the process is in at that moment. It is
    // converted because FrameFolders returns UTF-16.
    const std::string before = std::filesystem::current_path().string();
    const FrameFolders folders = FrameFolders::AtLaunch();
    EXPECT_EQ(folders.GetStartFolder(), Utf8ToUtf16(before));
    EXPECT_EQ(folders.GetProgramFolder(), Utf8ToUtf16(Locations::ResourceFolder()));
}

} // namespace
