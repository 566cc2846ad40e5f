/*
 * Tests of a document's path: its points, closed flag, drawing, stroking and conversion to a
 * selection. A test lays down a path with SetPath, runs one command on the document, then reads
 * back the points, the selection mask, layer pixels or history. Questions and refusals go to the
 * fake frame's prompter, whose list keeps growing within a test, so message checks compare the
 * list so far, wording included.
 */
#include "ToolDocument.h"
#include "TestSupport.h"
#include "res/CommandIds.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

struct PathDocument : ToolDocument {
    PathDocument() {
        EXPECT_TRUE(MakeBlankDocument(doc, frame, 200, 150, 0xFFFFFF));
        doc.CommitLayer(doc.CurLayer());
    }
    // The count is set after the points, so a path shorter than the last one loses the old tail.
    // The closed flag is written on each call and does not carry over.
    void SetPath(std::initializer_list<Point> points, bool closed) {
        int n = 0;
        for (const Point& p : points) doc.SetPathPoint(n++, p);
        doc.SetPathPoints(n);
        doc.SetPathClosed(closed);
    }
    std::vector<Point> Path() const {
        std::vector<Point> path;
        for (int i = 0; i < doc.PathPoints(); ++i) path.push_back(doc.PathPoint(i));
        return path;
    }
    // Nothing is bounds-checked and the mask has to exist, so DrawPath must come first.
    uint8_t Mask(int x, int y) const {
        return doc.State().selectionMask[int64_t(y) * doc.State().maskWidth + x];
    }
};

TEST(PathTool, NearestPointSearchesPreferTheEarlierPointAndFindNothingBeyondTheirStart) {
    PathDocument t;
    t.SetPath({{10, 10}, {30, 10}, {20, 40}}, false);
    struct Case {
        Point query;
        int index;
        int distance;
    };
    // Distances are squared. From (20, 10) the first two points both give 10 * 10 = 100, and index
    // 0 wins the tie. For (20, 25) the last point gives 15 * 15 = 225 against 325 for the others.
    for (const Case& c : {Case{{20, 10}, 0, 100}, Case{{29, 11}, 1, 2}, Case{{20, 25}, 2, 225},
                          Case{{10, 10}, 0, 0}}) {
        int d = -2;
        EXPECT_EQ(t.doc.FindNearestPathPoint(c.query, t.doc.PathPoints(), d), c.index) << c.query.x << "," << c.query.y;
        EXPECT_EQ(d, c.distance) << c.query.x << "," << c.query.y;
    }
    // 3,162 px squared is below the start, 3,163 px is not.
    t.SetPath({{3162, 0}}, false);
    int d = 0;
    EXPECT_EQ(t.doc.FindNearestPathPoint({0, 0}, 1, d), 0);
    t.SetPath({{3163, 0}}, false);
    EXPECT_EQ(t.doc.FindNearestPathPoint({0, 0}, 1, d), -1);
    EXPECT_EQ(d, -1);
}

TEST(PathTool, SegmentsNearIsFalseForAVerticalSegmentAndComparesRowsOverTheSharedColumns) {
    struct Case {
        Point a1, a2, b1, b2;
        bool near;
    };
    // Columns count as half-open: A covers 0 to 99, so a B that starts at 99, two rows off, is
    // near, while one that starts at 100 shares no column. A vertical segment gives false even
    // where the two really cross.
    for (const Case& c : {
             Case{{0, 0}, {100, 0}, {50, -10}, {50, 10}, false},   // vertical B inside A's columns
             Case{{50, -10}, {50, 10}, {0, 0}, {100, 0}, false},   // vertical A
             Case{{0, 0}, {100, 0}, {50, 1}, {100, 2}, true},
             Case{{0, 0}, {100, 0}, {50, 10}, {100, 10}, false},
             Case{{0, 0}, {100, 0}, {99, 2}, {150, 2}, true},      // one shared column
             Case{{0, 0}, {100, 0}, {100, 2}, {150, 2}, false},    // A stops short of its end
             Case{{0, 0}, {100, 0}, {101, 0}, {150, 0}, false},    // no shared column
             Case{{0, 0}, {100, 100}, {0, 100}, {100, 0}, true},   // crossing
         }) {
        EXPECT_EQ(CVemoDoc::SegmentsNear(c.a1, c.a2, c.b1, c.b2), c.near)
            << c.a1.x << "," << c.a1.y << " " << c.b1.x << "," << c.b1.y << "-" << c.b2.x << "," << c.b2.y;
    }
}

