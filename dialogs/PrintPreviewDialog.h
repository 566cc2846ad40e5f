#pragma once

#include "dialogs/DialogControls.h"

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QString>

#include <functional>
#include <string>

class CShadeButton;
class CVemoDoc;
class FrameWindows;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;

// The picture of the print preview: the printout's size at one pixel per millimetre. The
// file is read once; the scaled picture is made again only when the size changes.
class PrintPreviewPicture : public QWidget {
    Q_OBJECT
public:
    explicit PrintPreviewPicture(QWidget* parent);
    bool Load(const QString& path);
    const QImage& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    QImage m_scaled;
};

// How large the active document's picture comes out on paper at a chosen resolution,
// drawn in an outline of a chosen paper; "인쇄" stores the resolution on the picture and
// runs the view's print. The paper choice only affects the preview.
class CDlg_Print_Preview : public QDialog {
    Q_OBJECT
public:
    struct Paper {
        const char* name;
        const char* sizeText;
        int width, height; // millimetres
    };
    static const Paper kPapers[5];

    CDlg_Print_Preview(FrameWindows& frame, const QFont& uiFont, const std::u16string& bitmapPath,
                       QWidget* parent = nullptr);
    ~CDlg_Print_Preview() override;

    int exec() override;
    void OnInitDialog();

    // Runs the print after the resolution is set; the program's is the view's print command.
    std::function<void()> m_print;

    QString m_strDpi;
    struct PaperRect {
        int left = 10, top = 10, width = 0, height = 0;
    } m_rcPaper;

    void OnPaperChange();
    void OnDpiChange();
    void OnDpiSpin(int delta);
    void OnBnClickedPrint();

    QLineEdit* DpiEdit() const { return m_pDpi; }
    CSpinArrows* DpiSpin() const { return m_pSpin; }
    QComboBox* PaperCombo() const { return m_pPaper; }
    QLabel* WidthValue() const { return m_pWidth; }
    QLabel* HeightValue() const { return m_pHeight; }
    QLabel* PaperSizeText() const { return m_pPaperSize; }
    // Says so when the printout reaches past the paper's edges, where the print cuts it.
    QLabel* TooLargeText() const { return m_pTooLarge; }
    PrintPreviewPicture* Preview() const { return m_pPreview; }
    QFrame* PaperOutline() const { return m_pOutline; }
    QWidget* PreviewArea() const { return m_pArea; }
    CShadeButton* PrintButton() const { return m_pPrint; }
    CShadeButton* CloseButton() const { return m_pClose; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showWhetherItFits();

    FrameWindows& m_frame;
    QFont m_fontUI;
    QString m_bitmapPath;
    bool m_initialised = false;
    QWidget* m_pArea = nullptr; // holds the paper and the picture, cut at its edges
    PrintPreviewPicture* m_pPreview = nullptr;
    QFrame* m_pOutline = nullptr;
    QLineEdit* m_pDpi = nullptr;
    CSpinArrows* m_pSpin = nullptr;
    QComboBox* m_pPaper = nullptr;
    QLabel* m_pWidth = nullptr;
    QLabel* m_pHeight = nullptr;
    QLabel* m_pPaperSize = nullptr;
    QLabel* m_pTooLarge = nullptr;
    CShadeButton* m_pPrint = nullptr;
    CShadeButton* m_pClose = nullptr;
};
