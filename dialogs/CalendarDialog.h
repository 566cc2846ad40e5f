#pragma once

#include "dialogs/DialogControls.h"
#include "platform/Colour.h"
#include "platform/TextRasterizer.h"

#include <QDialog>
#include <QFont>
#include <QString>

#include <cstdint>
#include <optional>

struct AppSettings;
class FrameResources;
class FrameWindows;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class ToolState;

// One month as the calendar dialog writes it: the text with its "\r\n" line breaks, the
// weekday of the first day (0 Sunday .. 6 Saturday) and the number of days.
struct CalendarMonth {
    int firstWeekday = 0;
    int days = 0;
    QString text;
};

// Gregorian leap years, counted back before 1582 as well.
bool IsLeapYear(int64_t year);
// The weekday of 1 January of a year from 1 on, 0 Sunday .. 6 Saturday.
int FirstWeekdayOfYear(int64_t year);
// Nothing for a month outside 1..12 or a year below 1.
std::optional<CalendarMonth> BuildCalendarMonth(int year, int month);

// The calendar command's dialog: a year and a month with spins, a face, size, style and
// colour, and the month as text in a preview box. OK has the document draw it into a new
// layer; Cancel puts the committed layer back and clears the tool.
class CDlg_PutCalendar : public QDialog {
    Q_OBJECT
public:
    // The roles of the frame it uses.
    struct Roles {
        AppSettings& settings;
        ToolState& tools;
        FrameWindows& windows;
        FrameResources& resources;
    };
    CDlg_PutCalendar(const Roles& roles, const QFont& uiFont, QWidget* parent = nullptr);
    ~CDlg_PutCalendar() override;

    // The colour dialog; null: Qt's own.
    ColourChooser m_chooseColour;

    int m_nFirstWeekday = 0;
    int m_nDaysInMonth = 0;
    TextFont m_fontCalendar;
    QString m_strSize;
    QString m_strStyle;
    QString m_strFace;
    ColorRef m_crColor = 0;
    Rect m_rcColor{353, 120, 373, 140};
    QString m_strYear;
    QString m_strMonth;
    QString m_strCalendar;

    int exec() override;
    void OnInitDialog();

    QLineEdit* YearEdit() const { return m_pYear; }
    QLineEdit* MonthEdit() const { return m_pMonth; }
    CSpinArrows* YearSpin() const { return m_pYearSpin; }
    CSpinArrows* MonthSpin() const { return m_pMonthSpin; }
    QPlainTextEdit* PreviewBox() const { return m_pPreview; }
    QComboBox* FaceCombo() const { return m_pFace; }
    QComboBox* SizeCombo() const { return m_pSize; }
    QComboBox* StyleCombo() const { return m_pStyle; }

    // The font height a size text gives: the size + 8, at least 10, in 32 bits.
    static int FontHeightFromSize(const QString& size);

    void OnOK();
    // The dialog's Cancel: the committed layer back, the tool cleared.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Controls to fields (true) or fields to controls (false).
    void UpdateData(bool save);
    // The month of the year and month texts into the fields and the box; nothing for a
    // month or year out of range, so the last build stays.
    void Build();
    void MakeCalendarFont();
    void StepYear(int delta);
    void StepMonth(int delta);
    bool Refuse(QLineEdit* edit, const QString& message);

    AppSettings& m_settings;
    ToolState& m_tools;
    FrameWindows& m_windows;
    FrameResources& m_resources;
    QFont m_fontUI;
    DialogUnits m_units;
    bool m_initialised = false;

    QLineEdit* m_pYear = nullptr;
    QLineEdit* m_pMonth = nullptr;
    CSpinArrows* m_pYearSpin = nullptr;
    CSpinArrows* m_pMonthSpin = nullptr;
    QPlainTextEdit* m_pPreview = nullptr;
    QComboBox* m_pFace = nullptr;
    QComboBox* m_pSize = nullptr;
    QComboBox* m_pStyle = nullptr;
};
