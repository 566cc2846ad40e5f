/*
 * Draws three small controls off screen and checks single pixels of the result against known
 * colours. The list tests share a fixture that sets up palette, font and pictures, grabs the
 * viewport into an image and searches it for an exact colour. The label test compares whole grabs
 * of a striped parent before, during and after the label has text. The dialog test lets the dialog
 * erase an image through a painter the test owns.
 */
#include "shell/qt/SmallControls.h"

#include "QtTestApp.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QColor kHighlight(0, 0, 200);
const QColor kHighlightText(255, 255, 0);
const QColor kText(0, 0, 0);
const QColor kBase(255, 255, 255);
const QColor kPicture(255, 0, 0);

// A list of three items, the last two with pictures of their own or none, in known colours.
struct ListFixture {
    // Each colour a test looks for is set here, and antialiasing is off so that glyph pixels have
    // the plain text colour; blended edges would not match the exact comparisons in Holds and
    // TextLeft.
    explicit ListFixture(bool withPictures) {
        QPalette pal = list.palette();
        pal.setColor(QPalette::Highlight, kHighlight);
        pal.setColor(QPalette::HighlightedText, kHighlightText);
        pal.setColor(QPalette::Text, kText);
        pal.setColor(QPalette::Base, kBase);
        list.setPalette(pal);
        QFont font = list.font();
        font.setPixelSize(14);
        font.setStyleStrategy(QFont::NoAntialias);
        list.setFont(font);
        list.resize(200, 120);
        // The strip is cut into cells 25 wide, so 50 pixels give two pictures. Picture 0 has a red
        // block over x 2 to 21 and y 2 to 19; picture 1 stays white.
        QPixmap strip(50, 23);
        strip.fill(Qt::white);
        {
            QPainter painter(&strip);
            painter.fillRect(2, 2, 20, 18, kPicture);
        }
        pictures.Create(strip, QSize(25, 23), Qt::white);
        if (withPictures) list.m_pImageList = &pictures;
        list.SetItemHeight(27);
        list.AddItem(u"Opening...."_qs, 0);
        list.AddItem(u"HHHH"_qs, -1);
        list.AddItem(u"HHHH"_qs, 0);
        list.show();
    }
    // Grabs the viewport, not the whole list, because visualItemRect gives its rectangles in
    // viewport coordinates; a frame around the list would shift every sample.
    QImage Grab() {
        return list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QRect ItemRect(int row) { return list.visualItemRect(list.item(row)); }

    // Whether some pixel of the rectangle has the colour.
    static bool Holds(const QImage& image, const QRect& r, const QColor& colour) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixelColor(x, y) == colour) return true;
        return false;
    }
    // The leftmost column of the row's text (the text colour), -1 for none.
    static int TextLeft(const QImage& image, const QRect& r, const QColor& colour) {
        // Goes column by column, so the first hit is the leftmost one. The result is counted from
        // the rectangle's left edge, which makes rows comparable.
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (image.pixelColor(x, y) == colour) return x - r.left();
        return -1;
    }

    // Members are built in this order: the application must exist before the pixmaps and the
    // widget. Destruction runs backwards, so the list goes before the pictures that m_pImageList
    // points to.
    QApplication& app = TestApplication();
    CImageList pictures;
    CIconListBox list;
};

} // namespace

TEST(IconListBox, TheFirstItemIsAlwaysTheGreenHeadInTheHighlightTextColour) {
    ListFixture f(true);
    ASSERT_EQ(f.pictures.Count(), 2);
    EXPECT_EQ(f.ItemRect(0).height(), 27);
    // Row 0 is selected in the second round, which shows that the head keeps its green even when
    // it is the current row.
    for (int selected : {1, 0, 2}) {
        f.list.setCurrentRow(selected);
        const QImage image = f.Grab();
        SCOPED_TRACE(selected);
        const QRect head = f.ItemRect(0);
        // Column 36 lies right of a 25 pixel picture and left of the text, which starts at 40, so
        // the sample one row above the bottom sees only the fill.
        EXPECT_EQ(image.pixelColor(head.left() + 36, head.bottom() - 1), QColor(150, 180, 150));
        EXPECT_EQ(image.pixelColor(head.right() - 1, head.bottom() - 1), QColor(150, 180, 150));
        // Left of the picture column the list's own background stays.
        EXPECT_EQ(image.pixelColor(head.left() + 1, head.bottom() - 1), kBase);
        // Cutting 40 pixels off the left keeps the picture column out of the search, so only text
        // can supply the colour.
        EXPECT_TRUE(ListFixture::Holds(image, head.adjusted(40, 0, 0, 0), kHighlightText));
        EXPECT_FALSE(ListFixture::Holds(image, head.adjusted(40, 0, 0, 0), kText));
        EXPECT_TRUE(ListFixture::Holds(image, head.adjusted(5, 2, 0, 0), kPicture));

        for (int row : {1, 2}) {
            const QRect r = f.ItemRect(row);
            // Rows 1 and 2 follow the selection: with row 2 selected, row 1 must show the base
            // colour with normal text and row 2 the highlight with its own text colour.
            const bool on = row == selected;
            EXPECT_EQ(image.pixelColor(r.left() + 36, r.bottom() - 1), on ? kHighlight : kBase)
                << row;
            EXPECT_TRUE(
                ListFixture::Holds(image, r.adjusted(40, 0, 0, 0), on ? kHighlightText : kText))
                << row;
        }
    }
}

