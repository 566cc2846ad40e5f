/*
 * Draws menus with a tinted picture column and runs their items by a single letter. XoMenu keeps a
 * picture for each action and puts it into the style option; the shared XoMenuStyle measures and
 * paints the item from that option. ImportCommandIcons gives pictures to the actions already
 * present and registers them with the style, from where actionEvent fetches them for actions added
 * later. Commands are matched by the number in an action's data, where 0 means no command.
 */
#include "shell/qt/XoMenu.h"

#include "res/CommandIds.h"
#include "res/ResourceIds.h"

#include <QActionEvent>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <utility>

namespace {

// Command → icon resource; a command not listed uses the icon of its own number.
constexpr std::pair<int, int> kCommandIcons[] = {
    {Cmd::kRectSelection, Icon::kRectSelection},
    {Cmd::kFreeSelection, Icon::kFreeSelection},
    {Cmd::kMagicWand, Icon::kMagicWand},
    {Cmd::kPolygonSelection, Icon::kPolygonSelection},
    {Cmd::kSpray, Icon::kSpray},
    {Cmd::kBrush, Icon::kBrush},
    {Cmd::kFill, Icon::kFill},
    {Cmd::kGradient, Icon::kGradient},
    {Cmd::kWaterDrop, Icon::kWaterDrop},
    {Cmd::kEraser, Icon::kEraser},
    {Cmd::kLine, Icon::kLine},
    {Cmd::kPolyline, Icon::kPolyline},
    {Cmd::kCircle, Icon::kCircle},
    {Cmd::kText, Icon::kText},
    {Cmd::kViewStretch, Icon::kViewStretch},
    {Cmd::kGreyscale, Icon::kGreyscale},
    {Cmd::kFreeRotation, Icon::kFreeRotation},
    {Cmd::kZoomIn, Icon::kZoomIn},
    {Cmd::kZoomOut, Icon::kZoomOut},
    {Cmd::kImageResize, Icon::kImageResize},
    {Cmd::kCanvasSize, Icon::kCanvasSize},
    {Cmd::kRedEye, Icon::kRedEye},
    {Cmd::kEditCutToNew, Icon::kEditCutToNew},
    {Cmd::kFlattenImage, Icon::kFlattenImage},
    {Cmd::kPath, Icon::kPath},
    {Cmd::kOneClickPanel, Icon::kOneClickPanel},
    {Cmd::kConvertToRaster, Icon::kConvertToRaster},
    {Cmd::kLayerAdd, Icon::kLayerAdd},
    {Cmd::kLayerDelete, Icon::kLayerDelete},
    {Cmd::kViewLayerPanel, Icon::kViewLayerPanel},
    {Cmd::kMergeUp, Icon::kMergeUp},
    {Cmd::kMergeDown, Icon::kMergeDown},
    {Cmd::kDropShadow, Icon::kDropShadow},
    {Cmd::kMove, Icon::kMove},
    {Cmd::kSettings, Icon::kSettings},
    {Cmd::kViewGrid, Icon::kViewGrid},
    {Cmd::kSelectNone, Icon::kSelectNone},
    {Cmd::kGoWebSite, Icon::kGoWebSite},
    {Cmd::kAutoColor, Icon::kAutoColor},
    {Cmd::kSpareIconCommand1, Icon::kSpareIconCommand1},
    {Cmd::kSpareIconCommand2, Icon::kSpareIconCommand2},
    {Cmd::kColourRangeSelection, Icon::kColourRangeSelection},
    {Cmd::kStretchSqueeze, Icon::kStretchSqueeze},
    {Cmd::kStretchPanelButton2, Icon::kStartImage},
    {Cmd::kCalendar, Icon::kCalendar},
    {Cmd::kPhotoFrame, Icon::kPhotoFrame},
    {Cmd::kLayerDuplicate, Icon::kLayerDuplicate},
    {Cmd::kSpareIconCommand3, Icon::kSpareIconCommand3},
    {Cmd::kFreeTransformSize, Icon::kFreeTransformSize},
    {Cmd::kFreeTransformDistort, Icon::kFreeTransformDistort},
    {Cmd::kFreeTransformPerspective, Icon::kFreeTransformPerspective},
    {Cmd::kHistoryBrush, Icon::kHistoryBrush},
    {Cmd::kEllipseSelection, Icon::kEllipseSelection},
    {Cmd::kHatchPattern, Icon::kHatchPattern},
    {Cmd::kBalloon, Icon::kBalloon},
    {Cmd::kFileNew, Icon::kFileNew},
    {Cmd::kFileOpen, Icon::kFileOpen},
    {Cmd::kFileSave, Icon::kFileSave},
    {Cmd::kFileSaveAs, Icon::kFileSaveAs},
    {Cmd::kFilePrint, Icon::kFilePrint},
    {Cmd::kFilePrintPreview, Icon::kFilePrintPreview},
    {Cmd::kEditCopy, Icon::kEditCopy},
    {Cmd::kEditCut, Icon::kEditCut},
    {Cmd::kEditPaste, Icon::kEditPaste},
    {Cmd::kEditUndo, Icon::kEditUndo},
    {Cmd::kEditRedo, Icon::kEditRedo},
    {Cmd::kAppAbout, Icon::kAppAbout},
    {Cmd::kAppExit, Icon::kAppExit},
};

// Draw3dRect in one colour: a one-pixel frame inside rect.
void frameRect(QPainter& painter, const QRect& rect, QColor colour) {
    // An empty rectangle has its right edge left of its left one, so the strips would land outside
    // it. For the others right() and bottom() are the last pixels inside: left 10 and width 5 give
    // 14.
    if (rect.isEmpty()) return;
    painter.fillRect(rect.left(), rect.top(), rect.width(), 1, colour);
    painter.fillRect(rect.left(), rect.bottom(), rect.width(), 1, colour);
    painter.fillRect(rect.left(), rect.top(), 1, rect.height(), colour);
    painter.fillRect(rect.right(), rect.top(), 1, rect.height(), colour);
}

void fillFramed(QPainter& painter, const QRect& rect, QColor fill, QColor frame) {
    painter.fillRect(rect, fill);
    frameRect(painter, rect, frame);
}

// An action without data counts as command 0, which the callers treat as having no picture of its
// own.
int actionCommand(const QAction* action) {
    const QVariant data = action->data();
    return data.isValid() ? data.toInt() : 0;
}

} // namespace

