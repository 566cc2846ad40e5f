/*
 * Runs CommandActions on a real QMainWindow and checks its menus, shortcuts and update pass
 * against the command tables. Menu triggers, key presses and Execute calls go through a
 * CommandRouter to three fake links, which log the ids they run into one shared vector. Enabled
 * states and check marks travel the other way: update rules read flags of the fixture when an
 * update runs, so a test flips a flag, causes an update and looks at the action. The route is also
 * computed on demand, so closing the document takes effect without rebuilding anything.
 */
#include "QtTestApp.h"

#include "res/CommandIds.h"
#include "res/CommandTables.h"
#include "shell/CommandRouter.h"
#include "shell/qt/CommandActions.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

// A link of the route that knows the commands it is given and logs the ones it runs.
class FakeLink : public CommandTarget {
public:
    // The log is held by reference and shared by the links, so one vector shows the order of
    // commands across them. It has to outlive the links.
    FakeLink(std::vector<int>& log, std::set<int> commands) : m_log(log), m_commands(std::move(commands)) {}
    bool OnCommand(int id) override {
        if (!knows(id)) return false;
        m_log.push_back(id);
        return true;
    }
    // A command with a handler but no rule counts as answered, with ui left as it came. A rule is
    // tried first so that it can set the state.
    bool OnUpdateCommand(int id, CommandUi& ui) override { return RunUpdateHandler(id, ui) || HasCommandHandler(id); }
    // Rules are looked up apart from the known commands, so a link can rule on a command that
    // another link runs, as the frame does for kEditPaste.
    bool RunUpdateHandler(int id, CommandUi& ui) override {
        auto rule = updates.find(id);
        if (rule == updates.end()) return false;
        rule->second(ui);
        return true;
    }
    bool HasCommandHandler(int id) override { return knows(id); }

    std::map<int, std::function<void(CommandUi&)>> updates;

private:
    // The first recent-file id stands for the whole range up to kRecentFileLast: app is given
    // kRecentFileFirst alone and still knows kRecentFileFirst + 2. Other ids must match exactly.
    bool knows(int id) const {
        for (int known : m_commands)
            if (known == id || (known == Cmd::kRecentFileFirst && id > known && id <= Cmd::kRecentFileLast))
                return true;
        return false;
    }
    std::vector<int>& m_log;
    std::set<int> m_commands;
};

struct Shell : ::testing::Test {
    Shell() {
        // The null entries stand for absent links, which the router has to pass over. documentOpen
        // is read at each call, so a test can take the document off the route midway.
        router.SetRoute([this] {
            return std::vector<CommandTarget*>{nullptr, documentOpen ? &document : nullptr, nullptr, &frame, &app};
        });
        actions = std::make_unique<CommandActions>(router, &window);
        actions->BuildMainMenu(window.menuBar());
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        // Qt fires window shortcuts only in the active window, so the key tests would log nothing
        // without this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        document.updates[Cmd::kEditUndo] = [this](CommandUi& ui) { ui.enabled = canUndo; };
        // The document runs kEditPaste but has no rule for it, so it would answer an update
        // without setting anything. The disabled state must therefore come from this rule, further
        // down the route.
        frame.updates[Cmd::kEditPaste] = [this](CommandUi& ui) { ui.enabled = clipboardHasPicture; };
        document.updates[Cmd::kViewGrid] = [this](CommandUi& ui) { ui.checked = gridShown; };
    }

    // The title must match exactly, with its & mnemonic; null when no top menu has it.
    QMenu* topMenu(const QString& title) {
        for (QAction* action : window.menuBar()->actions())
            if (action->text() == title) return action->menu();
        return nullptr;
    }
    // Hidden entries are kept, so callers that want what the user sees must test isVisible
    // themselves.
    std::vector<QAction*> commandItems(QMenu* menu) {
        std::vector<QAction*> items;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && !action->menu()) items.push_back(action);
        return items;
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&window, k, modifiers); }

    // Members are built in this order: the log before the links that refer to it, the router and
    // window before the actions. Destruction runs backwards, so actions goes first, while the
    // router and window it was given still exist.
    QApplication& application = TestApplication(); // before any widget
    std::vector<int> log;
    FakeLink document{log, {Cmd::kSelectNone, Cmd::kEditCut, Cmd::kEditUndo, Cmd::kEditPaste, Cmd::kZoomIn,
                            Cmd::kZoomOut, Cmd::kViewGrid, Cmd::kFileSave}};
    FakeLink frame{log, {Cmd::kSettings}};
    FakeLink app{log, {Cmd::kAppAbout, Cmd::kFileNew, Cmd::kRecentFileFirst}};
    bool documentOpen = true;
    bool canUndo = false;
    bool clipboardHasPicture = false;
    bool gridShown = false;
    CommandRouter router;
    QMainWindow window;
    std::unique_ptr<CommandActions> actions;
};

QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

