#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <span>
#include <vector>

struct MenuItem;
class CommandRouter;
class QAction;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QWidget;

// One QAction per command ID, made from the menu and accelerator tables, each triggering
// the router. Shortcuts come from the accelerator table only (installed on the shortcut
// owner, the main window); the text after a tab in a menu item is only shown. The caller
// owns the object; the shortcuts it makes belong to the shortcut owner.
class CommandActions : public QObject {
    Q_OBJECT
public:
    CommandActions(CommandRouter& router, QWidget* shortcutOwner);
    ~CommandActions() override;

    // The action of id, made on first use.
    QAction* Action(int id);
    // Fills bar with the main menu (MenuId::kMain).
    void BuildMainMenu(QMenuBar* bar);
    // A popup menu (MenuId::kViewPopup, MenuId::kLayerPopup), owned by parent.
    QMenu* BuildPopup(int menuId, QWidget* parent);
    // The recent files shown from Cmd::kRecentFileFirst on (at most 9).
    void SetRecentFiles(const std::vector<QString>& paths);
    // The update pass over every action (run before a menu opens and before a shortcut
    // fires).
    void UpdateAll();
    // Update, then route: what a menu item, a shortcut or a button does.
    bool Execute(int id);
    // The command whose accelerator the key is; 0 for none.
    static int AcceleratorCommand(const QKeyEvent& event);

private:
    // Adds items to menu; ownItems gives each item an action of the menu's own (the
    // context menus' wording) instead of the command's shared action.
    void fillMenu(QMenu* menu, std::span<const MenuItem> items, bool ownItems);
    void updateAction(QAction* action, int id);
    void updateMenu(QMenu* menu);
    void refreshRecentFiles();

    CommandRouter& m_router;
    QWidget* m_shortcutOwner = nullptr;
    std::map<int, QAction*> m_actions;
    std::vector<QString> m_recentFiles;
};
