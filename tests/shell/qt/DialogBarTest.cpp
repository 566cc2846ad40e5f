/*
 * Checks the dialog bar DlgBar_Thrs against a fake frame and a single command link that records
 * what it runs. Button clicks and filter choices go through the router to that link, and
 * OnUpdateCmdUI brings enabled states back from it. Option sliders write to the frame when
 * released or paged, while typing changes just the bar. Progress enters through a sink, from the
 * window's thread or a worker, and the tests check when it is painted. Values that the bar reads
 * from the frame at creation must be set before Make is called.
 */
#include "shell/qt/DialogBar.h"

#include "DocumentFakes.h"
#include "EventWaits.h"
#include "QtTestApp.h"
#include "TestSupport.h"

#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/ResourceIds.h"
#include "shell/CommandRouter.h"
#include "shell/ToolRules.h"
#include "shell/qt/ShadeButton.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// One link of the route: runs the commands it is given, with update rules of its own.
class RecordingTarget : public CommandTarget {
public:
    bool OnCommand(int id) override {
        if (!handled.count(id)) return false;
        ran.push_back(id);
        return true;
    }
    // Having a handler is enough to count as answered; ui then keeps the state it came with.
    bool OnUpdateCommand(int id, CommandUi& ui) override {
        return RunUpdateHandler(id, ui) || HasCommandHandler(id);
    }
    bool RunUpdateHandler(int id, CommandUi& ui) override {
        // Reports a rule as found without touching ui. This is how a test tells a handler that
        // sets nothing from a missing one.
        if (emptyHandlers.count(id)) return true;
        const auto rule = enabledBy.find(id);
        if (rule == enabledBy.end()) return false;
        ui.enabled = rule->second;
        return true;
    }
    bool HasCommandHandler(int id) override { return handled.count(id) != 0; }

    // Kept apart from the rules below: an id can have an update rule without being a command that
    // runs, as the brush width label does.
    std::set<int> handled;
    std::map<int, bool> enabledBy; // update handlers
    std::set<int> emptyHandlers;   // update handlers that set nothing
    std::vector<int> ran;
};

struct BarFixture {
    // The bar is not made here but in Make, so the application exists before this widget does, and
    // a test can first give the frame its brush mode or colours.
    BarFixture() {
        TestApplication();
        router.SetRoute([this] { return std::vector<CommandTarget*>{&target}; });
    }
    DlgBar_Thrs& Make() {
        // The one fake frame plays all three roles, so tests read the bar's effects in one place.
        bar = std::make_unique<DlgBar_Thrs>(
            DlgBar_Thrs::Roles{.settings = frame, .tools = frame, .windows = frame}, router);
        bar->Create(QFont(), QFont());
        return *bar;
    }

    FakeFrame frame;
    RecordingTarget target;
    CommandRouter router;
    // Declared last and so destroyed first, while the router and frame it was given still exist.
    std::unique_ptr<DlgBar_Thrs> bar;
};

// One control of the bar as it should be. An icon of 0 means no icon number; tip is null for
// controls that are not buttons, and an empty string for a button without a tooltip text.
struct Expected {
    const char* className;
    int id;
    QRect rect; // left, top, width, height
    int icon;
    const char16_t* tip;
};

// Right and bottom are exclusive: ltrb(9, 42, 37, 66) is 28 wide and 24 high. QRect's constructor
// from two corner points would count both edges and give one pixel more each way.
QRect ltrb(int l, int t, int r, int b) {
    return QRect(l, t, r - l, b - t);
}

QRect row1(int left, int width = 24) {
    return QRect(left, 5, width, 24);
}

} // namespace

