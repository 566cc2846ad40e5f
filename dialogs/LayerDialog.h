#pragma once

#include "document/LayerPanel.h"
#include "shell/LayerPanelRows.h"
#include "shell/qt/FrameParts.h"
#include "shell/qt/LayerDrag.h"
#include "shell/qt/SmallControls.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>

class CShadeButton;
class CVemoDoc;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollBar;
class QSlider;
class QTabBar;
class QTimer;

// The thumbnail cell of a row: draws its picture and nothing else.
class LayerThumb : public QWidget {
public:
    explicit LayerThumb(QWidget* parent);
    void SetPicture(QPixmap picture);
    const QPixmap& Picture() const { return m_picture; }
    void SetEtched(bool etched);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    bool m_etched = false;
};

// The layer and history panel: one top-level tool window of the main frame, made once and
// only shown and hidden. It keeps no document: every relayout asks the frame for the
// active one and reads its layer list afresh.
class CDlg_Layer : public QWidget, public LayerPanel {
public:
    explicit CDlg_Layer(const PanelRoles& frame);
    ~CDlg_Layer() override;

    // ---- LayerPanel
    bool IsVisible() const override { return isVisible(); }
    void HideLayerRows() override;
    void LayOutPendingRows() override;
    void RefreshPanel() override;
    bool UpdateLayerScroll() override;
    void EnableUndoButtons(bool undo, bool redo) override;
    void HideCurrentLayerRow() override;

    // Clamps the transparency edit and hides the panel.
    void OnOK();
    // Lays the rows out now instead of at the next turn of the event loop.
    void LayOutRows();
    void OnTabChange(int page);
    void OnPanelSize();
    // MenuId::kLayerPopup as the right click shows it; its actions run through the frame's route.
    QMenu* BuildLayerMenu();

    struct Row {
        LayerThumb* thumb = nullptr;
        QLabel* number = nullptr;
        CShadeButton* eye = nullptr;
        CShadeButton* edit = nullptr;
        QLabel* frame = nullptr;
        QLabel* label = nullptr;
        QLabel* text = nullptr;
        // The layer shown, -1 for none; the icons shown, 0 for none.
        int layer = kNoLayer;
        int eyeIcon = 0;
        int editIcon = 0;
        bool current = false;
    };
    const Row& RowAt(int i) const { return m_rows[size_t(i)]; }
    int VisibleRows() const { return m_nVisibleRows; }
    int Page() const { return m_nPage; }
    QScrollBar* ScrollBar() const { return m_scroll; }
    QComboBox* BlendCombo() const { return m_cbBlend; }
    QSlider* TransparencySlider() const { return m_sliderTransparency; }
    QLineEdit* TransparencyEdit() const { return m_editTransparency; }
    QLabel* TopHint() const { return m_stTopHint; }
    QLabel* BottomHint() const { return m_stBottomHint; }
    QLabel* SizeText() const { return m_stSize; }
    QLabel* DepthText() const { return m_stDepth; }
    CIconListBox* HistoryList() const { return m_lbHistory; }
    CShadeButton* UndoButton() const { return m_btnUndo; }
    CShadeButton* RedoButton() const { return m_btnRedo; }
    CShadeButton* PanelSizeButton() const { return m_btnPanelSize; }
    QTabBar* Tabs() const { return m_tabPages; }
    int Transparency() const { return m_nTransparency; }
    bool IsMouseDown() const { return m_bMouseDown; }

    void FillHistoryList();
    int GetHistoryIcon(int step);
    // Row r's eye and text-edit buttons.
    void ToggleRowVisibility(int row);
    void EditRowText(int row);

