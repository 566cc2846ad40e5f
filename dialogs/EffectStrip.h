#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

class BarControls;
class CShadeButton;
class CVemoDoc;
struct FilterEntry;
class FrameWindows;
struct ProgramState;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

// What the effect strip drives: the active document's committed state, its filter
// routines and the dialog bar's progress bar.
class FilterRunner {
public:
    virtual ~FilterRunner() = default;
    // A picture has been opened since start-up and a view is active.
    virtual bool CanRun() = 0;
    virtual bool HasActiveView() = 0;
    // everyLayer for the threshold, which changes them all; otherwise the current layer.
    virtual void RestoreCommitted(bool everyLayer) = 0;
    virtual void SetProgress(int percent) = 0;
    // The row's routine; false for a row without one.
    virtual bool Run(const FilterEntry& filter, int value1, int value2, int value3) = 0;
};

// The runner on the frame's active document.
class DocumentFilterRunner : public FilterRunner {
public:
    // The roles of the frame it uses.
    struct Roles {
        BarControls& bar;
        FrameWindows& windows;
        const ProgramState& program;
    };
    explicit DocumentFilterRunner(const Roles& roles)
        : m_bar(roles.bar), m_windows(roles.windows), m_program(roles.program) {}
    bool CanRun() override;
    bool HasActiveView() override;
    void RestoreCommitted(bool everyLayer) override;
    void SetProgress(int percent) override;
    bool Run(const FilterEntry& filter, int value1, int value2, int value3) override;

private:
    CVemoDoc* document();
    BarControls& m_bar;
    FrameWindows& m_windows;
    const ProgramState& m_program;
};

// The captionless strip of up to three sliders through which a filter's row gets its values;
// "실행" runs it from the committed layer, "닫기" ends with OK, Esc with Cancel, which first
// takes back what the runs showed.
class CDlg_Thrs : public QDialog {
    Q_OBJECT
public:
    static constexpr int kStripX = 575;
    static constexpr int kStripHeight = 50;

    // toolWinY: the strip's top on the screen. With the frame's windows the strip keeps clear
    // of the frame's menu bar and picture like the other tool windows.
    CDlg_Thrs(FilterRunner& runner, int toolWinY, FrameWindows* windows = nullptr,
              QWidget* parent = nullptr);

    // The row of the filter table the strip asks for (null: a name that is no filter's: two
    // neutral sliders, and nothing runs), and its name.
    void SetFilter(const FilterEntry* filter);
    const FilterEntry* m_pFilter = nullptr;
    QString m_strFilterName;
    QString m_strMode;
    // The frame's interface font for the combo, the edits and the labels; unset: the default.
    std::optional<QFont> m_fontUI;

    // Builds the controls for m_strFilterName and m_strMode; exec() does it when not done.
    void OnInitDialog();
    int exec() override;
    void reject() override;

    void SetupFilterParams();
    void SetSliders(int count, int min1, int max1, int init1, const QString& label1, int min2,
                    int max2, int init2, const QString& label2, int min3, int max3, int init3,
                    const QString& label3);
    void ApplyFilter();

    void OnCloseButton();
    void OnRun();
    void OnStartImage();
    void OnSelchangeMode();
    void OnReleasedSlider(int group);
    void OnChangeValue(int group);

    QComboBox* m_cbMode = nullptr;
    CShadeButton* m_btnClose = nullptr;
    CShadeButton* m_btnStartImage = nullptr;
    CShadeButton* m_btnRun = nullptr;
    std::array<QSlider*, 3> m_slider{};
    std::array<int, 3> m_nValue{};
    QLabel* m_stFrame = nullptr;
    std::array<QLabel*, 3> m_stLabel{};
    std::array<QLineEdit*, 3> m_editValue{};

private:
    void createControls();
    void createSliderTriple(int group);
    void placeSliderTriple(int group, int editX, int sliderX);
    void layoutOneSlider();
    void layoutTwoSliders();
    void layoutThreeSliders();
    bool isThreshold() const;

    FilterRunner& m_runner;
    int m_nToolWinY;
    FrameWindows* m_windows;
    bool m_bInitialised = false;
};
