#pragma once

#include "dialogs/DialogControls.h"

#include <QDialog>
#include <QFont>

#include <array>

class CShadeButton;
class Prompter;
class QButtonGroup;
class QLabel;
class QLineEdit;

// The canvas-size command's dialog: a new canvas width and height and the side or corner
// (anchor 0..8 in reading order, 4 the centre) at which the present picture stays. After
// OK the result fields hold a size the document accepts.
class CDlg_CanvasSize : public QDialog {
    Q_OBJECT
public:
    CDlg_CanvasSize(Prompter& prompter, const QFont& uiFont, QWidget* parent = nullptr);
    ~CDlg_CanvasSize() override;

    int m_nOrigWidth = 0;
    int m_nOrigHeight = 0;
    int m_nAnchor = 4;
    int m_nResultWidth = 0;
    int m_nResultHeight = 0;

    int exec() override;
    void OnInitDialog();
    void OnOK();

    QLineEdit* WidthEdit() const { return m_pWidth; }
    QLineEdit* HeightEdit() const { return m_pHeight; }
    CSpinArrows* WidthSpin() const { return m_pWidthSpin; }
    CSpinArrows* HeightSpin() const { return m_pHeightSpin; }
    CShadeButton* AnchorButton(int anchor) const { return m_pAnchor[size_t(anchor)]; }
    QLabel* PresentSize() const { return m_pPresent; }

protected:
    // Enter in an edit runs OK, as the default button of the dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Step(QLineEdit* edit, int delta);

    Prompter& m_prompter;
    QFont m_fontUI;
    DialogUnits m_units;
    bool m_initialised = false;
    QLineEdit* m_pWidth = nullptr;
    QLineEdit* m_pHeight = nullptr;
    CSpinArrows* m_pWidthSpin = nullptr;
    CSpinArrows* m_pHeightSpin = nullptr;
    QLabel* m_pPresent = nullptr;
    QButtonGroup* m_pAnchors = nullptr;
    std::array<CShadeButton*, 9> m_pAnchor{};
};

// Checks a picture size typed in a dialog: null when the document can make it, else the
// text to show (the side range or "이미지가 너무 큽니다.").
std::optional<QString> PictureSizeRefusal(int width, int height);