// Compares a live menu with its table, item by item, skipping hidden recent-file entries.
void expectMenuMatches(QMenu* menu, std::span<const MenuItem> items) {
    std::vector<QAction*> shown;
    for (QAction* action : menu->actions())
        if (action->isVisible()) shown.push_back(action);
    // This guards the indexing of shown below. A fatal failure leaves just this call, so an outer
    // menu goes on with its next item after a submenu fails.
    ASSERT_EQ(shown.size(), items.size()) << menu->title().toStdString();
    for (size_t i = 0; i < items.size(); ++i) {
        QAction* action = shown[i];
        const MenuItem& item = items[i];
        SCOPED_TRACE(menu->title().toStdString() + " #" + std::to_string(i));
        switch (item.kind) {
        case MenuItemKind::Separator: EXPECT_TRUE(action->isSeparator()); break;
        case MenuItemKind::Popup:
            ASSERT_NE(action->menu(), nullptr);
            EXPECT_EQ(action->text(), text(item.text));
            expectMenuMatches(action->menu(), item.items);
            break;
        case MenuItemKind::Command:
            EXPECT_EQ(action->text(), text(item.text));
            EXPECT_EQ(action->data().toInt(), item.id);
            EXPECT_TRUE(action->shortcut().isEmpty()); // the hint after the tab is the only one shown
            break;
        }
    }
}

TEST_F(Shell, MenusShowTheTablesTextsAndIds) {
    const auto main = MenuResource(MenuId::kMain);
    const QList<QAction*> bar = window.menuBar()->actions();
    ASSERT_EQ(size_t(bar.size()), main.size());
    for (size_t i = 0; i < main.size(); ++i) {
        EXPECT_EQ(bar[qsizetype(i)]->text(), text(main[i].text));
        expectMenuMatches(bar[qsizetype(i)]->menu(), main[i].items);
    }
    // A popup's table has its title in entry 0 and the menu's items beneath it. The unique_ptr
    // deletes each popup at the end of its pass.
    for (int menuId : {MenuId::kViewPopup, MenuId::kLayerPopup}) {
        std::unique_ptr<QMenu> popup(actions->BuildPopup(menuId, &window));
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->title(), text(MenuResource(menuId)[0].text));
        expectMenuMatches(popup.get(), MenuResource(menuId)[0].items);
    }
    EXPECT_EQ(actions->BuildPopup(1234, &window), nullptr);
    // Literal text, so a mistake shared by the table and the menu would still show. Index 4 counts
    // separators too.
    EXPECT_EQ(topMenu("편집(&E)")->actions()[4]->text(), "복사(&C)\tCtrl+C");
}

TEST_F(Shell, CtrlDAndTheViewMenusItemBothReachSelectNone) {
    key(Qt::Key_D, Qt::ControlModifier);
    std::unique_ptr<QMenu> popup(actions->BuildPopup(MenuId::kViewPopup, &window));
    // Emitting the signal by hand runs the update without opening the menu.
    emit popup->aboutToShow();
    QAction* item = popup->actions()[2];
    ASSERT_EQ(item->text(), "선택/명령 해제\tCtrl+D");
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    actions->Action(Cmd::kSelectNone)->trigger(); // the main menu's and the dialog bar's
    EXPECT_EQ(log, (std::vector<int>{Cmd::kSelectNone, Cmd::kSelectNone, Cmd::kSelectNone}));
}

TEST_F(Shell, DeleteAndCtrlXCut) {
    key(Qt::Key_Delete);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(log, (std::vector<int>{Cmd::kEditCut, Cmd::kEditCut}));
}

TEST_F(Shell, ADisabledCommandsShortcutDoesNothing) {
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier); // the frame's rule: nothing on the clipboard
    EXPECT_TRUE(log.empty());
    // The refused key press has also left the shared action disabled.
    EXPECT_FALSE(actions->Action(Cmd::kEditUndo)->isEnabled());
    canUndo = true;
    clipboardHasPicture = true;
    // No menu is opened after the flags change, so the key press itself has to bring the state up
    // to date before it decides whether to run the command.
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(log, (std::vector<int>{Cmd::kEditUndo, Cmd::kEditPaste}));
    EXPECT_TRUE(actions->Action(Cmd::kEditUndo)->isEnabled()); // updated before it ran
}

TEST_F(Shell, TheViewsZoomKeysBelongToNoActionOrShortcut) {
    const QKeySequence zoomKeys[] = {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Minus),
                                     QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::Key_Left)};
    // An action may be collected twice, which merely repeats its checks.
    std::vector<QAction*> all;
    for (QAction* a : actions->findChildren<QAction*>()) all.push_back(a);
    for (QAction* a : window.findChildren<QAction*>()) all.push_back(a);
    for (int id : {Cmd::kZoomIn, Cmd::kZoomOut}) all.push_back(actions->Action(id));
    for (QAction* a : all)
        for (const QKeySequence& keys : zoomKeys) EXPECT_FALSE(a->shortcuts().contains(keys)) << a->text().toStdString();
    const QList<QShortcut*> shortcuts = window.findChildren<QShortcut*>();
    // One QShortcut per accelerator: the count catches a missing or an extra one, whatever its
    // keys.
    EXPECT_EQ(shortcuts.size(), qsizetype(Accelerators().size()));
    for (QShortcut* s : shortcuts)
        for (const QKeySequence& keys : zoomKeys) EXPECT_NE(s->key(), keys);
    // The document knows both zoom commands, so a key that reached the route would appear in the
    // log.
    key(Qt::Key_Equal, Qt::ControlModifier);
    key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_TRUE(log.empty());
}

