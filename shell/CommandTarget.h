#pragma once

#include <optional>
#include <string>

// What an update pass decides for one command: the menu item, accelerator or button of
// the command shows it. A command nobody handles is disabled.
struct CommandUi {
    bool enabled = true;
    std::optional<bool> checked;        // unset: not a check item
    std::optional<std::u16string> text; // unset: keep the menu text
};

// One link of the command route (view, document, child frame, main frame, application).
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    // Runs the handler of id; false when this target has none, so the next one is asked.
    virtual bool OnCommand(int id) = 0;
    // Fills ui for id and returns true when this target has an update handler or a
    // command handler for it (a command handler alone leaves the command enabled);
    // false passes id on.
    virtual bool OnUpdateCommand(int id, CommandUi& ui) = 0;

    // The two halves of OnUpdateCommand. The router first looks along the whole route for
    // an update handler and only then for a command handler, so a later link's update rule
    // (the frame's paste rule) decides although an earlier link has the command. The
    // defaults count whatever OnUpdateCommand knows as an update handler.
    virtual bool RunUpdateHandler(int id, CommandUi& ui) { return OnUpdateCommand(id, ui); }
    virtual bool HasCommandHandler(int id) {
        CommandUi ui;
        return OnUpdateCommand(id, ui);
    }
};
