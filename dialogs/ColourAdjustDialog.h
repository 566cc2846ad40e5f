#pragma once

#include <QDialog>
#include <QFont>

#include <array>

class BarPlacement;
class CShadeButton;
class FrameWindows;
class Prompter;
class QCheckBox;
class QLineEdit;
class QSlider;

// The colour-adjustment command's dialog: red, green and blue offsets and a saturation
// amount of -255..255, previewed on the active document's current layer from its
// committed state. Only the kind touched last (the balance or the saturation) is
// previewed and applied. Cancel puts the committed layer back.
class CDlg_RGBColor : public QDialog {
    Q_OBJECT
public:
    enum Kind { kBalance = 0, kSaturation = 1 };
    enum Field { kRedField, kGreenField, kBlueField, kSaturationField };

    CDlg_RGBColor(const BarPlacement& placement, FrameWindows& windows, Prompter& prompter,
                  const QFont& uiFont, const QFont& smallFont, QWidget* parent = nullptr);

    bool m_bApplyAll = false;
    int m_nRed = 0;
    int m_nBlue = 0;
    int m_nGreen = 0;
    int m_nSaturation = 0;
    int m_nLastKind = kBalance;

    int exec() override;
    void OnInitDialog();
    virtual void PreviewColor(int kind);
    void OnStartImage();
    void OnOK();
    void reject() override;

    QSlider* Slider(Field field) const { return m_slider[size_t(field)]; }
    QLineEdit* Edit(Field field) const { return m_edit[size_t(field)]; }

private:
    void OnChange(Field field, const QString& text);
    int& Value(Field field);
    static int KindOf(Field field) { return field == kSaturationField ? kSaturation : kBalance; }

    const BarPlacement& m_placement;
    FrameWindows& m_windows;
    Prompter& m_prompter;
    QFont m_fontUI;
    QFont m_fontSmall;
    bool m_initialised = false;
    // Previews the edits' changes ran, so a slider's release knows whether its edit did.
    int m_nEditPreviews = 0;
    std::array<QSlider*, 4> m_slider{};
    std::array<QLineEdit*, 4> m_edit{};
    QCheckBox* m_chkApplyAll = nullptr;
    CShadeButton* m_btnOK = nullptr;
    CShadeButton* m_btnCancel = nullptr;
    CShadeButton* m_btnStartImage = nullptr;
};
