/*
 * Shows the active document's layers as rows of widgets, or its undo steps as a list, and turns
 * clicks, drags, scrolling and keys into document changes. Handlers change the document and then
 * call HideLayerRows, which clears the rows and starts a zero-interval timer; when it fires,
 * layOutRows fills the rows afresh from the document. The first row's layer is stored in the
 * document, so each document keeps its own scroll place. While long work runs, waitForWork puts
 * refreshes off and asks for one RefreshPanel at its end. Values displayed from a layer are set
 * with signals blocked, so that showing them does not write them back.
 */
#include "dialogs/LayerDialog.h"

#include "dialogs/DialogControls.h"
#include "document/DocumentView.h"
#include "document/VemoDoc.h"
#include "image/LayerStack.h"
#include "platform/Surface.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/ResourceIds.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/CommandActions.h"
#include "shell/qt/ShadeButton.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace {

using namespace LayerRows;

constexpr int kThumbLeft = 16;
constexpr int kFrameLeft = 105, kFrameRight = 225;
constexpr int kEyeLeft = 79, kEyeRight = 102;
constexpr int kHistoryCell = 25, kHistoryCellHeight = 23, kHistoryItemHeight = 27;
constexpr int kHistoryStrip = Icon::kHistoryStrip;
constexpr int kShortPanelHeight = 320;

// The corner points are inclusive while the column constants give exclusive right edges, hence the
// minus one: 105 to 225 covers pixels 105 through 224. The mouse handlers find the row under the
// pointer with this.
QRect frameRect(int row) {
    const int y = RowTop(row);
    return QRect(QPoint(kFrameLeft, y), QPoint(kFrameRight - 1, y + 59));
}

// The strip at the top of the eye column, 23 pixels wide and 15 high. A release in it redoes a
// shadow instead of moving layers.
QRect effectZone(int row) {
    const int y = RowTop(row);
    return QRect(QPoint(kEyeLeft, y), QPoint(kEyeRight - 1, y + 14));
}

QLabel* staticText(const QString& text, QRect place, QWidget* parent, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setFont(font);
    return label;
}

} // namespace

// ---- LayerThumb

LayerThumb::LayerThumb(QWidget* parent) : QWidget(parent) {
    // Mouse events over a thumbnail go to the panel, which finds rows by coordinates.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LayerThumb::SetPicture(QPixmap picture) {
    m_picture = std::move(picture);
    update();
}

void LayerThumb::SetEtched(bool etched) {
    m_etched = etched;
    update();
}

void LayerThumb::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
    painter.setPen(m_etched ? QColor(160, 160, 160) : QColor(0, 0, 0));
    // A one-pixel pen draws the right and bottom lines just outside the given rectangle, so it is
    // shrunk by one to keep them within the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- CDlg_Layer

CDlg_Layer::CDlg_Layer(const PanelRoles& frame)
    : QWidget(frame.ui.DialogOwner(), Qt::Tool), m_windows(frame.roles.windows),
      m_tools(frame.roles.tools), m_work(frame.roles.work), m_resources(frame.roles.resources),
      m_placement(frame.placement), m_ui(frame.ui), m_host(frame.host) {
    // Runs once the references above are bound, because it already asks for the active document
    // and fills the panel from it.
    build();
    // Its place at the main window's right edge may lie past the screen's.
    KeepClearOfFrame(*this, m_windows);
}

CDlg_Layer::~CDlg_Layer() = default;

CVemoDoc* CDlg_Layer::activeDoc() const {
    return m_windows.GetActiveVemoDoc();
}

void CDlg_Layer::watch(QWidget* widget) {
    widget->installEventFilter(this);
}

