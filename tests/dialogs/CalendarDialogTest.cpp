/*
 * Checks the calendar feature from the month's text, through the dialog, to the layer the command
 * draws. The text tests compare the built month with a year-by-year count and with QDate. The
 * dialog tests use CalendarBox, a dialog on a frame without a document, and watch how typing,
 * spins and lists rebuild the text or the font. The command tests queue their input first, let the
 * document open the dialog, and then check layers, history, messages and the frame's face, colour
 * and tool. The last test compares each drawn date with the same text drawn alone.
 */
#include "ProgramFrame.h"

#include "dialogs/CalendarDialog.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtTextRasterizer.h"
#include "res/CommandIds.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "shell/qt/ShadeButton.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

namespace CalendarId = DialogId::Calendar;

// Splits on CR LF only, so a lone line feed would stay inside an entry and fail the comparison.
// Entry 0 is the empty line before the title, and entry 4 is the first week.
QStringList Lines(const QString& text) {
    return text.split(QStringLiteral("\r\n"));
}

// The weekday of 1 January counted year by year from 1995, a Sunday.
int WeekdayByCounting(int year) {
    int d = 0;
    // 0 stands for Sunday. A common year is 52 weeks and 1 day, a leap year one day more: for
    // 1997, 1995 adds 1 and 1996 adds 2, which gives 3, a Wednesday.
    if (year >= 1995) {
        for (int y = 1995; y < year; ++y)
            d += IsLeapYear(y) ? 2 : 1;
        return d % 7;
    }
    // Going back, the target year's own length counts too, hence >=. 1994 takes 0 to -1, then 6, a
    // Saturday. As d starts each turn in 0 to 6 and loses at most 2, adding 7 once is enough.
    for (int y = 1994; y >= year; --y) {
        d -= IsLeapYear(y) ? 2 : 1;
        if (d < 0) d += 7;
    }
    return d;
}

// Each key changes the edit, so the dialog sees every prefix: typing 2008 passes through the years
// 2, 20 and 200.
void Type(QLineEdit* edit, const QString& value) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, value);
}

// The whole text at once, as a paste puts it, so that no shorter prefix is built on the way.
void Replace(QLineEdit* edit, const QString& value) {
    edit->setFocus();
    edit->selectAll();
    edit->insert(value);
}

void Choose(QComboBox* box, const QString& item) {
    // findText gives -1 for a missing item. The assertion then leaves this helper only, not the
    // calling test, so the selection stays as it was.
    const int index = box->findText(item);
    ASSERT_GE(index, 0) << item.toStdString();
    box->setCurrentIndex(index);
}

// The dialog on a frame without a document.
struct CalendarBox {
    explicit CalendarBox(int firstShow = 0, std::u16string face = u"굴림체") {
        // The application object must exist before any widget is made.
        TestApplication();
        // The face, colour and first-show value are set before the dialog is initialised, because
        // it takes its opening state from the frame.
        frame.m_strFontFace = std::move(face);
        frame.m_crText = 0x123456;
        frame.m_nFirstShow = firstShow;
        dialog = std::make_unique<CDlg_PutCalendar>(
            CDlg_PutCalendar::Roles{
                .settings = frame, .tools = frame, .windows = frame, .resources = frame},
            QApplication::font());
        dialog->OnInitDialog();
        dialog->show();
    }
    void ok() {
        QTest::mouseClick(ControlById<CShadeButton>(dialog.get(), DialogId::kOk), Qt::LeftButton);
    }
    QString box() const { return dialog->PreviewBox()->toPlainText(); }

    // Declared before the dialog, so that it outlives the dialog that refers to it.
    ProgramFrame frame;
    std::unique_ptr<CDlg_PutCalendar> dialog;
};

// ---- The month as text

TEST(CalendarText, DecemberTwoThousandEightLineByLine) {
    const std::optional<CalendarMonth> m = BuildCalendarMonth(2008, 12);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->firstWeekday, 1);
    EXPECT_EQ(m->days, 31);
    EXPECT_EQ(Lines(m->text), QStringList({"", "        2008년 12월 ", "",
                                           "    일 월 화 수 목 금 토", "       1  2  3  4  5  6",
                                           "    7  8  9 10 11 12 13", "   14 15 16 17 18 19 20",
                                           "   21 22 23 24 25 26 27", "   28 29 30 31"}));
}

