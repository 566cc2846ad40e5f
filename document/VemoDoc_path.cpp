/*
 * Lets the user build a path of points on a layer, edit it, and turn it into a selection or a
 * painted stroke. The points lie in m_pathPoints in layer coordinates, with m_nPathPoints as their
 * count and m_bPathClosed telling whether the last joins the first. Moving, inserting and deleting
 * first search for the nearest part of the path, then change the array and redraw through
 * DrawPath. PathToSelection needs a closed path of three or more points, while StrokePath also
 * paints an open one, up to the chosen share of its length.
 */
#include "document/VemoDoc.h"

#include "document/DialogServices.h"
#include "document/DocumentFrame.h"
#include "document/DocumentView.h"
#include "document/HistorySteps.h"
#include "platform/Prompter.h"
#include "res/CommandIds.h"
#include "res/DocumentTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kToolPath = Cmd::kPath;
constexpr int kToolPathCreate = Cmd::kMakePath;
constexpr int kToolPathEditPoint = Cmd::kMovePathPoint;
constexpr int kToolPathAddPoint = Cmd::kAddPathPoint;
constexpr int kToolPathRemovePoint = Cmd::kRemovePathPoint;
constexpr int kToolPolygonSelect = Cmd::kPolygonSelection;
// The balloon's outline being edited.

constexpr std::u16string_view kNeedMorePoints = u"안내 점이 더 필요합니다.";
constexpr std::u16string_view kPathNotClosed = u"경로가 닫혀 있지 않습니다.";
constexpr std::u16string_view kDiscardPath = u"작업한 경로를 제거하시겠습니까?";

// Both searches start here, so points farther away are never found.
constexpr double kSearchStart = 9999999.0;

double squaredDistance(Point a, Point b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
}

bool strictlyBetween(int v, int a, int b) {
    // The ends do not count: 5 lies between 3 and 8, but 3 does not. With a equal to b nothing
    // does.
    return std::min(a, b) < v && v < std::max(a, b);
}

// The integer length of a segment.
double segmentLength(Point a, Point b) {
    // The cut-off is per segment: (0, 0) to (5, 5) measures 7, not 7.07. StrokePath adds up these
    // whole lengths, so its sums stay exact.
    return std::trunc(std::sqrt(squaredDistance(a, b)));
}

} // namespace

// ---- Tool commands

void CVemoDoc::OnToolPath() {
    DialogServices& dialogs = m_frame.resources.GetDialogs();
    if (!dialogs.HasPanel(DialogServices::kPathPanel)) return;
    if (m_frame.tools.m_nCurTool == kToolPath) {
        dialogs.ShowPanel(DialogServices::kPathPanel, false);
        m_frame.tools.m_nCurTool = -1;
        m_frame.tools.ResetToolButtons();
        return;
    }
    // The question comes only while the panel is open and holds points; any answer but Yes or OK
    // leaves the path and the tool alone.
    if (dialogs.IsPanelVisible(DialogServices::kPathPanel) && m_nPathPoints > 0) {
        // The prompter has no OK / Cancel box; Yes stands for OK.
        const Prompter::Answer answer =
            m_frame.resources.GetPrompter().ShowMessage(kDiscardPath, Prompter::kButtonsYesNo);
        if (answer != Prompter::kAnswerYes && answer != Prompter::kAnswerOk) return;
    }
    m_frame.tools.m_nPrevTool = m_frame.tools.m_nCurTool;
    m_frame.tools.m_nCurTool = kToolPath;
    ResetSelection();
    CancelToolPreview();
    dialogs.TogglePanel(DialogServices::kPathPanel);
    // Goes on to the point-making tool. If that is accepted, kToolPath ends up as the previous
    // tool and kToolPathCreate as the current one.
    OnToolPathCreate();
    // The stroke length starts whole.
    SetToolOption1(true, u"선길이", 100, 1, 100);
}

namespace {

bool selectPathTool(ToolState& tools, int id) {
    // Asked first, so a refusal leaves both the previous and the current tool number unchanged.
    if (!tools.SelectTool(id)) return false;
    tools.m_nPrevTool = tools.m_nCurTool;
    tools.m_nCurTool = id;
    return true;
}

} // namespace

void CVemoDoc::OnToolPathCreate() {
    if (selectPathTool(m_frame.tools, kToolPathCreate)) m_frame.tools.m_nSelectMode = 6;
}