// Creates the controls of both pages once, at fixed pixel places; changing the page later only
// shows and hides them. The order matters in places, since some signals fire as soon as a control
// is filled.
void CDlg_Layer::build() {
    setWindowTitle(u"      레이어창"_qs);
    const QFont& ui = m_ui.NormalFont();
    setFont(ui);
    watch(this);

    m_cbBlend = new QComboBox(this);
    m_cbBlend->setEditable(false);
    m_cbBlend->setGeometry(30, 68, 95, 20);
    for (std::u16string_view name : kBlendNames)
        m_cbBlend->addItem(ToQString(name));
    m_cbBlend->setCurrentIndex(0);
    // The activated signal comes from the user's choice alone, so setting the index in code
    // changes no layer.
    connect(m_cbBlend, &QComboBox::activated, this, [this](int index) { onBlendActivated(index); });

    m_stMenuHint = staticText(u"右버튼클릭 → 메뉴"_qs, EdgeRect(45, 5, 200, 20), this, ui);
    m_stSize = staticText(QString(), EdgeRect(10, 50, 200, 65), this, ui);
    m_stDepth = staticText(QString(), EdgeRect(120, 50, 210, 65), this, ui);
    m_stBlendLabel = staticText(u"혼합"_qs, EdgeRect(5, 70, 30, 88), this, ui);
    m_stTransparencyLabel = staticText(u"투명"_qs, EdgeRect(125, 70, 160, 85), this, ui);

    m_editTransparency = new QLineEdit(u"0"_qs, this);
    m_editTransparency->setGeometry(150, 68, 25, 20);
    m_editTransparency->setFont(ui);
    connect(m_editTransparency, &QLineEdit::textChanged, this,
            [this](const QString& text) { onTransparencyEdited(text); });
    m_sliderTransparency = new QSlider(Qt::Horizontal, this);
    m_sliderTransparency->setGeometry(175, 73, 70, 20);
    // The same range as the clamp in onTransparencyEdited, so slider and edit can show each
    // other's values.
    m_sliderTransparency->setRange(0, 255);
    m_sliderTransparency->setPageStep(5);
    m_sliderTransparency->setSingleStep(1);
    m_sliderTransparency->setTickInterval(10);
    // Only the user's moves write the layer; values shown from a layer are set blocked.
    connect(m_sliderTransparency, &QSlider::valueChanged, this,
            [this](int v) { onSliderMoved(v); });

    auto iconButton = [this](int id, int icon, const QString& tip, QRect place) {
        auto* button = new CShadeButton(this);
        button->setGeometry(place);
        ApplyShade(*button, kFlatShade);
        button->SetIcon(ArtIcon(icon), CShadeButton::kAlignCentre);
        button->SetToolTipText(tip);
        // Id 0 leaves the click unconnected, for buttons that do more than run one command; the
        // caller connects those itself.
        if (id) connect(button, &QAbstractButton::clicked, this, [this, id] { runCommand(id); });
        return button;
    };
    m_btnAdd = iconButton(0, Icon::kLayerAdd, u"레이어 더하기"_qs, EdgeRect(10, 88, 35, 110));
    connect(m_btnAdd, &QAbstractButton::clicked, this, [this] {
        if (!activeDoc()) return;
        runCommand(Cmd::kLayerAdd);
        // Comes after the command, so that the bar's range and position count the new layer.
        UpdateLayerScroll();
        update();
    });
    m_btnDelete = iconButton(0, Icon::kLayerDelete, u"레이어 삭제"_qs, EdgeRect(40, 88, 65, 110));
    connect(m_btnDelete, &QAbstractButton::clicked, this, [this] {
        CVemoDoc* doc = activeDoc();
        if (!doc) return;
        doc->DeleteLayer(doc->CurLayer(), true);
        // The active document is asked for again after the deletion, and the list goes back to its
        // head, since the deleted layer may have been the first row.
        if ((doc = activeDoc())) doc->SetPanelFirstRow(doc->HeadLayer());
        HideLayerRows();
        UpdateLayerScroll();
    });
    m_btnShadow = iconButton(Cmd::kDropShadow, Icon::kDropShadow,
                             u"공백영역에 그림자 효과 만들기"_qs, EdgeRect(70, 88, 95, 110));
    m_btnMergeUp = iconButton(Cmd::kMergeUp, Icon::kMergeUp, u"위 레이어로 합병"_qs,
                              EdgeRect(100, 88, 125, 110));
    m_btnMergeDown = iconButton(Cmd::kMergeDown, Icon::kMergeDown, u"아래 레이어로 합병"_qs,
                                EdgeRect(130, 88, 155, 110));
    m_btnDuplicate =
        iconButton(0, Icon::kLayerDuplicate, u"레이어 복제"_qs, EdgeRect(160, 88, 185, 110));
    connect(m_btnDuplicate, &QAbstractButton::clicked, this, [this] {
        if (!activeDoc()) return;
        runCommand(Cmd::kLayerDuplicate);
        HideLayerRows();
    });
    m_btnRasterize = iconButton(Cmd::kConvertToRaster, Icon::kConvertToRaster,
                                u"레스터 형식으로 변환"_qs, EdgeRect(190, 88, 215, 110));

    // The rows are made once and reused for whichever layers are in view; layOutRows fills the
    // first m_nVisibleRows of them.
    for (int i = 0; i < kMaxRows; ++i) {
        Row& row = m_rows[size_t(i)];
        const int y = RowTop(i);
        row.number = staticText(QString(), EdgeRect(3, y + 5, 15, y + 20), this, m_ui.SmallFont());
        row.number->setAlignment(Qt::AlignRight | Qt::AlignTop);
        row.thumb = new LayerThumb(this);
        row.thumb->setGeometry(kThumbLeft, y, kThumbSize, kThumbSize);
        row.eye =
            iconButton(0, kIconEyeOpen, QString(), EdgeRect(kEyeLeft, y + 13, kEyeRight, y + 37));
        // Captures the row's index, not a layer: which layer the row stands for changes with
        // scrolling and is looked up at the click.
        connect(row.eye, &QAbstractButton::clicked, this, [this, i] { ToggleRowVisibility(i); });
        row.edit =
            iconButton(0, kIconEditText, QString(), EdgeRect(kEyeLeft, y + 38, kEyeRight, y + 59));
        connect(row.edit, &QAbstractButton::clicked, this, [this, i] { EditRowText(i); });
        // Made before the label and the text, so that these later siblings are stacked above the
        // frame they lie in.
        row.frame = staticText(u" "_qs, EdgeRect(kFrameLeft, y, kFrameRight, y + 60), this, ui);
        row.label = staticText(QString(), EdgeRect(115, y + 10, 215, y + 25), this, ui);
        row.text = staticText(QString(), EdgeRect(125, y + 40, 205, y + 55), this, ui);
        for (QWidget* w : std::initializer_list<QWidget*>{row.number, row.thumb, row.eye, row.edit,
                                                          row.frame, row.label, row.text})
            w->hide();
    }
    m_stTopHint = staticText(QString(), QRect(45, 115, 250, 20), this, ui);
    m_stBottomHint = staticText(QString(), QRect(45, 845, 250, 20), this, ui);

    m_btnUndo = iconButton(Cmd::kEditUndo, Icon::kEditUndo, u"(Undo) 뒤로 회복"_qs,
                           EdgeRect(90, 45, 114, 63));
    m_btnRedo = iconButton(Cmd::kEditRedo, Icon::kEditRedo, u"(Redo) 앞으로 회복"_qs,
                           EdgeRect(130, 45, 154, 63));

    m_tabPages = new QTabBar(this);
    m_tabPages->addTab(u"레이어보기"_qs);
    m_tabPages->addTab(u"작업내역"_qs);
    m_tabPages->setGeometry(5, 24, 160, 22);
    // Connected after the tabs are added. The first addTab makes its tab current and signals it,
    // which would run OnTabChange while the history list and other controls are still null.
    connect(m_tabPages, &QTabBar::currentChanged, this, [this](int page) { OnTabChange(page); });

    m_lbHistory = new CIconListBox(this);
    m_lbHistory->SetItemHeight(kHistoryItemHeight);
    // The strip is cut once; every refill reuses its cells.
    m_ilHistory.Create(ArtPixmap(kHistoryStrip), QSize(kHistoryCell, kHistoryCellHeight),
                       Qt::white);
    m_lbHistory->m_pImageList = &m_ilHistory;

    m_btnPanelSize = new CShadeButton(u"늘린창"_qs, this);
    m_btnPanelSize->setGeometry(EdgeRect(175, 5, 223, 23));
    ApplyShade(*m_btnPanelSize, kSlopeShade);
    m_btnPanelSize->SetToolTipText(u"늘여 보기"_qs);
    connect(m_btnPanelSize, &QAbstractButton::clicked, this, [this] { OnPanelSize(); });

    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setRange(0, 0);
    m_scroll->hide();
    // This signal arrives when the slider position has moved but the value has not, so
    // onScrollAction can compare the two and still correct the move.
    connect(m_scroll, &QAbstractSlider::actionTriggered, this,
            [this](int action) { onScrollAction(action); });

    m_layoutTimer = new QTimer(this);
    m_layoutTimer->setSingleShot(true);
    m_layoutTimer->setInterval(0);
    connect(m_layoutTimer, &QTimer::timeout, this, [this] { LayOutRows(); });

    // Stands after the last control is made: keys go to whichever child has the focus, and a child
    // created later would bypass eventFilter.
    for (QWidget* child : findChildren<QWidget*>())
        watch(child);

    m_nPage = 0;
    showCurrentPage();
    resize(260, 280);
    // A document that is already open is shown from the top of its list.
    if (CVemoDoc* doc = activeDoc()) {
        doc->SetPanelFirstRow(doc->Layers().GetLayerAt(0));
        UpdateLayerScroll();
    }
}