TEST(CalendarText, WeeksMonthLengthsAndTheSaturdayEdges) {
    // January 1995 begins on a Sunday, so no blank cells come first: a margin of two spaces, then
    // three characters for each day.
    EXPECT_EQ(Lines(BuildCalendarMonth(1995, 1)->text)[4], "    1  2  3  4  5  6  7");
    struct Case {
        int year, month, days;
    };
    // The century rule: 2000 divides by 400 and is a leap year, 1900 divides only by 100 and is
    // not.
    for (const Case& c : {Case{2000, 2, 29}, Case{1900, 2, 28}, Case{2008, 2, 29},
                          Case{2007, 2, 28}, Case{2008, 4, 30}, Case{2008, 1, 31}})
        EXPECT_EQ(BuildCalendarMonth(c.year, c.month)->days, c.days) << c.year << "-" << c.month;

    // November 2008 starts on a Saturday; May 2010 ends on one.
    ASSERT_EQ(QDate(2008, 11, 1).dayOfWeek(), 6);
    // Six empty cells of three spaces follow the margin of two, so the 1 stands in the Saturday
    // column.
    EXPECT_EQ(Lines(BuildCalendarMonth(2008, 11)->text)[4], QString(2 + 6 * 3, u' ') + "  1");
    ASSERT_EQ(QDate(2010, 7, 31).dayOfWeek(), 6);
    // A month whose last day fills the Saturday column still opens a new row, which holds just the
    // margin. December 2008 ends on a Wednesday and has no such tail.
    EXPECT_TRUE(BuildCalendarMonth(2010, 7)->text.endsWith("31\r\n  "));
    EXPECT_FALSE(BuildCalendarMonth(2008, 12)->text.endsWith("\r\n  "));
}

TEST(CalendarText, WeekdaysAgreeWithTheCountAndTheCalendar) {
    for (int year = 1; year <= 3000; ++year) {
        ASSERT_EQ(FirstWeekdayOfYear(year), WeekdayByCounting(year)) << year;
        // QDate numbers Monday 1 to Sunday 7; the remainder by 7 turns Sunday into 0 and leaves
        // the other days as they are, matching firstWeekday.
        for (int month = 1; month <= 12; ++month)
            ASSERT_EQ(BuildCalendarMonth(year, month)->firstWeekday,
                      QDate(year, month, 1).dayOfWeek() % 7)
                << year << "-" << month;
    }
    EXPECT_EQ(FirstWeekdayOfYear(1900), 1); // a Monday
}

TEST(CalendarText, OutOfRangeMonthsAndYearsBuildNothing) {
    for (auto [year, month] :
         {std::pair{2008, 13}, {2008, 0}, {0, 5}, {-5, 5}, {2008, INT_MAX}, {INT_MIN, 1}})
        EXPECT_FALSE(BuildCalendarMonth(year, month)) << year << "-" << month;
    const std::optional<CalendarMonth> last = BuildCalendarMonth(INT_MAX, 12);
    ASSERT_TRUE(last);
    // 365 - 31 = 334 days come before 1 December in a common year, and a leap year adds one. The
    // sum stays small, so even the largest year cannot overflow it.
    EXPECT_EQ(last->firstWeekday, (FirstWeekdayOfYear(INT_MAX) + 334 + IsLeapYear(INT_MAX)) % 7);
    EXPECT_TRUE(last->text.contains("2147483647년 12월"));
}

TEST(CalendarText, TheRasterizerTakesCrLfAsOneLineBreak) {
    TestApplication();
    const QString text = BuildCalendarMonth(2008, 12)->text;
    QString lf = text;
    lf.replace("\r\n", "\n");
    TextFont font;
    font.face = u"굴림체";
    font.height = 20;
    QtTextRasterizer rasterizer;
    auto measure = [&](const QString& t) {
        Rect r{0, 0, 0, 0};
        // Held in a local because the rasterizer is handed a bare pointer into it.
        const std::u16string s = ToU16String(t);
        rasterizer.DrawText(font, s.data(), s.size(), r, DT_CALCRECT, nullptr);
        return r;
    };
    const Rect crlf = measure(text);
    // Nine lines: an empty one, the title, another empty one, the weekday names and five weeks.
    // Counting CR and LF as separate breaks would make the text taller.
    EXPECT_EQ(crlf.bottom - crlf.top, 9 * QFontMetrics(QtTextRasterizer::MakeFont(font)).height());
    EXPECT_EQ(crlf.bottom, measure(lf).bottom);
    // The width has to agree too: a CR measured as a character could widen the longest line.
    EXPECT_EQ(crlf.right, measure(lf).right);
}

