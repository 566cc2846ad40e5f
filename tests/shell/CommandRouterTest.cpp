/*
 * Checks how a command finds its handler along a chain of targets, and how update rules decide
 * whether it may run. RouteFixture puts four links on one route; they share one command table, and
 * a role filter settles which IDs a link answers to. The links' handlers append to a shared log,
 * so one comparison shows who ran, in what order, and that no other link did. The remaining tests
 * use small targets of their own for an empty route, a table by itself and a handler that throws.
 */
#include "shell/CommandRouter.h"
#include "res/CommandIds.h"
#include "shell/CommandTable.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

// A link of the route that logs which of its handlers ran.
class Link : public CommandTableTarget<Link> {
public:
    Link(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    static const CommandTable<Link>& Commands();

    void OnCopy() { log.push_back(name + " copy"); }
    bool OnPaste() { // a handler's result is not the router's business
        log.push_back(name + " paste");
        return false;
    }
    void OnRecent(int id) { log.push_back(name + " recent " + std::to_string(id)); }
    void OnUpdatePaste(CommandUi& ui) { ui.enabled = clipboardHasPicture; }
    bool CanUndo() const { return undoable; }
    void OnUpdateRecent(int id, CommandUi& ui) { ui.checked = id == Cmd::kRecentFileFirst; }

    std::string name;
    std::vector<std::string>& log;
    bool clipboardHasPicture = false;
    bool undoable = false;
};

// One table for every link here: which link knows a command depends on its role below.
enum class Role { View, Document, Frame, App };

// Filters a Link by role. The table behind Link is the same for all of them, so without the
// knows() check the view, first on the route, would take the copy command that the tests expect at
// the document. A false result sends the router on to the next target.
class RoleLink : public CommandTarget {
public:
    RoleLink(Role role, std::string name, std::vector<std::string>& log)
        : role(role), link(std::move(name), log) {}
    bool OnCommand(int id) override { return knows(id) && link.OnCommand(id); }
    bool OnUpdateCommand(int id, CommandUi& ui) override {
        return knows(id) && link.OnUpdateCommand(id, ui);
    }
    bool RunUpdateHandler(int id, CommandUi& ui) override {
        return knows(id) && link.RunUpdateHandler(id, ui);
    }
    bool HasCommandHandler(int id) override { return knows(id) && link.HasCommandHandler(id); }

    bool knows(int id) const {
        switch (role) {
        case Role::View:
            return id == Cmd::kFilePrint;
        case Role::Document:
            return id == Cmd::kEditCopy || id == Cmd::kEditPaste || id == Cmd::kEditUndo;
        case Role::Frame:
            return id == Cmd::kEditCopy || id == Cmd::kEditPaste || id == Cmd::kSettings;
        case Role::App:
            return id == Cmd::kEditCopy || id == Cmd::kAppAbout ||
                   (id >= Cmd::kRecentFileFirst && id <= Cmd::kRecentFileLast);
        }
        return false;
    }

    Role role;
    Link link;
};

const CommandTable<Link>& Link::Commands() {
    // Built on the first call and then shared by every Link, so the object comes in as an
    // argument. Range entries also pass the ID, and an update rule either fills in a CommandUi or
    // returns the enabled state as a bool.
    static const auto table =
        CommandTable<Link>()
            .On(Cmd::kEditCopy, &Link::OnCopy)
            .On(Cmd::kEditPaste, &Link::OnPaste)
            .On(Cmd::kSettings, [](Link& l) { l.log.push_back(l.name + " settings"); })
            .On(Cmd::kAppAbout, [](Link& l) { l.log.push_back(l.name + " about"); })
            .On(Cmd::kFilePrint, [](Link& l) { l.log.push_back(l.name + " print"); })
            .On(Cmd::kEditUndo, [](Link& l) { l.log.push_back(l.name + " undo"); })
            .OnRange(Cmd::kRecentFileFirst, Cmd::kRecentFileLast, &Link::OnRecent)
            .OnUpdate(Cmd::kEditPaste, &Link::OnUpdatePaste)
            .OnUpdate(Cmd::kEditUndo, &Link::CanUndo)
            .OnUpdateRange(Cmd::kRecentFileFirst, Cmd::kRecentFileLast, &Link::OnUpdateRecent);
    return table;
}

struct RouteFixture : ::testing::Test {
    // Declared before the links, which keep a reference to it, so it is built before them and
    // destroyed after them.
    std::vector<std::string> log;
    RoleLink view{Role::View, "view", log};
    RoleLink document{Role::Document, "document", log};
    RoleLink frame{Role::Frame, "frame", log};
    RoleLink app{Role::App, "app", log};
    bool documentOpen = true;
    CommandRouter router;