// ---- Refresh operations

void CDlg_Layer::hideRows() {
    // Clears widgets and row records at once but asks for no relayout; HideLayerRows adds that.
    for (Row& row : m_rows) {
        for (QWidget* w : std::initializer_list<QWidget*>{row.number, row.thumb, row.eye, row.edit,
                                                          row.frame, row.label, row.text})
            w->hide();
        row.layer = kNoLayer;
        row.eyeIcon = row.editIcon = 0;
        row.current = false;
    }
}

void CDlg_Layer::scheduleLayout() {
    // Many refreshes in one turn of the event loop give one relayout.
    if (!m_layoutTimer->isActive()) m_layoutTimer->start();
}

// The usual way to refresh the layer page after a change: the rows vanish now and come back when
// the timer fires. On the history page it does nothing.
void CDlg_Layer::HideLayerRows() {
    if (m_nPage != 0) return;
    // The rows stay as they are shown until the work's end lays them out anew.
    if (waitForWork()) return;
    hideRows();
    scheduleLayout();
}

// One row is not refreshed alone; the whole list is laid out again.
void CDlg_Layer::HideCurrentLayerRow() {
    HideLayerRows();
}

// True tells the caller to give up, because a refresh will follow when the work ends. False means
// it may go on now.
bool CDlg_Layer::waitForWork() {
    if (!m_work.LongWorkRunning()) return false;
    // The exchange returns the old flag, so only the first refresh put off registers a callback;
    // ten of them during one piece of work still give one RefreshPanel.
    if (!std::exchange(m_bRefreshAfterWork, true))
        m_work.AfterLongWork([panel = QPointer<CDlg_Layer>(this)] {
            if (!panel) return; // closed meanwhile
            // Cleared before the refresh, so that if other work is running by then, RefreshPanel
            // can register again.
            panel->m_bRefreshAfterWork = false;
            panel->RefreshPanel();
        });
    return true;
}

// Refreshes the page on show: the history list is refilled at once, the layer rows through the
// timer.
void CDlg_Layer::RefreshPanel() {
    if (waitForWork()) return;
    CVemoDoc* doc = activeDoc();
    if (!doc) return;
    if (m_nPage == 1) {
        // Both pages show the size, and a history step may have resized the picture.
        showPictureSize(*doc);
        FillHistoryList();
        return;
    }
    HideLayerRows();
    // Gives a document that has no first row yet its head layer. This may follow HideLayerRows, as
    // the rows are read only when the timer fires.
    if (doc->PanelFirstRow() == kNoLayer) doc->SetPanelFirstRow(doc->HeadLayer());
}

void CDlg_Layer::showPictureSize(const CVemoDoc& doc) {
    m_stSize->setText(u"(%1 x %2)"_qs.arg(doc.State().canvasWidth).arg(doc.State().canvasHeight));
}

// Returns true, and asks for a relayout, only if the bar ends up shown. With a short list the rows
// are left alone, so a caller that needs them redone calls HideLayerRows itself, as the delete
// button does.
bool CDlg_Layer::UpdateLayerScroll() {
    if (waitForWork()) return false;
    CVemoDoc* doc = activeDoc();
    if (!doc) return false;
    if (!syncScrollBar(*doc)) return false;
    HideLayerRows();
    return true;
}