void CVemoDoc::OnToolPathEditPoint() {
    selectPathTool(m_frame.tools, kToolPathEditPoint);
}

void CVemoDoc::OnToolPathAddPoint() {
    selectPathTool(m_frame.tools, kToolPathAddPoint);
}

void CVemoDoc::OnToolPathRemovePoint() {
    selectPathTool(m_frame.tools, kToolPathRemovePoint);
}

// ---- Drawing and searching

void CVemoDoc::DrawPath(bool withMarks) {
    if (m_frame.tools.m_nCurTool == Cmd::kBalloonEdit || m_nPathPoints <= 0) return;
    const int cur = m_nCurLayer;
    if (!LayerStack::IsValidLayer(cur)) return;
    const uint8_t kind = m_state.layers[cur].kind;
    if (kind == kLayerBalloon) return;
    if (kind == kLayerText) {
        m_frame.resources.GetPrompter().ShowMessage(DocumentText::kTextLayerRefused);
        return;
    }
    ResetSelection();
    // The mask is fitted to this layer before the edit opens, and nothing is drawn if either step
    // fails.
    if (!ResizeSelectionMask(cur) || !BeginEdit(cur)) return;
    const int n = std::min(m_nPathPoints, kMaxPathPoints);
    const int lineKind = withMarks ? 2 : 1;
    auto mark = [&](Point a, Point b) {
        m_pEngine->DrawLine(0, lineKind, a.x, a.y, b.x, b.y, 0, 1, m_state, cur, false, false, 1.0);
    };
    // A single point has no segment, so it is drawn as a line from the point to itself.
    if (n == 1) mark(m_pathPoints[0], m_pathPoints[0]);
    for (int i = 0; i + 1 < n; ++i)
        mark(m_pathPoints[i], m_pathPoints[i + 1]);
    if (m_bPathClosed && n > 1) mark(m_pathPoints[0], m_pathPoints[n - 1]);
    EndEdit(cur, true);
}