// ---- The dialog

TEST(CalendarDialog, OpensOnTodayWithTheFramesFaceAndColour) {
    CalendarBox d;
    const QDate today = QDate::currentDate();
    CDlg_PutCalendar& c = *d.dialog;
    EXPECT_EQ(c.windowTitle(), QStringLiteral("      달력 넣기"));
    EXPECT_EQ(c.YearEdit()->text(), QString::number(today.year()));
    EXPECT_EQ(c.MonthEdit()->text(), QString::number(today.month()));
    EXPECT_EQ(c.SizeCombo()->currentText(), "12");
    EXPECT_EQ(c.StyleCombo()->currentText(), "Regular");
    EXPECT_EQ(c.FaceCombo()->itemText(0), "굴림체");
    EXPECT_EQ(c.FaceCombo()->currentIndex(), 0);
    EXPECT_EQ(c.m_crColor, 0x123456u);
    EXPECT_EQ(c.m_nFirstWeekday, QDate(today.year(), today.month(), 1).dayOfWeek() % 7);
    EXPECT_EQ(c.m_nDaysInMonth, today.daysInMonth());
    QString shown = c.m_strCalendar;
    // The preview box returns its text with plain line feeds, so the dialog's CR LF text is
    // converted before the two are compared.
    shown.replace("\r\n", "\n");
    EXPECT_EQ(d.box(), shown);
    // The size list keeps its duplicate, the style list too.
    ASSERT_EQ(c.SizeCombo()->count(), 61);
    EXPECT_EQ(c.SizeCombo()->itemText(1), "2");
    EXPECT_EQ(c.SizeCombo()->itemText(6), "12");
    EXPECT_EQ(c.StyleCombo()->itemText(1), "Regular");
    EXPECT_EQ(c.StyleCombo()->count(), 5);
    EXPECT_EQ(c.m_fontCalendar.height, 20);
    EXPECT_EQ(c.m_fontCalendar.face, u"굴림체");
}

TEST(CalendarDialog, AfterTheFirstShowTheFaceIsFoundInTheList) {
    TestApplication();
    const QStringList faces = TrueTypeFaces();
    ASSERT_FALSE(faces.isEmpty());
    // A face that no name before it begins, so that the prefix search lands on it.
    qsizetype pick = faces.size() - 1;
    // Tells whether an earlier face begins with this one's name, ignoring case. With "Face Two"
    // listed ahead of "Face", a prefix search for "Face" would stop at the wrong entry.
    auto shadowed = [&](qsizetype i) {
        for (qsizetype j = 0; j < i; ++j)
            if (faces[j].startsWith(faces[i], Qt::CaseInsensitive)) return true;
        return false;
    };
    // Walks back from the last face. Index 0 needs no test, since no name comes before it.
    while (pick > 0 && shadowed(pick))
        --pick;
    CalendarBox d(1, ToU16String(faces[pick]));
    EXPECT_EQ(d.dialog->FaceCombo()->count(), faces.size());
    EXPECT_EQ(d.dialog->FaceCombo()->currentIndex(), pick);
    EXPECT_EQ(d.dialog->m_fontCalendar.face, ToU16String(faces[pick]));

    // A face missing from the list falls back to the first entry, both in the selection and in the
    // dialog's stored name.
    CalendarBox unknown(1, u"No Such Face At All");
    EXPECT_EQ(unknown.dialog->FaceCombo()->currentIndex(), 0);
    EXPECT_EQ(unknown.dialog->m_strFace, faces.front());
}