// The bar's position is the first row's distance from the head layer, and its range runs to the
// layer count. It already appears when the layers just fill the rows: 4 layers in 4 rows show it,
// 3 in 4 rows only when the list is scrolled. On the history page the answer is false.
bool CDlg_Layer::syncScrollBar(CVemoDoc& doc) {
    m_nLayerCount = doc.GetLayerCount();
    const int first = firstLayer(doc);
    const int position =
        first == kNoLayer ? 0 : doc.Layers().GetLayerDistance(doc.HeadLayer(), first);
    // Whatever the panel's size and however the layers came: a scrolled list, or more
    // layers than rows, keeps the bar.
    const bool shown = m_nPage == 0 && (position > 0 || m_nLayerCount - m_nVisibleRows >= 0);
    if (shown) {
        const QSignalBlocker blocker(m_scroll);
        m_scroll->setRange(0, m_nLayerCount);
        m_scroll->setValue(position);
    }
    m_scroll->setVisible(shown);
    return shown;
}

void CDlg_Layer::EnableUndoButtons(bool undo, bool redo) {
    m_btnUndo->setEnabled(undo);
    m_btnRedo->setEnabled(redo);
}

int CDlg_Layer::firstLayer(CVemoDoc& doc) const {
    // A first row whose layer has left the list (deleted or merged away) starts at the head.
    return doc.IsLayerInList(doc.PanelFirstRow()) ? doc.PanelFirstRow() : doc.HeadLayer();
}

// Counts onward from the first shown layer and gives kNoLayer past the end. The mouse and button
// handlers ask here instead of reading row.layer, which is cleared while a relayout is pending.
int CDlg_Layer::layerOfRow(CVemoDoc& doc, int row) const {
    const int first = firstLayer(doc);
    if (first == kNoLayer) return kNoLayer;
    const int layer = doc.Layers().GetLayerAfter(first, row);
    return layer != kNoLayer && doc.IsLayerInList(layer) ? layer : kNoLayer;
}

// Draws the layer over white, so its transparent parts show white. A layer without a thumbnail
// place or an alpha plane, or a document without an engine, gives a plain white square.
QPixmap CDlg_Layer::thumbnail(CVemoDoc& doc, int layer) const {
    const LayerRecord& record = doc.State().layers[size_t(layer)];
    QImage image(kThumbSize, kThumbSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const std::optional<ThumbPlace> place = ThumbRect(record.width, record.height);
    if (!place || !record.alphaPlane || !doc.Engine()) return QPixmap::fromImage(image);
    Surface surface(kThumbSize, kThumbSize);
    if (surface.IsEmpty()) return QPixmap::fromImage(image);
    doc.Engine()->DrawLayerThumbDirect(&surface, doc.State(), layer, place->x, place->y,
                                       place->width, place->height);
    // This QImage borrows the surface's memory without copying, so it must be painted into the
    // result while the surface is alive.
    const QImage drawn(surface.Bytes(), kThumbSize, kThumbSize, surface.StrideBytes(),
                       QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.drawImage(0, 0, drawn);
    // Painting has to be finished before the image is turned into a pixmap.
    painter.end();
    return QPixmap::fromImage(image);
}

// Carries out at once a relayout that is already due, and does nothing when none is. Stopping the
// timer keeps the same relayout from running twice.
void CDlg_Layer::LayOutPendingRows() {
    if (!m_layoutTimer->isActive()) return;
    m_layoutTimer->stop();
    layOutRows();
}

// The timer's target. If long work has started since the relayout was asked for, nothing is drawn
// now; the refresh at the work's end schedules it again.
void CDlg_Layer::LayOutRows() {
    m_layoutTimer->stop();
    if (waitForWork()) return;
    layOutRows();
}

// Rebuilds what the panel shows from the document alone. The first row is settled before anything
// uses it: keepCurrentInView may move it and firstLayer may replace it, and the scroll bar, the
// rows and both hints depend on the outcome.
void CDlg_Layer::layOutRows() {
    rememberPlace();
    CVemoDoc* doc = activeDoc();
    if (!doc) {
        hideRows();
        m_scroll->hide();
        m_stTopHint->clear();
        m_stBottomHint->clear();
        m_stSize->clear();
        m_stDepth->clear();
        return;
    }
    if (m_nPage == 0) showPictureSize(*doc);
    m_stDepth->setText(u"%1 비트 %2 dpi"_qs.arg(doc->State().bitsPerPixel)
                           .arg(doc->Engine() ? doc->Engine()->m_nXDpi : 0));
    if (m_nPage == 0) keepCurrentInView(*doc);
    const int first = firstLayer(*doc);
    // Stores the replacement, so the document stops naming a first row that has left the list.
    if (first != doc->PanelFirstRow()) doc->SetPanelFirstRow(first);
    syncScrollBar(*doc);
    if (m_nPage == 0) {
        // Rows past the end of the list, and the eye, edit and text widgets a layer does not need,
        // stay hidden because the loop below only ever shows widgets.
        hideRows();
        const int current = doc->CurLayer();
        // Shown, never written: a value on display belongs to the layer it came from.
        if (LayerStack::IsValidLayer(current) && doc->IsLayerInList(current))
            setTransparencyShown(doc->State().layers[size_t(current)].transparency);
        // May differ from the current layer: a floating layer is marked at the row of its base
        // layer.
        const int markLayer = markedLayer(*doc);
        const LayerStack stack = doc->Layers();
        for (int i = 0; i < m_nVisibleRows; ++i) {
            const int layer = layerOfRow(*doc, i);
            if (layer == kNoLayer) continue;
            Row& row = m_rows[size_t(i)];
            const LayerRecord& record = doc->State().layers[size_t(layer)];
            const RowText text = MakeRowText(record);
            row.layer = layer;
            row.current = layer == markLayer;
            row.frame->setFrameStyle(text.floating ? QFrame::Panel | QFrame::Sunken : QFrame::Box);
            // The thicker frame is what marks the current row.
            row.frame->setLineWidth(row.current ? 2 : 1);
            row.thumb->SetEtched(text.floating);
            row.label->setText(ToQString(text.label));
            row.number->setText(QString::number(stack.GetLayerDistance(doc->HeadLayer(), layer)));
            // Zero means the layer has nothing to edit here; its preview text and edit button then
            // stay hidden.
            if (text.editIcon) {
                row.text->setText(ToQString(text.preview));
                row.text->show();
                row.edit->SetIcon(ArtIcon(text.editIcon), CShadeButton::kAlignCentre);
                row.edit->show();
            }
            row.editIcon = text.editIcon;
            row.eyeIcon = text.eyeIcon;
            if (text.eyeIcon) {
                row.eye->SetIcon(ArtIcon(text.eyeIcon), CShadeButton::kAlignCentre);
                row.eye->show();
            }
            // The picture is drawn anew on each relayout, for the rows in view only.
            row.thumb->SetPicture(thumbnail(*doc, layer));
            for (QWidget* w :
                 std::initializer_list<QWidget*>{row.thumb, row.label, row.number, row.frame})
                w->show();
        }
        const int row0 = layerOfRow(*doc, 0);
        m_stTopHint->setText(row0 != kNoLayer && row0 != doc->HeadLayer()
                                 ? u"上 위쪽에 숨겨진 레이어 있음"_qs
                                 : QString());
    }
    // The layer that would fill the row after the last one: with the first row at position 2 and 4
    // rows, positions 2 to 5 are in view and this is position 6.
    const int below =
        first == kNoLayer ? kNoLayer : doc->Layers().GetLayerAfter(first, m_nVisibleRows);
    m_stBottomHint->setText(below != kNoLayer && doc->IsLayerInList(below)
                                ? u"下 아래쪽에 숨겨진 레이어 있음"_qs
                                : QString());
    // The hint sits where the next row would begin, but not above y 135, the foot of the top hint.
    m_stBottomHint->move(45, std::max(RowTop(std::max(m_nVisibleRows, 0)), 115 + 20));
}

// ---- Pages

void CDlg_Layer::showLayerPageControls(bool show) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_btnAdd, m_btnDelete, m_btnShadow, m_btnMergeUp, m_btnMergeDown, m_btnDuplicate,
             m_btnRasterize, m_cbBlend, m_editTransparency, m_sliderTransparency, m_stBlendLabel,
             m_stTransparencyLabel, m_stDepth})
        w->setVisible(show);
    // Clears the rows whether the page is shown or hidden; RefreshPanel at the end of
    // showCurrentPage brings them back.
    hideRows();
}

