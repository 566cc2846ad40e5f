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

constexpr std::u16string_view kName = u"시험필터";
constexpr std::u16string_view kStep = u"시험필터 적용";

struct Calls {
    int count = 0;
    int value = 0;
};
Calls g_calls;

// The one row a new filter needs; it blurs with the strip's value and counts its runs.
FilterEntry testRow() {
    const FilterSlider none{u"미지정", 0, 0, -1};
    return {kName,
            -1,
            kStep,
            FilterAsk::Strip,
            {{{u"세기", 1, 5, 3}, none, none}},
            [](CVemoDoc& doc, int value, int, int) {
                ++g_calls.count;
                g_calls.value = value;
                doc.ApplyBlur(value);
            }};
}

// Adds the row for one test and takes it out again.
struct AddedFilter {
    AddedFilter() { added = AddFilter(testRow()); }
    ~AddedFilter() { RemoveFilter(kName); }
    bool added = false;
};

class RegistryStripFrame : public FakeFrame {
public:
    DialogServices& GetDialogs() override { return program; }
    ProgramDialogs program;
};

} // namespace

TEST(FilterRegistry, AnAddedRowIsListedRunsFromTheStripAndNamesItsStep) {
    TestApplication();
    g_calls = {};
    AddedFilter filter;
    ASSERT_TRUE(filter.added);
    EXPECT_FALSE(AddFilter(testRow())) << "a name is taken once";

    // The dialog bar's list shows it after the program's own filters.
    FakeFrame barFrame;
    CommandRouter router;
    DlgBar_Thrs bar(barFrame, router);
    bar.Create(QFont(), QFont());
    ASSERT_EQ(bar.m_cbFilter->count(), kFilterListCount + 1);
    EXPECT_EQ(bar.m_cbFilter->itemText(kFilterListCount), u"시험필터");

    // Chosen there, the strip asks for its value within its range and the document runs it.
    RegistryStripFrame frame;
    FakeView view;
    CVemoDoc doc(frame);
    frame.activeView = &view;
    view.document = &doc;
    frame.m_bDocOpened = true;
    ASSERT_TRUE(MakeBlankDocument(doc, frame, 24, 20, 0x808080));
    PaintNoise(doc.m_state.layers[0], 5);
    doc.CommitLayer(0);
    frame.filterListText = std::u16string(kName);
    QString label, shown;
    int minimum = 0, maximum = 0;
    QTimer::singleShot(0, [&] {
        auto* strip = qobject_cast<CDlg_Thrs*>(QApplication::activeModalWidget());
        if (!strip) return;
        label = strip->m_stLabel[0]->text();
        shown = strip->m_editValue[0]->text();
        minimum = strip->m_slider[0]->minimum();
        maximum = strip->m_slider[0]->maximum();
        strip->m_editValue[0]->setText(QStringLiteral("9")); // held to 5
        strip->m_btnRun->click();
        strip->m_btnClose->click();
    });
    doc.OnFilterDialog();
    EXPECT_EQ(label, u"세기(1‥5)");
    EXPECT_EQ(shown, u"3");
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 5);
    EXPECT_EQ(g_calls.count, 1);
    EXPECT_EQ(g_calls.value, 5);
    ASSERT_EQ(doc.History().Position(), 1);
    EXPECT_EQ(doc.StepName(1), kStep);
}

TEST(FilterRegistry, RemovingARowTakesItOffTheList) {
    {
        AddedFilter filter;
        ASSERT_TRUE(filter.added);
        EXPECT_NE(FindFilter(kName), nullptr);
    }
    EXPECT_EQ(FindFilter(kName), nullptr);
    EXPECT_EQ(FilterListNames().size(), size_t(kFilterListCount));
    const auto& names = FilterListNames();
    EXPECT_EQ(std::find(names.begin(), names.end(), kName), names.end());
}

TEST(FilterRegistry, EveryRowHasARoutineAndAHistoryName) {
    for (const FilterEntry* filter : Filters()) {
        SCOPED_TRACE(Utf16ToUtf8(std::u16string(filter->name)));
        EXPECT_NE(filter->run, nullptr);
        EXPECT_EQ(filter->undoName, filter->name)
            << "the program's own steps bear the filter's name";
    }
}