TEST(PathTool, InsertingOnASquaresEdgePutsThePointBetweenThatEdgesCorners) {
    struct Case {
        Point q;
        std::vector<Point> path;
    };
    const Point a{10, 10}, b{110, 10}, c{110, 110}, d{10, 110};
    // The new point is stored where the query was, not moved onto the edge: (60, 11) keeps row 11
    // though the edge is on row 10. In the last case the edge is the closing one from d to a, so
    // the point goes to the end.
    for (const Case& k : {Case{{60, 11}, {a, {60, 11}, b, c, d}},
                          Case{{110, 60}, {a, b, {110, 60}, c, d}},   // a vertical edge
                          Case{{60, 109}, {a, b, c, {60, 109}, d}},
                          Case{{10, 60}, {a, b, c, d, {10, 60}}}}) {
        PathDocument t;
        t.SetPath({a, b, c, d}, true);
        t.doc.InsertPathPoint(k.q);
        EXPECT_EQ(t.Path(), k.path) << k.q.x << "," << k.q.y;
    }
}

TEST(PathTool, AOnePointPathAndFarPointsChangeNothing) {
    PathDocument t;
    t.SetPath({{20, 20}}, false);
    t.doc.MovePathPoint({40, 40});
    t.doc.InsertPathPoint({40, 40});
    EXPECT_EQ(t.Path(), (std::vector<Point>{{20, 20}}));
    // Vertical half-segments have no samples either.
    t.SetPath({{20, 20}, {20, 80}, {20, 120}}, false);
    t.doc.MovePathPoint({25, 50});
    t.doc.InsertPathPoint({25, 50});
    EXPECT_EQ(t.Path(), (std::vector<Point>{{20, 20}, {20, 80}, {20, 120}}));
    // Even the closest point, (20, 120), is 48,614,800 px squared away, well past the search limit
    // tested above.
    t.doc.DeletePathPoint({5000, 5000});
    EXPECT_EQ(t.doc.PathPoints(), 3);
    EXPECT_TRUE(t.frame.prompter.messages.empty());
}

TEST(PathTool, MovingAPointTakesTheNearestHalfSegmentsPointAndBothEndsOfAJoinedPath) {
    PathDocument t;
    t.SetPath({{10, 10}, {100, 10}, {100, 80}}, false);
    // The first segment runs from x 10 to 100 and is halved at 55, so 90 belongs to the half of
    // (100, 10). That point lands exactly on the query.
    t.doc.MovePathPoint({90, 14});
    EXPECT_EQ(t.Path(), (std::vector<Point>{{10, 10}, {90, 14}, {100, 80}}));
    // Equal first and last points join this path, with the closed flag off. Both copies must move
    // together or the path would come apart.
    t.SetPath({{10, 10}, {100, 10}, {100, 80}, {10, 10}}, false);
    t.doc.MovePathPoint({14, 12});
    EXPECT_EQ(t.Path(), (std::vector<Point>{{14, 12}, {100, 10}, {100, 80}, {14, 12}}));
}

TEST(PathTool, DeletingRemovesTheNearestPointAndEmptiesAPathOfTwo) {
    PathDocument t;
    t.SetPath({{10, 10}, {100, 10}, {100, 80}}, true);
    t.doc.DeletePathPoint({95, 12});
    EXPECT_EQ(t.Path(), (std::vector<Point>{{10, 10}, {100, 80}}));
    // Two points are left, and taking one would leave a lone point, so the whole path goes and the
    // closed flag set above is cleared.
    t.doc.DeletePathPoint({95, 12});
    EXPECT_EQ(t.doc.PathPoints(), 0);
    EXPECT_FALSE(t.doc.PathClosed());
}