TEST(CalendarDialog, SizeAndStyleMakeTheFont) {
    CalendarBox d;
    CDlg_PutCalendar& c = *d.dialog;
    struct Case {
        const char* size;
        int height;
    };
    // The height is the size plus 8: 2 gives 10, 120 gives 128 and 12 gives 20.
    for (const Case& k : {Case{"2", 10}, Case{"120", 128}, Case{"12", 20}}) {
        Choose(c.SizeCombo(), k.size);
        EXPECT_EQ(c.m_fontCalendar.height, k.height) << k.size;
    }
    // Text that is no number gives the same height as size 2.
    c.SizeCombo()->setEditText("abc");
    EXPECT_EQ(c.m_fontCalendar.height, 10);
    // Adding 8 here would overflow an int, so the height has to stop at INT_MAX.
    c.SizeCombo()->setEditText(QString::number(INT_MAX));
    EXPECT_EQ(c.m_fontCalendar.height, INT_MAX);
    Choose(c.StyleCombo(), "Bold");
    EXPECT_EQ(c.m_fontCalendar.weight, 700);
    EXPECT_FALSE(c.m_fontCalendar.italic);
    Choose(c.StyleCombo(), "Bold Italic");
    EXPECT_TRUE(c.m_fontCalendar.italic);
    // Coming from Bold Italic, the style must clear both the weight and the slant.
    c.StyleCombo()->setCurrentIndex(1); // "Regular"
    EXPECT_EQ(c.m_fontCalendar.weight, 400);
    EXPECT_FALSE(c.m_fontCalendar.italic);
}

TEST(CalendarDialog, TheBoxTakesANewFontAtTheNextBuild) {
    CalendarBox d;
    CDlg_PutCalendar& c = *d.dialog;
    const int before = c.PreviewBox()->font().pixelSize();
    Choose(c.SizeCombo(), "60");
    EXPECT_EQ(c.PreviewBox()->font().pixelSize(), before);
    // Type deletes the old month first, so the edit changes and the text is rebuilt even when the
    // current month is already March.
    Type(c.MonthEdit(), "3");
    EXPECT_EQ(c.PreviewBox()->font().pixelSize(),
              QtTextRasterizer::MakeFont(c.m_fontCalendar).pixelSize());
    // Without this check the equality above could hold simply because the font had never changed.
    EXPECT_NE(c.PreviewBox()->font().pixelSize(), before);
}

TEST(CalendarDialog, TypingAndSpinsRebuild) {
    CalendarBox d;
    CDlg_PutCalendar& c = *d.dialog;
    Type(c.YearEdit(), "2008");
    Type(c.MonthEdit(), "12");
    EXPECT_TRUE(d.box().startsWith("\n        2008년 12월 \n"));
    // The month wraps from 12 to 1 and back without carrying into the year, which stays 2008.
    QTest::mouseClick(c.MonthSpin()->Arrow(true), Qt::LeftButton);
    EXPECT_EQ(c.MonthEdit()->text(), "1");
    EXPECT_EQ(c.YearEdit()->text(), "2008");
    // A one-digit month is padded to two characters in the title, hence the two spaces.
    EXPECT_TRUE(d.box().contains("2008년  1월"));
    QTest::mouseClick(c.MonthSpin()->Arrow(false), Qt::LeftButton);
    EXPECT_EQ(c.MonthEdit()->text(), "12");

    Type(c.YearEdit(), "2");
    // Three clicks from year 2: the first reaches 1, and the other two must leave it there.
    QTest::mouseClick(c.YearSpin()->Arrow(false), Qt::LeftButton);
    QTest::mouseClick(c.YearSpin()->Arrow(false), Qt::LeftButton);
    QTest::mouseClick(c.YearSpin()->Arrow(false), Qt::LeftButton);
    EXPECT_EQ(c.YearEdit()->text(), "1");
    // The month is still 12 from the step before, so the weekday is that of 1 December in year 1.
    EXPECT_EQ(c.m_nFirstWeekday, QDate(1, 12, 1).dayOfWeek() % 7);

    Type(c.YearEdit(), QString::number(INT_MAX));
    EXPECT_TRUE(d.box().contains("2147483647년"));
    // One more than INT_MAX would overflow, so the spin has to hold its value.
    QTest::mouseClick(c.YearSpin()->Arrow(true), Qt::LeftButton);
    EXPECT_EQ(c.YearEdit()->text(), QString::number(INT_MAX));
}