// Moves each channel towards 255 by factor and cuts off the fraction: 100 with 0.85 gives 100 +
// 0.85 * 155 = 231.75, so 231. A factor outside the range above 0 up to 1 returns the colour
// untouched; the test is negated so that a NaN ends there too. A lightened colour is opaque, as
// the alpha is not carried over.
QColor LightenColor(QColor colour, double factor) {
    if (!(factor > 0.0 && factor <= 1.0)) return colour;
    auto lighten = [factor](int c) { return int(c + factor * (255 - c)); };
    return QColor(lighten(colour.red()), lighten(colour.green()), lighten(colour.blue()));
}

XoMenuStyle::XoMenuStyle() : QProxyStyle(nullptr) {}

XoMenuStyle& XoMenuStyle::Shared() {
    // The application owns the style and deletes it at its end. The QPointer then turns null, so a
    // later call builds a new style instead of returning a dangling one.
    static QPointer<XoMenuStyle> shared;
    if (!shared) {
        shared = new XoMenuStyle;
        shared->setParent(QCoreApplication::instance()); // goes with the application
    }
    return *shared;
}

QIcon XoMenuStyle::CommandIcon(int command) const {
    auto found = m_commandIcons.find(command);
    return found == m_commandIcons.end() ? QIcon() : found->second;
}

// Reaches only actions added from now on. A menu copies the icon when an action arrives, so those
// already in a menu keep their picture until it is assigned there.
void XoMenuStyle::SetCommandIcon(int command, const QIcon& icon) {
    m_commandIcons[command] = icon;
}

int XoMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const {
    // Items reach the menu's frame, as the tinted column runs from edge to edge.
    if (metric == PM_MenuHMargin || metric == PM_MenuVMargin) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize XoMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                    const QSize& size, const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // Qt drops an item of no width from the layout; the column's width is the widest
    // item's anyway.
    if (item->menuItemType == QStyleOptionMenuItem::Separator) return {1, 3};
    const QFontMetrics metrics(item->font);
    // The text is measured as it stands, "&" included. Qt adds the widest accelerator to
    // the column itself, so a tab counts here as the one blank that separates the two, plus
    // the accelerator's inset from the right edge so it never runs into the label.
    const qsizetype tab = item->text.indexOf(u'\t');
    const QString measured = tab < 0 ? item->text : item->text.left(tab) + u' ';
    // Four pixels are added to the font's height, so a font 30 high asks for 34; the row is never
    // lower than the picture column is wide.
    const int height = std::max(metrics.height() + 4, kColumnWidth);
    const int inset = tab < 0 ? kTextRight : kAcceleratorInset;
    return {metrics.horizontalAdvance(measured) + kTextLeft + inset, height};
}