TEST_F(Shell, WithoutADocumentItsCommandsAreDisabledAndAboutIsNot) {
    documentOpen = false;
    emit topMenu("편집(&E)")->aboutToShow();
    emit topMenu("파일(&F)")->aboutToShow();
    emit topMenu("도움말(&H)")->aboutToShow();
    EXPECT_FALSE(actions->Action(Cmd::kEditCut)->isEnabled());
    EXPECT_FALSE(actions->Action(Cmd::kFileSave)->isEnabled());
    EXPECT_FALSE(actions->Action(Cmd::kFileClose)->isEnabled()); // nobody handles it here
    EXPECT_TRUE(actions->Action(Cmd::kAppAbout)->isEnabled());
    EXPECT_TRUE(actions->Action(Cmd::kFileNew)->isEnabled());
    // Ctrl+S finds no link that knows kFileSave once the document is gone, while Ctrl+N still
    // reaches app, so the log holds one entry.
    key(Qt::Key_S, Qt::ControlModifier);
    key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(log, (std::vector<int>{Cmd::kFileNew}));

    documentOpen = true;
    actions->UpdateAll();
    EXPECT_TRUE(actions->Action(Cmd::kEditCut)->isEnabled());
}

TEST_F(Shell, TheUpdatePassSetsCheckMarks) {
    QMenu* view = topMenu("보기(&V)");
    emit view->aboutToShow();
    QAction* grid = actions->Action(Cmd::kViewGrid);
    // The rule sets ui.checked to false here, and that alone must make the action checkable.
    EXPECT_TRUE(grid->isCheckable());
    EXPECT_FALSE(grid->isChecked());
    gridShown = true;
    emit view->aboutToShow();
    EXPECT_TRUE(grid->isChecked());
}

TEST_F(Shell, RecentFilesExpandFromTheirPlaceholder) {
    QMenu* file = topMenu("파일(&F)");
    // Walks the menu afresh at each call, because SetRecentFiles changes which entries are
    // visible.
    auto visibleRecent = [&] {
        std::vector<QAction*> shown;
        for (QAction* a : commandItems(file)) {
            const int id = a->data().toInt();
            if (a->isVisible() && id >= Cmd::kRecentFileFirst && id <= Cmd::kRecentFileLast) shown.push_back(a);
        }
        return shown;
    };
    emit file->aboutToShow();
    ASSERT_EQ(visibleRecent().size(), 1u);
    EXPECT_EQ(visibleRecent()[0]->text(), "Recent File");
    // app knows this id, yet with an empty list the entry is disabled and Execute refuses it: the
    // list decides, not the route.
    EXPECT_FALSE(visibleRecent()[0]->isEnabled());
    EXPECT_FALSE(actions->Execute(Cmd::kRecentFileFirst));

    actions->SetRecentFiles({"/tmp/cat.jpg", "/home/me/R&D.bmp", "/tmp/dog.gif"});
    emit file->aboutToShow();
    const std::vector<QAction*> shown = visibleRecent();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0]->text(), "&1 /tmp/cat.jpg");
    // An & in a path is doubled, or Qt would take it as a mnemonic; the single & before the digit
    // is meant as one.
    EXPECT_EQ(shown[1]->text(), "&2 /home/me/R&&D.bmp");
    EXPECT_EQ(shown[2]->data().toInt(), Cmd::kRecentFileFirst + 2);
    EXPECT_TRUE(shown[2]->isEnabled());
    // The entry for kRecentFileLast is still hidden with three files, but it holds the last place
    // in the menu.
    EXPECT_EQ(commandItems(file).back(), actions->Action(Cmd::kRecentFileLast)); // they end the menu
    shown[1]->trigger();
    EXPECT_FALSE(actions->Execute(Cmd::kRecentFileFirst + 3));
    EXPECT_EQ(log, (std::vector<int>{Cmd::kRecentFileFirst + 1}));

    std::vector<QString> many;
    // Twelve paths are offered and nine shown. Counting starts at 0, so the ninth entry holds
    // /tmp/8.jpg. No aboutToShow is needed: SetRecentFiles changes the entries itself.
    for (int i = 0; i < 12; ++i) many.push_back(QString("/tmp/%1.jpg").arg(i));
    actions->SetRecentFiles(many);
    EXPECT_EQ(visibleRecent().size(), 9u);
    EXPECT_EQ(visibleRecent().back()->text(), "&9 /tmp/8.jpg");

    actions->SetRecentFiles({});
    emit file->aboutToShow();
    ASSERT_EQ(visibleRecent().size(), 1u);
    EXPECT_EQ(visibleRecent()[0]->text(), "Recent File");
    EXPECT_FALSE(visibleRecent()[0]->isEnabled());
}

} // namespace
