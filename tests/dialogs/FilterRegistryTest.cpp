/*
 * Follows one filter row from the dialog bar's list through the strip to the layer bytes and the
 * history step, and checks each row for a routine and a step name. The expected picture comes from
 * a twin document that holds the same noise and is blurred directly, with no strip involved. The
 * script that works the strip is queued before the command that opens it.
 */
#include "DocumentFakes.h"
#include "QtTestApp.h"
#include "TestSupport.h"

#include "dialogs/EffectStrip.h"
#include "dialogs/ProgramDialogs.h"
#include "document/FilterTable.h"
#include "platform/Utf.h"
#include "shell/CommandRouter.h"
#include "shell/qt/DialogBar.h"
#include "shell/qt/ShadeButton.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A program filter that the strip asks one value for: "흐림" from 1 to 9, 4 at first.
constexpr std::u16string_view kName = u"흐리게";

class RegistryStripFrame : public FakeFrame {
public:
    DialogServices& GetDialogs() override { return program; }
    ProgramDialogs program;
};

} // namespace

TEST(FilterRegistry, AListedRowRunsFromTheStripWithItsRangeAndNamesItsStep) {
    TestApplication();
    const FilterEntry* row = FindFilter(kName);
    ASSERT_NE(row, nullptr);

    // The dialog bar's list shows the listed rows in the registry's order.
    FakeFrame barFrame;
    CommandRouter router;
    DlgBar_Thrs bar({.settings = barFrame, .tools = barFrame, .windows = barFrame}, router);
    bar.Create(QFont(), QFont());
    const auto& names = FilterListNames();
    ASSERT_EQ(bar.m_cbFilter->count(), kFilterListCount);
    const auto listed = std::find(names.begin(), names.end(), kName);
    ASSERT_NE(listed, names.end());
    // The position in the registry is also the position in the combo box, so a list sorted on its
    // own would fail here.
    EXPECT_EQ(bar.m_cbFilter->itemText(int(listed - names.begin())), u"흐리게");

    // Chosen there, the strip asks for its value within the row's range and the document runs
    // the row's routine with the value held to it.
    RegistryStripFrame frame;
    FakeView view;
    CVemoDoc doc(frame.DocumentRoles());
    frame.activeView = &view;
    view.document = &doc;
    frame.m_bDocOpened = true;
    ASSERT_TRUE(MakeBlankDocument(doc, frame, 24, 20, 0x808080));
    PaintNoise(DocumentFixture::State(doc).layers[0], 5);
    doc.CommitLayer(0);
    FakeFrame twinFrame;
    CVemoDoc twin(twinFrame.DocumentRoles());
    ASSERT_TRUE(MakeBlankDocument(twin, twinFrame, 24, 20, 0x808080));
    PaintNoise(DocumentFixture::State(twin).layers[0], 5);
    twin.CommitLayer(0);
    // Takes the top of the range from the row, so the twin follows the table if the range changes.
    twin.ApplyBlur(row->sliders[0].maximum);

    frame.filterListText = std::u16string(kName);
    QString label, shown;
    int minimum = 0, maximum = 0;
    // Runs inside the strip's modal loop. It only copies values out; they are compared after the
    // command has returned.
    QTimer::singleShot(0, [&] {
        auto* strip = qobject_cast<CDlg_Thrs*>(QApplication::activeModalWidget());
        if (!strip) return;
        label = strip->m_stLabel[0]->text();
        shown = strip->m_editValue[0]->text();
        minimum = strip->m_slider[0]->minimum();
        maximum = strip->m_slider[0]->maximum();
        strip->m_editValue[0]->setText(QStringLiteral("30")); // held to 9
        strip->m_btnRun->click();
        // Close, not Escape: Escape would take the run back and leave no step to look at.
        strip->m_btnClose->click();
    });
    doc.OnFilterDialog();
    EXPECT_EQ(label, u"흐림(1‥9)");
    EXPECT_EQ(shown, u"4");
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 9);
    ASSERT_EQ(doc.History().Position(), 1);
    EXPECT_EQ(doc.StepName(1), row->undoName);
    const LayerRecord& ran = doc.State().layers[0];
    const LayerRecord& expected = twin.State().layers[0];
    // Must hold before the comparison below, which reads as many bytes from the twin as this layer
    // has.
    ASSERT_EQ(ran.colourBytes, expected.colourBytes);
    EXPECT_TRUE(std::equal(ran.colourRows.get(), ran.colourRows.get() + ran.colourBytes,
                           expected.colourRows.get()))
        << "the routine ran with the value held to the slider's top";
}

TEST(FilterRegistry, EveryRowHasARoutineAndAHistoryName) {
    for (const FilterEntry* filter : Filters()) {
        SCOPED_TRACE(Utf16ToUtf8(std::u16string(filter->name)));
        // A row without a routine could be listed and chosen but would have nothing to run.
        EXPECT_NE(filter->run, nullptr);
        EXPECT_EQ(filter->undoName, filter->name)
            << "the program's own steps bear the filter's name";
    }
}
