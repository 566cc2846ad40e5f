#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QSize>
#include <QStyledItemDelegate>

#include <vector>

class QPainter;

// Pictures of one size cut from a strip, each with a mask of its own.
class CImageList {
public:
    // Cuts strip into cells of cellSize from the left; pixels of maskColour become clear.
    bool Create(const QPixmap& strip, QSize cellSize, QColor maskColour);
    int Count() const { return int(m_pictures.size()); }
    QSize CellSize() const { return m_cellSize; }
    // Nothing for an index outside the list.
    void Draw(QPainter& painter, int index, QPoint topLeft) const;

private:
    QSize m_cellSize;
    std::vector<QPixmap> m_pictures;
};

// A list whose items carry a small picture: each item is a text and the index of its
// picture in m_pImageList, -1 for none. The first item is always drawn as the list's head
// (green, in the highlight text colour), selected or not.
class CIconListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CIconListBox(QWidget* parent = nullptr);

    // The index of the new item.
    int AddItem(const QString& text, int pictureIndex);
    int PictureIndex(int item) const;
    // 16 unless the owner sets another.
    void SetItemHeight(int height);
    int ItemHeight() const { return m_itemHeight; }

    // Not owned; the owner sets it and keeps it alive.
    const CImageList* m_pImageList = nullptr;

    static constexpr QRgb kHeadColour = 0x96B496;
    static constexpr int kPictureColumn = 35;
    static constexpr int kTextIndent = 40;

private:
    int m_itemHeight = 16;
};

// Draws the items of a CIconListBox.
class IconListDelegate : public QStyledItemDelegate {
public:
    explicit IconListDelegate(CIconListBox* list);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CIconListBox* m_list;
};

// A label that takes the mouse itself, as a static with notify does (the file browser's
// picture cells): the program's rule that lets clicks through static labels leaves it alone.
void SetLabelTakesClicks(QLabel& label);
bool LabelTakesClicks(const QLabel& label);

// A label without a background of its own, laid over a picture: the parent's picture shows
// through, and a text change repaints the parent beneath at once, so no trace of the old
// text stays.
class CTransparentStatic : public QLabel {
    Q_OBJECT
public:
    explicit CTransparentStatic(QWidget* parent = nullptr);
    CTransparentStatic(const QString& text, QWidget* parent = nullptr);
    void SetWindowText(const QString& text);
};

// The base of the movie maker's and the movie player's windows.
class CBDialog : public QDialog {
    Q_OBJECT
public:
    CBDialog(int templateId, QWidget* parent = nullptr);
    int TemplateId() const { return m_templateId; }

protected:
    // The dialog's own background, for the erase handlers of the windows built on it.
    bool OnEraseBkgnd(QPainter& painter);

private:
    int m_templateId;
};
