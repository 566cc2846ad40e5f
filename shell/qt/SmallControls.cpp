/*
 * Supplies the small controls the dialogs build on: pictures cut from a strip, a list box that
 * paints one beside each text, labels that can be marked as taking clicks, and a label and a
 * dialog base that handle their own backgrounds. AddItem keeps a picture index in the item's user
 * role, and the delegate reads it back while painting and has the image list draw that cell. The
 * delegate takes its row height from the list box. Without an image list, a row is plain text from
 * the left edge.
 */
#include "shell/qt/SmallControls.h"

#include <QBitmap>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

// ---- CImageList

bool CImageList::Create(const QPixmap& strip, QSize cellSize, QColor maskColour) {
    // Cleared before the checks, so a failed call leaves an empty list, not the former pictures.
    m_pictures.clear();
    m_cellSize = cellSize;
    if (strip.isNull() || cellSize.width() <= 0 || cellSize.height() <= 0) return false;
    // Whole cells only: a strip 100 wide with cells of 16 gives 6 pictures and drops the last 4
    // pixels. A strip narrower than one cell gives none, and Create returns false.
    const int count = strip.width() / cellSize.width();
    for (int i = 0; i < count; ++i) {
        QPixmap cell = strip.copy(i * cellSize.width(), 0, cellSize.width(), cellSize.height());
        cell.setMask(cell.createMaskFromColor(maskColour, Qt::MaskInColor));
        m_pictures.push_back(std::move(cell));
    }
    return !m_pictures.empty();
}

void CImageList::Draw(QPainter& painter, int index, QPoint topLeft) const {
    if (index < 0 || index >= Count()) return;
    painter.drawPixmap(topLeft, m_pictures[size_t(index)]);
}

// ---- CIconListBox

CIconListBox::CIconListBox(QWidget* parent) : QListWidget(parent) {
    // A view doesn't own its delegate; passing this as parent has it deleted with the list.
    setItemDelegate(new IconListDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

int CIconListBox::AddItem(const QString& text, int pictureIndex) {
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, pictureIndex);
    addItem(item);
    return row(item);
}

int CIconListBox::PictureIndex(int itemRow) const {
    const QListWidgetItem* entry = item(itemRow);
    // -1 stands both for a row that doesn't exist and for an item without a picture.
    return entry ? entry->data(Qt::UserRole).toInt() : -1;
}

void CIconListBox::SetItemHeight(int height) {
    m_itemHeight = std::max(height, 1);
    // Uniform sizes are cached; a new height needs a new layout.
    doItemsLayout();
}

IconListDelegate::IconListDelegate(CIconListBox* list) : QStyledItemDelegate(list), m_list(list) {}

QSize IconListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), m_list->ItemHeight());
}

void IconListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QRect r = option.rect;
    const QPalette& pal = option.palette;
    const bool hasPictures = m_list->m_pImageList != nullptr;
    const bool selected = option.state & QStyle::State_Selected;
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool head = index.row() == 0;

    painter->save();
    QRect fill = r;
    // The picture column stays unfilled, so neither the selection nor the head colour runs under
    // the picture. In a row starting at 0 the picture is at 5, the fill at 35 and the text at 40.
    if (hasPictures) fill.setLeft(r.left() + CIconListBox::kPictureColumn);
    if (head)
        painter->fillRect(fill, QColor::fromRgb(CIconListBox::kHeadColour));
    else
        painter->fillRect(fill,
                          selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.rect = r;
        focus.state = option.state;
        focus.palette = pal;
        m_list->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_list);
    }

    QColor text = pal.color(QPalette::Text);
    if (!enabled) text = pal.color(QPalette::Disabled, QPalette::Text);
    // Comes last so that it wins: a disabled row that is selected or the head still gets the
    // highlight text colour.
    if (selected || head) text = pal.color(QPalette::HighlightedText);

    const int picture = index.data(Qt::UserRole).toInt();
    if (hasPictures && picture != -1)
        m_list->m_pImageList->Draw(*painter, picture, QPoint(r.left() + 5, r.top() + 2));

    // The text box shrinks to the text, so the text starts at the top + 2, not centred.
    const int textLeft = r.left() + (hasPictures ? CIconListBox::kTextIndent : 0);
    const QFontMetrics metrics(option.font);
    // QRect::right() is the last pixel inside, hence the + 1: a row 200 wide from 0 leaves 199 + 1
    // - 40 = 160 beside a picture.
    const QRect textRect(textLeft, r.top() + 2, std::max(r.right() + 1 - textLeft, 0),
                         metrics.height());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter->setFont(option.font);
    painter->setPen(text);
    painter->drawText(textRect, flags, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

// ---- Labels that take clicks

namespace {
constexpr char kTakesClicks[] = "takesClicks";
} // namespace

void SetLabelTakesClicks(QLabel& label) {
    label.setProperty(kTakesClicks, true);
    label.setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

bool LabelTakesClicks(const QLabel& label) {
    return label.property(kTakesClicks).toBool();
}

// ---- CTransparentStatic

CTransparentStatic::CTransparentStatic(QWidget* parent) : CTransparentStatic(QString(), parent) {}

CTransparentStatic::CTransparentStatic(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
}

void CTransparentStatic::SetWindowText(const QString& text) {
    setText(text);
    // geometry() is in the parent's coordinates, so just the area under the label is repainted.
    if (QWidget* parent = parentWidget()) parent->repaint(geometry());
}

// ---- CBDialog

CBDialog::CBDialog(int templateId, QWidget* parent) : QDialog(parent), m_templateId(templateId) {}

bool CBDialog::OnEraseBkgnd(QPainter& painter) {
    painter.fillRect(rect(), palette().color(backgroundRole()));
    return true;
}
