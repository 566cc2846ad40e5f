// A window's own event handler that runs out of memory, in the running program: the event
// ends, the person is told, and the program and its pictures go on.

#include "ProgramTest.h"

#include "res/DocumentTexts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

// A control whose handler for one kind of event fails as an allocation does.
class ShortOfMemoryWidget : public QWidget {
public:
    static QEvent::Type Kind() {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    int handled = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == Kind() || event->type() == QEvent::Paint) {
            ++handled;
            throw std::bad_alloc();
        }
        return QWidget::event(event);
    }
};

class EventMemory : public ProgramTest {
protected:
    void SetUp() override {
        AppParts parts = QuietParts();
        auto prompts = std::make_unique<ScriptedPrompter>();
        prompter = prompts.get();
        parts.frame.prompter = std::move(prompts);
        ASSERT_NO_FATAL_FAILURE(StartProgram(std::move(parts)));
    }
    size_t toldOutOfMemory() const {
        size_t told = 0;
        for (const std::u16string& text : prompter->messages)
            told += text == DocumentText::kOutOfMemory;
        return told;
    }
    ScriptedPrompter* prompter = nullptr;
};

TEST_F(EventMemory, AHandlerThatRunsOutEndsItsEventAndTheProgramGoesOn) {
    CVemoDoc* doc = NewPicture(64, 48);
    ASSERT_NE(doc, nullptr);
    ShortOfMemoryWidget widget;
    // Sent and posted events both pass the application; each failure is told once.
    QEvent sent(ShortOfMemoryWidget::Kind());
    EXPECT_TRUE(QCoreApplication::sendEvent(&widget, &sent));
    QCoreApplication::postEvent(&widget, new QEvent(ShortOfMemoryWidget::Kind()));
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.handled, 2);
    EXPECT_EQ(toldOutOfMemory(), 2u);
    // A paint that runs out says nothing: a message over it would only paint again.
    QEvent paint(QEvent::Paint);
    QCoreApplication::sendEvent(&widget, &paint);
    EXPECT_EQ(widget.handled, 3);
    EXPECT_EQ(toldOutOfMemory(), 2u);
    // The picture is still there and takes its commands.
    EXPECT_EQ(frame->GetActiveVemoDoc(), doc);
    EXPECT_EQ(frame->Documents().Documents().size(), 1u);
}

} // namespace