// Returns -1, with the distance also -1, when no point is found. The distances are squared, so the
// search limit ends at about 3162 pixels. Of two points equally near, the one with the lower index
// wins.
int CVemoDoc::FindNearestPathPoint(Point layerPoint, int count, int& distanceSquared) {
    count = std::clamp(count, 0, kMaxPathPoints);
    double best = kSearchStart;
    int index = -1;
    for (int i = 0; i < count; ++i) {
        const double d = squaredDistance(m_pathPoints[i], layerPoint);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    distanceSquared = index < 0 ? -1 : static_cast<int>(best);
    return index;
}

// Gives each point the near half of the segments on both its sides and returns the point whose
// half comes closest. Side is 1 for the half towards the next point and 2 for the one towards the
// previous. The neighbours wrap round, so the last point and the first count as joined even on an
// open path. Without a sample in reach it returns -1 and side 0.
int CVemoDoc::FindNearestPathHalfSegment(Point layerPoint, int& side,
                                         double& distanceSquared) const {
    const int n = std::clamp(m_nPathPoints, 0, kMaxPathPoints);
    double best = kSearchStart;
    int index = -1;
    side = 0;
    for (int i = 0; i < n; ++i) {
        const Point p = m_pathPoints[i];
        const Point neighbours[2] = {m_pathPoints[(i + 1) % n], m_pathPoints[(i + n - 1) % n]};
        for (int k = 0; k < 2; ++k) {
            const Point q = neighbours[k];
            // A vertical half-segment has no samples.
            if (p.x == q.x) continue;
            // From x 10 to a neighbour at 20 the middle is 15: this point samples columns 10 to
            // 14, and the neighbour's own turn samples 15 to 19.
            const int m = p.x + (q.x - p.x) / 2;
            const double s = double(p.y - q.y) / double(p.x - q.x);
            const double c = p.y - s * p.x;
            // Columns farther from the query than the search's start cannot win.
            const int reach = static_cast<int>(std::sqrt(kSearchStart)) + 1;
            // Worked out in 64 bits, because the query's column less or plus the reach may leave
            // the int range. Taking the larger or smaller with a path column brings the result
            // back into it.
            const int from = static_cast<int>(
                std::max<int64_t>(std::min(p.x, m), int64_t(layerPoint.x) - reach));
            const int to = static_cast<int>(
                std::min<int64_t>(std::max(p.x, m), int64_t(layerPoint.x) + reach));
            for (int x = from; x < to; ++x) {
                const Point sample{x, static_cast<int32_t>(std::trunc(s * x + c))};
                const double d = squaredDistance(sample, layerPoint);
                if (d < best) {
                    best = d;
                    index = i;
                    side = k + 1;
                }
            }
        }
    }
    distanceSquared = best;
    return index;
}

// Walks the columns both segments share and compares their truncated heights. Heights 10 and 12 in
// one column count as near, 10 and 13 do not. Segments that share no column give an empty loop and
// false.
bool CVemoDoc::SegmentsNear(Point a1, Point a2, Point b1, Point b2) {
    // Tested before the slopes are taken: a vertical line has none.
    if (a1.x == a2.x || b1.x == b2.x) return false;
    const double sa = double(a1.y - a2.y) / double(a1.x - a2.x);
    const double sb = double(b1.y - b2.y) / double(b1.x - b2.x);
    const double ca = a1.y - sa * a1.x, cb = b1.y - sb * b1.x;
    const int from = std::max(std::min(a1.x, a2.x), std::min(b1.x, b2.x));
    const int to = std::min(std::max(a1.x, a2.x) - 1, std::max(b1.x, b2.x));
    for (int x = from; x <= to; ++x)
        if (std::fabs(std::trunc(ca + sa * x) - std::trunc(cb + sb * x)) < 3) return true;
    return false;
}

// ---- Editing

void CVemoDoc::MovePathPoint(Point layerPoint) {
    int side = 0;
    double d = 0;
    // Picks the point by its nearest half-segment, so a press on the line between two points moves
    // the one on that side of the middle.
    const int i = FindNearestPathHalfSegment(layerPoint, side, d);
    const int n = std::min(m_nPathPoints, kMaxPathPoints);
    if (i >= 0) {
        const int last = n - 1;
        // A path may end on a copy of its first point. Both copies move together then, or the
        // outline would come apart.
        if ((i == 0 || i == last) && m_pathPoints[0] == m_pathPoints[last]) {
            m_pathPoints[0] = layerPoint;
            m_pathPoints[last] = layerPoint;
        } else {
            m_pathPoints[i] = layerPoint;
        }
    }
    DrawPath(true);
}

void CVemoDoc::InsertPathPoint(Point q) {
    const int n = std::min(m_nPathPoints, kMaxPathPoints);
    if (n >= kMaxPathPoints) {
        m_frame.resources.GetPrompter().ShowMessage(DocumentText::kTooManyPathPoints);
        return;
    }
    int side = 0;
    double d = 0;
    const int i = FindNearestPathHalfSegment(q, side, d);
    if (i < 0) return;
    const int previous = i == 0 ? n - 1 : i - 1;
    const Point p = m_pathPoints[previous], pi = m_pathPoints[i], next = m_pathPoints[(i + 1) % n];
    int k = i;
    // Two trial orders are tested for segments that meet. If q came after the nearest point, the
    // lines p to pi and q to next must stay apart; if it came before, p to q and pi to next must.
    // When the first pair meets, q goes before pi; when just the second does, it goes after.
    const bool e = SegmentsNear(p, pi, q, next);
    const bool f = SegmentsNear(p, q, pi, next);
    if (e) k = previous;
    if (!e && !f) {
        // With neither pair meeting, each side scores one for each axis on which q lies between
        // its two points. For p (0, 0), pi (10, 10), next (20, 10) and q (5, 4) the scores are 2
        // and 0, so q goes before pi. An equal score above zero is settled by the nearer half.
        const int a = strictlyBetween(q.x, pi.x, p.x) + strictlyBetween(q.y, pi.y, p.y);
        const int b = strictlyBetween(q.x, next.x, pi.x) + strictlyBetween(q.y, next.y, pi.y);
        if (b < a || (a > 0 && b == a && side == 2)) k = previous;
    }
    // Copied from the back, since the ranges overlap. With four points and k 1, points 2 and 3
    // move to 3 and 4, and q takes place 2. With k at the last point nothing moves and q is
    // appended. The limit check above keeps room for the extra point.
    std::copy_backward(m_pathPoints.begin() + k + 1, m_pathPoints.begin() + n,
                       m_pathPoints.begin() + n + 1);
    m_pathPoints[k + 1] = q;
    m_nPathPoints = n + 1;
    DrawPath(true);
}

void CVemoDoc::DeletePathPoint(Point layerPoint) {
    int d = -1;
    const int n = std::min(m_nPathPoints, kMaxPathPoints);
    const int i = FindNearestPathPoint(layerPoint, n, d);
    if (i < 0) return;
    // Taking one of two points would leave no line, so the whole path is cancelled instead.
    if (n <= 2) {
        CancelToolPreview();
    } else {
        std::copy(m_pathPoints.begin() + i + 1, m_pathPoints.begin() + n, m_pathPoints.begin() + i);
        m_nPathPoints = n - 1;
        ResetSelection();
    }
    DrawPath(true);
}

// ---- Using the path

bool CVemoDoc::PathToSelection() {
    Prompter& prompter = m_frame.resources.GetPrompter();
    if (m_nPathPoints <= 2) {
        prompter.ShowMessage(kNeedMorePoints);
        return false;
    }
    if (!m_bPathClosed) {
        prompter.ShowMessage(kPathNotClosed);
        return false;
    }
    if (!m_frame.tools.SelectTool(kToolPolygonSelect)) return false;
    m_frame.tools.m_nCurTool = kToolPolygonSelect;
    // The outline is drawn without marks, and before CancelToolPreview, because DrawPath needs the
    // points.
    DrawPath(false);
    m_bSelectionClosed = 1;
    OnSelectionBlink(1, 1, 1);
    CancelToolPreview();
    // Set once more, so that it holds whatever CancelToolPreview does to it.
    m_bSelectionClosed = 1;
    m_frame.tools.m_nSelectMode = 4;
    m_bSelectionActive = 1;
    return true;
}

void CVemoDoc::StrokePath() {
    if (Layers().GetLastVisibleLayer() == kNoLayer) return;
    const int cur = m_nCurLayer;
    if (!LayerStack::IsValidLayer(cur)) return;
    ResetSelection();
    ResizeSelectionMask(cur);
    if (!BeginEdit(cur)) return;
    RestoreCommittedLayer(true, cur);

    const int n = std::min(m_nPathPoints, kMaxPathPoints);
    struct Segment {
        Point from, to;
        double length;
    };
    std::vector<Segment> segments;
    // An open path of n points has n - 1 segments, and closing it adds one. The lower bound of 0
    // keeps a negative count from becoming a huge size.
    segments.reserve(size_t(std::max(n, 0)) + 1);
    for (int i = 0; i + 1 < n; ++i)
        segments.push_back({m_pathPoints[i], m_pathPoints[i + 1],
                            segmentLength(m_pathPoints[i], m_pathPoints[i + 1])});
    if (m_bPathClosed && n > 1)
        segments.push_back({m_pathPoints[n - 1], m_pathPoints[0],
                            segmentLength(m_pathPoints[n - 1], m_pathPoints[0])});
    double total = 0;
    for (const Segment& s : segments)
        total += s.length;
    // The share of the path to paint, in whole pixels: lengths of 100, 100 and 150 add up to 350,
    // and an option of 50 gives 175.
    const double target =
        std::trunc(std::clamp(m_frame.tools.m_nToolOption1, 0, 100) / 100.0 * total);

    const bool soft = m_frame.settings.m_nBrushMode != 0;
    double sum = 0;
    for (const Segment& s : segments) {
        sum += s.length;
        double scale = 1.0;
        const bool last = sum > target;
        // The segment that passes the target is painted in part, and the rest are left out. With
        // lengths 100, 100 and 150 and a target of 175, the first is drawn whole and the second at
        // (175 - 100) / 100 = 0.75. At 100 percent the sum does not pass the target, so all
        // segments are drawn whole.
        if (last) scale = (target - (sum - s.length)) / std::max(s.length, 1.0);
        m_pEngine->DrawLine(0, 0, s.from.x, s.from.y, s.to.x, s.to.y,
                            m_frame.settings.m_crForeground, m_frame.settings.m_nBrushWidth,
                            m_state, cur, true, soft, scale);
        if (last) break;
    }
    EndEdit(cur, true);
    PushUndo(kStepPathStroke, kUndoLayerChanged, cur);
}
