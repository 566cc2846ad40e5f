/*
 * Turns the menu and accelerator tables into menus, actions and shortcuts that lead to Execute,
 * which refreshes the command's shared action and hands the ID to the router. Shared actions live
 * in m_actions and are made on demand; a context menu's own actions are not in that map and are
 * refreshed when their menu opens. Recent files are treated apart: m_recentFiles decides which
 * slots are shown and may run, before the router is asked.
 */
#include "shell/qt/CommandActions.h"

#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/CommandTables.h"
#include "shell/CommandRouter.h"
#include "shell/RecentFileText.h"
#include "shell/qt/XoMenu.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool isRecentFile(int id) {
    return id >= Cmd::kRecentFileFirst && id <= Cmd::kRecentFileLast;
}

// Builds Qt's combined key value by adding modifier bits to the key code: Ctrl with 'Z' is 0x5A |
// 0x04000000, or 0x0400005A.
QKeySequence keySequence(const Accelerator& accelerator) {
    int key;
    switch (accelerator.key) {
    case AccelKey::Insert:
        key = Qt::Key_Insert;
        break;
    case AccelKey::Delete:
        key = Qt::Key_Delete;
        break;
    default:
        key = int(accelerator.key);
        break; // Qt's letter and digit keys are their characters
    }
    if (accelerator.modifiers & kAccelCtrl) key |= int(Qt::ControlModifier);
    if (accelerator.modifiers & kAccelShift) key |= int(Qt::ShiftModifier);
    return QKeySequence(key);
}

// The text an action of id carries when no menu item chose it: the main menu's, else a
// context menu's.
QString defaultText(int id) {
    for (int menuId : {MenuId::kMain, MenuId::kViewPopup, MenuId::kLayerPopup}) {
        const std::string_view text = FindMenuText(menuId, id);
        if (!text.empty()) return fromUtf8(text);
    }
    return {};
}

} // namespace

CommandActions::CommandActions(CommandRouter& router, QWidget* shortcutOwner)
    : m_router(router), m_shortcutOwner(shortcutOwner) {
    // Without an owner no shortcuts are made, but actions and menus still work.
    if (!shortcutOwner) return;
    // Shortcuts stay off the actions, so a menu shows only its item's own hint and the
    // view's zoom keys belong to nobody.
    for (const Accelerator& accelerator : Accelerators()) {
        auto* shortcut = new QShortcut(keySequence(accelerator), shortcutOwner);
        shortcut->setContext(Qt::WindowShortcut);
        const int id = accelerator.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { Execute(id); });
    }
}

CommandActions::~CommandActions() = default;

// Compares with the same sequences the shortcuts are made from, so both agree on a key. The
// modifiers must match exactly: Ctrl+Shift+Z does not find an entry for Ctrl+Z.
int CommandActions::AcceleratorCommand(const QKeyEvent& event) {
    const QKeySequence pressed(event.keyCombination());
    for (const Accelerator& accelerator : Accelerators())
        if (keySequence(accelerator) == pressed) return accelerator.id;
    return 0;
}

QAction* CommandActions::Action(int id) {
    if (auto found = m_actions.find(id); found != m_actions.end()) return found->second;
    auto* action = new QAction(defaultText(id), this);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    m_actions.emplace(id, action);
    // This must follow the emplace, since the refresh finds actions through m_actions. It gives
    // the new slot its file name or hides it.
    if (isRecentFile(id)) refreshRecentFiles();
    return action;
}

// Popups are filled by recursion, and each level connects its own aboutToShow, so a submenu's
// items are refreshed when that submenu opens and not with its parent.
void CommandActions::fillMenu(QMenu* menu, std::span<const MenuItem> items, bool ownItems) {
    for (const MenuItem& item : items) {
        switch (item.kind) {
        case MenuItemKind::Separator:
            menu->addSeparator();
            break;
        case MenuItemKind::Popup: {
            auto* popup = new XoMenu(fromUtf8(item.text), menu);
            menu->addMenu(popup);
            fillMenu(popup, item.items, ownItems);
        } break;
        case MenuItemKind::Command:
            // One table entry stands for the whole range of recent files. The shared actions are
            // used even in a menu with its own items, because refreshRecentFiles reaches only
            // actions in m_actions.
            if (item.id == Cmd::kRecentFileFirst) {
                for (int id = Cmd::kRecentFileFirst; id <= Cmd::kRecentFileLast; ++id)
                    menu->addAction(Action(id));
            } else if (ownItems) {
                // A context menu words some commands its own way, so its items are its own
                // actions that run the same command.
                auto* action = new QAction(fromUtf8(item.text), menu);
                const int id = item.id;
                action->setData(id);
                connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
                menu->addAction(action);
            } else {
                menu->addAction(Action(item.id));
            }
            break;
        }
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateMenu(menu); });
}

