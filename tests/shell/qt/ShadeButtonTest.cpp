/*
 * Sends mouse, key and hover events to CShadeButton and reads back both its state and the pixels
 * it paints, so a state that is kept but not drawn shows up too. The Fixture sets the dark, face
 * and light colours, so the colour of a single pixel tells which part of the button was painted
 * there. TestApplication comes first in each test, because the Fixture holds a QWidget and Qt
 * needs the application object before one is made. Points are in the button's own coordinates; for
 * the usual 60 x 40 size the corners are (0, 0) and (59, 39).
 */
#include "shell/qt/ShadeButton.h"

#include "QtTestApp.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Three greys far enough apart that a frame's edge, the face and a blend of them cannot be
// mistaken for one another.
const QColor kDark(100, 100, 100);
const QColor kFace(190, 190, 190);
const QColor kLight(250, 250, 250);

// A button of known colours and size inside a window of its own.
struct Fixture {
    QWidget window;
    std::vector<CShadeButton*> buttons;

    // The window is the button's parent and deletes it, so the returned pointer is good for as
    // long as the Fixture lives.
    CShadeButton* Add(uint32_t style, QRect where = QRect(10, 10, 60, 40)) {
        auto* button = new CShadeButton(QStringLiteral("버튼"), &window);
        QPalette pal = button->palette();
        pal.setColor(QPalette::Dark, kDark);
        pal.setColor(QPalette::Button, kFace);
        pal.setColor(QPalette::Light, kLight);
        button->setPalette(pal);
        button->setGeometry(where);
        button->SetButtonStyle(style);
        buttons.push_back(button);
        return button;
    }
};

// grab paints the widget anew on each call, shown or not, so the pixel reflects the state at that
// moment. The point is used directly as an image pixel, which fits a device pixel ratio of 1.
QColor PixelOf(QWidget* widget, QPoint at) {
    return widget->grab().toImage().pixelColor(at);
}

// Hands the event straight to the widget, so a point outside it arrives as well, as it does in a
// real drag while the button has the mouse. held is what stays down after the event: the left
// button for a press or a drag, none for a release or a plain move.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QPixmap Solid(QColor colour, int size = 16) {
    QPixmap pixmap(size, size);
    pixmap.fill(colour);
    return pixmap;
}

TEST(ShadeButton, AClickChecksARadioAndASecondKeepsItChecked) {
    TestApplication();
    Fixture f;
    CShadeButton* c = f.Add(CShadeButton::kStyleAutoRadioButton);
    ASSERT_EQ(c->ButtonKind(), CShadeButton::kRadioButton);
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(30, 20));
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(30, 20));
    QCoreApplication::processEvents();
    EXPECT_TRUE(c->GetCheck());
    // The button's own check state and the one Qt keeps have to agree.
    EXPECT_TRUE(c->isChecked());
}

TEST(ShadeButton, CheckBoxTogglesOnClickAndSpaceAndPushButtonNeverChecks) {
    TestApplication();
    Fixture f;
    CShadeButton* box = f.Add(CShadeButton::kStyleAutoCheckBox);
    CShadeButton* push = f.Add(0);
    ASSERT_EQ(box->ButtonKind(), CShadeButton::kCheckBox);
    // Mouse and space key each report a click: on, off, on, off makes the four counted below.
    QSignalSpy clicks(box, &QAbstractButton::clicked);

    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(box->GetCheck());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_TRUE(clicks.at(0).at(0).toBool()); // the click reports the new state
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(box->GetCheck());
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(box->GetCheck());
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->GetCheck());
    EXPECT_EQ(clicks.count(), 4);

    // A double click is two presses: two toggles.
    QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(box->GetCheck());

    QSignalSpy pushClicks(push, &QAbstractButton::clicked);
    QTest::mouseClick(push, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(push, Qt::Key_Space);
    // A push button ignores SetCheck, and the call is not a click: the count stays at two, one
    // from the mouse and one from the space key.
    push->SetCheck(true);
    EXPECT_FALSE(push->GetCheck());
    EXPECT_FALSE(push->isChecked());
    EXPECT_EQ(pushClicks.count(), 2);
}