TEST(DialogBar, BothRowsHoldTheirControlsAtTheirRectanglesWithIconsAndTooltips) {
    BarFixture f;
    DlgBar_Thrs& bar = f.Make();
    const char* B = "CShadeButton";
    const char* S = "QLabel";
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The progress bar's right edge follows the primary screen: a width of 1920 gives 1900.8 + 9,
    // cut to 1909.
    const int progressRight = int(screen->geometry().width() * 0.99 + 9);
    // Compared by position, so the order of the rows matters. Ids cannot serve as keys here: 5000
    // repeats for the dividers, and 5003 and 5005 each belong to a slider and to its label.
    const std::vector<Expected> expected = {
        {B, 57600, row1(10), 3307, u"새 문서를 작성합니다"},
        {B, 57601, row1(39), 2536, u"이미지 열기"},
        {B, 57603, row1(68), 2535, u"이미지 저장"},
        {B, 1475, row1(97), 2540, u"외부장치로 부터 읽어들임"},
        {B, 57609, row1(126), 4662, u"이미지 프린트"},
        {S, 5000, row1(155, 3), 0, nullptr},
        {B, 57643, row1(165), 2542, u"실행 취소"},
        {B, 57644, row1(194), 2541, u"다시 실행"},
        {B, 4660, row1(223), 4658, u"작업내역브러쉬"},
        {S, 5000, row1(252, 3), 0, nullptr},
        {B, 1342, row1(262), 2543, u"마우스드래깅으로 사각영역을 지정함"},
        {B, 1345, row1(291), 2567, u"다각형 형태의 영역 지정"},
        {B, 4812, row1(320), 4640, u"원형으로 영역을 선택함"},
        {B, 1344, row1(349), 2545, u"클릭지점과 같은 색상의 영역을 자동으로 선택"},
        {B, 2060, row1(378), 3312, u"영역/명령 선택을 해제함"},
        {B, 1482, row1(407), 2586, u"복사뒤 새로 만들기"},
        {S, 5000, row1(436, 3), 0, nullptr},
        {B, 1570, row1(446), 2546, u"이동(레스터형식)"},
        {S, 5000, row1(475, 3), 0, nullptr},
        {B, 1415, row1(485), 2573, u"자유회전"},
        {B, 4251, row1(514), 3389, u"자유변형"},
        {S, 5000, row1(543, 3), 0, nullptr},
        {B, 1356, row1(553), 2562, u"선그리기"},
        {B, 1347, row1(582), 2558, u"붓으로 그리기"},
        {B, 1352, row1(611), 2556, u"채우기"},
        {B, 1353, row1(640), 2555, u"그라디언트"},
        {B, 1354, row1(669), 2554, u"물방울 효과"},
        {B, 1355, row1(698), 2551, u"지우개"},
        {S, 5000, row1(723, 3), 0, nullptr},
        {B, 1382, row1(727), 2550, u"글자입력"},
        {B, 1420, row1(753), 2564, u"화면 확대"},
        {B, 1421, row1(778), 2565, u"화면 축소"},
        {B, 1422, row1(807), 2566, u"화면 보기를 1:1 로"},
        {S, 5000, row1(836, 3), 0, nullptr},
        {B, 2074, row1(841, 32), 2570, u"Quorvel 웹사이트"},
        {S, 5000, row1(876, 3), 0, nullptr},
        {"QProgressBar", 1253, ltrb(9, 33, progressRight, 38), 0, nullptr},
        {B, 1384, ltrb(9, 42, 37, 66), 0, u"전경색"},
        {B, 1386, ltrb(37, 42, 51, 66), 4154, u"전경,배경색 교환"},
        {B, 1385, ltrb(51, 42, 69, 66), 0, u"배경색"},
        {B, 2097, ltrb(74, 42, 98, 66), 2547, u"픽셀값 추출"},
        {B, 1510, ltrb(99, 42, 123, 66), 4846, u""},
        {S, 5007, ltrb(124, 49, 139, 73), 0, nullptr},
        {S, 5000, ltrb(149, 42, 152, 66), 0, nullptr},
        {"QLineEdit", 5004, ltrb(159, 45, 184, 60), 0, nullptr},
        {"QSlider", 5003, ltrb(183, 42, 233, 57), 0, nullptr},
        {S, 5003, ltrb(193, 57, 238, 67), 0, nullptr},
        {"QLineEdit", 5006, ltrb(253, 45, 278, 60), 0, nullptr},
        {"QSlider", 5005, ltrb(281, 42, 331, 57), 0, nullptr},
        {S, 5005, ltrb(291, 57, 336, 67), 0, nullptr},
        {S, 5000, ltrb(356, 42, 359, 66), 0, nullptr},
        {B, 1509, ltrb(366, 42, 390, 66), 4151, u"경로설정"},
        {S, 5000, ltrb(395, 42, 398, 66), 0, nullptr},
        {B, 1450, ltrb(405, 42, 429, 66), 2715, u"명도·대비"},
        {B, 1503, ltrb(434, 42, 458, 66), 2615, u"색조정"},
        {B, 1431, ltrb(463, 42, 487, 66), 2518, u"이미지크기"},
        {B, 4250, ltrb(492, 42, 516, 66), 4601, u"자유변형 크기"},
        {B, 1432, ltrb(521, 42, 545, 66), 3468, u"캔버스 크기 조정"},
        {S, 5000, ltrb(550, 42, 553, 66), 0, nullptr},
        {B, 1505, ltrb(560, 45, 585, 65), 2114, u"필터링설정"},
        {"QComboBox", 1388, ltrb(587, 45, 697, 592), 0, nullptr},
        {S, 5000, ltrb(700, 42, 703, 66), 0, nullptr},
        {B, 1554, ltrb(710, 42, 734, 66), 2569, u"레이어보기창"},
        {B, 1500, ltrb(739, 42, 763, 66), 2581, u"떡이미지 만들기"},
        {S, 5000, ltrb(768, 40, 771, 66), 0, nullptr},
        {B, 1571, ltrb(778, 42, 802, 66), 2524, u"환경설정"},
        {S, 1558, ltrb(807, 42, 810, 66), 0, nullptr},
        {B, 5009, ltrb(817, 40, 849, 74), 4706, u"이미지 쇼 만들기"},
    };

    EXPECT_EQ(bar.size(), QSize(kDialogBarWidth, kDialogBarHeight));
    const auto& controls = bar.Controls();
    // Fatal, because the loop indexes both lists with one counter.
    ASSERT_EQ(controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const DlgBar_Thrs::Control& c = controls[i];
        SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(e.id));
        EXPECT_STREQ(c.widget->metaObject()->className(), e.className);
        EXPECT_EQ(c.id, e.id);
        EXPECT_EQ(c.widget->parentWidget(), &bar);
        QRect rect = c.widget->geometry();
        if (e.id == Cmd::kFilterList) {
            // The list's rectangle gives its dropped height; the closed box is one line.
            EXPECT_EQ(bar.FilterListDroppedHeight(), e.rect.height());
            // For the list, the table's height is 592 - 45 = 547, the dropped height checked just
            // above. Putting it into the real rectangle leaves left, top and width to be compared.
            rect.setHeight(e.rect.height());
        }
        EXPECT_EQ(rect, e.rect);
        EXPECT_EQ(c.icon, e.icon);
        // The cast also keeps the null tips of the other controls away from ToQString.
        if (auto* button = qobject_cast<CShadeButton*>(c.widget)) {
            EXPECT_EQ(bar.IconNumber(e.id), e.icon);
            EXPECT_EQ(button->toolTip(), ToQString(e.tip));
            EXPECT_FALSE(button->GetCheck());
        }
    }
    // Buttons can be found by command; the bar's divider and the labels are not buttons.
    EXPECT_EQ(bar.Button(Cmd::kBarDivider), nullptr);
    EXPECT_EQ(bar.Button(Cmd::kOption1Slider), nullptr);
    EXPECT_NE(bar.Button(Cmd::kFlattenImage), nullptr);
}

