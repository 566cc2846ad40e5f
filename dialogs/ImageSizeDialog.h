#pragma once

#include "dialogs/DialogControls.h"

#include <QDialog>
#include <QFont>

#include <array>

class CShadeButton;
class Prompter;
class QCheckBox;
class QLabel;
class QLineEdit;

// The image-size command's dialog: a new size in pixels, in percent of the present size or
// as inches at a resolution, with a ratio lock and a choice to resize every open picture.
// The caller sets the present size (the m_nOrig... and m_dOrig... fields) before exec();
// after OK the result fields hold a size and a resolution the document accepts.
class CDlg_ImageSize : public QDialog {
    Q_OBJECT
public:
    CDlg_ImageSize(Prompter& prompter, const QFont& uiFont, QWidget* parent = nullptr);
    ~CDlg_ImageSize() override;

    int m_nOrigWidth = 1;
    int m_nOrigHeight = 1;
    double m_dOrigWidthInch = 0.0;
    double m_dOrigHeightInch = 0.0;
    int m_nOrigDpi = 72;

    bool m_bKeepRatio = true;
    bool m_bAllDocuments = false;
    int m_nResultWidth = 0;
    int m_nResultHeight = 0;
    int m_nNewDpi = 0;

    int exec() override;
    void OnInitDialog();

    QLineEdit* Edit(int id) const;
    CSpinArrows* Spin(int id) const;
    QCheckBox* AllDocumentsBox() const { return m_pAllDocuments; }
    QLabel* LockLabel() const { return m_pLockLabel; }
    // 0 and 1 the pixel pair's left and right brackets, 2 the inch bracket, 3 "계산 방식 변경".
    CShadeButton* LockButton(int index) const { return m_pLock[size_t(index)]; }

    void OnOK();

protected:
    // Enter in an edit runs OK, as the default button of the dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum Field { kWidth, kHeight, kWidthPct, kHeightPct, kWidthInch, kHeightInch, kDpi, kFields };

    void Reset();
    void ToggleLock();
    void WidthRule();
    void HeightRule();
    void WidthPercentRule();
    void HeightPercentRule();
    void ResolutionRule();
    void StepInteger(Field field, int delta, int minimum);
    int ReadInt(Field field) const;
    double ReadDouble(Field field) const;
    void Write(Field field, const QString& text);
    void PercentsFrom(int64_t width, int64_t height);
    bool Refuse(Field field, const QString& message);

    Prompter& m_prompter;
    QFont m_fontUI;
    DialogUnits m_units;
    bool m_initialised = false;
    std::array<QLineEdit*, kFields> m_edit{};
    std::array<CSpinArrows*, kFields> m_spin{};
    std::array<CShadeButton*, 4> m_pLock{};
    QCheckBox* m_pAllDocuments = nullptr;
    QLabel* m_pLockLabel = nullptr;
};

// A double as an int, toward zero, held at the int range (NaN reads 0).
int SaturatedTrunc(double value);
