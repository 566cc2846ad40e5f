#pragma once

#include "dialogs/DialogControls.h"

#include <QDialog>
#include <QFont>

#include <functional>
#include <optional>

class CShadeButton;
struct DialogAnswers;
class FrameResources;
class FrameWindows;
class QComboBox;
class QLineEdit;

// The File New dialog: size, window name, background and format of a new picture, its
// size seeded from a picture on the clipboard. OK leaves the choice in the frame's new-image
// fields (m_nNewWidth, m_nNewHeight, m_strChildTitle, m_nNewImageMode, m_nNewImageBits).
class CDlg_NewImage : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxTyped = 5000;   // what OK accepts
    static constexpr int kMaxStepped = 4000; // what the spins and the clipboard give

    // cutInDocument runs the document's cut for Ctrl+X (nothing when no document is open).
    // The roles of the frame it uses.
    struct Roles {
        FrameWindows& windows;
        FrameResources& resources;
        DialogAnswers& answers;
    };
    CDlg_NewImage(const Roles& roles, const QFont& uiFont, std::function<void()> cutInDocument,
                  QWidget* parent = nullptr);
    ~CDlg_NewImage() override;

    int m_nWidth = 450;
    int m_nHeight = 450;
    QString m_strName = QStringLiteral("이름없음");

    int exec() override;
    void OnInitDialog();
    void OnOK();

    QLineEdit* WidthEdit() const { return m_pWidth; }
    QLineEdit* HeightEdit() const { return m_pHeight; }
    QLineEdit* NameEdit() const { return m_pName; }
    CSpinArrows* WidthSpin() const { return m_pWidthSpin; }
    CSpinArrows* HeightSpin() const { return m_pHeightSpin; }
    QComboBox* BackgroundBox() const { return m_pBackground; }
    QComboBox* FormatBox() const { return m_pFormat; }
    CShadeButton* CancelButton() const { return m_pCancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step(QLineEdit* edit, int delta);
    void WriteSize();
    bool ReadSide(QLineEdit* edit, int& value);

    FrameWindows& m_windows;
    FrameResources& m_resources;
    DialogAnswers& m_answers;
    QFont m_fontUI;
    std::function<void()> m_cut;
    DialogUnits m_units;
    bool m_initialised = false;
    QLineEdit* m_pWidth = nullptr;
    QLineEdit* m_pHeight = nullptr;
    QLineEdit* m_pName = nullptr;
    CSpinArrows* m_pWidthSpin = nullptr;
    CSpinArrows* m_pHeightSpin = nullptr;
    QComboBox* m_pBackground = nullptr;
    QComboBox* m_pFormat = nullptr;
    CShadeButton* m_pCancel = nullptr;
};
