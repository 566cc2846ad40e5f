/*
 * Checks the shared dialog parts from outside: spin arrows, a slider tied to an edit, font-based
 * units, signal blocking, message texts, the colour swatch, the angle dial, click-through labels
 * and window placement. The widget tests send Qt mouse and key events, then compare what signal
 * spies, callbacks or control states recorded; the arithmetic ones walk tables of inputs and
 * expected results. Tests that build widgets or fonts call TestApplication() first, directly or
 * through SliderFixture, because Qt needs the application object before either. Where a count
 * guards an index or a shown window is needed for a click, an ASSERT stops the test before the
 * next step relies on it.
 */
#include "dialogs/DialogControls.h"
#include "document/FrameRoles.h"
#include "platform/qt/QtText.h"
#include "res/DialogTexts.h"
#include "shell/qt/SmallControls.h"

#include "QtTestApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

// Members are built in declaration order, so the application exists before the window and the
// window before its two children. The constructor body runs after all of them. The window owns the
// slider and the edit and deletes them with itself; nothing else may delete them.
struct SliderFixture {
    SliderFixture() {
        slider->setGeometry(0, 0, 200, 20);
        slider->setRange(0, 99);
        slider->setPageStep(10);
        edit->setGeometry(0, 30, 40, 20);
        window.resize(220, 60);
        window.show();
    }
    QApplication& app = TestApplication(); // before the first widget
    QWidget window;
    QSlider* slider = new QSlider(Qt::Horizontal, &window);
    QLineEdit* edit = new QLineEdit(&window);
};

// Asks the style where it draws the thumb, in the slider's own coordinates, so the press lands on
// it whatever the platform style. The option is filled by hand because QSlider's own
// initStyleOption is protected. Both sliderPosition and sliderValue are set, as the handle is
// placed by the position.
QPoint ThumbCentre(QSlider* slider) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