TEST(DialogBar, StartsWithDisabledOptionRowsAnIdleProgressBarAndTheFirstFilterChosen) {
    BarFixture f;
    DlgBar_Thrs& bar = f.Make();
    for (QLineEdit* edit : {bar.m_editOption1, bar.m_editOption2}) {
        EXPECT_EQ(edit->text(), u"00"_qs);
        EXPECT_FALSE(edit->isEnabled());
    }
    for (QLabel* label : {bar.m_labelOption1, bar.m_labelOption2}) {
        EXPECT_EQ(label->text(), u"값지정"_qs);
        EXPECT_FALSE(label->isEnabled());
    }
    for (QSlider* slider : {bar.m_sliderOption1, bar.m_sliderOption2}) {
        EXPECT_EQ(slider->minimum(), 0);
        // The range before any tool has shown an option row; ShowOptionRow then sets the limits
        // for each tool.
        EXPECT_EQ(slider->maximum(), 99);
        EXPECT_EQ(slider->tickInterval(), 10);
        EXPECT_EQ(slider->pageStep(), 10);
        EXPECT_FALSE(slider->isEnabled());
    }
    EXPECT_EQ(bar.m_stcBrushWidth->text(), u"3"_qs);
    EXPECT_FALSE(bar.m_stcBrushWidth->isEnabled());
    EXPECT_EQ(bar.m_wndProgress->minimum(), 0);
    EXPECT_EQ(bar.m_wndProgress->maximum(), 100);
    EXPECT_EQ(bar.m_wndProgress->value(), 0);

    const std::vector<QString>& names = DlgBar_Thrs::FilterNames();
    const QStringList expected = {
        u"노이즈제거(A)"_qs, u"노이즈제거(B)"_qs, u"부드럽게"_qs, u"흐리게"_qs,   u"윤곽선"_qs,
        u"강조"_qs,          u"경계강조"_qs,      u"물체축소"_qs, u"물체확장"_qs, u"찍어붙이기"_qs,
        u"색종이뿌리기"_qs,  u"선효과채색"_qs,    u"수채화"_qs,   u"한지효과"_qs, u"빗방울"_qs,
        u"유리성에"_qs,      u"영역확장"_qs,      u"방울채색"_qs, u"유화"_qs,     u"엠보스"_qs,
        u"달마시안"_qs,      u"욕실효과"_qs,      u"부드럽게B"_qs};
    // Fatal, as the loop reads 23 entries from the combo box and from names. The two must agree
    // index by index.
    ASSERT_EQ(bar.m_cbFilter->count(), 23);
    ASSERT_EQ(names.size(), 23u);
    for (int i = 0; i < 23; ++i) {
        EXPECT_EQ(bar.m_cbFilter->itemText(i), expected[i]);
        EXPECT_EQ(names[size_t(i)], expected[i]);
    }
    EXPECT_FALSE(bar.m_cbFilter->isEditable());
    EXPECT_EQ(bar.m_cbFilter->currentIndex(), 0);
    EXPECT_EQ(bar.SelectedFilterName(), u"노이즈제거(A)"_qs);
    // Qt shows ten entries by default and scrolls the rest; here the whole list has to fit when
    // dropped.
    EXPECT_GE(bar.m_cbFilter->maxVisibleItems(), 23);

    // Long operations report through the bar's sink.
    bar.Progress()->SetProgress(42);
    EXPECT_EQ(bar.m_wndProgress->value(), 42);
    bar.Progress()->SetProgress(0);
    EXPECT_EQ(bar.m_wndProgress->value(), 0);
}

