#pragma once

#include <QDialog>
#include <QFont>

class BarPlacement;
class CShadeButton;
class FrameWindows;
class QCheckBox;
class QLineEdit;
class QSlider;
class SliderEditPair;

// The brightness-contrast command's dialog: two values of -255..255 set with a slider or
// typed, each change previewed on the active document's current layer from its committed
// state. The command applies the values after OK; Cancel puts the committed layer back.
class CDlg_BrigCont : public QDialog {
    Q_OBJECT
public:
    CDlg_BrigCont(const BarPlacement& placement, FrameWindows& windows, const QFont& uiFont,
                  const QFont& smallFont, QWidget* parent = nullptr);

    bool m_bApplyAll = false;
    int m_nBrightness = 0;
    int m_nContrast = 0;

    int exec() override;
    void OnInitDialog();
    void PreviewBrightContrast();
    void OnOK();
    void reject() override;

    QSlider* Slider(bool contrast) const {
        return contrast ? m_sliderContrast : m_sliderBrightness;
    }
    QLineEdit* Edit(bool contrast) const { return contrast ? m_editContrast : m_editBrightness; }

private:
    void OnChange(bool contrast, const QString& text);

    const BarPlacement& m_placement;
    FrameWindows& m_windows;
    QFont m_fontUI;
    QFont m_fontSmall;
    bool m_initialised = false;
    CShadeButton* m_btnOK = nullptr;
    CShadeButton* m_btnCancel = nullptr;
    QCheckBox* m_chkApplyAll = nullptr;
    QSlider* m_sliderBrightness = nullptr;
    QSlider* m_sliderContrast = nullptr;
    QLineEdit* m_editBrightness = nullptr;
    QLineEdit* m_editContrast = nullptr;
};
