/*
 * Checks that Qt's own dialogs and the program's question boxes show Korean button and label texts
 * under a locale that is not Korean. The fixture sets the locale, installs the translator and
 * takes it out again after each test. One test reads the widgets of dialogs that are never shown;
 * the other runs real modal boxes and answers them from a timer.
 */
#include "QtTestApp.h"

#include "platform/qt/QtPrompter.h"
#include "platform/qt/QtTranslations.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Looks for one precomposed Hangul syllable, U+AC00 to U+D7A3. 예 is U+C608 and counts; Latin text
// and an empty string give false.
bool hasHangul(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3) return true;
    return false;
}

// Qt's Korean texts for as long as the test runs, whatever the system locale says.
class TranslationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set ahead of TestApplication, so that an application created by that call already starts
        // under this locale.
        setenv("LANG", "C.UTF-8", 1);
        TestApplication();
        translator = InstallKoreanQtTranslations();
        ASSERT_NE(translator, nullptr) << "qt6-translations-l10n is missing";
    }
    void TearDown() override {
        // An installed translator acts on the whole application, so it is taken out before it is
        // deleted and does not reach later tests.
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    QTranslator* translator = nullptr;
};

TEST_F(TranslationsTest, QtsOwnDialogsSpeakKoreanUnderAnEnglishLocale) {
    EXPECT_EQ(InstallKoreanQtTranslations(), translator); // a second call adds nothing

    QMessageBox box(QMessageBox::Question, QString(), u"?"_qs,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    for (auto which : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
        const QString text = box.button(which)->text();
        EXPECT_TRUE(hasHangul(text)) << text.toStdString();
    }

    QFileDialog files;
    // Makes Qt build the dialog from its own widgets; a native one would have no labels to find
    // among the children.
    files.setOption(QFileDialog::DontUseNativeDialog);
    bool lookIn = false;
    for (const QLabel* label : files.findChildren<QLabel*>()) {
        EXPECT_NE(label->text(), u"Look in:"_qs);
        lookIn = lookIn || (label->objectName() == u"lookInLabel"_qs && hasHangul(label->text()));
    }
    // Makes sure the label was really met; the loop alone would also pass if no label were found.
    EXPECT_TRUE(lookIn);
}

TEST_F(TranslationsTest, QuestionBoxesCarryTheKoreanSystemsButtonTexts) {
    struct Case {
        Prompter::Buttons buttons;
        std::vector<QString> texts; // in the box's order of standard buttons
        Prompter::Answer answer;
    } cases[] = {
        {Prompter::kButtonsOk, {u"확인"_qs}, Prompter::kAnswerOk},
        {Prompter::kButtonsYesNo, {u"예"_qs, u"아니요"_qs}, Prompter::kAnswerNo},
        {Prompter::kButtonsYesNoCancel,
         {u"예"_qs, u"아니요"_qs, u"취소"_qs},
         Prompter::kAnswerCancel},
    };
    for (const Case& c : cases) {
        std::vector<QString> seen;
        // Queued before ShowMessage blocks, so it runs inside the box's own event loop, when the
        // box is the active modal widget. The captured locals are still alive then, because
        // ShowMessage is called from the same round.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), u"Brisca"_qs);
            for (QAbstractButton* button : box->buttons())
                seen.push_back(button->text());
            // The last button: OK, No or Cancel.
            const QMessageBox::StandardButton last =
                c.answer == Prompter::kAnswerOk   ? QMessageBox::Ok
                : c.answer == Prompter::kAnswerNo ? QMessageBox::No
                                                  : QMessageBox::Cancel;
            // The click closes the box and lets ShowMessage return the answer that belongs to this
            // button.
            box->button(last)->click();
        });
        EXPECT_EQ(QtPrompter().ShowMessage(u"질문", c.buttons), c.answer);
        // Both lists are sorted, so the comparison does not depend on the order in which the box
        // lists its buttons.
        std::sort(seen.begin(), seen.end());
        std::vector<QString> expected = c.texts;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(seen, expected);
    }
}

} // namespace
