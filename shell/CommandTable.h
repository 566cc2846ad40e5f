#pragma once

#include "shell/CommandTarget.h"

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

// A class's commands as a table from ID to member function, so the frame, the application,
// the view and the document list their handlers instead of switching on IDs:
//
//   const CommandTable<Frame>& Frame::Commands() {
//       static const auto table = CommandTable<Frame>()
//           .On(Cmd::kSettings, &Frame::OnSettings)
//           .OnUpdate(Cmd::kEditPaste, &Frame::OnUpdatePaste)
//           .OnRange(Cmd::kRecentFileFirst, Cmd::kRecentFileLast, &Frame::OnOpenRecentFile);
//       return table;
//   }
//
// A command handler takes (T&) or (T&, int id) and may return anything (it is ignored). An
// update handler takes (T&, CommandUi&) or (T&, int id, CommandUi&), or is a (T&) -> bool
// predicate that gives the enabled state. The first entry for an ID wins.
template <class T>
class CommandTable {
public:
    template <class F>
    CommandTable& On(int id, F handler) { return OnRange(id, id, std::move(handler)); }

    template <class F>
    CommandTable& OnRange(int first, int last, F handler) {
        m_commands.push_back({first, last, [handler](T& self, int id) {
                                  if constexpr (std::is_invocable_v<const F&, T&, int>)
                                      std::invoke(handler, self, id);
                                  else
                                      std::invoke(handler, self);
                              }});
        return *this;
    }

    template <class F>
    CommandTable& OnUpdate(int id, F handler) { return OnUpdateRange(id, id, std::move(handler)); }

    template <class F>
    CommandTable& OnUpdateRange(int first, int last, F handler) {
        m_updates.push_back({first, last, [handler](T& self, int id, CommandUi& ui) {
                                 if constexpr (std::is_invocable_v<const F&, T&, int, CommandUi&>)
                                     std::invoke(handler, self, id, ui);
                                 else if constexpr (std::is_invocable_v<const F&, T&, CommandUi&>)
                                     std::invoke(handler, self, ui);
                                 else
                                     ui.enabled = static_cast<bool>(std::invoke(handler, self));
                             }});
        return *this;
    }

    bool HasCommand(int id) const { return find(m_commands, id) != nullptr; }
    bool HasUpdate(int id) const { return find(m_updates, id) != nullptr; }

    // Runs id's command handler; false when the table has none.
    bool Run(T& self, int id) const {
        const auto* entry = find(m_commands, id);
        if (!entry) return false;
        entry->call(self, id);
        return true;
    }
    // Runs id's update handler; false when the table has none.
    bool RunUpdate(T& self, int id, CommandUi& ui) const {
        const auto* entry = find(m_updates, id);
        if (!entry) return false;
        entry->call(self, id, ui);
        return true;
    }

private:
    template <class Call>
    struct Entry {
        int first;
        int last;
        Call call;
    };
    using CommandEntry = Entry<std::function<void(T&, int)>>;
    using UpdateEntry = Entry<std::function<void(T&, int, CommandUi&)>>;

    template <class E>
    static const E* find(const std::vector<E>& entries, int id) {
        for (const E& entry : entries)
            if (id >= entry.first && id <= entry.last) return &entry;
        return nullptr;
    }

    std::vector<CommandEntry> m_commands;
    std::vector<UpdateEntry> m_updates;
};

// A CommandTarget over an object and its table, for a class that would rather hold its
// link of the route than be one.
template <class T>
class BoundCommandTable : public CommandTarget {
public:
    BoundCommandTable(T& self, const CommandTable<T>& table) : m_self(self), m_table(table) {}

    bool OnCommand(int id) override { return m_table.Run(m_self, id); }
    bool OnUpdateCommand(int id, CommandUi& ui) override {
        return m_table.RunUpdate(m_self, id, ui) || m_table.HasCommand(id);
    }
    bool RunUpdateHandler(int id, CommandUi& ui) override { return m_table.RunUpdate(m_self, id, ui); }
    bool HasCommandHandler(int id) override { return m_table.HasCommand(id); }

private:
    T& m_self;
    const CommandTable<T>& m_table;
};

// Makes T a CommandTarget through its table: T derives from CommandTableTarget<T> and
// defines `static const CommandTable<T>& Commands();`.
template <class T>
class CommandTableTarget : public CommandTarget {
public:
    bool OnCommand(int id) override { return T::Commands().Run(self(), id); }
    bool OnUpdateCommand(int id, CommandUi& ui) override {
        return T::Commands().RunUpdate(self(), id, ui) || T::Commands().HasCommand(id);
    }
    bool RunUpdateHandler(int id, CommandUi& ui) override { return T::Commands().RunUpdate(self(), id, ui); }
    bool HasCommandHandler(int id) override { return T::Commands().HasCommand(id); }

private:
    T& self() { return static_cast<T&>(*this); }
};