// Mouse and keyboard have to agree: the upper arrow and Key_Up send -1, the lower arrow and
// Key_Down send 1, one signal for each click or key.
TEST(SpinArrows, UpperArrowReportsMinusOneAndAPositiveDeltaLowers) {
    TestApplication();
    CSpinArrows spin;
    spin.resize(11, 15);
    spin.show();
    QSignalSpy deltas(&spin, &CSpinArrows::deltaPos);
    QTest::mouseClick(spin.Arrow(true), Qt::LeftButton);
    QTest::mouseClick(spin.Arrow(false), Qt::LeftButton);
    QTest::keyClick(&spin, Qt::Key_Up);
    QTest::keyClick(&spin, Qt::Key_Down);
    // Must stop the test on a wrong count, since the loop below indexes four recorded signals.
    ASSERT_EQ(deltas.size(), 4);
    const int expected[4] = {-1, 1, -1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(deltas[i][0].toInt(), expected[i]) << "step " << i;
    // The arrows split the control between them.
    EXPECT_EQ(spin.Arrow(true)->geometry(), QRect(0, 0, 11, 7));
    // The odd pixel goes to the lower arrow: of 15 rows the upper takes 7 and the lower the
    // remaining 8.
    EXPECT_EQ(spin.Arrow(false)->geometry(), QRect(0, 7, 11, 8));

    // Only the sign of the delta counts, and it is reversed: 5 gives -1, not -5. Zero falls on the
    // raising side and gives 1, so a step is never 0.
    const std::pair<int, int> steps[] = {{-1, 1}, {0, 1}, {1, -1}, {5, -1}, {-5, 1}};
    for (auto [delta, step] : steps)
        EXPECT_EQ(CSpinArrows::Step(delta), step) << "delta " << delta;
}

// The slider can be let go in several ways, and each must call onReleased exactly once with the
// final value. The vector grows through the test, so every size checked includes the reports
// before it.
TEST(SliderEditPair, GrooveClickAndThumbDragBothEndInTheRelease) {
    SliderFixture f;
    SliderEditPair pair(f.slider, f.edit);
    std::vector<int> released;
    pair.onReleased = [&](int value) { released.push_back(value); };
    f.slider->setValue(0);

    // A click far right of the thumb pages the slider without pressing the thumb.
    QTest::mousePress(f.slider, Qt::LeftButton, {}, QPoint(190, 10));
    QTest::mouseRelease(f.slider, Qt::LeftButton, {}, QPoint(190, 10));
    ASSERT_EQ(released.size(), 1u) << "a groove click counts";
    // The exact value is left open because the style decides how a groove click moves the slider;
    // the report only has to match where it ended.
    EXPECT_GT(f.slider->value(), 0);
    EXPECT_EQ(released[0], f.slider->value());

    // As a drag leaves it: the position moved, the value follows on the release.
    f.slider->setSliderPosition(57);
    // The release point plays no part in the result: x is 100, yet the position set before, 57, is
    // what must be reported.
    QTest::mouseRelease(f.slider, Qt::LeftButton, {}, QPoint(100, 10));
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[1], 57);

    // A thumb let go reports once, however it was held.
    f.slider->setSliderDown(true);
    f.slider->setSliderPosition(21);
    // Ends the hold without any mouse event, so the report here has to come from the slider's own
    // release signal.
    f.slider->setSliderDown(false);
    ASSERT_EQ(released.size(), 3u);
    EXPECT_EQ(released[2], 21);
    QTest::mousePress(f.slider, Qt::LeftButton, {}, ThumbCentre(f.slider));
    EXPECT_TRUE(f.slider->isSliderDown()) << "the press took the thumb";
    // Releasing a held thumb gives both a mouse release and the slider's sliderReleased signal.
    // Reporting on each would take the count from 3 to 5 instead of 4.
    QTest::mouseRelease(f.slider, Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_EQ(released.size(), 4u) << "a thumb drag reports once";

    released.clear();
    f.slider->setEnabled(false);
    QTest::mouseRelease(f.slider, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_TRUE(released.empty()) << "a disabled slider reports nothing";
}

// With onReleased left alone, the release writes the value into the edit, and that text change
// reaches onEdited like typing does. Handlers therefore also hear text written by ShowValue, and
// must cope with unfinished input such as an empty string or a lone minus.
TEST(SliderEditPair, ByDefaultTheReleaseShowsTheValueAndTypingIsHeard) {
    SliderFixture f;
    SliderEditPair pair(f.slider, f.edit);
    QStringList heard;
    pair.onEdited = [&](const QString& text) { heard << text; };
    f.slider->setSliderPosition(33);
    QTest::mouseRelease(f.slider, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_EQ(f.edit->text(), "33");
    EXPECT_EQ(heard, QStringList{"33"});
    f.edit->clear();
    QTest::keyClicks(f.edit, "-4");
    EXPECT_EQ(heard, (QStringList{"33", "", "-", "-4"}));
    pair.ShowValue(12);
    EXPECT_EQ(heard.last(), "12");
}

// Expected sizes are computed from the metrics at run time, since the font actually found differs
// between machines. QFont::family() returns the requested name even when another font stands in
// for it.
TEST(DialogUnits, QuartersOfTheCharacterWidthAndEighthsOfItsHeight) {
    TestApplication();
    const QFont font = DialogUnits::TemplateFont(QStringLiteral("굴림체"), 9);
    EXPECT_EQ(font.family(), QStringLiteral("굴림체"));
    EXPECT_EQ(font.pointSize(), 9);
    const DialogUnits units(font);
    const QFontMetrics metrics(font);
    ASSERT_EQ(units.BaseX(), std::max(1, metrics.averageCharWidth()));
    ASSERT_EQ(units.BaseY(), std::max(1, metrics.height()));
    const int bx = units.BaseX(), by = units.BaseY();
    struct Case {
        int x, y, w, h;
    };
    // The product is taken before the division, which truncates toward zero. With a base of 6 by
    // 12, the case 3, 22, 383, 28 gives 4, 33, 574, 42, and x of -7 gives -42 / 4 = -10, not -11.
    // Dividing first would lose the quarters and eighths.
    for (const Case& c :
         {Case{0, 0, 389, 193}, Case{3, 22, 383, 28}, Case{1, 1, 1, 1}, Case{-7, 5, 0, 9}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.w << "," << c.h);
        EXPECT_EQ(units.Rect(c.x, c.y, c.w, c.h),
                  QRect(c.x * bx / 4, c.y * by / 8, c.w * bx / 4, c.h * by / 8));
    }
    // A larger template font gives a larger dialog.
    const DialogUnits large(DialogUnits::TemplateFont(QStringLiteral("굴림체"), 18));
    EXPECT_GT(large.Rect(0, 0, 389, 193).width(), units.Rect(0, 0, 389, 193).width());
    EXPECT_GT(large.Rect(0, 0, 389, 193).height(), units.Rect(0, 0, 389, 193).height());
}

TEST(ExchangeGuard, ValuesWrittenUnderTheGuardSendNothingAndGuardsNest) {
    TestApplication();
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    auto* combo = new QComboBox(&dialog);
    combo->addItems({"a", "b", "c"});
    // The spies are attached after addItems, because filling an empty combo box selects its first
    // item and would already count as a change.
    QSignalSpy edits(edit, &QLineEdit::textChanged);
    QSignalSpy picks(combo, &QComboBox::currentIndexChanged);
    {
        const ExchangeGuard outer{edit};
        {
            // Given the dialog, the guard covers the controls inside it, so the edit is now held
            // twice. Its end must put back the state it found: the edit stays blocked by the outer
            // guard while the combo box is free again.
            const ExchangeGuard inner(&dialog);
            edit->setText("1");
            combo->setCurrentIndex(1);
        }
        EXPECT_TRUE(edit->signalsBlocked()) << "the outer guard still holds";
        EXPECT_FALSE(combo->signalsBlocked());
        combo->setCurrentIndex(2);
        edit->setText("2");
    }
    EXPECT_EQ(edits.size(), 0);
    // Only the change to index 2, made after the inner guard ended, is counted; index 1 was set in
    // silence.
    EXPECT_EQ(picks.size(), 1);
    edit->setText("3");
    EXPECT_EQ(edits.size(), 1) << "the guard is gone with its scope";

    edit->blockSignals(true);
    { const ExchangeGuard guard{edit, nullptr}; }
    EXPECT_TRUE(edit->signalsBlocked()) << "a control blocked before stays blocked";
}

// The whole sentences are compared, so a change in wording or spacing fails here. Numbers go in
// without digit grouping, 4000 and not 4,000, and keep their minus sign.
TEST(DialogTexts, IntegerValidationFamily) {
    EXPECT_EQ(ToQString(DialogText::kEnterInteger), QStringLiteral("정수를 입력하세요."));
    EXPECT_EQ(IntegerBetweenText(1, 4000), QStringLiteral("1 ~ 4000 사이의 정수를 입력하세요."));
    EXPECT_EQ(IntegerBetweenText(-359, 359),
              QStringLiteral("-359 ~ 359 사이의 정수를 입력하세요."));
    EXPECT_EQ(IntegerAtLeastText(5), QStringLiteral("5 이상의 정수를 입력하세요."));
}

TEST(ColourSwatch, PressInsideAsksTheChooserAndKeepsOnlyAnAnswer) {
    TestApplication();
    const Rect rect{530, 110, 560, 140};
    // Captured by reference, so the test can switch the chooser from a picked colour to Cancel,
    // which is an empty optional.
    std::optional<ColorRef> answer = 0x0000FF;
    std::vector<ColorRef> offered;
    const ColourChooser chooser = [&](ColorRef colour) {
        offered.push_back(colour);
        return answer;
    };
    auto press = [&](QPoint at, Qt::MouseButton button, ColorRef& colour) {
        const QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(at), button, button,
                                Qt::NoModifier);
        return PressColourSwatch(event, rect, colour, chooser, nullptr);
    };
    ColorRef colour = 0x112233;
    struct Case {
        QPoint at;
        Qt::MouseButton button;
        bool inside;
    };
    // The rectangle includes its left and top edges but not its right and bottom ones: x 529 and
    // 560 and y 140 miss, while (530, 110) and (559, 139) below are its first and last pixels. The
    // last case is inside but uses the wrong button.
    for (const Case& c :
         {Case{{529, 125}, Qt::LeftButton, false}, Case{{560, 125}, Qt::LeftButton, false},
          Case{{545, 140}, Qt::LeftButton, false}, Case{{545, 125}, Qt::RightButton, false}}) {
        EXPECT_FALSE(press(c.at, c.button, colour)) << c.at.x() << "," << c.at.y();
    }
    EXPECT_TRUE(offered.empty());
    EXPECT_TRUE(press({530, 110}, Qt::LeftButton, colour));
    EXPECT_EQ(offered, std::vector<ColorRef>{0x112233});
    EXPECT_EQ(colour, 0x0000FFu);
    answer.reset();
    // The press still counts as handled on Cancel: the result says whether the swatch was hit, not
    // whether the colour changed.
    EXPECT_TRUE(press({559, 139}, Qt::LeftButton, colour));
    EXPECT_EQ(colour, 0x0000FFu) << "Cancel keeps the colour";

    // Without a frame the chooser itself comes back empty, so callers can test it before use.
    EXPECT_FALSE(FrameColourChooser(nullptr));
}

TEST(ColourSwatch, PaintsTheColourInsideAShadowFrame) {
    TestApplication();
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        PaintColourSwatch(painter, Rect{5, 5, 35, 35}, 0x0000FF); // red in COLORREF order
        EXPECT_EQ(painter.pen().color(), QColor(Qt::black)) << "the painter's state returns";
    }
    const QRgb shadow = QPalette().color(QPalette::Mid).rgb();
    EXPECT_EQ(image.pixel(20, 20), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(5, 5), shadow);
    EXPECT_EQ(image.pixel(34, 34), shadow);
    // The frame's last row and column are at 34; pixel 35 is outside the rectangle and must keep
    // the white background.
    EXPECT_EQ(image.pixel(35, 35), qRgb(255, 255, 255));
    // Three different bytes, so swapping red and blue in just one of the two conversions would
    // show.
    EXPECT_EQ(ToColorRef(ToQColor(0x123456)), 0x123456u);
}

} // namespace

