#pragma once

#include "dialogs/ToolWindow.h"
#include "platform/Colour.h"

#include <QFont>
#include <QString>

class BarPlacement;
class CShadeButton;
class CSpinArrows;
class FrameWindows;
class QLineEdit;
class ToolState;

// The free-rotation window: the angle of the current layer's rotation, -359 to 359
// degrees, typed, stepped by whole degrees or dragged on a dial. Every change lets the
// active document preview the rotation; OK makes it a history step, Cancel and the start
// image throw the preview away.
class DlgRotate : public CToolWindow {
    Q_OBJECT
public:
    // The roles of the frame it uses.
    struct Roles {
        ToolState& tools;
        const BarPlacement& placement;
        FrameWindows& windows;
    };
    DlgRotate(const Roles& roles, const QFont& uiFont, QWidget* owner);

    // The dial's centre and radius in client pixels.
    static constexpr int kDialX = 50;
    static constexpr int kDialY = 40;
    static constexpr int kNeedleLength = 25;

    // Takes the angle from the edit, moves the needle and lets the active document
    // preview it; apply also rotates the layer's pixels for the preview.
    void ApplyAngle(bool apply);

    void OnPreview();
    void OnStartImage();
    // delta as the up-down control reports it: the upper arrow -1, the lower +1.
    void OnAngleSpin(int delta);
    void OnOK() override;
    void OnCancel() override;

    QString m_strAngle;    // the edit's text as last exchanged
    double m_dAngle = 0.0; // degrees, counter-clockwise
    Point m_ptNeedle{};    // the needle's end in client pixels
    bool m_bDragging = false;

    QLineEdit* AngleEdit() const { return m_editAngle; }
    CSpinArrows* AngleSpin() const { return m_spinAngle; }
    CShadeButton* PreviewButton() const { return m_btnPreview; }
    CShadeButton* StartImageButton() const { return m_btnStartImage; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnInitDialog(const QFont& uiFont);
    void ExchangeFromControls();
    void ExchangeToControls();
    void SetAngleText(double angle);
    void hidePreviewButton();

    ToolState& m_tools;
    const BarPlacement& m_placement;
    FrameWindows& m_windows;
    QLineEdit* m_editAngle = nullptr;
    CSpinArrows* m_spinAngle = nullptr;
    CShadeButton* m_btnOk = nullptr;
    CShadeButton* m_btnCancel = nullptr;
    CShadeButton* m_btnStartImage = nullptr;
    CShadeButton* m_btnPreview = nullptr;
};
