#pragma once

#include "dialogs/ToolWindow.h"

#include <QFont>
#include <QString>

#include <array>
#include <functional>

struct AppSettings;
class BarPlacement;
class CShadeButton;
class FrameWindows;
class QLineEdit;
class QRadioButton;
class QSlider;
class SliderEditPair;

// The brush window: the stroke width of the painting tools by slider, edit or one of six
// presets, and brush or pencil. It keeps nothing of its own: every change goes at once
// into the frame's brush fields, which the tools read, and onto the dialog bar.
class CDlg_SetBrush : public CToolWindow {
    Q_OBJECT
public:
    // What the dialog bar shows of the brush: the brush button's picture for a mode and the
    // width label's text.
    struct BarDisplay {
        std::function<void(int mode)> showMode;
        std::function<void(const QString& width)> showWidth;
    };

    // The roles of the frame it uses.
    struct Roles {
        AppSettings& settings;
        const BarPlacement& placement;
        FrameWindows& windows;
    };
    CDlg_SetBrush(const Roles& roles, BarDisplay bar, const QFont& uiFont, QWidget* owner);

    static constexpr std::array<int, 6> kPresetWidths{1, 3, 5, 7, 9, 11};

    // Writes the window's state into the frame and the bar.
    void ApplyBrush();
    void SelectPreset(int width, CShadeButton* button);

    void OnOK() override;

    QLineEdit* WidthEdit() const { return m_editWidth; }
    QSlider* WidthSlider() const { return m_sliderWidth; }
    QRadioButton* BrushRadio() const { return m_radioBrush; }
    QRadioButton* PencilRadio() const { return m_radioPencil; }
    CShadeButton* Preset(int index) const { return m_presets[size_t(index)]; }
    CShadeButton* OkButton() const { return m_btnOk; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnInitDialog(const QFont& uiFont);
    void OnWidthEditChange(const QString& text);
    void OnShowWindow();

    AppSettings& m_settings;
    const BarPlacement& m_placement;
    FrameWindows& m_windows;
    BarDisplay m_bar;
    std::array<CShadeButton*, 6> m_presets{};
    CShadeButton* m_btnOk = nullptr;
    QRadioButton* m_radioBrush = nullptr;
    QRadioButton* m_radioPencil = nullptr;
    QLineEdit* m_editWidth = nullptr;
    QSlider* m_sliderWidth = nullptr;
    SliderEditPair* m_widthPair = nullptr;
};