// A press takes hold of the button; while it is held, the pushed look goes when the pointer leaves
// and returns when it comes back. What counts is where the release falls: outside it neither
// clicks nor toggles, inside it does both.
TEST(ShadeButton, ThePushedLookFollowsTheDragAndOnlyAReleaseOnTheButtonClicks) {
    TestApplication();
    Fixture f;
    CShadeButton* box = f.Add(CShadeButton::kStyleAutoCheckBox | CShadeButton::kStylePushLike);
    f.window.show();
    QSignalSpy clicks(box, &QAbstractButton::clicked);
    const QPoint inside(30, 20), outside(200, 20);
    // Taken before the first press, to compare with the look once the pointer has been dragged
    // off.
    const QColor unpressedCorner = PixelOf(box, QPoint(0, 0));

    SendMouse(box, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    EXPECT_TRUE(box->isDown());
    EXPECT_EQ(PixelOf(box, QPoint(0, 0)), kDark); // sunken frame
    SendMouse(box, QEvent::MouseMove, outside, Qt::LeftButton);
    EXPECT_FALSE(box->isDown());
    EXPECT_EQ(PixelOf(box, QPoint(0, 0)), unpressedCorner);
    SendMouse(box, QEvent::MouseMove, inside, Qt::LeftButton);
    EXPECT_TRUE(box->isDown());
    EXPECT_EQ(clicks.count(), 0);
    SendMouse(box, QEvent::MouseMove, outside, Qt::LeftButton);
    SendMouse(box, QEvent::MouseButtonRelease, outside, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(box->GetCheck());

    SendMouse(box, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    SendMouse(box, QEvent::MouseButtonRelease, inside, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(box->GetCheck());
    // Checked and push-like: it stays sunken.
    EXPECT_EQ(PixelOf(box, QPoint(0, 0)), kDark);
    // Light at the bottom right with dark at the top left is the sunken frame; a raised one has
    // them the other way round.
    EXPECT_EQ(PixelOf(box, QPoint(59, 39)), kLight);
}

// The tooltip is switched whenever the check state changes and also when the texts are set, so it
// is right in whichever order the two happen.
TEST(ShadeButton, TheCheckedTooltipShowsOnlyWhileChecked) {
    TestApplication();
    Fixture f;
    CShadeButton* a = f.Add(CShadeButton::kStyleAutoRadioButton);
    CShadeButton* box = f.Add(CShadeButton::kStyleAutoCheckBox);
    a->SetToolTipText(QStringLiteral("보통"), QStringLiteral("선택됨"));
    box->SetToolTipText(QStringLiteral("상자"));

    EXPECT_EQ(a->toolTip(), QStringLiteral("보통"));
    a->SetCheck(true);
    EXPECT_EQ(a->toolTip(), QStringLiteral("선택됨"));
    a->SetCheck(false);
    EXPECT_EQ(a->toolTip(), QStringLiteral("보통"));

    // Without a checked text the normal one stays.
    box->SetCheck(true);
    EXPECT_EQ(box->toolTip(), QStringLiteral("상자"));
    // Set while checked, the checked text shows at once.
    a->SetCheck(true);
    a->SetToolTipText(QStringLiteral("가"), QStringLiteral("나"));
    EXPECT_EQ(a->toolTip(), QStringLiteral("나"));
}

TEST(ShadeButton, IconsSitByAlignmentAndMissingStatesFallBackToTheNormalIcon) {
    TestApplication();
    Fixture f;
    CShadeButton* button = f.Add(0);
    struct Case {
        int alignment;
        QRect rect;
    };
    // 60 x 40 with a 16 x 16 icon and the margin of 4; centre puts the icon's bottom on the middle.
    for (const Case& c :
         {Case{CShadeButton::kAlignLeft, QRect(4, 12, 16, 16)},
          Case{CShadeButton::kAlignRight, QRect(40, 12, 16, 16)},
          Case{CShadeButton::kAlignCentre, QRect(22, 4, 16, 16)}, Case{0, QRect(22, 4, 16, 16)}}) {
        // Left: x is the margin 4 and y is (40 - 16) / 2 = 12. Right: x is 60 - 4 - 16 = 40.
        // Centre: x is (60 - 16) / 2 = 22 and y is 40 / 2 - 16 = 4, which leaves the lower half
        // for the caption. Alignment 0 is laid out as centre.
        button->SetIcon(Solid(Qt::red), c.alignment);
        EXPECT_EQ(button->IconRect(), c.rect) << c.alignment;
    }
    // An icon taller than half the button starts at the top.
    button->SetIcon(Solid(Qt::red, 30), CShadeButton::kAlignLeft);
    // At the side, a 30 pixel icon is still centred in height: (40 - 30) / 2 = 5.
    EXPECT_EQ(button->IconRect(), QRect(4, 5, 30, 30));
    button->SetIcon(Solid(Qt::red, 30), CShadeButton::kAlignCentre);
    // Centred, its top would be 20 - 30 = -10, so it is held at 0.
    EXPECT_EQ(button->IconRect(), QRect(15, 0, 30, 30));

    // Without a normal icon there is no icon place at all, even though a pressed one was given.
    button->SetIcon(QPixmap(), CShadeButton::kAlignLeft, Solid(Qt::blue));
    EXPECT_TRUE(button->IconRect().isNull());

    // Pressed given, hover missing: the hover look shows the normal icon.
    button->SetIcon(Solid(Qt::red), CShadeButton::kAlignCentre, Solid(Qt::blue), QPixmap());
    // The middle of the icon's rectangle, which starts at (22, 4) and is 16 pixels wide and high.
    const QPoint middle(30, 12);
    EXPECT_EQ(PixelOf(button, middle), QColor(Qt::red));
    // The hover is begun by an event made here, so the test does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(button, &enter);
    ASSERT_TRUE(button->IsHovering());
    EXPECT_EQ(PixelOf(button, middle), QColor(Qt::red));
    SendMouse(button, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    // At (31, 13) the probe is well inside the icon, whether or not the pressed look moves it by a
    // pixel.
    EXPECT_EQ(PixelOf(button, middle + QPoint(1, 1)), QColor(Qt::blue));
    SendMouse(button, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton);
}

TEST(ShadeButton, HoverRaisesTheFrameAndLightensTheFace) {
    TestApplication();
    Fixture f;
    CShadeButton* button = f.Add(0);
    CShadeButton* flat = f.Add(CShadeButton::kStyleAutoCheckBox, QRect(10, 60, 60, 40));
    // Both buttons get the same shade, so the missing frame on the second comes from its style
    // alone.
    button->SetShade(4, 0, 50, 0, 0);
    flat->SetShade(4, 0, 50, 0, 0);
    const QPoint face(30, 20);
    const QColor normalFace = PixelOf(button, face);
    EXPECT_EQ(normalFace, kFace); // entry 128 of a bump's middle row is the face colour

    for (CShadeButton* b : {button, flat}) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(b, &enter);
        ASSERT_TRUE(b->IsHovering());
    }
    // The face goes from 190 half of the way to 250: 190 + 60 / 2 = 220.
    EXPECT_EQ(PixelOf(button, face), QColor(220, 220, 220)); // halfway to the highlight
    EXPECT_EQ(PixelOf(button, QPoint(0, 0)), kLight);
    EXPECT_EQ(PixelOf(button, QPoint(59, 39)), kDark);
    // The default button: a sunken edge with a raised one a pixel inside it.
    button->SetDefaultButton(true);
    // From the corner inwards the pixels are dark, midlight and light; on the opposite side the
    // raised edge ends two pixels in, at 59 - 2 = 57 and 39 - 2 = 37.
    EXPECT_EQ(PixelOf(button, QPoint(0, 0)), kDark);
    // The Fixture does not set Midlight, so it is read from the palette, and rgb() compares the
    // plain colour values whatever form the QColor is stored in.
    EXPECT_EQ(PixelOf(button, QPoint(1, 1)).rgb(),
              button->palette().color(QPalette::Midlight).rgb());
    EXPECT_EQ(PixelOf(button, QPoint(2, 2)), kLight);
    EXPECT_EQ(PixelOf(button, QPoint(57, 37)), kDark);
    button->SetDefaultButton(false);
    // Check boxes that are not push-like have no frame.
    EXPECT_NE(PixelOf(flat, QPoint(59, 39)), kDark);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->IsHovering());
    EXPECT_EQ(PixelOf(button, face), normalFace);

    // A press ends the hover look; the next move brings it back.
    QApplication::sendEvent(button, &leave);
    // A move with no button held starts the hover by itself, without an enter event.
    SendMouse(button, QEvent::MouseMove, face, Qt::NoButton);
    EXPECT_TRUE(button->IsHovering());
    SendMouse(button, QEvent::MouseButtonPress, face, Qt::LeftButton);
    EXPECT_FALSE(button->IsHovering());
    // While the button is held, moves do not bring the hover back; it takes the release and then
    // another move.
    SendMouse(button, QEvent::MouseMove, face, Qt::LeftButton);
    EXPECT_FALSE(button->IsHovering());
    SendMouse(button, QEvent::MouseButtonRelease, face, Qt::NoButton);
    SendMouse(button, QEvent::MouseMove, face, Qt::NoButton);
    EXPECT_TRUE(button->IsHovering());
}

TEST(ShadeButton, FocusDrawsTheDottedFrameInsideTheMargin) {
    TestApplication();
    Fixture f;
    CShadeButton* button = f.Add(0);
    CShadeButton* other = f.Add(0, QRect(10, 60, 60, 40));
    // With all shade values at 0 the face is flat kFace, so each dot stands out against one known
    // colour.
    button->SetShade(0, 0, 0, 0, 0);
    other->SetShade(0, 0, 0, 0, 0);
    f.window.show();
    f.window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f.window));
    button->setFocus();
    QCoreApplication::processEvents();
    if (!button->hasFocus()) GTEST_SKIP() << "no keyboard focus on this platform";

    // Left line at x = 4 from y = 5, right line at x = 56, top and bottom lines from x = 5.
    EXPECT_EQ(PixelOf(button, QPoint(4, 5)), kDark);
    EXPECT_EQ(PixelOf(button, QPoint(4, 6)), kLight);
    EXPECT_EQ(PixelOf(button, QPoint(56, 5)), kDark);
    EXPECT_EQ(PixelOf(button, QPoint(5, 4)), kDark);
    EXPECT_EQ(PixelOf(button, QPoint(6, 4)), kLight);
    EXPECT_EQ(PixelOf(button, QPoint(6, 36)), kLight);
    EXPECT_EQ(PixelOf(button, QPoint(4, 4)), kFace);

    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(PixelOf(button, QPoint(4, 6)), kFace);
    // Disabled buttons draw no focus frame.
    other->setEnabled(false);
    // The colour of a disabled face is not fixed by the Fixture, so the place of a dot is compared
    // with another point of the same button.
    EXPECT_EQ(PixelOf(other, QPoint(4, 6)), PixelOf(other, QPoint(30, 30)));
}

TEST(ShadeButton, FacesKeepTheirSizeAfterAResizeAndASwatchIsOneColour) {
    TestApplication();
    Fixture f;
    CShadeButton* swatch = f.Add(0, QRect(0, 0, 20, 20));
    // No caption, so no text can cover the pixels read below.
    swatch->setText(QString());
    swatch->SetShade(0, 0, 0, 100, MakeColorRef(10, 200, 30));
    swatch->resize(40, 30);
    // The faces were made for 20 x 20 when the shade was set, and a resize does not make them
    // again. The point (10, 10) is still on the face, while (35, 25) lies beyond it.
    EXPECT_EQ(swatch->Faces().normal.width, 20);
    EXPECT_EQ(swatch->Faces().normal.height, 20);
    const QImage shot = swatch->grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(10, 200, 30));
    EXPECT_EQ(shot.pixelColor(35, 25), kFace); // beyond the face: the button colour
    // Painting buttons leaves the effects' random sequence alone.
    Rand15::Reset();
    // After a reset the sequence starts over, so Next gives the same first number again unless
    // SetShade has drawn from it in between.
    const int first = Rand15::Next();
    Rand15::Reset();
    swatch->SetShade(4, 8, 10, 0, 0);
    EXPECT_EQ(Rand15::Next(), first);
}

