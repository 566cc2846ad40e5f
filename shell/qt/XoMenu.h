#pragma once

#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QProxyStyle>

#include <functional>
#include <map>
#include <span>
#include <vector>

class QPainter;

// Each channel moves factor of the way to white, truncated; a factor outside (0, 1] keeps
// the colour.
QColor LightenColor(QColor colour, double factor);

// The flat menu look: tinted item and picture column, a framed highlight, hand-drawn
// ticks and radio dots, accelerators at the right. Only CE_MenuItem is ours; the menu bar
// keeps the base style's drawing.
class XoMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr QRgb kItemBackground = 0xF5FAF5;
    static constexpr QRgb kPictureColumn = 0xEBF0EB;
    static constexpr int kIconSize = 24;
    static constexpr int kColumnWidth = kIconSize + 7;
    static constexpr int kTextLeft = kColumnWidth + 8;
    static constexpr int kAcceleratorInset = 24;
    // Room right of a label without an accelerator: the submenu arrow sits there.
    static constexpr int kTextRight = 20;

    // The one style every XoMenu shares; it lives as long as the application object.
    static XoMenuStyle& Shared();

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;

    // Seven one-pixel strokes in columns x to x + 6, 3 pixels tall (2 when narrow).
    static void DrawTick(QPainter& painter, int x, int y, QColor colour, bool narrow);
    static void DrawRadioDot(QPainter& painter, int x, int y, QColor colour);
    static void DrawFlatCheck(QPainter& painter, const QRect& box, bool radio, QColor highlight,
                              bool selected, QColor mark);

    // The command-to-icon table every menu shares: a command gets a picture only once the
    // frame's menus have been given one for it.
    QIcon CommandIcon(int command) const;
    void SetCommandIcon(int command, const QIcon& icon);

private:
    XoMenuStyle();
    std::map<int, QIcon> m_commandIcons;
};

// A popup menu in the flat look. An item's picture is its command's entry in the shared
// table when the item is added (commands are the actions' data); ImportCommandIcons hands
// out new pictures to the items already there.
class XoMenu : public QMenu {
    Q_OBJECT
public:
    explicit XoMenu(QWidget* parent = nullptr);
    XoMenu(const QString& title, QWidget* parent = nullptr);

    // The icon resource number of a command: its entry in the command-to-icon map, else
    // the command itself.
    static int CommandIconNumber(int command);
    // The commands of the command-to-icon map not among barCommands, in map order: with the
    // bar's button commands they give the document menu a picture for every mapped command.
    static std::vector<int> OtherMappedCommands(std::span<const int> barCommands);

    // For each command that an item of this menu or its submenus carries, loads the
    // picture of its icon number; a null icon leaves the item without one.
    void ImportCommandIcons(std::span<const int> commands,
                            const std::function<QIcon(int iconNumber)>& loadIcon);

    // The picture drawn for action (null when it has none).
    QIcon Picture(const QAction* action) const;

    // The visible item whose text holds "&" and the letter, either case, that comes first;
    // null when none does. Qt would only move the highlight when two items share a letter.
    static QAction* FindMnemonic(QChar letter, const QMenu& menu);

protected:
    void actionEvent(QActionEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;

private:
    bool assignPicture(int command, const QIcon& icon);
    std::map<const QAction*, QIcon> m_pictures;
};
