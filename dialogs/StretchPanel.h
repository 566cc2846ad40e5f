#pragma once

#include "dialogs/DialogControls.h"
#include "dialogs/ToolWindow.h"
#include "dialogs/ToolWindowParts.h"
#include "document/DialogServices.h"

#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class BarPlacement;
class CShadeButton;
class CVemoDoc;
class FrameResources;
class FrameWindows;
class QCheckBox;
class QLineEdit;
class ToolState;

// The stretch-and-squeeze warp's panel: a rectangle selection marks the part of the layer
// to bulge out or pull in, the strength runs from 0.0 to 10.0, the convert button warps,
// start image takes every warp back and OK records them as one step. It belongs to the
// document and layer it was opened for.
class CDlg_FaceTrans : public CToolWindow {
    Q_OBJECT
public:
    // runCommand sends the help button's command through the frame's route.
    // The roles of the frame it uses.
    struct Roles {
        ToolState& tools;
        const BarPlacement& placement;
        FrameWindows& windows;
        FrameResources& resources;
    };
    CDlg_FaceTrans(const Roles& roles, const QFont& uiFont, std::function<void(int)> runCommand,
                   QWidget* owner);

    // The size of the box the last convert worked on.
    int m_nBoxWidth = 160;
    int m_nBoxHeight = 120;
    // A warp was made since the panel was opened or set back.
    bool m_bApplied = false;
    int m_nLayer = -1;
    QString m_strStrength;

    // The stretch command shows the panel for the active document's layer.
    void Open(int layer);
    // The box and the strength held to 0.0..10.0, as the warp reads them.
    DialogServices::StretchPanelValues Values() const;
    // The strength text as a number, 0 when it has none.
    static double ReadStrength(const QString& text);

    void OnBnClickedOk();
    void OnOK() override { OnBnClickedOk(); }
    void OnSelectArea();
    void OnConvert();
    void OnStretch();
    void OnSqueeze();
    void OnStrengthChange();
    void OnStrengthSpin(int delta);
    void OnStartImage();

    // Buttons by number: select area, convert, start image, help, OK.
    CShadeButton* Button(int id) const;
    QCheckBox* StretchBox() const { return m_chkStretch; }
    QCheckBox* SqueezeBox() const { return m_chkSqueeze; }
    QLineEdit* StrengthEdit() const { return m_editStrength; }
    CSpinArrows* StrengthSpin() const { return m_spinStrength; }

    // The icons the tool selection gives the buttons of the frame's list, remembered.
    void SetToolButtonIcon(int button, int icon) override {
        m_icons.Set(ToolButtonAt(button), button, icon);
    }
    int ToolButtonIcon(int button) const { return m_icons.Get(button); }

private:
    // Select area, convert, start image.
    CShadeButton* ToolButtonAt(int position) const;
    void OnInitDialog();
    // The panel's document when it is the active one; otherwise the changed-layer message
    // hides the panel and there is none.
    CVemoDoc* ownDocument();
    void refuse(std::u16string_view message);
    void exchangeToControls();

    ToolState& m_tools;
    const BarPlacement& m_placement;
    FrameWindows& m_windows;
    FrameResources& m_resources;
    ToolButtonIcons m_icons;
    QFont m_fontUI;
    std::function<void(int)> m_runCommand;
    // The document the panel was opened for, by its key, which no other document takes.
    std::optional<uint64_t> m_docKey;
    CShadeButton* m_btnOk = nullptr;
    CShadeButton* m_btnSelect = nullptr;
    CShadeButton* m_btnConvert = nullptr;
    CShadeButton* m_btnStartImage = nullptr;
    CShadeButton* m_btnHelp = nullptr;
    QCheckBox* m_chkStretch = nullptr;
    QCheckBox* m_chkSqueeze = nullptr;
    QLineEdit* m_editStrength = nullptr;
    CSpinArrows* m_spinStrength = nullptr;
};