    // Where the panel's commands go: the frame's route unless a test listens.
    std::function<bool(int)> commandHook;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A notch of the wheel is a line of the scroll bar.
    void wheelEvent(QWheelEvent* event) override;

private:
    // The rows laid out from the active document, whatever work is held.
    void layOutRows();
    CVemoDoc* activeDoc() const;
    void build();
    void watch(QWidget* widget);
    void scheduleLayout();
    void hideRows();
    void showLayerPageControls(bool show);
    void showHistoryPageControls(bool show);
    void showCurrentPage();
    void onScrollAction(int action);
    // The scroll bar after the document's layers and the rows that fit; true when shown.
    bool syncScrollBar(CVemoDoc& doc);
    void showPictureSize(const CVemoDoc& doc);
    void onBlendActivated(int index);
    void onSliderMoved(int value);
    void onTransparencyEdited(const QString& text);
    void setTransparencyShown(int value);
    void writeTransparency(int value);
    void rememberPlace();
    void startDragOut();
    bool runCommand(int id);
    // The layer row i shows, or -1.
    int layerOfRow(CVemoDoc& doc, int row) const;
    int firstLayer(CVemoDoc& doc) const;
    // A list scrolled further than its last rows need starts higher, so that no row of a
    // panel made taller stays empty while layers lie above the first.
    void fillRowsToTheEnd(CVemoDoc& doc);
    // Scrolls the rows so that they show the current layer, unless the user's own scroll is
    // all that changed since the last layout.
    void keepCurrentInView(CVemoDoc& doc);
    // The layer the current-row mark goes to: a floating selection's is its base layer's.
    int markedLayer(CVemoDoc& doc) const;
    QPixmap thumbnail(CVemoDoc& doc, int layer) const;

    FrameWindows& m_windows;
    ToolState& m_tools;
    LongWork& m_work;
    FrameResources& m_resources; // the pending drag copy
    BarPlacement& m_placement;   // the panel's remembered place
    UiResources& m_ui;
    PanelHost& m_host;
    std::array<Row, LayerRows::kMaxRows> m_rows;
    CShadeButton* m_btnDuplicate = nullptr;
    CShadeButton* m_btnRasterize = nullptr;
    CShadeButton* m_btnMergeDown = nullptr;
    CShadeButton* m_btnMergeUp = nullptr;
    CShadeButton* m_btnAdd = nullptr;
    CShadeButton* m_btnDelete = nullptr;
    CShadeButton* m_btnShadow = nullptr;
    CShadeButton* m_btnPanelSize = nullptr;
    CShadeButton* m_btnUndo = nullptr;
    CShadeButton* m_btnRedo = nullptr;
    QLabel* m_stTopHint = nullptr;
    QLabel* m_stBottomHint = nullptr;
    QLabel* m_stMenuHint = nullptr;
    QLabel* m_stSize = nullptr;
    QLabel* m_stDepth = nullptr;
    QLabel* m_stBlendLabel = nullptr;
    QLabel* m_stTransparencyLabel = nullptr;
    QComboBox* m_cbBlend = nullptr;
    QLineEdit* m_editTransparency = nullptr;
    QSlider* m_sliderTransparency = nullptr;
    QScrollBar* m_scroll = nullptr;
    QTabBar* m_tabPages = nullptr;
    CIconListBox* m_lbHistory = nullptr;
    CImageList m_ilHistory;
    QTimer* m_layoutTimer = nullptr;
    // The rows read the layers and the history, which a long work may be writing: a refresh
    // asked meanwhile runs once when the work ends.
    bool waitForWork();
    bool m_bRefreshAfterWork = false;
    int m_nLayerCount = 0;
    int m_wheelRest = 0; // wheel turn not yet a whole notch
    int m_nVisibleRows = 4;
    int m_nPage = 0;
    int m_nTransparency = 0;
    QString m_strBlendText;
    bool m_bMouseDown = false;
    bool m_bLeftDragMove = false;
    bool m_bDraggingOut = false;
    // What the last layout showed, to tell the user's scroll from a change of the list.
    struct Shown {
        const CVemoDoc* doc = nullptr;
        int current = kNoLayer, count = 0, rows = 0, first = kNoLayer;
    } m_shown;
};