TEST(DialogBar, BrushButtonShowsTheStoredBrushMode) {
    // Mode 1 alone of these three gives the brush tip; 0 and 2 both give the pencil. A new bar is
    // made for each mode because the stored mode is read at creation.
    for (const auto& [mode, icon] :
         {std::pair{0, Icon::kPencilTip}, {1, Icon::kBrushTip}, {2, Icon::kPencilTip}}) {
        BarFixture f;
        f.frame.m_nBrushMode = mode;
        DlgBar_Thrs& bar = f.Make();
        EXPECT_EQ(bar.IconNumber(Cmd::kBrushPanel), icon) << "mode " << mode;
    }
    BarFixture f;
    DlgBar_Thrs& bar = f.Make();
    bar.ShowBrushMode(1);
    EXPECT_EQ(bar.IconNumber(Cmd::kBrushPanel), Icon::kBrushTip);
    bar.ShowBrushWidthText(u"12"_qs);
    EXPECT_EQ(bar.m_stcBrushWidth->text(), u"12"_qs);
}

TEST(DialogBar, TypingAboveTheRangeClampsTheTextAndTheSliderButNotTheFrameValue) {
    BarFixture f;
    DlgBar_Thrs& bar = f.Make();
    f.frame.m_nToolOption1 = 7;
    bar.ShowOptionRow(1, true, u"선길이"_qs, 7, 0, 30);
    // Set again so that the check for 7 after typing holds whatever showing the row did to the
    // option.
    f.frame.m_nToolOption1 = 7;
    EXPECT_EQ(bar.m_editOption1->text(), u"7"_qs);
    EXPECT_EQ(bar.m_sliderOption1->value(), 7);
    EXPECT_TRUE(bar.m_labelOption1->isEnabled());

    bar.m_editOption1->selectAll();
    // With the 7 selected, the first key replaces it, so the text becomes 1 and then 15, inside
    // the range of 0 to 30.
    QTest::keyClicks(bar.m_editOption1, u"15"_qs);
    EXPECT_EQ(bar.m_sliderOption1->value(), 15);
    // The added 0 makes 150, above 30, so text and slider both go to 30. The frame keeps 7, since
    // typing does not commit a value.
    QTest::keyClicks(bar.m_editOption1, u"0"_qs);
    EXPECT_EQ(bar.m_editOption1->text(), u"30"_qs);
    EXPECT_EQ(bar.m_sliderOption1->value(), 30);
    EXPECT_EQ(f.frame.m_nToolOption1, 7);

    // Text that is no number moves the slider to 0.
    bar.m_editOption1->setText(u"x"_qs);
    EXPECT_EQ(bar.m_sliderOption1->value(), 0);

    bar.m_sliderOption1->setValue(22);
    // Setting the slider down and up makes Qt emit sliderPressed and sliderReleased, as a drag
    // would. The release is what writes the value to the frame.
    bar.m_sliderOption1->setSliderDown(true);
    bar.m_sliderOption1->setSliderDown(false);
    EXPECT_EQ(f.frame.m_nToolOption1, 22);
    EXPECT_EQ(bar.m_editOption1->text(), u"22"_qs);
    // This row's label is not the feather's, so the release leaves the feather alone.
    EXPECT_EQ(f.frame.m_nToolFeather, 0);
}