void CDlg_Layer::showHistoryPageControls(bool show) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_btnUndo, m_btnRedo, m_lbHistory})
        w->setVisible(show);
    // Hidden for either argument, since the depth text belongs to the layer page.
    m_stDepth->hide();
}

// Hides both pages before showing one. The order counts: showHistoryPageControls hides the depth
// text even when passed false, so calling it after showLayerPageControls(true) would lose that
// text.
void CDlg_Layer::showCurrentPage() {
    showLayerPageControls(false);
    showHistoryPageControls(false);
    if (m_nPage == 0)
        showLayerPageControls(true);
    else
        showHistoryPageControls(true);
    RefreshPanel();
}

// Serves the tab bar's signal as well as a direct call with a page number. In a direct call the
// tab is moved with signals blocked, or the change would come back here a second time.
void CDlg_Layer::OnTabChange(int page) {
    if (m_tabPages->currentIndex() != page) {
        const QSignalBlocker blocker(m_tabPages);
        m_tabPages->setCurrentIndex(page);
    }
    m_nPage = page;
    showCurrentPage();
}

// ---- History page

int CDlg_Layer::GetHistoryIcon(int step) {
    CVemoDoc* doc = activeDoc();
    if (!doc) return 0;
    return doc->StepIcon(step);
}

void CDlg_Layer::FillHistoryList() {
    if (waitForWork()) return;
    m_lbHistory->clear();
    CVemoDoc* doc = activeDoc();
    if (!doc) return;
    const UndoStore& history = doc->History();
    // Lists the newest step first: position 3 gives steps 3, 2, 1, 0. Steps after the position,
    // which redo would bring back, are not listed. The bound keeps the index within the store.
    for (int s = std::min(history.Position(), UndoStore::kMaxSteps - 1); s >= 0; --s) {
        const std::u16string name = doc->StepName(s);
        m_lbHistory->AddItem(ToQString(HistoryLine(s, history.Step(s).paletteEntries, name)),
                             GetHistoryIcon(s));
    }
    m_lbHistory->setCurrentRow(-1);
}

// ---- Blend and transparency

void CDlg_Layer::onBlendActivated(int index) {
    CVemoDoc* doc = activeDoc();
    if (!doc) return;
    m_strBlendText = m_cbBlend->itemText(index);
    // The mode is looked up by the item's name, so it does not depend on the order of the list.
    const int mode = BlendModeForName(ToU16String(m_strBlendText));
    const int current = doc->CurLayer();
    if (!LayerStack::IsValidLayer(current) || !doc->IsLayerInList(current)) return;
    doc->SetLayerBlendMode(current, mode);
    if (DocumentView* view = m_windows.GetActiveView()) view->Invalidate(true);
    HideLayerRows();
}

// Sets slider, edit and remembered value together with both signals blocked; unblocked, showing a
// layer's transparency would write it to the document again. onTransparencyEdited compares against
// the value remembered here.
void CDlg_Layer::setTransparencyShown(int value) {
    m_nTransparency = value;
    const QSignalBlocker sliderBlock(m_sliderTransparency);
    const QSignalBlocker editBlock(m_editTransparency);
    m_sliderTransparency->setValue(value);
    m_editTransparency->setText(QString::number(value));
}

