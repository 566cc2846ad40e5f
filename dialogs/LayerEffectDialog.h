#pragma once

#include "dialogs/DialogControls.h"
#include "platform/Colour.h"

#include <QDialog>
#include <QFont>
#include <QPoint>
#include <QString>

class BarPlacement;
class CShadeButton;
struct DialogAnswers;
class FrameWindows;
class QCheckBox;
class QLineEdit;
class QSlider;

// The drop-shadow command's dialog: size, opacity, spread, direction (a dial dragged with
// the mouse, a spin or typed) and colour of the current layer's shadow, or its removal.
// Previews write the fields into the layer and rebuild its shadow; OK leaves the chosen
// fields there for the command to record; Cancel puts the committed layer back.
class CDlg_LayerEffect : public QDialog {
    Q_OBJECT
public:
    // The values a preview and OK accept; typed values beyond them are pulled in.
    static constexpr int kMinSize = 1, kMaxSize = 20;
    static constexpr int kMinOpacity = 1, kMaxOpacity = 100;
    static constexpr int kMinSpread = 0, kMaxSpread = 99;
    // The dial, client pixels.
    static constexpr int kDialX = 50, kDialY = 150, kNeedle = 25;

    // The roles of the frame it uses.
    struct Roles {
        const BarPlacement& placement;
        FrameWindows& windows;
        DialogAnswers& answers;
    };
    CDlg_LayerEffect(const Roles& roles, const QFont& uiFont, QWidget* parent = nullptr);

    ColorRef m_crShadow = 0;
    Rect m_rcSwatch{65, 95, 95, 115};
    bool m_bRemove = false;
    double m_dAngle = 0.0;
    QString m_strAngle;
    QPoint m_ptNeedle;
    bool m_bDialDrag = false;
    // The colour dialog; unset, Qt's own.
    ColourChooser m_chooseColour;

    int exec() override;
    void OnInitDialog();
    // The fields of the current layer into the controls, the defaults for no shadow.
    void FillFromLayer();
    void ApplyAngleText();
    void OnSpinAngle(int delta);
    void OnPreview();
    void OnButtonOK();
    void reject() override;

    QLineEdit* Edit(int id) const;
    QSlider* Slider(int id) const;
    CSpinArrows* AngleSpin() const { return m_spinAngle; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Reads an edit as a whole number pulled into minimum..maximum and shows that value.
    int ClampedEdit(QLineEdit* edit, int minimum, int maximum);
    void WriteAngleText(const QString& text);
    // Writes size, opacity, spread, direction and colour into the current layer.
    bool WriteLayerFields(int angle);

    const BarPlacement& m_placement;
    FrameWindows& m_windows;
    DialogAnswers& m_answers;
    QFont m_fontUI;
    DialogUnits m_units;
    bool m_initialised = false;
    QLineEdit* m_editSize = nullptr;
    QLineEdit* m_editOpacity = nullptr;
    QLineEdit* m_editSpread = nullptr;
    QLineEdit* m_editAngle = nullptr;
    QCheckBox* m_chkRemove = nullptr;
    QSlider* m_sliderSize = nullptr;
    QSlider* m_sliderOpacity = nullptr;
    QSlider* m_sliderSpread = nullptr;
    CSpinArrows* m_spinAngle = nullptr;
    CShadeButton* m_btnPreview = nullptr;
    CShadeButton* m_btnOK = nullptr;
    CShadeButton* m_btnCancel = nullptr;
};