TEST(DialogBar, ReleasingASliderLabelledFeatherAlsoSetsTheFeather) {
    BarFixture f;
    DlgBar_Thrs& bar = f.Make();
    // The label's text decides whether a release also sets the feather; the row number does not.
    // With this label, 12 goes to the option and to the feather.
    bar.ShowOptionRow(2, true, u"경계퍼짐"_qs, 0, 0, 99);
    bar.m_sliderOption2->setValue(12);
    bar.m_sliderOption2->setSliderDown(true);
    bar.m_sliderOption2->setSliderDown(false);
    EXPECT_EQ(f.frame.m_nToolOption2, 12);
    EXPECT_EQ(f.frame.m_nToolFeather, 12);
    EXPECT_EQ(bar.m_editOption2->text(), u"12"_qs);
    EXPECT_EQ(f.frame.m_nToolOption1, 0);

    // Same row, other label: 40 reaches the option, and the feather keeps the 12 from before.
    bar.ShowOptionRow(2, true, u"농도"_qs, 12, 0, 99);
    bar.m_sliderOption2->setValue(40);
    bar.m_sliderOption2->setSliderDown(true);
    bar.m_sliderOption2->setSliderDown(false);
    EXPECT_EQ(f.frame.m_nToolOption2, 40);
    EXPECT_EQ(f.frame.m_nToolFeather, 12);

    // A row that is switched off still takes the new label text.
    bar.ShowOptionRow(2, false, u"임계치1"_qs, 0, 0, 0);
    EXPECT_FALSE(bar.m_sliderOption2->isEnabled());
    EXPECT_FALSE(bar.m_editOption2->isEnabled());
    EXPECT_FALSE(bar.m_labelOption2->isEnabled());
    EXPECT_EQ(bar.m_labelOption2->text(), u"임계치1"_qs);
}