// The bounds of the pixels that lean clearly towards the colour (text is antialiased).
QRect PixelsOf(const QImage& image, QColor colour) {
    // A null rectangle takes on the first pixel joined to it and grows from there; with no match
    // it stays null, which the callers see as isEmpty.
    QRect found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // The distance is the sum of the three channel differences. Plain red is 65 + 190 +
            // 190 = 445 away from the face colour, so under the limit of 200 a blended pixel
            // passes only when it is more than about 55 percent red. Blue is 510 away from red and
            // never mixes in.
            const int lean = std::abs(p.red() - colour.red()) +
                             std::abs(p.green() - colour.green()) +
                             std::abs(p.blue() - colour.blue());
            if (lean < 200) found |= QRect(x, y, 1, 1);
        }
    return found;
}

TEST(ShadeButton, TheCaptionKeepsToItsAlignmentAndGreysWhenDisabled) {
    TestApplication();
    Fixture f;
    const QColor red(255, 0, 0);
    CShadeButton* left = f.Add(CShadeButton::kStyleLeft, QRect(0, 0, 100, 40));
    CShadeButton* right = f.Add(CShadeButton::kStyleRight, QRect(0, 50, 100, 40));
    CShadeButton* below = f.Add(0, QRect(0, 100, 100, 60));
    for (CShadeButton* b : {left, right, below}) {
        b->setText(QStringLiteral("가"));
        b->SetShade(0, 0, 0, 0, 0);
        b->SetTextColor(MakeColorRef(255, 0, 0));
    }
    EXPECT_EQ(left->SetTextColor(MakeColorRef(255, 0, 0)), MakeColorRef(255, 0, 0));

    const QRect leftText = PixelsOf(left->grab().toImage(), red);
    ASSERT_FALSE(leftText.isEmpty());
    EXPECT_GE(leftText.left(), 6); // margin + 2
    EXPECT_LT(leftText.right(), 50);
    const QRect rightText = PixelsOf(right->grab().toImage(), red);
    ASSERT_FALSE(rightText.isEmpty());
    // The mirror of the left side: the last column is 99, and 99 - 6 = 93.
    EXPECT_LE(rightText.right(), 93);
    EXPECT_GT(rightText.left(), 50);

    // Under a centred icon the caption starts below it.
    below->SetIcon(Solid(Qt::blue, 24));
    const QRect underIcon = PixelsOf(below->grab().toImage(), red);
    ASSERT_FALSE(underIcon.isEmpty());
    // QRect's bottom() is the icon's own last row, so the caption may start on the row after it.
    EXPECT_GE(underIcon.top(), below->IconRect().bottom() + 1);

    below->setEnabled(false);
    const QImage disabled = below->grab().toImage();
    // Disabled, neither the caption's red nor the icon's blue may be left anywhere in the picture.
    EXPECT_TRUE(PixelsOf(disabled, red).isEmpty());
    EXPECT_TRUE(PixelsOf(disabled, QColor(Qt::blue)).isEmpty()); // the icon's disabled look
}

} // namespace