TEST(IconListBox, AnItemWithoutAPictureStillHasItsTextFortyPixelsIn) {
    ListFixture f(true);
    const QImage image = f.Grab();
    const QRect none = f.ItemRect(1);
    const QRect with = f.ItemRect(2);
    EXPECT_EQ(f.list.PictureIndex(1), -1);
    EXPECT_FALSE(ListFixture::Holds(image, none, kPicture));
    // The red block spans 2 to 21 across and 2 to 19 down, so this pixel stays inside it even if
    // the picture is drawn up to 8 pixels in from the item's corner.
    EXPECT_EQ(image.pixelColor(with.left() + 10, with.top() + 10), kPicture);
    const int left = ListFixture::TextLeft(image, none, kText);
    // The range leaves up to 3 pixels for the blank space a glyph may have on its left.
    EXPECT_GE(left, 40);
    EXPECT_LE(left, 43);
    EXPECT_EQ(ListFixture::TextLeft(image, with, kText), left);
    // The text box starts two pixels below the item's top, not centred.
    int top = -1;
    // Finds the first row with text; the break leaves the columns and the test on top ends the
    // rows. If no text is found, top stays -1 and the comparison below fails.
    for (int y = none.top(); y <= none.bottom() && top < 0; ++y)
        for (int x = none.left() + 40; x < none.right(); ++x)
            if (image.pixelColor(x, y) == kText) {
                top = y - none.top();
                break;
            }
    // A capital H begins below the top of its text box by the ascent less the cap height. With an
    // ascent of 13 and a cap height of 10 the gap is 3, so the first inked row is expected at 5,
    // give or take 1.
    const int ascentGap =
        QFontMetrics(f.list.font()).ascent() - QFontMetrics(f.list.font()).capHeight();
    EXPECT_NEAR(top, 2 + ascentGap, 1);
}

TEST(IconListBox, WithoutPicturesTheTextAndFillStartAtTheLeftEdge) {
    ListFixture f(false);
    // Selecting row 1 gives it a fill that differs from the base colour, so the sample at its left
    // edge shows where the fill starts.
    f.list.setCurrentRow(1);
    const QImage image = f.Grab();
    const QRect r = f.ItemRect(1);
    EXPECT_EQ(image.pixelColor(r.left() + 1, r.bottom() - 1), kHighlight);
    EXPECT_EQ(image.pixelColor(f.ItemRect(0).left() + 1, f.ItemRect(0).bottom() - 1),
              QColor(150, 180, 150));
    const int left = ListFixture::TextLeft(image, r, kHighlightText);
    EXPECT_GE(left, 0);
    EXPECT_LE(left, 3);
}

namespace {

// A picture of stripes that no label colour matches.
class Picture : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (int x = 0; x < width(); x += 4)
            painter.fillRect(x, 0, 4, height(),
                             (x / 4) % 2 ? QColor(30, 160, 90) : QColor(200, 60, 170));
    }
};

} // namespace

TEST(TransparentStatic, ShowsThePictureBeneathAndATextChangeLeavesNoTraceOfTheOldText) {
    TestApplication();
    Picture picture;
    picture.resize(240, 80);
    auto* label = new CTransparentStatic(u"WWWWWWWW"_qs, &picture);
    QFont font = label->font();
    font.setPixelSize(30);
    label->setFont(font);
    label->setGeometry(10, 10, 220, 60);
    // The label is hidden for the first grab, which records the bare stripes as the reference for
    // the later ones.
    label->hide();
    picture.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picture));
    const QImage background = picture.grab().toImage();

    label->show();
    const QImage withText = picture.grab().toImage();
    // Without this check a label that never draws its text would pass the final comparison too.
    EXPECT_NE(withText, background);
    // Away from the text the label lets the picture through.
    EXPECT_EQ(withText.pixelColor(12, 68), background.pixelColor(12, 68));
    EXPECT_EQ(withText.pixelColor(228, 12), background.pixelColor(228, 12));

    label->SetWindowText(QString());
    EXPECT_EQ(label->text(), QString());
    // The whole image is compared, so one leftover pixel of the old text is enough to fail.
    EXPECT_EQ(picture.grab().toImage(), background);
}

namespace {

class ErasingDialog : public CBDialog {
public:
    using CBDialog::CBDialog;
    // Gives the test a public way to run OnEraseBkgnd on a painter of its own, without showing the
    // dialog.
    bool Erase(QPainter& painter) { return OnEraseBkgnd(painter); }
};

} // namespace

TEST(BDialog, KeepsItsTemplateAndErasesWithItsOwnBackground) {
    TestApplication();
    ErasingDialog dialog(4662);
    EXPECT_EQ(dialog.TemplateId(), 4662);
    QPalette pal = dialog.palette();
    pal.setColor(QPalette::Window, QColor(12, 34, 56));
    dialog.setPalette(pal);
    dialog.resize(30, 20);
    QImage image(30, 20, QImage::Format_RGB32);
    // White differs from the dialog's colour, so an unpainted pixel shows up. The two corners
    // sampled below, (0, 0) and (29, 19), are the first and last pixels of the 30 by 20 image.
    image.fill(Qt::white);
    QPainter painter(&image);
    EXPECT_TRUE(dialog.Erase(painter));
    painter.end();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(12, 34, 56));
    EXPECT_EQ(image.pixelColor(29, 19), QColor(12, 34, 56));
}