void XoMenuStyle::DrawTick(QPainter& painter, int x, int y, QColor colour, bool narrow) {
    // The top of each one-pixel column, counted from y: the tick falls for three columns and then
    // climbs for four. With bars 2 high it covers 7 by 6 pixels, with bars 3 high 7 by 7.
    static constexpr int kStrokeTops[7] = {2, 3, 4, 3, 2, 1, 0};
    for (int column = 0; column < 7; ++column)
        painter.fillRect(x + column, y + kStrokeTops[column], 1, narrow ? 2 : 3, colour);
}

void XoMenuStyle::DrawRadioDot(QPainter& painter, int x, int y, QColor colour) {
    // Pen, brush and render hint all change here, and the caller goes on painting with the same
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRect(x, y, 6, 6));
    painter.restore();
}

void XoMenuStyle::DrawFlatCheck(QPainter& painter, const QRect& box, bool radio, QColor highlight,
                                bool selected, QColor mark) {
    fillFramed(painter, box, LightenColor(highlight, selected ? 0.55 : 0.85), highlight);
    // Centres a mark about 6 pixels in size: a box 28 wide gives 28 / 2 - 3 = 11. Below 6 the
    // formula could turn negative (5 / 2 - 3 = -1) and push the mark out of the box, so it starts
    // at the edge.
    const int dx = box.width() < 6 ? 0 : box.width() / 2 - 3;
    const int dy = box.height() < 6 ? 0 : box.height() / 2 - 3;
    if (radio)
        DrawRadioDot(painter, box.left() + dx, box.top() + dy, mark);
    else
        DrawTick(painter, box.left() + dx, box.top() + dy, mark, true);
}

void XoMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    // The cast gives null for an option of another type, and such calls go to the base style along
    // with the other elements.
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    QPainter& p = *painter;
    p.save();
    const QRect r = item->rect;
    const QColor background = QColor::fromRgb(kItemBackground);
    const QColor column = QColor::fromRgb(kPictureColumn);
    const QRect columnRect(r.left(), r.top(), kColumnWidth, r.height());

    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        p.fillRect(r, background);
        // In the separator's row of 3 pixels, 3 / 2 = 1 puts the dark line on the second pixel and
        // the light one on the third, so both fit. The widths below add 1 because right() is
        // itself the last pixel.
        const int middle = r.top() + r.height() / 2;
        const int lineLeft = r.left() + kTextLeft - 1;
        p.fillRect(lineLeft, middle, r.right() - lineLeft + 1, 1,
                   item->palette.color(QPalette::Dark));
        p.fillRect(lineLeft, middle + 1, r.right() - lineLeft + 1, 1,
                   item->palette.color(QPalette::Light));
        fillFramed(p, columnRect, column, column);
        p.restore();
        return;
    }

    const bool enabled = item->state & State_Enabled;
    // A disabled item never shows the highlight.
    const bool selected = enabled && (item->state & State_Selected);
    const bool checked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
    const QColor hl = item->palette.color(QPalette::Active, QPalette::Highlight);
    const QColor sel = LightenColor(hl, 0.85);

    if (selected) {
        fillFramed(p, r, sel, hl);
    } else {
        fillFramed(p, r, background, background);
        // Painted after the row's background, which would otherwise cover the column. A selected
        // row has no column, as its highlight runs across the full width.
        fillFramed(p, columnRect, column, column);
    }

    // Inset by one pixel at the left, top and bottom, so that filling the cell leaves the frame of
    // a selected row standing.
    const QRect cell(r.left() + 1, r.top() + 1, 28, r.height() - 2);
    const int x = r.left() + 4;
    // Centres the picture and rounds a half up: 7 spare pixels give 3.5 + 0.5 = 4, and 6 give 3. A
    // row lower than the picture would give a negative offset, so the picture then starts at the
    // row's top.
    const int y = r.top() + std::max(int((r.height() - kIconSize) * 0.5 + 0.5), 0);
    auto drawPicture = [&](int left, int top) {
        item->icon.paint(&p, QRect(left, top, kIconSize, kIconSize), Qt::AlignCenter, QIcon::Normal,
                         QIcon::Off);
    };
    if (!item->icon.isNull()) {
        // Every command's picture serves as its resting, hover-shadow and disabled pictures
        // alike, so a disabled item keeps its colours.
        if (!enabled) {
            drawPicture(x, y);
        } else if (selected && checked) {
            // A checked item with a picture gets no tick; the framed cell alone shows its state,
            // in a stronger tint while selected.
            fillFramed(p, cell, LightenColor(hl, 0.55), hl);
            drawPicture(x - 1, y - 1);
        } else if (selected) {
            p.fillRect(cell, sel);
            // The same picture is painted twice, two pixels apart in both directions. The lower
            // right one comes first, so that it shows only where the upper one leaves it
            // uncovered, like a shadow.
            drawPicture(x + 1, y + 1);
            drawPicture(x - 1, y - 1);
        } else if (checked) {
            fillFramed(p, cell, LightenColor(hl, 0.85), hl);
            drawPicture(x - 1, y - 1);
        } else {
            fillFramed(p, cell, column, column);
            drawPicture(x, y);
        }
    } else if (checked) {
        // Only an item without a picture shows a mark: a dot in an exclusive group, a tick
        // otherwise.
        DrawFlatCheck(p, cell, item->checkType == QStyleOptionMenuItem::Exclusive, hl, selected,
                      item->palette.color(QPalette::Active, QPalette::WindowText));
    }

    QColor textColour = item->palette.color(QPalette::Active, QPalette::WindowText);
    if (!enabled)
        textColour =
            LightenColor(item->palette.color(QPalette::Disabled, QPalette::WindowText), 0.4);
    p.setPen(textColour);
    p.setFont(item->font);
    // The width is worked out so that the rectangle ends at the row's right edge: with left 0 and
    // width 200, right() is 199 and the text gets 200 - kTextLeft.
    QRect textRect(r.left() + kTextLeft, r.top() - 1, r.right() + 1 - (r.left() + kTextLeft),
                   r.height());
    const qsizetype tab = item->text.indexOf(u'\t');
    const int flags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::TextShowMnemonic;
    if (tab >= 0) {
        // Narrows the rectangle for the label as well, which is drawn from it below.
        textRect.setRight(textRect.right() - kAcceleratorInset);
        // The label ends at the first tab and the accelerator starts after the last, so text
        // between two tabs is not drawn.
        const QString accelerator = item->text.mid(item->text.lastIndexOf(u'\t') + 1);
        p.drawText(textRect, flags | Qt::AlignRight, accelerator);
    }
    // Without a tab, tab is -1, and QString::left returns the whole text for a negative length.
    p.drawText(textRect, flags | Qt::AlignLeft, item->text.left(tab));

    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        // Works on a copy because the option is const. Both palette roles get the label's colour,
        // so that the arrow greys together with a disabled item.
        QStyleOptionMenuItem arrow = *item;
        arrow.rect = QRect(r.right() - 16, r.top(), 12, r.height());
        arrow.palette.setColor(QPalette::ButtonText, textColour);
        arrow.palette.setColor(QPalette::WindowText, textColour);
        // Goes through proxy() so that a style wrapped around this one can still replace the
        // arrow.
        proxy()->drawPrimitive(PE_IndicatorArrowRight, &arrow, &p, widget);
    }
    p.restore();
}

XoMenu::XoMenu(QWidget* parent) : QMenu(parent) {
    // QWidget::setStyle does not take ownership, so many menus can share the one style and outlive
    // one another.
    setStyle(&XoMenuStyle::Shared());
}

XoMenu::XoMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {
    setStyle(&XoMenuStyle::Shared());
}

// A linear search in which the first entry for a command decides. The result is an icon number
// only; whether such an icon exists shows when it is loaded.
int XoMenu::CommandIconNumber(int command) {
    for (const auto& [mapped, icon] : kCommandIcons)
        if (mapped == command) return icon;
    return command;
}