TEST(PathTool, InsertsStopAtThreeHundredPoints) {
    PathDocument t;
    // A zigzag of 299 points, (0, 0), (150, 0), (0, 1), (150, 1) and so on, one short of the
    // limit. The query (75, 3) lies on the level segment between points 6 and 7, so the first
    // insert succeeds.
    for (int i = 0; i < CanvasTools::kMaxPathPoints - 1; ++i)
        t.doc.SetPathPoint(i, Point{i % 2 == 0 ? 0 : 150, i / 2});
    t.doc.SetPathPoints(CanvasTools::kMaxPathPoints - 1);
    t.doc.InsertPathPoint({75, 3});
    EXPECT_EQ(t.doc.PathPoints(), 300);
    EXPECT_TRUE(t.frame.prompter.messages.empty());
    t.doc.InsertPathPoint({75, 5});
    EXPECT_EQ(t.doc.PathPoints(), 300);
    EXPECT_EQ(t.frame.prompter.messages, std::vector<std::u16string>{u"경로 설정에 사용된 안내점이 너무 많습니다."});
}

TEST(PathTool, DrawingMarksTheSegmentsAndTheEndHandlesAndRefusesTextLayers) {
    PathDocument t;
    t.SetPath({{10, 10}, {50, 10}, {50, 40}}, false);
    t.doc.DrawPath(true);
    // A segment is marked 2, an end handle 5, and an untouched pixel holds 1. Handles reach past
    // the ends: (9, 10) is one pixel left of the first point.
    EXPECT_EQ(t.Mask(30, 10), 2);
    EXPECT_EQ(t.Mask(50, 25), 2);
    EXPECT_EQ(t.Mask(9, 10), 5);
    EXPECT_EQ(t.Mask(50, 41), 5);
    EXPECT_EQ(t.Mask(30, 25), 1);
    // Dropping the mask forces the next draw to make a new one, so the 1 at (9, 10) shows that
    // DrawPath(false) leaves the handles out.
    DocumentFixture::State(t.doc).selectionMask.reset();
    DocumentFixture::State(t.doc).maskWidth = -1;
    t.doc.DrawPath(false);
    EXPECT_EQ(t.Mask(9, 10), 1);
    EXPECT_EQ(t.Mask(30, 10), 2);

    DocumentFixture::State(t.doc).layers[t.doc.CurLayer()].kind = kLayerText;
    t.doc.DrawPath(true);
    EXPECT_EQ(t.frame.prompter.messages,
              std::vector<std::u16string>{u"현재는 [글] 혹은 [말풍선] 레이어. \n\r레이어창에서 다른 레이어 선택"});
}

TEST(PathTool, StrokingAtThreeQuartersDrawsTheFirstSegmentWholeAndHalfTheSecond) {
    PathDocument t;
    t.frame.m_crForeground = 0x0000FF;
    t.frame.m_nBrushWidth = 1;
    // The option is a percentage. Both segments are 60 px long, so 75 percent is 90 px and the
    // line ends near (80, 50): row 45 is painted, row 60 is not.
    t.frame.m_nToolOption1 = 75;
    t.SetPath({{20, 20}, {80, 20}, {80, 80}}, false);
    const int cur = t.doc.CurLayer();
    const int before = t.doc.History().Position();
    t.doc.StrokePath();
    const std::vector<uint8_t> red{0, 0, 255}, white{255, 255, 255};
    EXPECT_EQ(LayerPixel(t.doc, cur, 21, 20), red);
    EXPECT_EQ(LayerPixel(t.doc, cur, 79, 20), red);
    EXPECT_EQ(LayerPixel(t.doc, cur, 80, 45), red);
    EXPECT_EQ(LayerPixel(t.doc, cur, 80, 60), white);
    EXPECT_EQ(LayerPixel(t.doc, cur, 80, 78), white);
    EXPECT_EQ(t.doc.History().Position(), before + 1);
    EXPECT_EQ(t.doc.StepName(before + 1), u"경로따라 선긋기");

    PathDocument whole;
    whole.frame.m_nBrushWidth = 1;
    whole.frame.m_nToolOption1 = 100;
    whole.SetPath({{20, 20}, {80, 20}, {80, 80}}, true);
    whole.doc.StrokePath();
    const std::vector<uint8_t> black{0, 0, 0};
    EXPECT_EQ(LayerPixel(whole.doc, cur, 80, 78), black);
    EXPECT_EQ(LayerPixel(whole.doc, cur, 50, 50), black);   // the closing segment
}