TEST(CalendarDialog, OutOfRangeTextsLeaveTheBoxAndAreRefused) {
    struct Case {
        bool year;
        const char* typed;
        std::u16string_view message;
    };
    for (const Case& k :
         {Case{false, "13", u"1 ~ 12 사이의 정수를 입력하세요."},
          Case{false, "0", u"1 ~ 12 사이의 정수를 입력하세요."},
          Case{false, "x", u"정수를 입력하세요."}, Case{true, "0", u"1 이상의 정수를 입력하세요."},
          Case{true, "-5", u"1 이상의 정수를 입력하세요."},
          Case{true, "2008년", u"정수를 입력하세요."}}) {
        // A new dialog and frame for each case, so the message count below is that of a single
        // refusal.
        CalendarBox d;
        CDlg_PutCalendar& c = *d.dialog;
        Type(c.YearEdit(), "2008");
        Type(c.MonthEdit(), "12");
        const QString box = d.box();
        const QString text = c.m_strCalendar;
        // Typing 13 key by key would pass through 1 and build January, and the unchanged box below
        // could not be checked.
        Replace(k.year ? c.YearEdit() : c.MonthEdit(), k.typed);
        EXPECT_EQ(d.box(), box) << k.typed;
        EXPECT_EQ(c.m_strCalendar, text) << k.typed;
        // Still the Monday on which December 2008 begins: a refused text leaves the last valid
        // month's values in place.
        EXPECT_EQ(c.m_nFirstWeekday, 1) << k.typed;
        d.ok();
        EXPECT_TRUE(c.isVisible()) << k.typed;
        ASSERT_EQ(d.frame.prompter.messages.size(), 1u) << k.typed;
        EXPECT_EQ(d.frame.prompter.messages[0], k.message) << k.typed;
        EXPECT_EQ(d.frame.m_crText, 0x123456u);
    }
}

// ---- Through the command

struct Calendar {
    Calendar() : t({{300, 240}}) {
        t.frame.m_strFontFace = u"굴림체";
        t.frame.m_crText = 0x0000FF;
        doc().CommitLayer(doc().CurLayer());
    }
    CVemoDoc& doc() { return *t.docs[0]; }
    void run(std::function<void(CDlg_PutCalendar&)> action) {
        OnNextDialog([action](QWidget* modal) {
            auto* dialog = qobject_cast<CDlg_PutCalendar*>(modal);
            ASSERT_NE(dialog, nullptr);
            action(*dialog);
            // Closes a dialog that the action left open or that refused OK; otherwise the command
            // below would not return from it.
            if (dialog->isVisible()) dialog->reject();
        });
        doc().OnInsertCalendar();
    }
    OpenDocuments t;
};

TEST(CalendarCommand, OkDrawsTheMonthAfterTheCurrentLayerAndRecordsIt) {
    Calendar k;
    // Noted before the command runs, because the new layer becomes the current one and is looked
    // up below as this layer's successor.
    const int start = k.doc().CurLayer();
    k.run([](CDlg_PutCalendar& c) {
        Type(c.YearEdit(), "2008");
        Type(c.MonthEdit(), "12");
        // Supplies the colour at once in place of a chooser, which would wait for a person; the
        // click below is what asks for it.
        c.m_chooseColour = [](ColorRef) { return std::optional<ColorRef>(0x00AA00); };
        QTest::mouseClick(&c, Qt::LeftButton, Qt::NoModifier, QPoint(360, 130));
        EXPECT_EQ(c.m_crColor, 0x00AA00u);
        Choose(c.StyleCombo(), "Bold");
        QTest::mouseClick(ControlById<CShadeButton>(&c, DialogId::kOk), Qt::LeftButton);
    });
    CVemoDoc& doc = k.doc();
    const int layer = doc.State().layers[start].NextLayer();
    ASSERT_NE(layer, kNoLayer);
    EXPECT_EQ(std::u16string(doc.State().layers[layer].name), u" [달력]12월");
    // The window's title names the calendar layer, not the one inserted before its name.
    const std::u16string title = doc.GetTitle();
    // The name has 8 UTF-16 units, counting its leading space, so this compares the end of the
    // title.
    EXPECT_EQ(title.substr(title.size() - 8), u" [달력]12월");
    EXPECT_EQ(doc.CurLayer(), layer);
    EXPECT_EQ(doc.GetLayerCount(), 2);
    EXPECT_FALSE(IsTextKind(doc.State().layers[layer].kind)); // rasterised
    EXPECT_EQ(doc.History().Position(), 1);
    EXPECT_EQ(doc.StepName(1), u"[달력]");
    EXPECT_EQ(k.t.frame.m_strFontFace, u"굴림체");
    EXPECT_EQ(k.t.frame.m_crText, 0x00AA00u);
    // OK leaves the move tool selected, whereas Cancel leaves no tool, which the frame holds as
    // -1.
    EXPECT_EQ(k.t.frame.m_nCurTool, Cmd::kMove);
    // The layer holds ink: the calendar was drawn.
    const LayerRecord& r = doc.State().layers[layer];
    EXPECT_TRUE(std::any_of(r.alphaPlane.get(), r.alphaPlane.get() + r.alphaBytes,
                            [](uint8_t a) { return a != 0; }));
}

