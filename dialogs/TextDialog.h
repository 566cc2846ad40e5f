#pragma once

#include "dialogs/DialogControls.h"
#include "platform/Colour.h"
#include "platform/TextRasterizer.h"

#include <QDialog>
#include <QFont>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class CShadeButton;
class QCheckBox;
class QComboBox;
class QTextEdit;

// The main frame's text settings the dialog starts from. It writes back only firstShow
// (to 0) and the clamped fontHeight; the caller stores the rest after OK.
struct TextDialogFrame {
    int32_t firstShow = 0;
    int32_t fontHeight = 0; // twice the size shown
    std::u16string face;
    std::u16string style;
    bool strikeOut = false;
    bool underline = false;
    double lineSpacing = 1.0;
    int widthRatio = 100;
    int align = 0;
};

// The text-entry dialog: the text, its face, size, style, effects, width ratio, line
// spacing, alignment and colour, with a live preview. Callers read the fields after OK.
class CDlg_Text : public QDialog {
    Q_OBJECT

public:
    static constexpr int kTextUnits = 700; // with the terminator
    static constexpr int kMaxTextLength = kTextUnits - 1;
    static constexpr int kMaxSize = 500;

    CDlg_Text(TextDialogFrame& frame, const QFont& uiFont, QWidget* parent = nullptr);
    ~CDlg_Text() override;

    // Presets m_szText and m_nTextLength; cut at 699 units or an embedded NUL.
    void SetText(std::u16string_view text);
    std::u16string Text() const { return std::u16string(m_szText.data(), m_nTextLength); }

    // The edits' shared reading (ParseEditInt): the number the text starts with, 0 for none.
    static int64_t ParseInteger(const QString& text);
    static double ParseDouble(const QString& text);
    // Twice the size text, kept in 32 bits.
    int FontHeightFromSize() const;

    // The colour dialog; null: Qt's own.
    ColourChooser m_chooseColour;

    Rect m_rcColor{530, 110, 560, 140};
    ColorRef m_crColor = 0;
    std::array<char16_t, kTextUnits> m_szText{};
    int32_t m_nTextLength = 0;
    int32_t m_nAlign = 0;
    bool m_bStrikeOut = false;
    bool m_bUnderline = false;
    QString m_strSize;
    QString m_strFace;
    QString m_strStyle;
    QString m_strWidthRatio;
    QString m_strLineSpacing;
    // The font last made by the preview; the text placement draws with it.
    TextFont m_fontPreview;

    // Control access for the callers' tests.
    QTextEdit* TextBox() const { return m_pText; }
    QComboBox* FaceCombo() const { return m_pFace; }
    QComboBox* SizeCombo() const { return m_pSize; }
    QComboBox* StyleCombo() const { return m_pStyle; }
    QComboBox* WidthRatioCombo() const { return m_pWidthRatio; }
    QComboBox* LineSpacingCombo() const { return m_pLineSpacing; }
    QCheckBox* StrikeOutBox() const { return m_pStrikeOut; }
    QCheckBox* UnderlineBox() const { return m_pUnderline; }
    CShadeButton* AlignButton(int align) const;
    QRect PreviewRect() const { return QRect(380, 105, 130, 120); }

    // Fills the controls from the frame and the preset fields; exec() runs it once.
    void OnInitDialog();
    int exec() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Controls to fields (true) or fields to controls (false).
    void UpdateData(bool save);
    void OnAlign(int align);
    void OnTextChanged();
    void OnSizeEdited(const QString& text);
    void MakePreviewFont();

    TextDialogFrame& m_frame;
    QFont m_fontUI;
    bool m_initialised = false;
    DialogUnits m_units;

    QTextEdit* m_pText = nullptr;
    QComboBox* m_pFace = nullptr;
    QComboBox* m_pSize = nullptr;
    QComboBox* m_pStyle = nullptr;
    QComboBox* m_pWidthRatio = nullptr;
    QComboBox* m_pLineSpacing = nullptr;
    QCheckBox* m_pStrikeOut = nullptr;
    QCheckBox* m_pUnderline = nullptr;
    std::array<CShadeButton*, 3> m_pAlign{};
};