TEST(AngleFromPoint, TurnsCounterClockwiseFromTheRightAroundTheDialCentre) {
    struct Case {
        int x, y, angle;
    };
    // Screen y grows downward, so (50, 120) is above the centre. Results are whole degrees with
    // the fraction dropped: a level point counts as 0.1 above, so 30 to the left gives about 179.8
    // and hence 179, and one pixel below level on the right gives about 358.1 and hence 358.
    const Case cases[] = {
        {80, 150, 0},   {50, 120, 89}, {20, 150, 179}, {50, 180, 270},
        {80, 151, 358}, {50, 150, 89}, // on the centre itself: level counts as a tenth above
    };
    for (const Case& c : cases)
        EXPECT_EQ(AngleFromPoint(50, 150, c.x, c.y), c.angle) << c.x << "," << c.y;
}

// A label laid over a check box, clicked through the window as a person clicks: the window
// finds the control under the pointer, and a static label is not one.
TEST(StaticLabels, LetAClickThroughToTheControlUnderThem) {
    TestApplication();
    LetClicksThroughStaticLabels();
    const struct {
        const char* name;
        std::function<QLabel*(QWidget*)> make;
        bool reachesTheBox;
    } cases[] = {
        {"plain label", [](QWidget* w) { return new QLabel(u"상한        하한"_qs, w); }, true},
        {"transparent static",
         [](QWidget* w) { return new CTransparentStatic(u"상한        하한"_qs, w); }, true},
        {"empty label", [](QWidget* w) { return new QLabel(w); }, true},
        {"label that takes clicks",
         [](QWidget* w) {
             auto* label = new QLabel(w);
             SetLabelTakesClicks(*label);
             return label;
         },
         false},
        {"label with links",
         [](QWidget* w) {
             // The interaction flags alone don't set this label apart from a plain one, as QLabel
             // allows links by mouse by default.
             auto* label = new QLabel(u"<a href=\"https://example.org\">site</a>"_qs, w);
             label->setOpenExternalLinks(true);
             return label;
         },
         false},
        {"selectable text",
         [](QWidget* w) {
             auto* label = new QLabel(u"text"_qs, w);
             label->setTextInteractionFlags(Qt::TextSelectableByMouse);
             return label;
         },
         false},
    };
    for (const auto& c : cases) {
        QWidget window;
        window.resize(240, 80);
        auto* box = new QCheckBox(&window);
        box->setGeometry(200, 30, 20, 20);
        // Made after the box, so it lies above it among the window's children; otherwise the box
        // would get the click in every case.
        QLabel* label = c.make(&window);
        label->setGeometry(0, 35, 240, 20);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << c.name;
        // Sent to the window, not the box, so that Qt has to look up the target. The box's centre
        // is (209, 39), inside the label's rows 35 to 54.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, box->geometry().center());
        EXPECT_EQ(box->isChecked(), c.reachesTheBox) << c.name;
    }
}