TEST(CalendarCommand, CancelLeavesFaceColourAndDocument) {
    Calendar k;
    k.run([](CDlg_PutCalendar& c) {
        c.m_chooseColour = [](ColorRef) { return std::optional<ColorRef>(0x00AA00); };
        QTest::mouseClick(&c, Qt::LeftButton, Qt::NoModifier, QPoint(360, 130));
        // The face and the colour are both changed before Cancel, so the checks below show that
        // neither reaches the frame.
        c.FaceCombo()->setCurrentIndex(c.FaceCombo()->count() - 1);
        QTest::mouseClick(ControlById<CShadeButton>(&c, CalendarId::kCancelButton), Qt::LeftButton);
        EXPECT_FALSE(c.isVisible());
    });
    EXPECT_EQ(k.t.frame.m_strFontFace, u"굴림체");
    EXPECT_EQ(k.t.frame.m_crText, 0x0000FFu);
    EXPECT_EQ(k.doc().GetLayerCount(), 1);
    EXPECT_EQ(k.doc().History().Position(), 0);
    EXPECT_GE(k.t.frame.toolResets, 1);
    EXPECT_EQ(k.t.frame.m_nCurTool, -1);
}

TEST(CalendarCommand, ARefusedCalendarEndsAsCancel) {
    // The frame's own rasterizer, so that the font's size counts in the measure.
    struct MeasuringFrame : ProgramFrame {
        TextRasterizer* GetTextRasterizer() override { return &qt; }
        QtTextRasterizer qt;
    };
    TestApplication();
    MeasuringFrame frame;
    CVemoDoc doc(frame.DocumentRoles());
    ASSERT_TRUE(MakeBlankDocument(doc, frame, 300, 240, 0x3366CC));
    FakeView view(&doc);
    doc.AddView(&view);
    frame.activeView = &view;
    frame.m_strFontFace = u"굴림체";
    doc.CommitLayer(doc.CurLayer());
    OnNextDialog([](QWidget* modal) {
        auto* c = qobject_cast<CDlg_PutCalendar*>(modal);
        ASSERT_NE(c, nullptr);
        // Gives a font height of 30008. The dialog accepts the size and closes; it is the drawing
        // that turns it down.
        c->SizeCombo()->setEditText("30000");
        QTest::mouseClick(ControlById<CShadeButton>(c, DialogId::kOk), Qt::LeftButton);
        EXPECT_FALSE(c->isVisible());
    });
    doc.OnInsertCalendar();
    EXPECT_EQ(doc.GetLayerCount(), 1);
    EXPECT_EQ(doc.History().Position(), 0);
    EXPECT_EQ(frame.m_strFontFace, u"굴림체");
    EXPECT_GE(frame.toolResets, 1);
    // Not silent: the person is told why nothing was drawn.
    ASSERT_EQ(frame.prompter.messages.size(), 1u);
    EXPECT_EQ(frame.prompter.messages[0], DialogText::kImageTooLarge);
    // The view is a local declared after the frame and is destroyed first, so the frame must not
    // keep a pointer to it.
    frame.activeView = nullptr;
}

TEST(CalendarCommand, AtFortyLayersOkDrawsNothingAndRecordsNothing) {
    Calendar k;
    // Filled by direct AddLayer calls, which record no step, so the history is still at 0 when the
    // dialog opens.
    while (k.doc().GetLayerCount() < kMaxLayers)
        ASSERT_TRUE(k.doc().AddLayer(k.doc().CurLayer()));
    k.run([](CDlg_PutCalendar& c) {
        QTest::mouseClick(ControlById<CShadeButton>(&c, DialogId::kOk), Qt::LeftButton);
        EXPECT_FALSE(c.isVisible());
    });
    EXPECT_EQ(k.doc().GetLayerCount(), kMaxLayers);
    EXPECT_EQ(k.doc().History().Position(), 0);
    EXPECT_EQ(k.t.frame.prompter.messages.size(), 1u);
    EXPECT_EQ(k.t.frame.m_crText, 0x0000FFu);
}

} // namespace

