#pragma once

#include "platform/Colour.h"
#include "platform/ProgressSink.h"
#include "shell/qt/FrameParts.h"

#include <QFont>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <vector>

struct AppSettings;
class CShadeButton;
class CommandRouter;
class FrameWindows;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSlider;
class ToolState;

// 984 x 50 dialog units of 9-point 돋움.
inline constexpr int kDialogBarWidth = 1476;
inline constexpr int kDialogBarHeight = 81;

// The two-row strip under the menu bar: the tool and command buttons, the colour swatches,
// the two tool-option rows, the progress bar of long operations and the filter list. The
// buttons send their command IDs through the frame's router; the bar itself handles only
// the option edits and sliders and the filter list.
class DlgBar_Thrs : public QWidget, public DialogBar {
    Q_OBJECT
public:
    // One control of the bar. Several share an ID (the option sliders and their labels, the
    // divider static and the drop shadow command), so controls are told apart by object.
    struct Control {
        QWidget* widget = nullptr;
        int id = 0;
        int icon = 0; // the icon number the button asked for, 0 for none
    };

    // The time the progress bar spaces its paints by; tests step it by hand.
    class PaintClock {
    public:
        virtual ~PaintClock() = default;
        // Milliseconds from any fixed point, never going back.
        virtual int64_t NowMilliseconds() const = 0;
    };

    // The names of the filter list in their order.
    static std::vector<QString> FilterNames();

    // The roles of the frame it uses.
    struct Roles {
        const AppSettings& settings;
        ToolState& tools;
        FrameWindows& windows;
    };
    DlgBar_Thrs(const Roles& roles, CommandRouter& router, QWidget* parent = nullptr);
    ~DlgBar_Thrs() override;

    // Makes every control at its rectangle (row 1, the progress bar, row 2), with its
    // icon and tooltip, paints the swatches from the frame's colours and fills the filter
    // list. Once only; false when the controls cannot be made.
    bool Create(const QFont& normalFont, const QFont& smallFont);

    // ---- DialogBar
    QWidget* Widget() override { return this; }
    void SetToolButtonIcon(int button, int icon) override;
    void SetSwatchColour(int swatchId, ColorRef colour) override;
    ProgressSink* Progress() override { return &m_progressSink; }
    // Tests give their own clock (kept by them); null restores the steady one.
    void SetClock(const PaintClock* clock);
    // The bar moves, and paints the percents a worker leaves, only while a work runs.
    void ShowWorking(bool working) override;

    // The update pass: a button is enabled and checked as the route decides (disabled when
    // nobody handles its command); any other control changes only when some link has an
    // update handler of its own for the control's ID.
    void OnUpdateCmdUI();

    // ---- What the tool commands and the brush window show in the bar
    // Row 1 (option 1's slider, edit and label) or row 2 (option 2's):
    // enabled or disabled together; the label text, the slider's range and position and
    // the edit's text. The frame's option values are the caller's.
    void ShowOptionRow(int row, bool enabled, const QString& label, int value, int minimum,
                       int maximum);
    // The width as the brush window's edit holds it, typed text included.
    void ShowBrushWidthText(const QString& width);
    // Brush mode 1 shows the brush icon, any other the pencil.
    void ShowBrushMode(int mode);
    void SetFilterListEnabled(bool enabled);
    // The selected entry of the filter list.
    QString SelectedFilterName() const;

    // ---- Message handlers
    void OnChangeOption1Edit();
    void OnChangeOption2Edit();
    void OnSelchangeFilterCombo();
    virtual void OnOption1Released();
    virtual void OnOption2Released();

    // ---- The controls
    const std::vector<Control>& Controls() const { return m_controls; }
    // The button of a command, or null.
    CShadeButton* Button(int commandId) const;
    // The icon number a button shows, 0 for none or no such button.
    int IconNumber(int commandId) const;
    QProgressBar* m_wndProgress = nullptr;
    QComboBox* m_cbFilter = nullptr;
    QLineEdit* m_editOption1 = nullptr;
    QLineEdit* m_editOption2 = nullptr;
    QSlider* m_sliderOption1 = nullptr;
    QSlider* m_sliderOption2 = nullptr;
    QLabel* m_labelOption1 = nullptr;
    QLabel* m_labelOption2 = nullptr;
    QLabel* m_stcBrushWidth = nullptr;
    // How far the filter list drops, in pixels.
    int FilterListDroppedHeight() const { return m_filterDroppedHeight; }

private:
    // Safe to call from a worker: there it only keeps the value, which the bar's timer
    // paints on the window's thread.
    class BarProgress : public ProgressSink {
    public:
        void SetProgress(int percent) override;
        // The bar moves while a long work runs, from its start, before any percent comes.
        void ShowWorking(bool working);
        // On the window's thread: paints a value a worker left.
        void PaintPending();
        QProgressBar* bar = nullptr;
        std::atomic<int> pending{0};
        const PaintClock* clock = nullptr;

    private:
        // The value last painted, and when by the clock (-1: not yet); see SetProgress.
        int m_painted = 0;
        int64_t m_paintedAt = -1;
    };

    void changeOptionEdit(QLineEdit* edit, QSlider* slider);
    void optionReleased(QSlider* slider, QLineEdit* edit, QLabel* label, int& value);
    Control* findButton(int commandId);
    void setButtonIcon(Control& control, int icon);

    const AppSettings& m_settings;
    ToolState& m_tools;
    FrameWindows& m_windows;
    CommandRouter& m_router;
    BarProgress m_progressSink;
    std::vector<Control> m_controls;
    int m_filterDroppedHeight = 0;
    QTimer m_updateTimer{this};
    QTimer m_progressTimer{this};
};