// Labels already shown when the rule comes in let clicks through as well.
TEST(StaticLabels, CoverLabelsShownBeforeTheRule) {
    TestApplication();
    QWidget window;
    window.resize(100, 60);
    auto* box = new QCheckBox(&window);
    box->setGeometry(40, 20, 20, 20);
    auto* label = new QLabel(u"하한"_qs, &window);
    label->setGeometry(0, 20, 100, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    LetClicksThroughStaticLabels();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, box->geometry().center());
    EXPECT_TRUE(box->isChecked());
}

// ---- Window placement

TEST(WindowPlacement, TheRulesPlaceMovedTheLeastToKeepClear) {
    const QRect screen(0, 0, 1000, 700);
    const QRect menuBar(0, 20, 1000, 20);
    const QRect picture(300, 200, 400, 300); // a small picture amid the view
    // The room is given as screen, menu bar and picture, and an empty rectangle drops that
    // obstacle. Over the picture, going left to x 200 costs 50 pixels and going up costs 150, so
    // left wins. A 350-wide window would need x -50, so it goes above instead: 200 - 100 = 100,
    // less 12 for the grip, gives 88.
    const struct Case {
        const char* what;
        QRect wanted;
        WindowRoom room;
        QPoint place;
    } cases[] = {
        {"nothing in the way", {10, 50, 200, 100}, {screen, menuBar, picture}, {10, 50}},
        {"past the screen's bottom", {10, 650, 200, 100}, {screen, menuBar, {}}, {10, 600}},
        {"past its right and left", {900, 50, 200, 100}, {screen, {}, {}}, {800, 50}},
        {"on the menu bar", {0, 0, 200, 100}, {screen, menuBar, {}}, {0, 40}},
        {"over the picture: the nearest side", {250, 250, 100, 100}, {screen, menuBar, picture},
         {200, 250}},
        // Above it, clear of the outer half of the corner's grip as well.
        {"over the picture, no room on its left: above it", {0, 200, 350, 100},
         {screen, menuBar, picture}, {0, 88}},
        // A picture filling the screen below the menu bar: only its corners stay free.
        {"no room off the picture", {0, 35, 280, 55},
         {screen, menuBar, {0, 40, 1000, 660}}, {12, 40}},
        // Wider than the screen: its left edge stays where the rule put it if on the screen.
        {"wider than the screen", {50, 650, 1200, 100}, {screen, menuBar, {}}, {50, 600}},
        {"wider, its left off the screen", {-30, 50, 1200, 100}, {screen, menuBar, {}},
         {0, 50}},
        {"larger than the screen", {50, 50, 1200, 800}, {screen, menuBar, picture}, {50, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClearPlace(c.wanted, c.room), c.place) << c.what;
}

// The bar's place and nothing else of the frame.
class BarRectOnly : public BarPlacement {
public:
    // Stands in for the frame: the placement asks for the bar through this virtual call, so
    // setting the field is enough.
    Rect GetDialogBarRect() override { return dialogBarRect; }
    Rect dialogBarRect{};
};

// The result is the bar's top plus half its height plus 6, with an odd height's half rounded up:
// 40 + 40 + 6 = 86, 0 + 31 + 6 = 37 and 1 + 31 + 6 = 38. Plain truncation would give 36 and 37 for
// the last two.
TEST(WindowPlacement, BarMiddlePlusSixHalvesTheBarsHeight) {
    BarRectOnly placement;
    const struct {
        Rect bar;
        int top;
    } cases[] = {{{0, 40, 1200, 120}, 86}, {{0, 0, 800, 61}, 37}, {{0, 1, 800, 62}, 38}};
    for (const auto& c : cases) {
        placement.dialogBarRect = c.bar;
        EXPECT_EQ(placement.BarMiddlePlus6(), c.top) << c.bar.top << ".." << c.bar.bottom;
    }
}
