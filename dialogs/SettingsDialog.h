#pragma once

#include "dialogs/DialogControls.h"
#include "platform/Colour.h"

#include <QDialog>
#include <QFont>

#include <array>
#include <cstdint>
#include <vector>

struct AppSettings;
class BarPlacement;
class CShadeButton;
class FrameResources;
class FrameWindows;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTabBar;
class ToolState;

// The editor's settings on five pages: the canvas cursor and the selection tone, the
// transparency pattern, the path colours, the grid colour and gap, and the file browser.
// It works on copies of the frame's fields; OK writes them back, Escape writes nothing.
class CDlg_SetEnvironment : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPages = 5;
    static constexpr int kCursorKinds = 5;
    static constexpr int kPatterns = 6;
    static constexpr int kPaletteSize = 16;
    static constexpr int64_t kMinGap = 4;
    static constexpr int64_t kMaxGap = 40;

    // The roles of the frame it uses.
    struct Roles {
        AppSettings& settings;
        ToolState& tools;
        const BarPlacement& placement;
        FrameWindows& windows;
        FrameResources& resources;
    };
    explicit CDlg_SetEnvironment(const Roles& roles, QWidget* parent = nullptr);
    ~CDlg_SetEnvironment() override;

    int exec() override;
    void OnInitDialog();

    // The palette, COLORREF order, by button (ID − first palette ID).
    static const std::array<ColorRef, kPaletteSize> m_Palette;

    int m_nCurPage = 0;
    int m_nTranspPattern = 0;
    int m_nPathTarget = 0; // 0 the path point colour, 1 the path line colour
    ColorRef m_crGrid = 0;
    ColorRef m_crPathPoint = 0;
    ColorRef m_crPathLine = 0;
    int64_t m_nGridGap = 0; // the absolute value, whatever the grid's visibility
    int m_nCursorKind = 0;

    void OnTabChange(int page);
    void OnPaletteColor(int index);
    void OnBnClickedOk();

    QTabBar* TabBar() const { return m_pTab; }
    QLineEdit* GapEdit() const { return m_pGapEdit; }
    CSpinArrows* GapSpin() const { return m_pGapSpin; }
    // The controls a page shows, in the order they were made.
    const std::vector<QWidget*>& PageControls(int page) const { return m_page[size_t(page)]; }
    // The colour a swatch shows now.
    ColorRef SwatchColour(const CShadeButton* swatch) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnGapEdit();
    void OnGapSpin(int delta);
    // A whole number from 0 to 40 in the gap edit, or -1.
    int64_t ReadGap() const;
    void AskForValidGap();
    void ShowSwatch(CShadeButton* swatch, ColorRef colour);
    void CheckOnly(const std::vector<QCheckBox*>& boxes, int index);
    QLabel* Label(const QString& caption, const QRect& rect);
    void AddTo(std::initializer_list<int> pages, QWidget* control);

    AppSettings& m_settings;
    ToolState& m_tools;
    const BarPlacement& m_placement;
    FrameWindows& m_windows;
    FrameResources& m_resources;
    QFont m_font;
    bool m_initialised = false;
    bool m_messageQueued = false;
    std::array<std::vector<QWidget*>, kPages> m_page;
    QTabBar* m_pTab = nullptr;
    QLineEdit* m_pGapEdit = nullptr;
    CSpinArrows* m_pGapSpin = nullptr;
    CShadeButton* m_pGridSwatch = nullptr;
    CShadeButton* m_pPointSwatch = nullptr;
    CShadeButton* m_pLineSwatch = nullptr;
    std::vector<QCheckBox*> m_cursorBoxes;
    std::vector<QCheckBox*> m_patternBoxes;
    QCheckBox* m_pPointTarget = nullptr;
    QCheckBox* m_pLineTarget = nullptr;
    QCheckBox* m_pSelectionTone = nullptr;
    QCheckBox* m_pOpenAtStart = nullptr;
    QCheckBox* m_pThumbnail = nullptr;
    QCheckBox* m_pStandard = nullptr;
};

// The picture of the frame's cursor kind as the settings page shows it: our drawings of
// the cross, the arrow, the up arrow and the I-beam, and the program's own cursor.
QPixmap CursorKindPicture(int kind);
// A pattern picture: the canvas background's hatch of pattern 0..5 in size; null otherwise.
QPixmap HatchPicture(int pattern, QSize size);
