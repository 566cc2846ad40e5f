#pragma once

#include "shell/CommandTarget.h"

#include <functional>
#include <vector>

// Offers a command to the links of the route in order (the active view, its document,
// the child frame, the main frame, the application); the first link with a handler runs
// it. The route is asked for afresh each time, so it follows the active window.
class CommandRouter {
public:
    using RouteProvider = std::function<std::vector<CommandTarget*>()>;

    void SetRoute(RouteProvider route) { m_route = std::move(route); }
    // Runs after every command Execute ran, whatever it changed, so that what shows the
    // program's state is brought up to date in one place.
    void SetAfterCommand(std::function<void()> after) { m_afterCommand = std::move(after); }
    // Runs when a command ran out of memory: the failure stops at the router, and this tells
    // the person.
    void SetOutOfMemory(std::function<void()> tell) { m_outOfMemory = std::move(tell); }
    // While held says so, the commands that would touch a document are disabled and refused
    // (a long work has the documents); the few that leave them alone still run.
    void SetHeld(std::function<bool()> held) { m_held = std::move(held); }
    std::vector<CommandTarget*> CurrentRoute() const;

    // Runs id's handler; false when no link has one. A handler that runs out of memory
    // counts as run.
    bool Route(int id);
    // The update pass for id: the first link with an update handler for id decides; without
    // one, id is enabled when some link has its command handler and disabled otherwise.
    CommandUi Update(int id);
    // What a menu choice, an accelerator or a button does: nothing while the command is
    // disabled, else Route.
    bool Execute(int id);

private:
    bool routeGuarded(const std::vector<CommandTarget*>& route, int id);
    bool heldBack(int id) const;

    RouteProvider m_route;
    std::function<void()> m_afterCommand;
    std::function<void()> m_outOfMemory;
    std::function<bool()> m_held;
};