TEST(DialogBar, AGrooveClickReachesTheOptionTheEditAndTheFeather) {
    BarFixture f;
    DlgBar_Thrs& bar = f.Make();
    bar.show();
    bar.ShowOptionRow(1, true, u"선길이"_qs, 0, 0, 30);
    bar.ShowOptionRow(2, true, u"경계퍼짐"_qs, 0, 0, 99);
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        QSlider* slider = row == 1 ? bar.m_sliderOption1 : bar.m_sliderOption2;
        QLineEdit* edit = row == 1 ? bar.m_editOption1 : bar.m_editOption2;
        // Right of the thumb at 0: the slider pages without its thumb ever being pressed.
        QStyleOptionSlider option;
        // The style option is filled by hand because QSlider::initStyleOption is protected. Its
        // position stays at the default 0, which matches the slider's value.
        option.initFrom(slider);
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.tickPosition = slider->tickPosition();
        const QRect grooveRect = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                                 QStyle::SC_SliderGroove, slider);
        // Two pixels inside the groove's right end, far from the thumb, which rests at the left.
        const QPoint groove(grooveRect.right() - 2, grooveRect.center().y());
        // Makes sure that the point is on the groove. A hit on the thumb would test a drag
        // instead.
        ASSERT_EQ(
            slider->style()->hitTestComplexControl(QStyle::CC_Slider, &option, groove, slider),
            QStyle::SC_SliderGroove);
        QTest::mousePress(slider, Qt::LeftButton, {}, groove);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, groove);
        // The distance paged is left open; what matters is that the frame and the edit hold the
        // same value as the slider.
        EXPECT_GT(slider->value(), 0);
        const int frameOption = row == 1 ? f.frame.m_nToolOption1 : f.frame.m_nToolOption2;
        EXPECT_EQ(frameOption, slider->value());
        EXPECT_EQ(edit->text(), QString::number(slider->value()));
    }
    // Row 2 carries the feather label, so the feather ends with its value and not with that of row
    // 1.
    EXPECT_EQ(f.frame.m_nToolFeather, bar.m_sliderOption2->value());
}

TEST(DialogBar, ChoosingAFilterRunsTheFilterCommandOnlyWithADocument) {
    BarFixture f;
    f.target.handled = {Cmd::kFilterSettings};
    DlgBar_Thrs& bar = f.Make();
    QComboBox* list = bar.m_cbFilter;
    // The key moves the list from entry 17 to 18, which is the name expected below. The target
    // could run the command, so its empty record shows that the missing document stopped it.
    list->setCurrentIndex(17);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(bar.SelectedFilterName(), u"유화"_qs);
    EXPECT_TRUE(f.target.ran.empty());

    CVemoDoc doc(f.frame.DocumentRoles());
    FakeView view(&doc);
    // An active view with a document is what makes the same key press send the command.
    f.frame.activeView = &view;
    list->setCurrentIndex(17);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(bar.SelectedFilterName(), u"유화"_qs);
    EXPECT_EQ(f.target.ran, std::vector<int>{Cmd::kFilterSettings});
    // Choosing the list's entry from code is no choice of the user's.
    list->setCurrentIndex(3);
    EXPECT_EQ(f.target.ran.size(), 1u);
    // The view and the document are destroyed before the fixture, so the frame must not keep a
    // pointer to the view.
    f.frame.activeView = nullptr;
}

