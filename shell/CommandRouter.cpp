#include "shell/CommandRouter.h"

#include "res/CommandIds.h"

#include <new>

namespace {

CommandUi updateAlong(const std::vector<CommandTarget*>& route, int id) {
    for (CommandTarget* target : route) {
        if (!target) continue;
        CommandUi ui;
        if (target->RunUpdateHandler(id, ui)) return ui;
    }
    CommandUi ui;
    ui.enabled = false;
    for (CommandTarget* target : route) {
        if (target && target->HasCommandHandler(id)) {
            ui.enabled = true;
            break;
        }
    }
    return ui;
}

bool routeAlong(const std::vector<CommandTarget*>& route, int id) {
    for (CommandTarget* target : route)
        if (target && target->OnCommand(id)) return true;
    return false;
}

// The commands that touch no document: the about box, and the end of the program, which
// waits for the work before it asks about the documents.
bool leavesDocumentsAlone(int id) {
    return id == Cmd::kAppAbout || id == Cmd::kAppExit;
}

} // namespace

std::vector<CommandTarget*> CommandRouter::CurrentRoute() const {
    if (!m_route) return {};
    return m_route();
}

bool CommandRouter::heldBack(int id) const {
    return m_held && m_held() && !leavesDocumentsAlone(id);
}

bool CommandRouter::Route(int id) {
    if (heldBack(id)) return true;
    return routeGuarded(CurrentRoute(), id);
}

bool CommandRouter::routeGuarded(const std::vector<CommandTarget*>& route, int id) {
    try {
        return routeAlong(route, id);
    } catch (const std::bad_alloc&) {
        if (m_outOfMemory) m_outOfMemory();
        return true;
    }
}

CommandUi CommandRouter::Update(int id) {
    if (heldBack(id)) {
        // The update handlers read the documents the work is changing.
        CommandUi ui;
        ui.enabled = false;
        return ui;
    }
    return updateAlong(CurrentRoute(), id);
}

bool CommandRouter::Execute(int id) {
    // One route for both steps: the handler that was asked about is the one that runs.
    if (heldBack(id)) return false;
    const std::vector<CommandTarget*> route = CurrentRoute();
    if (!updateAlong(route, id).enabled) return false;
    const bool ran = routeGuarded(route, id);
    if (m_afterCommand) m_afterCommand();
    return ran;
}