    RouteFixture() {
        // The lambda builds the route when it is asked, so a test may change documentOpen after
        // construction and the next command sees it. The links stay owned by the fixture.
        router.SetRoute([this] {
            // With no document the view and document links are missing; the child frame is
            // always null here.
            return std::vector<CommandTarget*>{documentOpen ? &view : nullptr,
                                               documentOpen ? &document : nullptr, nullptr, &frame,
                                               &app};
        });
    }
};

TEST_F(RouteFixture, FirstLinkWithAHandlerRunsItAlone) {
    EXPECT_TRUE(router.Route(Cmd::kEditCopy)); // document, frame and app all have copy
    EXPECT_TRUE(router.Route(Cmd::kFilePrint));
    EXPECT_TRUE(router.Route(Cmd::kSettings));
    EXPECT_TRUE(router.Route(Cmd::kAppAbout));
    EXPECT_FALSE(router.Route(Cmd::kZoomIn));
    EXPECT_EQ(log, (std::vector<std::string>{"document copy", "view print", "frame settings",
                                             "app about"}));
}

// The route is now null, null, null, frame, app. Copy falls to the frame, the first remaining link
// that knows it, while undo had the document as its only owner.
TEST_F(RouteFixture, NullLinksAreSkipped) {
    documentOpen = false;
    EXPECT_TRUE(router.Route(Cmd::kEditCopy));
    EXPECT_FALSE(router.Route(Cmd::kEditUndo));
    EXPECT_EQ(log, (std::vector<std::string>{"frame copy"}));
    EXPECT_FALSE(router.Update(Cmd::kEditUndo).enabled);
}

TEST_F(RouteFixture, WithoutADocumentItsCommandsAreDisabledAndTheApplicationsAreNot) {
    documentOpen = false;
    // Nobody left on the route knows undo or print, and that reads as disabled. About and settings
    // have a handler but no update rule, which counts as enabled.
    EXPECT_FALSE(router.Update(Cmd::kEditUndo).enabled);
    EXPECT_FALSE(router.Update(Cmd::kFilePrint).enabled);
    EXPECT_TRUE(router.Update(Cmd::kAppAbout).enabled);
    EXPECT_TRUE(router.Update(Cmd::kSettings).enabled);
    EXPECT_FALSE(router.Execute(Cmd::kEditUndo));
    EXPECT_TRUE(router.Execute(Cmd::kAppAbout));
    EXPECT_EQ(log, (std::vector<std::string>{"app about"}));
}

// While a long work has the documents, their commands are greyed and refused, whichever link
// has them; the about box and the end of the program still run.
TEST_F(RouteFixture, WhileHeldOnlyTheCommandsThatLeaveDocumentsAloneRun) {
    // Undo would be enabled by its own rule now, so its refusal in the loop below can only come
    // from the hold.
    document.link.undoable = true;
    bool held = true;
    // The predicate reads the local held by reference, so clearing the variable later lifts the
    // hold without another call to SetHeld.
    router.SetHeld([&] { return held; });
    for (int id : {Cmd::kEditUndo, Cmd::kEditCopy, Cmd::kFilePrint, Cmd::kSettings}) {
        EXPECT_FALSE(router.Update(id).enabled) << id;
        EXPECT_FALSE(router.Execute(id)) << id;
    }
    // Here true means that the command was dealt with, not that it ran: the log checked below has
    // no copy entry. Execute returned false for the same command.
    EXPECT_TRUE(router.Route(Cmd::kEditCopy)); // refused, and no later link asked
    EXPECT_TRUE(router.Update(Cmd::kAppAbout).enabled);
    EXPECT_TRUE(router.Execute(Cmd::kAppAbout));
    EXPECT_EQ(log, (std::vector<std::string>{"app about"}));
    held = false;
    EXPECT_TRUE(router.Execute(Cmd::kEditUndo));
    EXPECT_EQ(log, (std::vector<std::string>{"app about", "document undo"}));
}

TEST_F(RouteFixture, AnUpdateHandlerFurtherOnDecidesOverAnEarlierCommandHandler) {
    // The document has the paste command but no update rule of its own; the frame's rule
    // decides, and the document, first on the route, still runs the command.
    struct PasteOnly : CommandTarget {
        bool OnCommand(int id) override { return id == Cmd::kEditPaste; }
        bool OnUpdateCommand(int id, CommandUi&) override { return id == Cmd::kEditPaste; }
        // False although OnUpdateCommand claims paste: the pair lets the router tell a real update
        // rule from a mere command handler, and go on to the frame for the rule.
        bool RunUpdateHandler(int, CommandUi&) override { return false; }
        bool HasCommandHandler(int id) override { return id == Cmd::kEditPaste; }
    } documentPaste;
    router.SetRoute([&] { return std::vector<CommandTarget*>{&documentPaste, &frame}; });
    EXPECT_FALSE(router.Update(Cmd::kEditPaste).enabled);
    EXPECT_FALSE(router.Execute(Cmd::kEditPaste));
    frame.link.clipboardHasPicture = true;
    EXPECT_TRUE(router.Update(Cmd::kEditPaste).enabled);
    EXPECT_TRUE(router.Execute(Cmd::kEditPaste));
    EXPECT_TRUE(log.empty()); // the frame's paste handler did not run
}

TEST_F(RouteFixture, ExecuteRunsOnlyEnabledCommands) {
    EXPECT_FALSE(router.Execute(Cmd::kEditUndo));
    document.link.undoable = true;
    EXPECT_TRUE(router.Update(Cmd::kEditUndo).enabled);
    EXPECT_TRUE(router.Execute(Cmd::kEditUndo));
    EXPECT_FALSE(router.Execute(Cmd::kEditPaste)); // the document's own update rule says no
    document.link.clipboardHasPicture = true;
    // True although OnPaste returns false: Execute reports that a handler ran, not what the
    // handler returned.
    EXPECT_TRUE(router.Execute(Cmd::kEditPaste));
    EXPECT_EQ(log, (std::vector<std::string>{"document undo", "document paste"}));
}

TEST_F(RouteFixture, RangesPassTheirIdAndUpdateRangesSetCheckMarks) {
    // The 57618 in the log is kRecentFileFirst, 57616, plus 2: one range entry serves the whole
    // span and receives the exact ID. OnUpdateRecent does not touch ui.enabled, and the command
    // still runs.
    EXPECT_TRUE(router.Execute(Cmd::kRecentFileFirst + 2));
    EXPECT_EQ(log, (std::vector<std::string>{"app recent 57618"}));
    EXPECT_EQ(router.Update(Cmd::kRecentFileFirst).checked, true);
    EXPECT_EQ(router.Update(Cmd::kRecentFileFirst + 1).checked, false);
    EXPECT_FALSE(router.Route(Cmd::kRecentFileLast + 1));
}

TEST(CommandRouter, NoRouteHandlesNothing) {
    CommandRouter router;
    EXPECT_TRUE(router.CurrentRoute().empty());
    EXPECT_FALSE(router.Route(Cmd::kAppAbout));
    EXPECT_FALSE(router.Update(Cmd::kAppAbout).enabled);
}

// A target that only implements the two required functions still takes part.
TEST(CommandRouter, PlainTargetsCountWhatTheyKnowAsAnUpdate) {
    struct Plain : CommandTarget {
        int runs = 0;
        bool OnCommand(int id) override {
            if (id != 7) return false;
            ++runs;
            return true;
        }
        bool OnUpdateCommand(int id, CommandUi& ui) override {
            if (id != 7) return false;
            // The flag says whether 7 may run, while the return value only says that the ID is
            // known. The first Execute is therefore refused without reaching OnCommand, and runs
            // ends at 1.
            ui.enabled = enabled;
            ui.text = u"일곱";
            return true;
        }
        bool enabled = false;
    } plain;
    CommandRouter router;
    router.SetRoute([&] { return std::vector<CommandTarget*>{&plain}; });
    EXPECT_FALSE(router.Execute(7));
    plain.enabled = true;
    const CommandUi ui = router.Update(7);
    EXPECT_TRUE(ui.enabled);
    EXPECT_EQ(ui.text, u"일곱");
    EXPECT_TRUE(router.Execute(7));
    EXPECT_EQ(plain.runs, 1);
}

TEST(CommandTable, FirstEntryForAnIdWinsAndUnknownIdsPassOn) {
    struct Counter {
        int a = 0, b = 0;
    } counter;
    // ID 1 matches both the single entry and the range, and the earlier entry wins. Running 1 and
    // then 3 leaves a at 1 and b at 3; b would be 4 if the range had run for 1 as well.
    const auto table = CommandTable<Counter>()
                           .On(1, [](Counter& c) { ++c.a; })
                           .OnRange(1, 3, [](Counter& c, int id) { c.b += id; })
                           .OnUpdate(2, [](Counter&) { return false; });
    EXPECT_TRUE(table.Run(counter, 1));
    EXPECT_TRUE(table.Run(counter, 3));
    EXPECT_FALSE(table.Run(counter, 4));
    EXPECT_EQ(counter.a, 1);
    EXPECT_EQ(counter.b, 3);
    CommandUi ui;
    // A rule that says no still counts as found, so RunUpdate returns true and the refusal shows
    // in ui.enabled.
    EXPECT_TRUE(table.RunUpdate(counter, 2, ui));
    EXPECT_FALSE(ui.enabled);
    EXPECT_FALSE(table.RunUpdate(counter, 1, ui));
    EXPECT_TRUE(table.HasCommand(2));
    EXPECT_FALSE(table.HasUpdate(3));

    // The bound form adds a fallback that the bare table lacks: for 3, OnUpdateCommand is
    // satisfied by the command handler, while RunUpdateHandler still reports that there is no
    // rule. ID 9 has neither and passes on.
    BoundCommandTable<Counter> bound(counter, table);
    CommandUi commandOnly;
    EXPECT_TRUE(bound.OnUpdateCommand(3, commandOnly)); // a command handler alone enables
    EXPECT_TRUE(commandOnly.enabled);
    EXPECT_FALSE(bound.RunUpdateHandler(3, commandOnly));
    EXPECT_FALSE(bound.OnUpdateCommand(9, commandOnly));
}

} // namespace

