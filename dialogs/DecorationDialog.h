#pragma once

#include "dialogs/DialogControls.h"
#include "platform/Colour.h"

#include <QDialog>
#include <QFont>

#include <climits>
#include <vector>

struct AppSettings;
class CShadeButton;
class CVemoDoc;
class FrameResources;
class FrameWindows;
class QLineEdit;

// What the photo-frame and hatch-pattern dialogs share: colour swatches, one whole-number
// field with its spin arrows, and a live preview that the active document paints into a
// layer of its own after every change. A click anywhere on the dialog's own area previews
// too. When the document cannot make or choose that layer (the limit of layers), the
// dialog previews no more, so the document's message comes once.
class CDecorationDialog : public QDialog {
    Q_OBJECT
public:
    // The roles of the frame the dialogs use: the settings give their first colours.
    struct Roles {
        const AppSettings& settings;
        FrameWindows& windows;
        FrameResources& resources;
    };

    ~CDecorationDialog() override;

    // The colour dialog; null: Qt's own.
    ColourChooser m_chooseColour;

    int exec() override;
    void OnInitDialog();

    QLineEdit* ValueEdit() const { return m_pValue; }
    CSpinArrows* ValueSpin() const { return m_pSpin; }
    // True once a preview found no layer to paint into.
    bool PreviewsStopped() const { return m_bPreviewStopped; }

    // Checks the field's text; the dialog stays open when it is refused.
    void OnOK();

protected:
    CDecorationDialog(const Roles& roles, const QFont& uiFont, QWidget* parent);

    // The dialog's own controls; the value field is made by MakeValueField.
    virtual void CreateControls() = 0;
    // One preview into the document; false when no layer could be made or chosen.
    virtual bool PaintPreview(CVemoDoc& doc) = 0;

    // The field in template units: its spin arrows and edit of 12 units' height. The spin
    // holds the value at floor at least, with no upper bound; a typed value previews at
    // once when it lies in typedMinimum..typedMaximum, which OK also demands.
    void MakeValueField(int editId, int spinId, int spinX, int editX, int y, int& value, int floor,
                        int typedMinimum, int typedMaximum);
    void AddSwatch(const Rect& rect, ColorRef& colour);
    CShadeButton* MakeButton(int id, const QString& caption, const QRect& place);
    CShadeButton* MakeIconButton(int id, int icon, const QString& tip, const QRect& place);
    void MakeLabel(const QString& caption, const QRect& place, Qt::Alignment alignment);
    void MakeTemplateLabel(const QString& caption, int x, int y, int width);

    void Preview();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Enter in the edit runs OK, as the default button of the dialog.
    void keyPressEvent(QKeyEvent* event) override;

    FrameWindows& m_windows;
    FrameResources& m_resources;
    QFont m_fontUI;
    DialogUnits m_units;

private:
    void Step(int delta);
    void Typed(const QString& text);
    void WriteValue();

    struct Swatch {
        const Rect* rect;
        ColorRef* colour;
    };
    std::vector<Swatch> m_swatches;
    bool m_initialised = false;
    bool m_bPreviewStopped = false;
    QLineEdit* m_pValue = nullptr;
    CSpinArrows* m_pSpin = nullptr;
    int* m_value = nullptr;
    int m_nFloor = 0;
    int m_nTypedMinimum = 0;
    int m_nTypedMaximum = INT_MAX;
};
