// Which class of the running program handles a command: the first link of the route (view,
// document, child frame, main frame, application) whose table has it.

#include "BmpFixture.h"
#include "ProgramTest.h"

#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/CommandTables.h"
#include "shell/CommandTarget.h"
#include "shell/qt/DocManager.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

enum Link { kView, kDocument, kChildFrame, kMainFrame, kApplication, kNobody };

void commandIds(std::span<const MenuItem> items, std::vector<int>& out) {
    for (const MenuItem& item : items) {
        if (item.kind == MenuItemKind::Command) out.push_back(item.id);
        if (item.kind == MenuItemKind::Popup) commandIds(item.items, out);
    }
}

class CommandOwners : public ProgramTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartProgram(QuietParts()));
        const std::string path = m_home.File("photo.bmp");
        WriteFileBytes(path, BmpFile(8, 6));
        ASSERT_NE(frame->Documents().OpenDocumentFile(ToU16String(QString::fromStdString(path))),
                  nullptr);
    }
    // The link that runs id, kNobody when none of them has a handler for it.
    Link owner(int id) {
        const std::vector<CommandTarget*> route = frame->CommandRoute();
        EXPECT_EQ(route.size(), size_t(kNobody)) << "a document window is open";
        for (size_t i = 0; i < route.size(); ++i)
            if (route[i]->HasCommandHandler(id)) return Link(i);
        return kNobody;
    }
};

TEST_F(CommandOwners, EveryMenuAndAcceleratorCommandHasAHandler) {
    std::vector<int> ids;
    for (int menuId : {MenuId::kMain, MenuId::kViewPopup, MenuId::kLayerPopup})
        commandIds(MenuResource(menuId), ids);
    for (const Accelerator& a : Accelerators())
        ids.push_back(a.id);
    ASSERT_FALSE(ids.empty());
    for (int id : ids) {
        // The recent files run through the application's menu actions, by their place in
        // the list (the application tests open them).
        if (id >= Cmd::kRecentFileFirst && id <= Cmd::kRecentFileLast) continue;
        EXPECT_NE(owner(id), kNobody) << id;
    }
}

TEST_F(CommandOwners, EachCommandRunsInItsClass) {
    struct Case {
        int id;
        Link link;
    };
    const Case cases[] = {
        {Cmd::kAppAbout, kApplication},    {Cmd::kFileNew, kApplication},
        {Cmd::kAppExit, kApplication},     {Cmd::kImageResize, kApplication},
        {Cmd::kSettings, kMainFrame},      {Cmd::kViewLayerPanel, kMainFrame},
        {Cmd::kWindowCascade, kMainFrame}, {Cmd::kFilePrint, kView},
        {Cmd::kFileSave, kDocument},
    };
    for (const Case& c : cases)
        EXPECT_EQ(owner(c.id), c.link) << c.id;
    EXPECT_EQ(owner(Cmd::kRecentFileLast + 1), kNobody); // past the last recent file
}

} // namespace