TEST(CommandRouter, ACommandThatRunsOutOfMemoryStopsAtTheRouterAndIsTold) {
    // A command that runs out of memory halfway, as a vector or a Qt container does.
    struct Hungry : CommandTarget {
        bool OnCommand(int id) override {
            if (id != Cmd::kEditPaste) return false;
            throw std::bad_alloc();
        }
        bool OnUpdateCommand(int id, CommandUi&) override { return id == Cmd::kEditPaste; }
    };
    Hungry hungry;
    int told = 0, after = 0;
    CommandRouter router;
    router.SetRoute([&] { return std::vector<CommandTarget*>{&hungry}; });
    router.SetOutOfMemory([&] { ++told; });
    router.SetAfterCommand([&] { ++after; });
    // The exception does not reach the caller, and the command counts as handled even though it
    // failed halfway.
    EXPECT_TRUE(router.Execute(Cmd::kEditPaste));
    EXPECT_TRUE(router.Route(Cmd::kEditPaste));
    EXPECT_EQ(told, 2);
    // Two failures bring two calls of the out-of-memory hook but a single call of the
    // after-command hook, so a failed command can still be followed by it, though not through both
    // Execute and Route.
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(router.Execute(Cmd::kEditCopy)); // other commands are untouched
    EXPECT_EQ(told, 2);
}