// Changes the current layer and repaints the view, but leaves the rows alone. Nothing is written
// without an active child window or when the current layer is not in the list.
void CDlg_Layer::writeTransparency(int value) {
    CVemoDoc* doc = activeDoc();
    if (!doc || !m_windows.HasActiveChildWindow()) return;
    const int current = doc->CurLayer();
    if (!LayerStack::IsValidLayer(current) || !doc->IsLayerInList(current)) return;
    doc->SetLayerTransparency(current, value);
    if (DocumentView* view = m_windows.GetActiveView()) view->Invalidate(true);
}

void CDlg_Layer::onSliderMoved(int value) {
    if (!activeDoc()) return;
    setTransparencyShown(value);
    writeTransparency(value);
}

void CDlg_Layer::onTransparencyEdited(const QString& text) {
    if (!activeDoc()) return;
    // Only the first four characters count, and the result is held to the layer's range: 300
    // becomes 255, and the edit is rewritten to match.
    const int value = std::clamp(ParseEditInt(text.left(4)), 0, 255);
    // Nothing to do when the text is already the plain form of the value on show. With 7 shown,
    // typing 007 passes this test and is rewritten as 7.
    if (value == m_nTransparency && text == QString::number(value)) return;
    setTransparencyShown(value);
    writeTransparency(value);
}

void CDlg_Layer::OnOK() {
    setTransparencyShown(std::clamp(ParseEditInt(m_editTransparency->text().left(4)), 0, 255));
    // Must come before hide(), because the place is recorded only while the panel is visible.
    rememberPlace();
    hide();
}

// ---- Row buttons

void CDlg_Layer::ToggleRowVisibility(int row) {
    CVemoDoc* doc = activeDoc();
    if (!doc || row < 0 || row >= kMaxRows) return;
    const int layer = layerOfRow(*doc, row);
    if (layer == kNoLayer) return;
    doc->ToggleLayerVisibility(layer);
    if (DocumentView* view = m_windows.GetActiveView()) view->Invalidate(true);
    HideLayerRows();
}

void CDlg_Layer::EditRowText(int row) {
    CVemoDoc* doc = activeDoc();
    if (!doc || row < 0 || row >= kMaxRows) return;
    const int layer = layerOfRow(*doc, row);
    if (layer == kNoLayer) return;
    // The row's layer is made current first, and the kind is then read from whichever layer is
    // current afterwards. Kinds other than text and balloon open no editor.
    doc->SetCurrentLayer(layer);
    const int current = doc->CurLayer();
    if (!LayerStack::IsValidLayer(current)) return;
    const uint8_t kind = doc->State().layers[size_t(current)].kind;
    if (kind == kLayerText)
        doc->InputText(Point{-1, -1}, true);
    else if (kind == kLayerBalloon)
        doc->InputBalloonText(Point{-1, -1}, true);
}

// ---- Scrolling

void CDlg_Layer::onScrollAction(int action) {
    CVemoDoc* doc = activeDoc();
    if (!doc) {
        // Takes back the move the slider has already made, as there is no list to scroll.
        m_scroll->setSliderPosition(m_scroll->value());
        return;
    }
    Scroll kind = Scroll::Thumb;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        kind = Scroll::LineDown;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        kind = Scroll::LineUp;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        kind = Scroll::PageDown;
        break;
    case QAbstractSlider::SliderPageStepSub:
        kind = Scroll::PageUp;
        break;
    case QAbstractSlider::SliderToMinimum:
        kind = Scroll::Top;
        break;
    case QAbstractSlider::SliderToMaximum:
        kind = Scroll::Bottom;
        break;
    case QAbstractSlider::SliderMove:
        kind = Scroll::Thumb;
        break;
    default:
        return;
    }
    m_nLayerCount = doc->GetLayerCount();
    // Passes both the old place, value(), and the one the slider proposes, sliderPosition(); a
    // thumb drag differs from a line or page step only by the kind.
    const std::optional<int> target =
        ScrollTarget(kind, m_scroll->value(), m_scroll->sliderPosition(), m_nLayerCount);
    int position = m_scroll->value();
    if (target && *target >= 0) {
        const int layer = doc->Layers().GetLayerAt(*target);
        // Scrolls only to a layer that exists and is not already first; otherwise position keeps
        // the old value.
        if (layer != kNoLayer && layer != firstLayer(*doc)) {
            position = *target;
            doc->SetPanelFirstRow(layer);
        }
    }
    // Puts the slider on the place actually taken, which returns it to the old one when the move
    // was refused.
    m_scroll->setSliderPosition(position);
    // The rows go where the user scrolled them, the current layer in view or not.
    if (m_shown.doc == doc) m_shown.first = doc->PanelFirstRow();
    HideLayerRows();
}

void CDlg_Layer::wheelEvent(QWheelEvent* event) {
    // Without a bar there is nothing to scroll, so the event is left to the parent.
    if (m_scroll->isHidden()) {
        event->ignore();
        return;
    }
    // Small turns add up across events, and what is left over is kept. At 120 units to a step,
    // three turns of 50 make 150: one line up, with 30 remaining.
    m_wheelRest += event->angleDelta().y();
    // A turn away from oneself goes up the list as the upper arrow does, towards oneself down.
    for (; m_wheelRest >= QWheelEvent::DefaultDeltasPerStep;
         m_wheelRest -= QWheelEvent::DefaultDeltasPerStep)
        m_scroll->triggerAction(QAbstractSlider::SliderSingleStepSub);
    for (; m_wheelRest <= -QWheelEvent::DefaultDeltasPerStep;
         m_wheelRest += QWheelEvent::DefaultDeltasPerStep)
        m_scroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    event->accept();
}

// ---- Mouse

