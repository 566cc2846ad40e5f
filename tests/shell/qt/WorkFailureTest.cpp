// Whatever fails in a long work ends that command as a refused one: a thread the system will
// not start, an exception of any kind on the worker or in the work's end, a routine that
// answers false or runs out of memory. The picture and its history stay as they were, the
// person is told, and the program goes on.

#include "AppFakes.h"
#include "BmpFixture.h"
#include "EventWaits.h"
#include "FailingAllocations.h"
#include "FrameStandIns.h"
#include "ProgramTest.h"

#include "document/FilterTable.h"
#include "document/VemoDoc.h"
#include "image/LayerStack.h"
#include "platform/qt/QtText.h"
#include "res/DocumentTexts.h"
#include "shell/qt/DialogBar.h"
#include "shell/qt/WindowWork.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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

// The filter strip as a person uses it: one run with the sliders where they start, then
// the strip's close with the run kept.
class StripRunDialogs : public CancelledDialogs {
public:
    explicit StripRunDialogs(std::function<bool()> waitForWork) : m_wait(std::move(waitForWork)) {}
    bool RunFilterDialog(CVemoDoc& doc, const FilterEntry* filter, const std::u16string&) override {
        if (!filter) return false;
        int values[3] = {};
        for (int i = 0; i < 3; ++i)
            if (filter->sliders[size_t(i)].Enabled())
                values[i] = filter->sliders[size_t(i)].defaultValue;
        doc.ApplyFilter(*filter, values[0], values[1], values[2]);
        return m_wait();
    }
    std::optional<BrightnessContrast> RunBrightnessContrastDialog(CVemoDoc&) override {
        return BrightnessContrast{30, -40, false};
    }

private:
    std::function<bool()> m_wait;
};

class WorkFailures : public ProgramTest {
protected:
    void SetUp() override {
        AppParts parts = QuietParts();
        m_prompter = Install<ScriptedPrompter>(parts.frame.prompter);
        parts.frame.dialogs = std::make_unique<StripRunDialogs>([this] { return waitForWork(); });
        ASSERT_NO_FATAL_FAILURE(StartProgram(std::move(parts)));
        std::vector<uint8_t> photo = BmpFile(kWidth, kHeight);
        for (size_t i = 54; i < photo.size(); ++i)
            photo[i] = uint8_t((uint32_t(i) * 2654435761u) >> 13);
        WriteFileBytes(m_home.File("photo.bmp"), photo);
    }
    // The work's end reaches the window as a queued call, which alone is let through: the
    // window system's events wait, since Qt's own handling of them allocates too, and does
    // not take a refusal well.
    bool waitForWork() {
        while (frame->LongWorkRunning()) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::u16string path(const std::string& name) {
        return ToU16String(QString::fromStdString(m_home.File(name)));
    }
    // Every layer's planes in the order, and the history's steps.
    static size_t pictureAndHistory(const CVemoDoc& doc) {
        return std::hash<std::string>()(pictureAndHistoryBytes(doc));
    }
    static std::string pictureAndHistoryBytes(const CVemoDoc& doc) {
        std::string out;
        for (int layer = doc.HeadLayer(); LayerStack::IsValidLayer(layer);
             layer = doc.State().layers[layer].NextLayer()) {
            const LayerRecord& r = doc.State().layers[layer];
            out += "layer " + std::to_string(layer) + " " + std::to_string(r.width) + "x" +
                   std::to_string(r.height) + "\n";
            out.append(reinterpret_cast<const char*>(r.colourRows.get()), size_t(r.colourBytes));
            out.append(reinterpret_cast<const char*>(r.alphaPlane.get()), size_t(r.alphaBytes));
        }
        out += "\ncanvas " + std::to_string(doc.State().canvasWidth) + "x" +
               std::to_string(doc.State().canvasHeight);
        for (int p = 0; p <= doc.History().Position(); ++p)
            out += "\nstep " + ToQString(std::u16string(doc.History().Step(p).name)).toStdString();
        return out;
    }
    // A message that says the memory ran out: the frame's, or a routine's with its reason.
    static bool namesMemory(const std::u16string& text) {
        const std::u16string_view short_ = DocumentText::kNotEnoughMemory.substr(
            0, DocumentText::kNotEnoughMemory.find(u'\n'));
        return text.find(DocumentText::kOutOfMemory) != std::u16string::npos ||
               text.find(short_) != std::u16string::npos ||
               text.find(u"can't allocate memory") != std::u16string::npos;
    }

    static constexpr int kWidth = 800, kHeight = 600;
    ScriptedPrompter* m_prompter = nullptr;
};

// Every command whose work runs on the worker, with the allocations of a row's size and up refused: each either makes its picture and step,
// or leaves the picture and history as they were and says the memory ran out; none records a
// step that changed nothing.
TEST_F(WorkFailures, EveryCommandWithoutMemoryLeavesThePictureAndHistoryAndSaysSo) {
    struct Case {
        std::string name;
        std::function<void(CVemoDoc&)> prepare;
        std::function<void(CVemoDoc&)> run;
    };
    std::vector<Case> cases;
    for (std::u16string_view name : FilterListNames()) {
        if (name == kThresholdFilter) continue;
        cases.push_back({ToQString(std::u16string(name)).toStdString(), nullptr,
                         [this, name](CVemoDoc& d) {
                             frame->GetDlgBar()->m_cbFilter->setCurrentText(
                                 ToQString(std::u16string(name)));
                             d.OnFilterDialog();
                         }});
    }
    cases.push_back({"brightness and contrast OK", nullptr,
                     [](CVemoDoc& d) { d.DoBrightnessContrast(30, -40); }});
    cases.push_back({"image size", nullptr,
                     [](CVemoDoc& d) { d.ApplyImageSize(96, 2 * kWidth, 2 * kHeight); }});
    cases.push_back({"duplicate layer", nullptr, [](CVemoDoc& d) { d.DuplicateLayer(); }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVemoDoc* doc = frame->Documents().OpenDocumentFile(path("photo.bmp"));
        ASSERT_NE(doc, nullptr);
        if (c.prepare) {
            c.prepare(*doc);
            ASSERT_TRUE(waitForWork());
        }
        const size_t before = pictureAndHistory(*doc);
        m_prompter->messages.clear();
        int refused = 0;
        {
            // A row of the picture's pixels as words and up: less than any plane, more than
            // the window system's events take.
            const FailingAllocations fail(kWidth * 4);
            c.run(*doc);
            ASSERT_TRUE(waitForWork());
            refused = fail.Refused();
        }
        // Made, recorded and silent; or refused, unchanged and said so.
        if (m_prompter->messages.empty()) {
            EXPECT_NE(pictureAndHistory(*doc), before) << refused << " refused";
        } else {
            EXPECT_GT(refused, 0);
            EXPECT_EQ(pictureAndHistory(*doc), before);
            for (const std::u16string& text : m_prompter->messages)
                EXPECT_TRUE(namesMemory(text)) << ToQString(text).toStdString();
        }
        // The command runs in full once the memory is there.
        m_prompter->messages.clear();
        c.run(*doc);
        ASSERT_TRUE(waitForWork());
        EXPECT_TRUE(m_prompter->messages.empty());
        EXPECT_NE(pictureAndHistory(*doc), before);
        doc->SetModifiedFlag(false);
        frame->Documents().CloseDocument(*doc);
    }
}

} // namespace
