// Whatever fails in a long work ends that command as a refused one: a thread the system will
// not start, an exception of any kind on the worker or in the work's end. The person is told,
// and the program goes on.

#include "EventWaits.h"
#include "QtTestApp.h"

#include "shell/qt/WindowWork.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

bool waitForDone(const std::function<bool()>& done) {
    return WaitUntil(done);
}

// Whatever fails, the work ends clean: its done hears of the failure, the person is told the
// reason once, the window lets go, what waited runs, and the next work starts.
TEST(WindowWork, AnyFailureEndsTheWorkCleanAndTellsItsReason) {
    TestApplication();
    enum Where { kStart, kWork, kDone };
    const std::system_error ioError(std::make_error_code(std::errc::io_error), "read");
    const std::string ioFailure = std::string("failed: ") + ioError.what();
    struct Case {
        const char* name;
        Where where;
        std::function<void()> fail;
        const char* told;
    };
    const Case cases[] = {
        {"no thread", kStart,
         [] {
             throw std::system_error(
                 std::make_error_code(std::errc::resource_unavailable_try_again));
         },
         "failed"},
        {"length_error on the worker", kWork, [] { throw std::length_error("too long"); },
         "failed: too long"},
        {"system_error on the worker", kWork, [&] { throw ioError; },
         ioFailure.c_str()},
        {"runtime_error on the worker", kWork, [] { throw std::runtime_error("broken"); },
         "failed: broken"},
        {"no memory on the worker", kWork, [] { throw std::bad_alloc(); }, "out of memory"},
        {"length_error in the done", kDone, [] { throw std::length_error("too long"); },
         "failed: too long"},
        {"runtime_error in the done", kDone, [] { throw std::runtime_error("broken"); },
         "failed: broken"},
        {"no memory in the done", kDone, [] { throw std::bad_alloc(); }, "out of memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool refuseThreads = c.where == kStart;
        WindowWork work([&](std::function<void()> body) {
            if (refuseThreads) c.fail();
            return std::thread(std::move(body));
        });
        std::vector<std::string> order;
        work.SetOutOfMemory([&] { order.push_back("out of memory"); });
        work.SetFailed([&](const std::string& why) {
            // The system's text for a thread it would not start is its own.
            order.push_back(c.where == kStart ? std::string("failed") : "failed: " + why);
        });
        int ends = 0;
        QObject::connect(&work, &WindowWork::Ended, [&] { ++ends; });
        bool ran = false;
        ASSERT_TRUE(work.Start(
            [&](ProgressSink*) {
                ran = true;
                if (c.where == kWork) c.fail();
                return true;
            },
            [&](bool made) {
                order.push_back(made ? "made" : "not made");
                // A request that came after the work waits for its end.
                work.AfterWork([&] { order.push_back("after"); });
                if (c.where == kDone) c.fail();
            },
            nullptr));
        ASSERT_TRUE(waitForDone([&] { return !work.Holding(); }));
        EXPECT_EQ(ran, c.where != kStart);
        const char* made = c.where == kDone ? "made" : "not made";
        EXPECT_EQ(order, (std::vector<std::string>{made, c.told, "after"}));
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The next work runs and ends as made.
        refuseThreads = false;
        bool next = false;
        ASSERT_TRUE(work.Start([](ProgressSink*) { return true; }, [&](bool m) { next = m; },
                               nullptr));
        ASSERT_TRUE(waitForDone([&] { return !work.Holding(); }));
        EXPECT_TRUE(next);
        EXPECT_EQ(ends, 2);
    }
}

} // namespace
