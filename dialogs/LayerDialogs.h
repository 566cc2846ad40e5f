#pragma once

#include <QDialog>
#include <QFont>

class CShadeButton;
class QCheckBox;
class QLineEdit;

// The layer rename dialog: the edit starts on m_strName (the present name) and holds at most
// 15 units; OK ("닫기" or Enter) hands over its text, an empty one included.
class CDlg_Change_LayerName : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxName = 15;

    explicit CDlg_Change_LayerName(QWidget* parent = nullptr);
    ~CDlg_Change_LayerName() override;

    QString m_strName;

    int exec() override;
    void OnInitDialog();
    QLineEdit* NameEdit() const { return m_pEdit; }
    CShadeButton* CloseButton() const { return m_pClose; }

private:
    bool m_initialised = false;
    QLineEdit* m_pEdit = nullptr;
    CShadeButton* m_pClose = nullptr;
};

// The speech-balloon edit dialog: edit the balloon's text (choice 1) or its tail (2), and
// its outline width, which goes to balloonLine (1 thin, 3 thick) at once, also on Cancel.
class CDlg_Edit_BallonTextBox : public QDialog {
    Q_OBJECT
public:
    CDlg_Edit_BallonTextBox(int& balloonLine, const QFont& uiFont, QWidget* parent = nullptr);
    ~CDlg_Edit_BallonTextBox() override;

    int m_nChoice = 1;

    int exec() override;
    void OnInitDialog();
    void OnEditText();
    void OnEditTail();
    void OnThin();
    void OnThick();

    QCheckBox* EditTextBox() const { return m_chkEditText; }
    QCheckBox* EditTailBox() const { return m_chkEditTail; }
    QCheckBox* ThinBox() const { return m_chkThin; }
    QCheckBox* ThickBox() const { return m_chkThick; }
    CShadeButton* EditTextIcon() const { return m_btnEditText; }
    CShadeButton* EditTailIcon() const { return m_btnEditTail; }

private:
    int& m_nBalloonLine;
    QFont m_fontUI;
    bool m_initialised = false;
    QCheckBox* m_chkEditText = nullptr;
    QCheckBox* m_chkEditTail = nullptr;
    CShadeButton* m_btnEditTail = nullptr;
    CShadeButton* m_btnEditText = nullptr;
    QCheckBox* m_chkThin = nullptr;
    QCheckBox* m_chkThick = nullptr;
};