void CDlg_Layer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Arms both the drag out of the panel and the exchange on release.
    m_bMouseDown = true;
    m_bDraggingOut = false;
    CVemoDoc* doc = activeDoc();
    if (!doc) return;
    const QPoint p = event->position().toPoint();
    for (int i = 0; i < m_nVisibleRows; ++i) {
        if (!frameRect(i).contains(p)) continue;
        const int layer = layerOfRow(*doc, i);
        if (layer == kNoLayer) break;
        // Pressing a row makes its layer current at once, which is how mouseReleaseEvent later
        // knows the layer being dragged.
        doc->SetCurrentLayer(layer);
        const int current = doc->CurLayer();
        if (LayerStack::IsValidLayer(current))
            setTransparencyShown(doc->State().layers[size_t(current)].transparency);
        const std::u16string extra = u" 레이어 " + ToU16String(QString::number(layer));
        doc->UpdateTitle(extra.c_str());
    }
    // Done for a left press anywhere on the panel, after a pressed row has become current.
    doc->DropFloatingLayer();
    HideLayerRows();
}

void CDlg_Layer::mouseMoveEvent(QMouseEvent* event) {
    m_bLeftDragMove = event->buttons() == Qt::LeftButton;
    // The implicit grab keeps a held button's moves here after the pointer has left.
    if (m_bLeftDragMove && m_bMouseDown && !m_bDraggingOut &&
        !rect().contains(event->position().toPoint()))
        startDragOut();
}

void CDlg_Layer::startDragOut() {
    CVemoDoc* doc = activeDoc();
    if (!doc) return;
    // Set first, so that further moves during the same press cannot start a second drag.
    m_bDraggingOut = true;
    // Stays set through the copy and the whole drag, and is cleared once exec returns.
    m_resources.m_bDragCopyPending = true;
    doc->OnEditCopy();
    setWindowTitle(u"이미지 복사됨"_qs);
    // The move tool takes over, with its pressed icon on the bar.
    if (!runCommand(Cmd::kMove) && m_tools.SelectTool(Cmd::kMove)) {
        m_tools.m_nCurTool = Cmd::kMove;
    }
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    // The data is just a marker under the panel's own type; the picture itself was copied by
    // OnEditCopy above.
    data->setData(QString::fromLatin1(kLayerDragMime), QByteArray("layer"));
    drag->setMimeData(data);
    // Blocks until the drop or its cancellation. The drag consumes the button's release, so
    // m_bMouseDown is cleared below and not in mouseReleaseEvent.
    drag->exec(Qt::CopyAction);
    m_resources.m_bDragCopyPending = false;
    m_bMouseDown = false;
}

// Completes a drag within the panel: pressing row A made it current, and releasing over the frame
// of row B exchanges the two. Releasing over A itself finds target equal to current and changes
// nothing.
void CDlg_Layer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_bMouseDown) return;
    m_bMouseDown = false;
    CVemoDoc* doc = activeDoc();
    if (!doc) return;
    // Keeps the outline off until the function ends; the destructor turns it on again on each of
    // the returns below, whatever its state was before.
    struct OutlineOff {
        CVemoDoc& doc;
        explicit OutlineOff(CVemoDoc& d) : doc(d) { doc.SetOutlineEnabled(false); }
        ~OutlineOff() { doc.SetOutlineEnabled(true); }
    } outline(*doc);
    if (doc->Layers().GetLastVisibleLayer() == kNoLayer) return;
    const QPoint p = event->position().toPoint();
    for (int i = 0; i < m_nVisibleRows; ++i) {
        const int target = layerOfRow(*doc, i);
        if (target == kNoLayer) continue;
        if (effectZone(i).contains(p)) {
            // The row's own shadow decides; the current layer's shadow is the one redone.
            if (doc->State().layers[size_t(target)].shadowSize != 0) {
                doc->RefreshLayerEffect();
                HideLayerRows();
            }
            return;
        }
        if (!frameRect(i).contains(p)) continue;
        const int current = doc->CurLayer();
        if (target == current) return;
        if (doc->ExchangeLayers(current, target)) {
            if (DocumentView* view = m_windows.GetActiveView()) view->Invalidate(true);
            HideLayerRows();
        }
        return;
    }
}

void CDlg_Layer::mouseDoubleClickEvent(QMouseEvent* event) {
    // Acts on the current layer, as the first press of the double click has already selected the
    // row. m_bMouseDown is not set here, so the second release exchanges nothing.
    CVemoDoc* doc = activeDoc();
    if (!doc || event->button() != Qt::LeftButton) return;
    const int current = doc->CurLayer();
    if (!LayerStack::IsValidLayer(current)) return;
    const uint8_t kind = doc->State().layers[size_t(current)].kind;
    if (kind == kLayerText)
        doc->InputText(Point{-1, -1}, true);
    else if (kind == kLayerBalloon)
        doc->InputBalloonText(Point{-1, -1}, true);
}

QMenu* CDlg_Layer::BuildLayerMenu() {
    CommandActions* actions = m_host.Actions();
    if (!actions) return nullptr;
    // Brings the commands' states up to date before the menu is built from them.
    actions->UpdateAll();
    return actions->BuildPopup(MenuId::kLayerPopup, this);
}

void CDlg_Layer::contextMenuEvent(QContextMenuEvent* event) {
    if (!activeDoc()) return;
    if (QMenu* menu = BuildLayerMenu()) {
        menu->exec(event->globalPos());
        // The menu is the panel's child, so without this each right click would leave one behind
        // until the panel goes.
        menu->deleteLater();
    }
}

// ---- Keys, commands, place