TEST(PathTool, ASelectionNeedsAClosedPathOfThreePoints) {
    PathDocument t;
    // Each refused path breaks one condition only: the first is closed but has two points, the
    // second has three but is open.
    t.SetPath({{10, 10}, {60, 10}}, true);
    EXPECT_FALSE(t.doc.PathToSelection());
    t.SetPath({{10, 10}, {60, 10}, {60, 60}}, false);
    EXPECT_FALSE(t.doc.PathToSelection());
    EXPECT_EQ(t.frame.prompter.messages,
              (std::vector<std::u16string>{u"안내 점이 더 필요합니다.", u"경로가 닫혀 있지 않습니다."}));
    EXPECT_EQ(t.doc.PathPoints(), 3);

    t.doc.SetPathClosed(true);
    EXPECT_TRUE(t.doc.PathToSelection());
    EXPECT_EQ(t.frame.m_nCurTool, Cmd::kPolygonSelection);
    EXPECT_EQ(t.frame.m_nSelectMode, 4);
    EXPECT_TRUE(t.doc.SelectionActive());
    EXPECT_TRUE(t.doc.SelectionClosed());
    EXPECT_EQ(t.doc.PathPoints(), 0);
}

TEST(PathTool, ThePathCommandTogglesThePanelAndAsksBeforeDroppingAPath) {
    PathDocument t;
    t.frame.m_nToolOption1 = 7;
    t.doc.OnToolPath();
    EXPECT_EQ(t.frame.dialogs.toggled, std::vector<DialogServices::Panel>{DialogServices::kPathPanel});
    EXPECT_EQ(t.frame.m_nCurTool, Cmd::kMakePath);
    EXPECT_EQ(t.frame.m_nPrevTool, Cmd::kPath);
    EXPECT_EQ(t.frame.m_nSelectMode, 6);
    EXPECT_EQ(t.frame.m_nToolOption1, 100);
    EXPECT_EQ(t.frame.m_toolOptionRows[0].label, u"선길이");
    EXPECT_EQ(t.frame.m_toolOptionRows[0].minimum, 1);
    EXPECT_EQ(t.frame.m_toolOptionRows[0].maximum, 100);
    EXPECT_TRUE(t.frame.prompter.messages.empty());

    t.SetPath({{10, 10}, {60, 10}}, false);
    t.doc.OnToolPath();
    EXPECT_EQ(t.frame.prompter.messages, std::vector<std::u16string>{u"작업한 경로를 제거하시겠습니까?"});
    EXPECT_EQ(t.doc.PathPoints(), 0);

    // With kPath current and the panel visible, the command works the other way: it hides the
    // panel, sets the tool to -1 and resets the tool once.
    t.frame.m_nCurTool = Cmd::kPath;
    t.frame.dialogs.visiblePanels.insert(DialogServices::kPathPanel);
    t.doc.OnToolPath();
    EXPECT_EQ(t.frame.dialogs.visiblePanels.count(DialogServices::kPathPanel), 0u);
    EXPECT_EQ(t.frame.m_nCurTool, -1);
    EXPECT_EQ(t.frame.toolResets, 1);

    PathDocument none;
    none.frame.dialogs.existingPanels.erase(DialogServices::kPathPanel);
    none.doc.OnToolPath();
    EXPECT_TRUE(none.frame.dialogs.toggled.empty());
    EXPECT_EQ(none.frame.m_nCurTool, -1);
}

} // namespace