void CommandActions::BuildMainMenu(QMenuBar* bar) {
    for (const MenuItem& popup : MenuResource(MenuId::kMain)) {
        auto* menu = new XoMenu(fromUtf8(popup.text), bar);
        bar->addMenu(menu);
        fillMenu(menu, popup.items, false);
    }
    refreshRecentFiles();
}

// Only the resource's first top-level entry becomes the menu; an unknown or empty resource gives
// null, which the caller must expect.
QMenu* CommandActions::BuildPopup(int menuId, QWidget* parent) {
    const std::span<const MenuItem> resource = MenuResource(menuId);
    if (resource.empty()) return nullptr;
    auto* menu = new XoMenu(fromUtf8(resource.front().text), parent);
    fillMenu(menu, resource.front().items, true);
    return menu;
}

void CommandActions::SetRecentFiles(const std::vector<QString>& paths) {
    // Paths beyond the limit are dropped from the end: of 12 paths the first 9 stay.
    m_recentFiles.assign(paths.begin(),
                         paths.begin() + std::min<size_t>(paths.size(), Cmd::kRecentFileCount));
    refreshRecentFiles();
}

void CommandActions::refreshRecentFiles() {
    for (int index = 0; index < Cmd::kRecentFileCount; ++index) {
        auto found = m_actions.find(Cmd::kRecentFileFirst + index);
        // A slot whose action has not been made yet is passed over; Action runs this refresh again
        // when it makes one.
        if (found == m_actions.end()) continue;
        QAction* action = found->second;
        // With two files, slots 0 and 1 show them and the rest are hidden. With none, slot 0 stays
        // visible but disabled, carrying the menu table's text. A filled slot's enabled state is
        // left to updateAction.
        if (size_t(index) < m_recentFiles.size()) {
            action->setText(
                ToQString(RecentFileMenuText(index, ToU16String(m_recentFiles[size_t(index)]))));
            action->setVisible(true);
        } else if (index == 0) {
            action->setText(defaultText(Cmd::kRecentFileFirst));
            action->setEnabled(false);
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
}

void CommandActions::updateAction(QAction* action, int id) {
    // A slot past the end of the list is disabled without asking the router: with three files,
    // index 3 is the first such slot.
    if (isRecentFile(id) && size_t(id - Cmd::kRecentFileFirst) >= m_recentFiles.size()) {
        action->setEnabled(false);
        return;
    }
    const CommandUi ui = m_router.Update(id);
    action->setEnabled(ui.enabled);
    // Only a command that reports a check state becomes checkable. Qt toggles a checkable action
    // by itself when it is triggered, so each update sets the mark again from the router's state.
    if (ui.checked) {
        action->setCheckable(true);
        action->setChecked(*ui.checked);
    }
    if (ui.text) action->setText(ToQString(*ui.text));
}

void CommandActions::updateMenu(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        // Actions without an ID are skipped, as toInt would turn their missing data into command
        // 0.
        if (action->isSeparator() || action->menu() || !action->data().isValid()) continue;
        updateAction(action, action->data().toInt());
    }
}

void CommandActions::UpdateAll() {
    for (auto& [id, action] : m_actions)
        updateAction(action, id);
}

bool CommandActions::Execute(int id) {
    // Guards the list index for callers that come here directly, such as a shortcut or a button;
    // an empty slot returns false and never reaches the router.
    if (isRecentFile(id) && size_t(id - Cmd::kRecentFileFirst) >= m_recentFiles.size())
        return false;
    if (auto found = m_actions.find(id); found != m_actions.end()) updateAction(found->second, id);
    return m_router.Execute(id);
}