bool CDlg_Layer::eventFilter(QObject* watched, QEvent* event) {
    // Sees the keys of the panel and its children before they do, and takes them over while a
    // document is active; with none, they pass through as usual.
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && activeDoc()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        // Both events of these keys are needed: accepting the override makes Qt send the key on as
        // a KeyPress, and only that second event runs the cut, so it happens once.
        const bool cut = key->key() == Qt::Key_Delete || (ctrl && key->key() == Qt::Key_X);
        // The program's other accelerators (undo, redo, save...) work here as in the main
        // window: no control of the panel claims their keys.
        if (type == QEvent::ShortcutOverride && !cut &&
            CommandActions::AcceleratorCommand(*key) != 0) {
            event->ignore();
            return true;
        }
        if (type == QEvent::KeyPress && cut) runCommand(Cmd::kEditCut);
        // Nothing else typed here reaches a control.
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool CDlg_Layer::runCommand(int id) {
    // A hook, when set, takes the place of the host entirely, including the answer startDragOut
    // relies on.
    return commandHook ? commandHook(id) : m_host.ExecuteCommand(id);
}

void CDlg_Layer::closeEvent(QCloseEvent* event) {
    // The close button hides; the panel lives as long as the frame.
    event->ignore();
    OnOK();
}

void CDlg_Layer::rememberPlace() {
    // A hidden panel leaves the last recorded place as it was.
    if (isVisible()) m_placement.m_rcLayerPanel = PanelHost::WindowRect(this);
}

void CDlg_Layer::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    rememberPlace();
}

void CDlg_Layer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_lbHistory->setGeometry(10, 68, std::max(width() - 20, 0), std::max(height() - 75, 0));
    m_scroll->setGeometry(width() - 16, 0, 16, height());
    // The row count has to be current before fillRowsToTheEnd uses it. The relayout asked for at
    // the end then draws with both the new count and the new first row.
    m_nVisibleRows = LayerRows::VisibleRows(height());
    if (CVemoDoc* doc = activeDoc()) fillRowsToTheEnd(*doc);
    rememberPlace();
    HideLayerRows();
}

// Uses rows gained by a taller panel. With 10 layers, the first row at position 5 and room now for
// 7 rows, the fullest start is 10 - 7 = 3, so the list moves back to show positions 3 to 9. A
// first row at 3 or before stays.
void CDlg_Layer::fillRowsToTheEnd(CVemoDoc& doc) {
    const int first = firstLayer(doc);
    if (first == kNoLayer || m_nVisibleRows <= 0) return;
    const LayerStack stack = doc.Layers();
    const int fullest = std::max(0, stack.GetLayerCount() - m_nVisibleRows);
    if (stack.GetLayerDistance(doc.HeadLayer(), first) <= fullest) return;
    if (const int layer = stack.GetLayerAt(fullest); layer != kNoLayer) doc.SetPanelFirstRow(layer);
}

// The layer whose row counts as current: for a floating layer its base layer, otherwise the
// current layer. An invalid number is returned as it is, so callers must test it.
int CDlg_Layer::markedLayer(CVemoDoc& doc) const {
    const int current = doc.CurLayer();
    if (!LayerStack::IsValidLayer(current)) return current;
    const LayerRecord& record = doc.State().layers[size_t(current)];
    return record.kind == kLayerFloating ? record.baseLayer : current;
}

// Scrolls by the least that brings the marked layer into view, and only if something changed since
// the last layout of the same document. With 4 rows from position 2, a mark at 7 moves the start
// to 7 - 4 + 1 = 4, and a mark at 1 moves it to 1.
void CDlg_Layer::keepCurrentInView(CVemoDoc& doc) {
    const int mark = markedLayer(doc);
    const Shown now{&doc, mark, doc.GetLayerCount(), m_nVisibleRows, doc.PanelFirstRow()};
    const bool unchanged = now.doc == m_shown.doc && now.current == m_shown.current &&
                           now.count == m_shown.count && now.rows == m_shown.rows &&
                           now.first == m_shown.first;
    // Another document shows at its own place.
    const bool sameDocument = now.doc == m_shown.doc;
    // Stored before the early returns, so that the next layout compares with this one even if
    // nothing is scrolled now.
    m_shown = now;
    const int first = firstLayer(doc);
    if (unchanged || !sameDocument || m_nVisibleRows <= 0 || first == kNoLayer ||
        !LayerStack::IsValidLayer(mark) || !doc.IsLayerInList(mark))
        return;
    const LayerStack stack = doc.Layers();
    const int position = stack.GetLayerDistance(doc.HeadLayer(), mark);
    const int firstPosition = stack.GetLayerDistance(doc.HeadLayer(), first);
    if (position < 0 || firstPosition < 0) return;
    int target = firstPosition;
    if (position < firstPosition)
        target = position;
    else if (position >= firstPosition + m_nVisibleRows)
        target = position - m_nVisibleRows + 1;
    if (target == firstPosition) return;
    if (const int layer = stack.GetLayerAt(target); layer != kNoLayer) {
        doc.SetPanelFirstRow(layer);
        // Records the panel's own move, or the next layout would take it for a change from
        // elsewhere.
        m_shown.first = layer;
    }
}

void CDlg_Layer::OnPanelSize() {
    if (!activeDoc()) return;
    const Rect panel = PanelHost::WindowRect(this);
    const Rect main = PanelHost::WindowRect(m_ui.DialogOwner());
    int height = kShortPanelHeight;
    // The caption is the only record of the state and names what the next click gives. Going tall
    // stretches the panel down to the main window's bottom: a top of 100 and a bottom of 900 give
    // a height of 800.
    if (m_btnPanelSize->text() == u"줄인창"_qs) {
        m_btnPanelSize->setText(u"늘린창"_qs);
    } else {
        m_btnPanelSize->setText(u"줄인창"_qs);
        height = main.bottom - panel.top;
    }
    // Left, top and width stay; the resulting resize event counts the rows again.
    PanelHost::PlaceWindow(this, Rect{panel.left, panel.top, panel.right, panel.top + height});
}