// Returns the commands of the icon table that barCommands lacks, in table order. An empty
// barCommands gives the whole table.
std::vector<int> XoMenu::OtherMappedCommands(std::span<const int> barCommands) {
    std::vector<int> commands;
    for (const auto& [command, icon] : kCommandIcons)
        if (std::find(barCommands.begin(), barCommands.end(), command) == barCommands.end())
            commands.push_back(command);
    return commands;
}

QIcon XoMenu::Picture(const QAction* action) const {
    auto found = m_pictures.find(action);
    return found == m_pictures.end() ? QIcon() : found->second;
}

// Sets the picture on each matching action in this menu and its nested XoMenus, and tells whether
// there was one. An action that opens an XoMenu is not matched itself. Command 0 would match
// actions without data, so the caller has to keep it out.
bool XoMenu::assignPicture(int command, const QIcon& icon) {
    bool carried = false;
    for (QAction* action : actions()) {
        if (auto* sub = qobject_cast<XoMenu*>(action->menu())) {
            // The call stands before the || on purpose: with carried first, a hit would cut short
            // the search, and further submenus with the same command would miss their picture.
            carried = sub->assignPicture(command, icon) || carried;
        } else if (!action->isSeparator() && actionCommand(action) == command) {
            m_pictures[action] = icon;
            carried = true;
        }
    }
    if (carried) update();
    return carried;
}

void XoMenu::ImportCommandIcons(std::span<const int> commands,
                                const std::function<QIcon(int iconNumber)>& loadIcon) {
    for (int command : commands) {
        if (command == 0) continue;
        // Only commands this menu carries are loaded; others keep what they had.
        if (!assignPicture(command, QIcon())) continue;
        // The null icon assigned above has already cleared the old picture. If loading gives
        // nothing, the items stay without one, while the style keeps whatever it had registered
        // for the command.
        const QIcon icon = loadIcon ? loadIcon(CommandIconNumber(command)) : QIcon();
        if (icon.isNull()) continue;
        XoMenuStyle::Shared().SetCommandIcon(command, icon);
        assignPicture(command, icon);
    }
}

void XoMenu::actionEvent(QActionEvent* event) {
    QAction* action = event->action();
    if (event->type() == QEvent::ActionAdded) {
        // The command is read only at this moment, so an action needs its data, and its submenu if
        // it has one, before it is added. Data set later brings no picture until the next import.
        const int command = actionCommand(action);
        const QIcon icon = command ? XoMenuStyle::Shared().CommandIcon(command) : QIcon();
        if (!icon.isNull() && !action->isSeparator() && !action->menu()) m_pictures[action] = icon;
    } else if (event->type() == QEvent::ActionRemoved) {
        // The map is keyed by address. An entry left behind could give its picture to a new action
        // that happens to get the same address.
        m_pictures.erase(action);
    }
    QMenu::actionEvent(event);
}

void XoMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    // Replaces what QMenu took from the action, even with a null icon, so an icon set on the
    // QAction itself is not shown.
    option->icon = Picture(action);
}

// Finds the first visible action whose text has "&" before the letter, whatever the case: "F"
// becomes "&f" and matches "&File". Disabled actions are not skipped, and when two share a letter
// the later one is not reached.
QAction* XoMenu::FindMnemonic(QChar letter, const QMenu& menu) {
    const QString pair = (QStringLiteral("&") + letter).toLower();
    for (QAction* action : menu.actions()) {
        if (!action->isVisible() || action->isSeparator()) continue;
        if (action->text().toLower().contains(pair)) return action;
    }
    return nullptr;
}

void XoMenu::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Shift and the keypad leave a key plain; with Ctrl, Alt or Meta it goes to QMenu. So does the
    // space, which is not taken as a letter here.
    const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    if (plain && text.size() == 1 && text.front().isPrint() && !text.front().isSpace()) {
        event->accept();
        QAction* found = FindMnemonic(text.front(), *this);
        // A letter without a match ends here, already accepted, so QMenu does not start a search
        // of its own for it.
        if (!found) return;
        // Run it through the menu's own Return handling: it closes the menus and triggers
        // the action, or opens the submenu.
        setActiveAction(found);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QMenu::keyPressEvent(&enter);
        return;
    }
    QMenu::keyPressEvent(event);
}