TEST(DialogBar, ButtonsSendTheirCommandsAndTheUpdatePassTouchesOnlyWhatItShould) {
    BarFixture f;
    // kBarDivider is listed so that a static control has a command handler under its own id; the
    // update pass must still leave it disabled.
    f.target.handled = {Cmd::kFileOpen, Cmd::kRectSelection, Cmd::kBarDivider};
    f.target.enabledBy = {{Cmd::kBrushWidthLabel, true}, {Cmd::kFlattenImage, false}};
    DlgBar_Thrs& bar = f.Make();
    bar.show();
    bar.OnUpdateCmdUI();

    EXPECT_TRUE(bar.Button(Cmd::kFileOpen)->isEnabled());
    EXPECT_TRUE(bar.Button(Cmd::kRectSelection)->isEnabled());
    EXPECT_FALSE(bar.Button(Cmd::kFileNew)->isEnabled());      // nobody handles it
    EXPECT_FALSE(bar.Button(Cmd::kFlattenImage)->isEnabled()); // its update handler says no
    EXPECT_TRUE(bar.m_stcBrushWidth->isEnabled());
    // Statics, edits and sliders without an update handler keep their state, even where a
    // command of the same ID has a handler.
    for (const DlgBar_Thrs::Control& c : bar.Controls()) {
        if (c.id == Cmd::kBarDivider || c.id == Cmd::kOption1Slider || c.id == Cmd::kOption1Edit) {
            EXPECT_FALSE(c.widget->isEnabled()) << c.id;
        }
    }
    // No link answers for the list at this point, and unlike a button it is not disabled for that.
    EXPECT_TRUE(bar.m_cbFilter->isEnabled());

    QTest::mouseClick(bar.Button(Cmd::kFileOpen), Qt::LeftButton);
    QTest::mouseClick(bar.Button(Cmd::kRectSelection), Qt::LeftButton);
    QTest::mouseClick(bar.Button(Cmd::kFileNew), Qt::LeftButton); // disabled: nothing
    EXPECT_EQ(f.target.ran, (std::vector<int>{Cmd::kFileOpen, Cmd::kRectSelection}));

    // 5007 is the id of the brush width label in the table of controls. A rule that now says no,
    // and a handler that is gone, must both show after the next pass.
    f.target.enabledBy[5007] = false;
    f.target.handled.erase(Cmd::kFileOpen);
    bar.OnUpdateCmdUI();
    EXPECT_FALSE(bar.m_stcBrushWidth->isEnabled());
    EXPECT_FALSE(bar.Button(Cmd::kFileOpen)->isEnabled());

    // The filter list's update handler sets nothing, so the list keeps what a command made
    // of it.
    f.target.emptyHandlers = {Cmd::kFilterList};
    // Both states are tried, because a pass that forced the list one way would still get one of
    // them right.
    bar.SetFilterListEnabled(false);
    bar.OnUpdateCmdUI();
    EXPECT_FALSE(bar.m_cbFilter->isEnabled());
    bar.SetFilterListEnabled(true);
    bar.OnUpdateCmdUI();
    EXPECT_TRUE(bar.m_cbFilter->isEnabled());
}

TEST(DialogBar, ToolIconsAndSwatchesFollowTheFrame) {
    BarFixture f;
    f.frame.m_crForeground = MakeColorRef(200, 10, 20);
    f.frame.m_crBackground = MakeColorRef(5, 6, 250);
    DlgBar_Thrs& bar = f.Make();
    const auto buttons = ToolButtons(ToolButtonGroup::DialogBar);
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(buttons[i].commandId);
        EXPECT_EQ(bar.IconNumber(buttons[i].commandId), buttons[i].normalIcon);
        // A button without a pressed icon gets the number 1, simply to see the icon change.
        const int pressed = buttons[i].pressedIcon ? buttons[i].pressedIcon : 1;
        // The index is the button's place in ToolButtons, not its command id.
        bar.SetToolButtonIcon(int(i), pressed);
        EXPECT_EQ(bar.IconNumber(buttons[i].commandId), pressed);
    }
    bar.SetToolButtonIcon(int(buttons.size()), 9999); // no such button: nothing
    bar.SetToolButtonIcon(-1, 9999);

    // A swatch's faces are its colour alone.
    const auto paletteOf = [&](int id) { return bar.Button(id)->Faces().normal.palette; };
    // The palette has red in the highest of its three colour bytes: 200, 10, 20 is C8, 0A, 14. The
    // mask drops the fourth byte. Checking each entry shows that the face has no shading.
    for (uint32_t entry : paletteOf(Cmd::kForegroundColour))
        EXPECT_EQ(entry & 0xFFFFFF, 0xC80A14u);
    for (uint32_t entry : paletteOf(Cmd::kBackgroundColour))
        EXPECT_EQ(entry & 0xFFFFFF, 0x0506FAu);
    // A later change of colour must rebuild the faces too, not just the first drawing of the bar.
    bar.SetSwatchColour(Cmd::kForegroundColour, MakeColorRef(1, 2, 3));
    for (uint32_t entry : paletteOf(Cmd::kForegroundColour))
        EXPECT_EQ(entry & 0xFFFFFF, 0x010203u);
}

