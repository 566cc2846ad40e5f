#pragma once

#include "dialogs/DialogControls.h"
#include "dialogs/ToolWindow.h"
#include "platform/Colour.h"

#include <QFont>

struct AppSettings;
class CShadeButton;
class FrameWindows;
class QComboBox;
class QLabel;
class QSlider;
class ToolState;

// The colour-range selection's panel: the tolerance, the mode (each run replaces the
// selection, or adds to it), a reset, the sample and foreground swatches and the count of
// selected pixels, which the document writes. The colour-range command makes it on first
// use and shows it; the document reads its tolerance and mode for every run.
class CDlg_Find_SimPixelArea : public CToolWindow {
    Q_OBJECT
public:
    // Hidden, at the owner's client top-left; chooseColour asks for the sample colour.
    // The roles of the frame it uses.
    struct Roles {
        const AppSettings& settings;
        ToolState& tools;
        FrameWindows& windows;
    };
    CDlg_Find_SimPixelArea(const Roles& roles, const QFont& uiFont, const QFont& smallFont,
                           ColourChooser chooseColour, QWidget* owner);

    // 0 pick (each run replaces the selection), 1 add-pick.
    int m_nMode = 0;
    Rect m_rcSample{20, 15, 40, 35};
    Rect m_rcDisplay{20, 45, 40, 65};

    int Tolerance() const;
    // The document's count text goes into the count label.
    void SetCountText(const QString& text);

    // Reset, also run by the document before a replacing run: the committed layer back,
    // no selection, no tool.
    void OnBnClickedReset();
    void OnBnClickedCancel();
    void OnPick();
    void OnAddPick();
    void OnToleranceReleased();
    // The value box's text as the tolerance, held to 0..255; a text that is no number
    // shows the slider's value again.
    void TakeTypedTolerance();

    QSlider* ToleranceSlider() const { return m_sliderTolerance; }
    QComboBox* ValueBox() const { return m_cbValue; }
    QLabel* CountLabel() const { return m_stcCount; }
    CShadeButton* Button(int id) const;

protected:
    // Enter in the value box takes the typed tolerance instead of ending the panel.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnInitDialog();
    void ShowModeIcons(int pickIcon, int addIcon);

    const AppSettings& m_settings;
    ToolState& m_tools;
    FrameWindows& m_windows;
    QFont m_fontUI;
    QFont m_fontSmall;
    ColourChooser m_chooseColour;
    CShadeButton* m_btnOk = nullptr;
    CShadeButton* m_btnCancel = nullptr;
    CShadeButton* m_btnReset = nullptr;
    CShadeButton* m_btnPick = nullptr;
    CShadeButton* m_btnAddPick = nullptr;
    QLabel* m_stcCount = nullptr;
    QSlider* m_sliderTolerance = nullptr;
    QComboBox* m_cbValue = nullptr;
};