// Every text of a calendar drawn through the program's own rasterizer, in the fixed and the
// proportional face at small and large sizes, keeps each pixel that the same text drawn
// alone inks, at full strength: no digit (a 7's top bar least of all) loses a stroke to its
// neighbours or to its box.
TEST(CalendarCommand, EveryTextIsDrawnWholeInEveryFaceAndSize) {
    struct RasterFrame : ProgramFrame {
        TextRasterizer* GetTextRasterizer() override { return &qt; }
        QtTextRasterizer qt;
    };
    TestApplication();
    const std::optional<CalendarMonth> july = BuildCalendarMonth(2026, 7);
    ASSERT_TRUE(july);
    for (const char16_t* face : {u"굴림체", u"굴림"})
        for (const int size : {2, 12, 20, 36, 64, 120}) {
            SCOPED_TRACE(testing::Message() << ToQString(face).toStdString() << " " << size);
            RasterFrame frame;
            CVemoDoc doc(frame.DocumentRoles());
            // Room for the largest size: its cell is 128 + 32 = 160, so seven columns from x = 20
            // end at 1140, and the five weeks stand at rows 980 down to 340.
            ASSERT_TRUE(MakeBlankDocument(doc, frame, 1300, 1500, 0x3366CC));
            TextFont font;
            font.face = face;
            font.height = size + 8;
            // A cell is the font height and a quarter, in whole numbers: size 2 gives 10 + 2 = 12,
            // size 12 gives 20 + 5 = 25.
            const int cellHeight = size + 8, cell = cellHeight + cellHeight / 4;
            const int x = 20, y = 1300;
            ASSERT_TRUE(doc.DrawCalendar(2026, 7, july->firstWeekday, july->days, x, y, &font,
                                         ToU16String(july->text), false, 0, cellHeight));
            const LayerRecord& layer = doc.State().layers[doc.CurLayer()];
            // Pixels the text inks when drawn alone in its box with its bottom at (left, bottom).
            int lost = 0, inked = 0;
            // Measures the text, draws it on a white bitmap of just that size, and looks up each
            // inked pixel at its place in the layer.
            auto expectWhole = [&](const std::u16string& text, int left, int bottom) {
                Rect box{0, 0, 0, 0};
                frame.qt.DrawText(font, text.data(), text.size(), box, DT_CENTER | DT_CALCRECT, nullptr);
                const int w = box.right, h = box.bottom;
                std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 255);
                const TextBitmap bitmap{pixels.data(), w, h, ptrdiff_t(w) * 4};
                Rect all{0, 0, w, h};
                frame.qt.DrawText(font, text.data(), text.size(), all, DT_CENTER | DT_BOTTOM, &bitmap);
                // Fainter pixels are not counted. The limit is 20 for sizes 2, 12 and 20, whose
                // cells are 10 to 28 high, and 8 for the larger ones.
                const int threshold = cellHeight > 33 ? 8 : 20;
                for (int j = 0; j < h; ++j)
                    for (int i = 0; i < w; ++i) {
                        const uint8_t* p = pixels.data() + (size_t(j) * w + i) * 4;
                        if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
                        // Coverage falls with the distance from 0x141414: a distance of 0 gives
                        // 255, one of 300 gives 155.
                        const int coverage = 255 - ZuGrim::ColorDistanceAt(pixels.data(), w, i, j, RgbValue(0x141414)) / 3;
                        if (coverage < threshold) continue;
                        ++inked;
                        // Bitmap rows run down and layer rows run up, so the row is flipped: with
                        // h = 20 and bottom = 1300, row 0 lands on 1319 and row 19 on 1300.
                        const int lx = left + i, ly = bottom + (h - 1 - j);
                        if (layer.alphaPlane[size_t(ly) * layer.width + lx] < coverage) ++lost;
                    }
            };
            expectWhole(u"2026년 7월", x, y);
            // The first week stands two cells below the title, and later weeks go down by one cell
            // each, towards smaller rows.
            int column = july->firstWeekday, row = y - 2 * cell;
            for (int day = 1; day <= july->days; ++day) {
                // One-digit days start a quarter cell further right. At size 12, 1 July is in
                // column 3 at x = 20 + 75 + 6 = 101, row 1250; Sunday the 5th goes back to column
                // 0 at row 1225.
                expectWhole(ToU16String(QString::number(day)), x + column * cell + (day < 10 ? cell / 4 : 0), row);
                if (++column > 6) {
                    column = 0;
                    row -= cell;
                }
            }
            // Guards the count below: if no ink were found at all, nothing could be lost either.
            EXPECT_GT(inked, 0);
            EXPECT_EQ(lost, 0);
        }
}