namespace {

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    // Returns false so that the widget still gets the event and paints as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// The bar's time, moved by the test.
class SteppedPaintClock : public DlgBar_Thrs::PaintClock {
public:
    // Time stands still until a test moves now, so the paint interval can be checked to the
    // millisecond without waiting.
    int64_t NowMilliseconds() const override { return now; }
    int64_t now = 0;
};

} // namespace

// Operations report each percent from the window's thread; painting each of them cost more
// than a small picture's whole effect.
TEST(DialogBar, ProgressOfAShortRunPaintsTheBarAtMostOnceAndEndsAtRest) {
    BarFixture f;
    DlgBar_Thrs& bar = f.Make();
    SteppedPaintClock clock;
    bar.SetClock(&clock);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // Lets the paints caused by showing the window finish before the counter is installed.
    QCoreApplication::processEvents();
    PaintCounter counter;
    bar.m_wndProgress->installEventFilter(&counter);

    ProgressSink* sink = bar.Progress();
    sink->SetProgress(0);
    // The clock does not move during these 99 reports, so the value follows each of them while at
    // most one may be painted.
    for (int percent = 1; percent < 100; ++percent) {
        sink->SetProgress(percent);
        EXPECT_EQ(bar.m_wndProgress->value(), percent);
    }
    EXPECT_LE(counter.paints, 1);
    sink->SetProgress(0);
    EXPECT_EQ(bar.m_wndProgress->value(), 0);
    // Allows one more paint for the return to 0, which has to be seen even though no time has
    // passed.
    EXPECT_LE(counter.paints, 2);

    // A long run still moves the bar: once the last paint is old enough, the next value
    // is painted at once.
    sink->SetProgress(10);
    // At 99 ms the value 20 is taken without a paint; one more millisecond makes 100, and 40 is
    // painted inside the call. Both counts start from before, read after the report of 10.
    clock.now += 99;
    const int before = counter.paints;
    sink->SetProgress(20);
    EXPECT_EQ(counter.paints, before);
    clock.now += 1;
    sink->SetProgress(40);
    EXPECT_EQ(counter.paints, before + 1);
    clock.now += 150;
    // 150 ms after that paint the interval is over again, so the return to 0 is painted at once.
    sink->SetProgress(0);
    EXPECT_EQ(counter.paints, before + 2);
    EXPECT_EQ(bar.m_wndProgress->value(), 0);
}

// A long work reports from its own thread: the bar takes the value on the window's thread,
// by its timer, and moves from the work's start before any percent comes.
TEST(DialogBar, ProgressFromAWorkerReachesTheBarByItsTimer) {
    BarFixture f;
    DlgBar_Thrs& bar = f.Make();
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    bar.ShowWorking(true);
    // With minimum and maximum both 0, QProgressBar shows a busy indicator instead of a share.
    EXPECT_EQ(bar.m_wndProgress->maximum(), 0); // moving, not counting
    std::thread worker([&] { bar.Progress()->SetProgress(37); });
    // Joined before the checks, so the report has been made, yet the bar is unchanged because its
    // timer has not run on this thread.
    worker.join();
    EXPECT_EQ(bar.m_wndProgress->maximum(), 0); // nothing painted from the worker
    // The wait gives the timer its chance to fire; the first value it takes over also brings back
    // the range up to 100.
    EXPECT_TRUE(WaitUntil([&] { return bar.m_wndProgress->value() == 37; }));
    EXPECT_EQ(bar.m_wndProgress->maximum(), 100);
    // The end of the work must clear the 37 and keep the counting range, so the bar rests as it
    // did at the start.
    bar.ShowWorking(false);
    EXPECT_EQ(bar.m_wndProgress->value(), 0);
    EXPECT_EQ(bar.m_wndProgress->maximum(), 100);
}
