/*
 * Runs the whole program with fake surroundings and checks its layer panel: the rows of layers,
 * scrolling, blend and transparency controls, dragging, keys and the history page. A test changes
 * a document through the panel, a command or its raw state, lets the event loop and the row layout
 * run, and then compares the rows with the document. HideLayerRows asks for the rows to be built
 * anew, and the layout that follows fills them. Some commands work on another thread, so tests
 * wait for that work to end before reading the document. Further tests hold a worker back on
 * purpose to see that the panel leaves the document alone meanwhile.
 */
#include "dialogs/LayerDialog.h"
#include "EventWaits.h"
#include "LongWorkWait.h"
#include "dialogs/LayerDialogs.h"
#include "dialogs/ProgramDialogs.h"
#include "dialogs/ProgramPanels.h"
#include "dialogs/TextDialog.h"
#include "res/ResourceIds.h"

#include "AppFakes.h"
#include "CraftedLinks.h"
#include "ProgramPanelFakes.h"
#include "ProgramTest.h"
#include "QtTestApp.h"
#include "TestSupport.h"
#include "document/VemoDoc.h"
#include "image/LayerStack.h"
#include "platform/Surface.h"
#include "platform/Utf.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/ControlIds.h"
#include "res/DialogIds.h"
#include "shell/Settings.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/ProgramParts.h"
#include "shell/qt/ShadeButton.h"
#include "shell/qt/VemoView.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using LayerRows::RowTop;

// The program as a user starts it, with a scripted prompter and clipboard, and no network.
class LayerPanelTest : public ProgramTest {
protected:
    // The parts are filled in before StartProgram takes them over, which is why the clipboard's
    // address is saved before the move. The prompter writes its messages into this fixture's list.
    // The command hook records each id the panel sends and still passes it to the frame, so
    // commands really run.
    void SetUp() override {
        AppParts parts = QuietParts();
        parts.frame.panels = ProgramPanelsWithFakeMovieWindows();
        if (programDialogs) parts.frame.dialogs = std::make_unique<ProgramDialogs>();
        auto prompter = std::make_unique<ScriptedPrompter>();
        prompter->log = &messages;
        parts.frame.prompter = std::move(prompter);
        auto clipboard = std::make_unique<FakeAppClipboard>();
        m_clipboard = clipboard.get();
        parts.frame.clipboard = std::move(clipboard);
        ASSERT_NO_FATAL_FAILURE(StartProgram(std::move(parts)));
        panel = dynamic_cast<CDlg_Layer*>(frame->GetLayerPanel());
        ASSERT_NE(panel, nullptr);
        panel->commandHook = [this](int id) {
            commands.push_back(id);
            return frame->ExecuteCommand(id);
        };
    }

    // The new document takes its size from the frame's fields, so they are set first. Rows are
    // laid out before returning, so a test can read them at once.
    CVemoDoc* newDocument(int width = 640, int height = 480) {
        frame->m_nNewWidth = width;
        frame->m_nNewHeight = height;
        frame->m_nNewImageMode = 0;
        CVemoDoc* doc = frame->Documents().OpenNewDocument();
        layout();
        return doc;
    }
    // Adds count raster layers after the last one.
    static void addLayers(CVemoDoc& doc, int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(doc.AddLayer(doc.Layers().GetLastLayer()));
    }
    // Switches documents the way a click on a subwindow would, then lays the rows out for the one
    // now active.
    void activate(CVemoDoc& doc) {
        frame->GetMdiArea().setActiveSubWindow(frame->Documents().Children(doc).front());
        layout();
    }
    void setClientHeight(int height) {
        panel->resize(260, height);
        layout();
    }
    // Pending events run first, so that layouts and repaints already asked for are done; then the
    // rows are laid out at once instead of at a later turn of the loop.
    void layout() {
        QCoreApplication::processEvents();
        panel->LayOutRows();
    }
    // Texts of the rows that hold a layer, from the top down. Empty rows are skipped, so the
    // length also tells how many rows are filled.
    std::vector<QString> numbers() const {
        std::vector<QString> shown;
        for (int i = 0; i < panel->VisibleRows(); ++i)
            if (panel->RowAt(i).layer != kNoLayer) shown.push_back(panel->RowAt(i).number->text());
        return shown;
    }
    static QPoint inFrame(int row) { return QPoint(150, RowTop(row) + 30); }
    void press(int row) { QTest::mousePress(panel, Qt::LeftButton, {}, inFrame(row)); }
    void release(int row) { QTest::mouseRelease(panel, Qt::LeftButton, {}, inFrame(row)); }
    // No move event is sent between the two: the exchange of rows happens on the release. With
    // from equal to to this is a plain click on a row.
    void drag(int from, int to) {
        press(from);
        release(to);
        layout();
    }
    // Lists the layers' slots in stack order. A slot is the index into State().layers; it is not
    // the position that a row shows, and after an exchange the two differ.
    static std::vector<int> order(CVemoDoc& doc) {
        std::vector<int> list;
        for (int i = 0; i < doc.GetLayerCount(); ++i)
            list.push_back(doc.Layers().GetLayerAt(i));
        return list;
    }

    // Set in the constructor of a derived fixture, since SetUp reads it.
    bool programDialogs = false;
    FakeAppClipboard* m_clipboard = nullptr;
    CDlg_Layer* panel = nullptr;
    std::vector<std::u16string> messages;
    std::vector<int> commands;
};

// OnViewLayerPanel toggles the panel. Hiding and closing keep the same object and its place, and
// showing it corrects a place beyond the edge of the screen.
TEST_F(LayerPanelTest, ExistsOnceHiddenAndKeepsItsPlace) {
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("      레이어창"));
    frame->OnViewLayerPanel();
    EXPECT_TRUE(panel->isVisible());
    // A place on the screen (one past its edge is brought back when the panel shows).
    panel->move(panel->pos() + QPoint(-17, 9));
    const Rect moved = CMainFrame::WindowRect(panel);
    EXPECT_EQ(frame->m_rcLayerPanel.left, moved.left);
    frame->OnViewLayerPanel();
    EXPECT_FALSE(panel->isVisible());
    frame->OnViewLayerPanel();
    EXPECT_EQ(CMainFrame::WindowRect(panel).left, moved.left);
    EXPECT_EQ(CMainFrame::WindowRect(panel).top, moved.top);
    frame->OnViewLayerPanel();
    panel->move(panel->pos() + QPoint(400, 0));
    frame->OnViewLayerPanel();
    const QRect screen = panel->screen()->availableGeometry();
    // QRect::right() is left + width - 1, the last column inside, whereas the right of a Rect is
    // one past it; hence the + 1.
    EXPECT_LE(CMainFrame::WindowRect(panel).right, screen.right() + 1) << "back on the screen";
    panel->close();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(frame->GetLayerPanel(), static_cast<LayerPanel*>(panel));
    // Opening a picture shows it again.
    newDocument();
    EXPECT_TRUE(panel->isVisible());
}

// A row takes 65 pixels: going from 190 to 255, or from 780 to 845, adds one, while 280 shows no
// more than 255. At 65 and 130 not a single row fits.
TEST_F(LayerPanelTest, RowsFollowTheClientHeight) {
    newDocument();
    const struct {
        int height, rows;
    } cases[] = {{65, 0}, {130, 0}, {190, 1}, {255, 2}, {280, 2}, {780, 10}, {845, 11}, {900, 11}};
    for (const auto& c : cases) {
        setClientHeight(c.height);
        EXPECT_EQ(panel->VisibleRows(), c.rows) << c.height;
    }
}

TEST_F(LayerPanelTest, RowsScrollByTheBarAndTheWheelInEverySize) {
    CVemoDoc& doc = *newDocument();
    // Six layers that came without the panel's own add button, the first one current.
    addLayers(doc, 5);
    // Rows are scrolled to keep the current layer in sight, so the head is made current to start
    // the list at number 0.
    ASSERT_TRUE(doc.SetCurrentLayer(doc.HeadLayer()));
    QScrollBar* bar = panel->ScrollBar();
    // The pixel delta is left empty, so the panel sees just the angle: 120 is one notch, and a
    // negative value turns towards the user.
    auto wheel = [this](QWidget* over, int delta) {
        QWheelEvent turn(QPointF(5, 5), over->mapToGlobal(QPointF(5, 5)), QPoint(),
                         QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &turn);
        layout();
    };
    // The start, the short and the tall panel, and a low one.
    for (int height : {280, 385, 500, 200}) {
        setClientHeight(height);
        ASSERT_LT(panel->VisibleRows(), 6) << height;
        EXPECT_FALSE(bar->isHidden()) << height;
        // The maximum equals the layer count, 6, although the last layer is number 5.
        EXPECT_EQ(bar->maximum(), 6) << height;
        ASSERT_EQ(numbers().front(), QStringLiteral("0")) << height;
        // A notch towards oneself: one layer down; back: the head again. (Only a turn
        // from the system travels from a row up to the panel.)
        wheel(panel, -120);
        EXPECT_EQ(numbers().front(), QStringLiteral("1")) << height;
        EXPECT_EQ(bar->value(), 1) << height;
        // Half a notch has to be remembered: 60 moves nothing, and the second 60 completes the
        // step back to the head.
        wheel(panel, 60);
        EXPECT_EQ(numbers().front(), QStringLiteral("1")) << "half a notch waits";
        wheel(panel, 60);
        EXPECT_EQ(numbers().front(), QStringLiteral("0")) << height;
    }
    // Every layer in its row: nothing to scroll.
    setClientHeight(845);
    EXPECT_TRUE(bar->isHidden());
    wheel(panel, -120);
    EXPECT_EQ(numbers().front(), QStringLiteral("0"));
    // The history page has a list of its own.
    setClientHeight(280);
    EXPECT_FALSE(bar->isHidden());
    panel->Tabs()->setCurrentIndex(1);
    layout();
    EXPECT_TRUE(bar->isHidden());
}

// Layers get their names, kinds and texts straight in the state, and the rows are then checked
// against them. The kind goes before the name: a floating layer shows its own label although it
// carries a reserved bracketed name.
TEST_F(LayerPanelTest, RowsShowLabelsIconsAndTheCurrentMark) {
    CVemoDoc& doc = *newDocument();
    setClientHeight(845);
    addLayers(doc, 4);
    const std::vector<int> list = order(doc);
    auto name = [&](int position, std::u16string_view text) {
        LayerRecord& r = DocumentFixture::State(doc).layers[size_t(list[size_t(position)])];
        // Cleared first, so that a shorter name leaves no tail of the old one and stays terminated
        // by zero.
        std::fill(std::begin(r.name), std::end(r.name), u'\0');
        std::copy(text.begin(), text.end(), r.name);
        return &r;
    };
    name(0, u"배경영상");
    // The label keeps the first six of these nine characters.
    name(1, u"아홉글자의이름이다")->visible = 0;
    LayerRecord* text = name(2, u"가나");
    text->kind = kLayerText;
    const std::u16string words = u"하나둘셋넷다섯";
    // The buffer has no terminating zero; textLength alone says where the text ends. The row shows
    // the first five of the seven characters.
    text->textLength = int32_t(words.size());
    text->textBuffer = std::make_unique<char16_t[]>(words.size());
    std::copy(words.begin(), words.end(), text->textBuffer.get());
    name(3, u"[ImgFrame]");
    LayerRecord* floating = name(4, u"[LinePattern]");
    floating->kind = kLayerFloating;
    // The base is named by its slot, hence the lookup through the list and not the position 3.
    floating->baseLayer = int16_t(list[3]);
    ASSERT_TRUE(doc.SetCurrentLayer(list[4]));
    // Writing to the state tells the panel nothing, so the rows have to be asked for anew before
    // the layout.
    panel->HideLayerRows();
    layout();

    EXPECT_EQ(panel->RowAt(0).label->text(), QStringLiteral("배경영상 "));
    EXPECT_EQ(panel->RowAt(0).eyeIcon, Icon::kEyeOpen);
    EXPECT_EQ(panel->RowAt(1).label->text(), QStringLiteral("아홉글자의이 "));
    EXPECT_EQ(panel->RowAt(1).eyeIcon, Icon::kEyeClosed);
    EXPECT_EQ(panel->RowAt(2).label->text(), QStringLiteral("가나 [글]"));
    EXPECT_EQ(panel->RowAt(2).text->text(), QStringLiteral("하나둘셋넷"));
    EXPECT_EQ(panel->RowAt(2).editIcon, Icon::kEditText);
    EXPECT_FALSE(panel->RowAt(2).edit->isHidden());
    EXPECT_EQ(panel->RowAt(3).label->text(), QStringLiteral("[액자틀]"));
    EXPECT_EQ(panel->RowAt(4).label->text(), QStringLiteral("[영역 이동 표시]"));
    EXPECT_EQ(panel->RowAt(4).eyeIcon, 0);
    EXPECT_TRUE(panel->RowAt(4).eye->isHidden());
    EXPECT_TRUE(panel->RowAt(3).current); // the floating layer's base row
    EXPECT_FALSE(panel->RowAt(4).current);
    EXPECT_EQ(numbers(), (std::vector<QString>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(panel->SizeText()->text(), QStringLiteral("(640 x 480)"));

    // The same layers with other kinds: the text layer now reads as a balloon, and the former
    // floating layer, now raster, shows the label that belongs to its reserved name.
    text->kind = kLayerBalloon;
    floating->kind = kLayerRaster;
    panel->HideLayerRows();
    layout();
    EXPECT_EQ(panel->RowAt(2).label->text(), QStringLiteral("가나 [말풍선]"));
    EXPECT_EQ(panel->RowAt(2).editIcon, Icon::kBalloon);
    EXPECT_EQ(panel->RowAt(4).label->text(), QStringLiteral("//빗살무뉘//"));
}

// The thumbnail as the canvas copy and its scaling draw it, on white.
QImage expectedThumb(CVemoDoc& doc, int layer) {
    const LayerRecord& r = doc.State().layers[size_t(layer)];
    const auto place = LayerRows::ThumbRect(r.width, r.height);
    Surface surface(60, 60);
    doc.Engine()->DrawLayerThumb(&surface, doc.State(), layer, place->x, place->y, place->width,
                                 place->height);
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // QImage only wraps the surface's memory here, with its stride, and does not copy it; the
    // surface therefore has to live until the drawing is done.
    painter.drawImage(0, 0,
                      QImage(surface.Bytes(), 60, 60, surface.StrideBytes(),
                             QImage::Format_ARGB32_Premultiplied));
    painter.end();
    return image;
}

TEST_F(LayerPanelTest, ThumbnailsMatchTheCanvasCopy) {
    const std::string file = TestDataPath("jpeg/vgl_6434_0018a.bmp");
    ASSERT_TEST_DATA(file);
    const QString picture = QString::fromStdString(file);
    CVemoDoc& doc = *frame->Documents().OpenDocumentFile(ToU16String(picture));
    setClientHeight(385);
    const int head = doc.HeadLayer();
    EXPECT_EQ(panel->RowAt(0).thumb->Picture().toImage().convertToFormat(
                  QImage::Format_ARGB32_Premultiplied),
              expectedThumb(doc, head));
    // Moves the layer 10 pixels past the left edge, so the second comparison covers a layer that
    // does not fill its canvas.
    DocumentFixture::State(doc).layers[size_t(head)].posX = -10;
    panel->HideLayerRows();
    layout();
    EXPECT_EQ(panel->RowAt(0).thumb->Picture().toImage().convertToFormat(
                  QImage::Format_ARGB32_Premultiplied),
              expectedThumb(doc, head));

    CVemoDoc& square = *newDocument(300, 300);
    EXPECT_EQ(panel->RowAt(0).thumb->Picture().toImage().convertToFormat(
                  QImage::Format_ARGB32_Premultiplied),
              expectedThumb(square, square.HeadLayer()));
    const auto place = LayerRows::ThumbRect(640, 480);
    EXPECT_EQ(place->width, 58);
    EXPECT_EQ(place->height, 45);
}

// Follows one list of six layers through a panel of four rows. Each document remembers its own
// first row, which survives a switch to another document and back.
TEST_F(LayerPanelTest, ScrollingMovesTheFirstRowOfEachDocument) {
    CVemoDoc& doc = *newDocument();
    setClientHeight(385);
    ASSERT_EQ(panel->VisibleRows(), 4);
    addLayers(doc, 5);
    ASSERT_TRUE(doc.SetCurrentLayer(doc.HeadLayer()));
    ASSERT_TRUE(panel->UpdateLayerScroll());
    layout();
    QScrollBar* bar = panel->ScrollBar();
    EXPECT_EQ(bar->minimum(), 0);
    // Six layers give a maximum of 6, although the first row can be no further down than number 5,
    // as the steps below show.
    EXPECT_EQ(bar->maximum(), 6);
    EXPECT_EQ(numbers(), (std::vector<QString>{"0", "1", "2", "3"}));
    EXPECT_TRUE(panel->TopHint()->text().isEmpty());
    EXPECT_FALSE(panel->BottomHint()->text().isEmpty());

    // Two steps put 2 to 5 into the four rows: now there are layers above, so the top hint
    // appears, and none below, so the bottom one empties.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    layout();
    EXPECT_EQ(numbers(), (std::vector<QString>{"2", "3", "4", "5"}));
    EXPECT_FALSE(panel->TopHint()->text().isEmpty());
    EXPECT_TRUE(panel->BottomHint()->text().isEmpty());

    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    layout();
    EXPECT_EQ(numbers(), (std::vector<QString>{"1", "2", "3", "4"}));
    EXPECT_EQ(bar->value(), 1);

    // Four steps from 1 lead to 5, where one row is filled and three are empty. A further step
    // changes nothing.
    for (int i = 0; i < 4; ++i)
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    layout();
    EXPECT_EQ(numbers(), (std::vector<QString>{"5"}));
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    layout();
    EXPECT_EQ(numbers(), (std::vector<QString>{"5"}));

    // Row 0's layer goes another way than the panel's delete button: the layer after it
    // becomes current, and the rows show it.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    layout();
    // After the step back, row 0 holds number 4. Deleting it leaves five layers, 0 to 4, with the
    // old number 5 as the new 4 and current. The rows then fill up from the end, so it appears in
    // the last row, not alone at the top.
    const int row0 = panel->RowAt(0).layer;
    ASSERT_TRUE(doc.DeleteLayer(row0, true));
    layout();
    EXPECT_EQ(panel->RowAt(3).layer, doc.CurLayer());
    EXPECT_EQ(numbers(), (std::vector<QString>{"1", "2", "3", "4"}));

    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    layout();
    // The remembered first row is a layer slot, not a number, so it is compared with what RowAt
    // gives.
    const int firstOfA = doc.PanelFirstRow();
    ASSERT_NE(firstOfA, doc.HeadLayer());
    CVemoDoc& other = *newDocument();
    EXPECT_EQ(panel->RowAt(0).layer, other.HeadLayer());
    activate(doc);
    EXPECT_EQ(panel->RowAt(0).layer, firstOfA);

    for (CVemoDoc* open : frame->Documents().Documents())
        frame->Documents().CloseDocument(*open);
    layout();
    EXPECT_EQ(panel->RowAt(0).layer, kNoLayer);
    // With no document open, a press, a release and a scroll must pass without a row gaining a
    // layer.
    press(0);
    release(1);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    layout();
    EXPECT_EQ(panel->RowAt(0).layer, kNoLayer);
}

TEST_F(LayerPanelTest, ARowPressMakesItsLayerCurrent) {
    CVemoDoc& doc = *newDocument();
    setClientHeight(385);
    addLayers(doc, 2);
    const std::vector<int> list = order(doc);
    // A value that the new layers do not have, so the controls show 77 only if they have read this
    // layer.
    DocumentFixture::State(doc).layers[size_t(list[1])].transparency = 77;
    panel->HideLayerRows();
    layout();
    press(1);
    release(1);
    layout();
    EXPECT_EQ(doc.CurLayer(), list[1]);
    EXPECT_EQ(panel->Transparency(), 77);
    EXPECT_EQ(panel->TransparencySlider()->value(), 77);
    EXPECT_EQ(panel->TransparencyEdit()->text(), QStringLiteral("77"));
    // The title carries the layer's slot, not its position in the list.
    const std::u16string expected = u" 레이어 " + ToU16String(QString::number(list[1]));
    EXPECT_NE(doc.GetTitle().find(expected), std::u16string::npos);
    // Choosing a layer is not an undo step.
    EXPECT_EQ(doc.History().Top(), 0);

    DocumentFixture::State(doc).layers[size_t(list[2])].kind = kLayerText;
    // With an active selection the press on a text layer is refused: one message comes and the
    // current layer stays.
    doc.SetSelectionActive(true);
    press(2);
    release(2);
    EXPECT_EQ(doc.CurLayer(), list[1]);
    EXPECT_EQ(messages.size(), 1u);
    doc.SetSelectionActive(false);

    // A layer's value on display is never written into another document.
    CVemoDoc& other = *newDocument();
    EXPECT_EQ(other.State().layers[size_t(other.CurLayer())].transparency, 0);
    // Setting the slider to another document's value fires its change signal; without care that
    // would write 77 here or 0 into the first document. Both layers are checked after switching
    // each way.
    EXPECT_EQ(panel->TransparencySlider()->value(), 0);
    activate(doc);
    EXPECT_EQ(panel->TransparencySlider()->value(), 77);
    EXPECT_EQ(other.State().layers[size_t(other.CurLayer())].transparency, 0);
}

TEST_F(LayerPanelTest, BlendAndTransparencyGoIntoTheCurrentLayer) {
    CVemoDoc& doc = *newDocument();
    QComboBox* combo = panel->BlendCombo();
    ASSERT_EQ(combo->count(), 9);
    // Combo entries and stored modes do not match one to one: mode 1 has no entry, so entry 0 is
    // mode 0 and from there entry i is mode i + 1.
    const int modes[] = {0, 2, 3, 4, 5, 6, 7, 8, 9};
    const int current = doc.CurLayer();
    for (int i = 0; i < 9; ++i) {
        combo->setCurrentIndex(i);
        // Qt sends activated only for a choice by the user, so the test sends it itself after
        // setCurrentIndex.
        emit combo->activated(i);
        EXPECT_EQ(doc.State().layers[size_t(current)].blendMode, modes[i]) << i;
    }
    // An adjustment dialog starts from the committed layer; the blend mode must survive it.
    doc.RestoreCommittedLayer(false, current);
    EXPECT_EQ(doc.State().layers[size_t(current)].blendMode, 9);
    // The combo keeps its entry when another layer becomes current.
    addLayers(doc, 1);
    panel->HideLayerRows();
    layout();
    EXPECT_EQ(combo->currentIndex(), 8);

    const int now = doc.CurLayer();
    panel->TransparencySlider()->setValue(128);
    EXPECT_EQ(panel->TransparencyEdit()->text(), QStringLiteral("128"));
    EXPECT_EQ(doc.State().layers[size_t(now)].transparency, 128);
    // The edit corrects itself: 300 becomes 255 in the text, the layer and the slider alike.
    panel->TransparencyEdit()->setText(QStringLiteral("300"));
    EXPECT_EQ(panel->TransparencyEdit()->text(), QStringLiteral("255"));
    EXPECT_EQ(doc.State().layers[size_t(now)].transparency, 255);
    EXPECT_EQ(panel->TransparencySlider()->value(), 255);

    ASSERT_TRUE(panel->isVisible());
    panel->TransparencyEdit()->setText(QStringLiteral("12345"));
    // OK hides the panel, and the edit keeps the value held to the range, not the typed 12345.
    panel->OnOK();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->TransparencyEdit()->text(), QStringLiteral("255"));
}

// The edit's text is read as the other dialogs' edits read theirs: the number it starts
// with, whatever follows, held to 0..255.
TEST_F(LayerPanelTest, TransparencyTextGivesTheNumberItStartsWith) {
    CVemoDoc& doc = *newDocument();
    const int current = doc.CurLayer();
    const struct {
        const char* typed;
        int value;
    } cases[] = {{"12a", 12}, {"25.9", 25}, {" 7", 7},    {"+40", 40},   {"-5", 0},
                 {"abc", 0},  {"", 0},      {"300", 255}, {"99999", 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // 100 is not the result of any case, so a text that is ignored would be noticed, even one
        // that should give 0.
        panel->TransparencySlider()->setValue(100);
        panel->TransparencyEdit()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(panel->Transparency(), c.value);
        EXPECT_EQ(panel->TransparencySlider()->value(), c.value);
        EXPECT_EQ(int(doc.State().layers[size_t(current)].transparency), c.value);
    }
    ASSERT_TRUE(panel->isVisible());
    {
        // With its signals blocked the edit takes "12a" while slider and layer still stand at 255
        // from the last case. OnOK is then the one to read the text and put "12" in its place.
        const QSignalBlocker quiet(panel->TransparencyEdit());
        panel->TransparencyEdit()->setText(QStringLiteral("12a"));
    }
    panel->OnOK();
    EXPECT_EQ(panel->Transparency(), 12) << "OK reads the edit the same way";
    EXPECT_EQ(panel->TransparencyEdit()->text(), QStringLiteral("12"));
}

// A drag exchanges the two layers and does not insert one between others. Drags that must do
// nothing leave both the order and the history as they were.
TEST_F(LayerPanelTest, DraggingBetweenRowsExchangesLayers) {
    CVemoDoc& doc = *newDocument();
    setClientHeight(385);
    addLayers(doc, 3);
    const std::vector<int> s = order(doc);

    // Rows 1 and 2 change places and the step is recorded as a change of order. The same drag
    // backwards restores the first order, as an exchange undoes itself.
    drag(1, 2);
    EXPECT_EQ(order(doc), (std::vector<int>{s[0], s[2], s[1], s[3]}));
    EXPECT_EQ(doc.StepName(doc.History().Position()), u"레이어 위치 이동");
    EXPECT_EQ(doc.History().Step(doc.History().Position()).kind, kUndoOrderChanged);
    drag(2, 1);
    EXPECT_EQ(order(doc), s);

    // The ends change places while the two between them stay, so the list has a new head and row 0
    // shows it.
    drag(0, 3);
    EXPECT_EQ(order(doc), (std::vector<int>{s[3], s[1], s[2], s[0]}));
    EXPECT_EQ(doc.HeadLayer(), s[3]);
    EXPECT_EQ(panel->RowAt(0).layer, s[3]);
    const int steps = doc.History().Position();
    ASSERT_TRUE(doc.OnEditUndo());
    layout();
    EXPECT_EQ(order(doc), s);

    // Taken after the undo, so the idle drags below are measured from the position it left.
    const int before = doc.History().Position();
    drag(2, 2);
    EXPECT_EQ(doc.History().Position(), before);
    EXPECT_EQ(order(doc), s);

    // With every layer hidden the drag is refused.
    for (int slot : s)
        DocumentFixture::State(doc).layers[size_t(slot)].visible = 0;
    drag(1, 2);
    EXPECT_EQ(order(doc), s);
    EXPECT_EQ(doc.History().Position(), before);
    for (int slot : s)
        DocumentFixture::State(doc).layers[size_t(slot)].visible = 1;

    // A link from a crafted file: nothing is written and nothing recorded.
    SetPrevLink(DocumentFixture::State(doc).layers[size_t(s[2])], 500);
    drag(1, 2);
    EXPECT_EQ(doc.State().layers[size_t(s[2])].PrevLayer(), 500);
    EXPECT_EQ(doc.State().layers[size_t(s[1])].NextLayer(), s[2]);
    EXPECT_EQ(doc.History().Position(), before);
    EXPECT_GT(steps, 0);
}

// Delete and Ctrl+X both run the cut command, the latter even from inside the transparency edit. A
// plain X, Escape and a digit run no command, close nothing and type nothing.
TEST_F(LayerPanelTest, KeysCutRunTheProgramsAcceleratorsOrDoNothing) {
    CVemoDoc& doc = *newDocument();
    ASSERT_TRUE(panel->isVisible());
    const int position = doc.History().Position();
    QTest::keyClick(panel, Qt::Key_Delete);
    QTest::keyClick(panel->TransparencyEdit(), Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(panel, Qt::Key_X);
    QTest::keyClick(panel, Qt::Key_Escape);
    QTest::keyClick(panel->TransparencyEdit(), Qt::Key_7);
    EXPECT_EQ(commands, (std::vector<int>{Cmd::kEditCut, Cmd::kEditCut}));
    // Each cut takes the whole layer, there being no selection.
    ASSERT_EQ(doc.History().Position(), position + 2);
    EXPECT_EQ(doc.StepName(position + 2), u"자르기");
    EXPECT_EQ(panel->TransparencyEdit()->text(), QStringLiteral("0"));
    EXPECT_TRUE(panel->isVisible());
    // The program's accelerators work while the panel has the focus: one Ctrl+Z, one step.
    panel->activateWindow();
    // Qt hands shortcuts to the active window, so the key must not be sent before the panel has
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    panel->TransparencyEdit()->setFocus();
    QTest::keyClick(panel->TransparencyEdit(), Qt::Key_Z, Qt::ControlModifier);
    // Undo and redo may go on after the key event returns, so the position is read only once the
    // work has ended.
    ASSERT_TRUE(WaitForLongWork(*frame));
    EXPECT_EQ(doc.History().Position(), position + 1);
    QTest::keyClick(panel, Qt::Key_Y, Qt::ControlModifier);
    ASSERT_TRUE(WaitForLongWork(*frame));
    EXPECT_EQ(doc.History().Position(), position + 2);
    EXPECT_EQ(panel->TransparencyEdit()->text(), QStringLiteral("0"));

    // The caller owns the menu that BuildLayerMenu returns; the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(panel->BuildLayerMenu());
    ASSERT_TRUE(menu);
    std::vector<int> ids;
    std::vector<QString> texts;
    for (QAction* action : menu->actions()) {
        ids.push_back(action->data().toInt());
        texts.push_back(action->text());
    }
    EXPECT_EQ(ids, (std::vector<int>{Cmd::kEditCopy, Cmd::kEditPaste, Cmd::kLayerDuplicate,
                                     Cmd::kLayerDelete, Cmd::kLayerAdd, Cmd::kLayerRename,
                                     Cmd::kFlattenImage, Cmd::kConvertToRaster}));
    EXPECT_EQ(texts.size(), 8u);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("복사")));
}

// A press on a row followed by a move out of the panel copies the layer instead of exchanging
// rows. No release is sent: the panel has to let go of the mouse state by itself.
TEST_F(LayerPanelTest, DraggingOutCopiesTheLayerAndTakesTheMoveTool) {
    newDocument();
    setClientHeight(385);
    press(0);
    // The negative x lies left of the panel. The event is built by hand so that it reports the
    // left button as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(-30, 40), panel->mapToGlobal(QPointF(-30, 40)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("이미지 복사됨"));
    EXPECT_TRUE(frame->GetClipboard().HasDib());
    EXPECT_EQ(frame->m_nCurTool, Cmd::kMove);
    EXPECT_FALSE(frame->m_bDragCopyPending);
    EXPECT_FALSE(panel->IsMouseDown());
}

// The layer-stack commands end on the window's thread after their work: the rows then show
// the layers each leaves, the current one marked.
TEST_F(LayerPanelTest, RowsShowWhatALayerCommandLeavesOnceItsWorkEnds) {
    CVemoDoc& doc = *newDocument(400, 300);
    setClientHeight(845);
    // The rows as the panel shows them, written as slot and mark, to compare with the list taken
    // from the document.
    const auto shown = [&] {
        std::vector<std::string> rows;
        for (int i = 0; i < panel->VisibleRows(); ++i)
            if (const auto& row = panel->RowAt(i); row.layer != kNoLayer)
                rows.push_back(std::to_string(row.layer) + (row.current ? " current" : ""));
        return rows;
    };
    // The same list made from the document's own order and current layer.
    const auto left = [&] {
        std::vector<std::string> rows;
        for (int layer : order(doc))
            rows.push_back(std::to_string(layer) + (layer == doc.CurLayer() ? " current" : ""));
        return rows;
    };
    struct Case {
        const char* name;
        int command;
        int layers;
    };
    // The cases run on one document in this order, so each count builds on the one before: 1 layer
    // becomes 2, 3, still 3 after the copy, then 4, 3, 2 and 1.
    const Case cases[] = {
        {"duplicate", Cmd::kLayerDuplicate, 2},
        {"duplicate again", Cmd::kLayerDuplicate, 3},
        {"copy", Cmd::kEditCopy, 3},
        {"paste", Cmd::kEditPaste, 4},
        {"merge up", Cmd::kMergeUp, 3},
        {"merge down", Cmd::kMergeDown, 2},
        {"flatten", Cmd::kFlattenImage, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Merging down needs a layer after the current one, and the head has one here.
        if (c.command == Cmd::kMergeDown) doc.SetCurrentLayer(doc.HeadLayer());
        EXPECT_TRUE(frame->ExecuteCommand(c.command));
        ASSERT_TRUE(WaitForLongWork(*frame));
        // No layout of the test's own: the rows are laid out as the command's end asks.
        QCoreApplication::processEvents();
        EXPECT_EQ(doc.GetLayerCount(), c.layers);
        EXPECT_EQ(shown(), left());
    }
    EXPECT_TRUE(messages.empty());
}

// A long work may be writing the layers the rows would read: rows asked to be laid out anew
// meanwhile stay as shown, and are laid out once it has ended.
TEST_F(LayerPanelTest, RowsAreLaidOutAgainOnlyAfterALongWork) {
    CVemoDoc& doc = *newDocument(400, 300);
    addLayers(doc, 1);
    setClientHeight(845);
    panel->show();
    layout();
    ASSERT_TRUE(panel->RowAt(0).number->isVisible());
    std::promise<void> release;
    // A shared_future can be copied into the worker's function, which a plain future cannot. The
    // worker waits on it until the test releases it.
    std::shared_future<void> released = release.get_future().share();
    bool ended = false, secondPart = false;
    // A command in two parts: the first part's end asks for the rows anew (as a save's
    // placing of its picture does), the second waits.
    frame->RunLongWork([](ProgressSink*) { return true; },
                       [&](bool) {
                           // Runs at the end of the first part. It asks for a layout and starts
                           // the second work at once, so there is no idle turn of the loop in
                           // which the rows could be laid out.
                           panel->HideLayerRows();
                           frame->RunLongWork(
                               [released](ProgressSink*) {
                                   released.wait();
                                   return true;
                               },
                               [&](bool) { ended = true; });
                           secondPart = true;
                       });
    // The flag is set after the second RunLongWork call, so from here on the second work has been
    // started and is held by the future.
    ASSERT_TRUE(WaitUntil([&] { return secondPart; }));
    ASSERT_TRUE(frame->LongWorkRunning());
    panel->HideLayerRows();
    // Several turns of the loop, enough for a posted layout to run if one had been let through.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Shown as they were, not laid out from the layers the work may be writing.
    EXPECT_TRUE(panel->RowAt(0).number->isVisible());
    EXPECT_TRUE(panel->RowAt(1).number->isVisible());
    EXPECT_FALSE(ended);
    release.set_value();
    // The callbacks write to locals of this test by reference, so the work has to be over before
    // they go out of scope.
    ASSERT_TRUE(WaitForLongWork(*frame));
    QCoreApplication::processEvents();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(panel->RowAt(0).number->isVisible());
    EXPECT_TRUE(panel->RowAt(1).number->isVisible());
}

// A refresh just before a command (the view taking the focus back from the menu) hides the
// rows for a layout at the next turn of the event loop: a work starting first lays them
// out, not leaving them blank while it runs.
TEST_F(LayerPanelTest, RowsHiddenForALayoutToComeAreShownBeforeALongWorkStarts) {
    CVemoDoc& doc = *newDocument(400, 300);
    addLayers(doc, 1);
    setClientHeight(845);
    panel->show();
    layout();
    // Hides the rows at once and leaves the layout to a later event, which this test does not let
    // run before the work starts.
    panel->HideLayerRows();
    ASSERT_FALSE(panel->RowAt(0).number->isVisible());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    frame->RunLongWork(
        [released](ProgressSink*) {
            released.wait();
            return true;
        },
        [](bool) {});
    // The loop has not turned since the call, so the rows seen here were laid out by RunLongWork
    // itself.
    ASSERT_TRUE(frame->LongWorkRunning());
    EXPECT_TRUE(panel->RowAt(0).number->isVisible());
    EXPECT_TRUE(panel->RowAt(1).number->isVisible());
    release.set_value();
    ASSERT_TRUE(WaitForLongWork(*frame));
}

// The size text is shared by the layer page and the history page, so both are tried. Resize, undo
// and redo each have to reach it without a layout by the test.
TEST_F(LayerPanelTest, TheSizeFollowsAnImageResizeAndItsUndoOnBothPages) {
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        CVemoDoc& doc = *newDocument(640, 480);
        panel->OnTabChange(page);
        layout();
        EXPECT_EQ(panel->SizeText()->text(), u"(640 x 480)"_qs);
        ASSERT_TRUE(doc.ApplyImageSize(72, 320, 240));
        // The resize works on another thread; the event loop then has to turn for the panel to
        // take up the new size.
        ASSERT_TRUE(WaitForLongWork(*frame));
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->SizeText()->text(), u"(320 x 240)"_qs);
        ASSERT_TRUE(doc.OnEditUndo());
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->SizeText()->text(), u"(640 x 480)"_qs);
        ASSERT_TRUE(doc.OnEditRedo());
        QCoreApplication::processEvents();
        EXPECT_EQ(panel->SizeText()->text(), u"(320 x 240)"_qs);
    }
}

// While a work runs the panel and a view that gains the focus read nothing of the document,
// which the worker may be changing; they catch up when it ends.
TEST_F(LayerPanelTest, ThePanelAndTheFocusWaitForALongWorkToEnd) {
    CVemoDoc* doc = newDocument(40, 30);
    ASSERT_NE(doc, nullptr);
    panel->show();
    layout();
    ASSERT_EQ(panel->SizeText()->text(), u"(40 x 30)"_qs);
    ASSERT_EQ(frame->ImageSizeStatusText(), u"40 x 30"_qs);

    // Atomic, since the worker and the window's thread share them. The width is written before
    // changed is set, so a thread that sees the flag also sees the width.
    std::atomic<bool> changed{false}, released{false};
    frame->RunLongWork(
        [&](ProgressSink*) {
            DocumentFixture::State(*doc).canvasWidth = 80; // as a resize on the worker would
            changed = true;
            while (!released)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        },
        [](bool) {});
    ASSERT_TRUE(WaitUntil([&] { return changed.load(); }));
    ASSERT_TRUE(panel->RowAt(0).thumb->isVisible());
    // Each way of refreshing the panel is tried while the worker holds the document. Had one of
    // them read the state, the text would already say 80.
    panel->RefreshPanel();
    panel->LayOutRows();
    panel->HideLayerRows();
    EXPECT_TRUE(panel->RowAt(0).thumb->isVisible()); // shown as it was, not blank
    QWidget* view = frame->Documents().Children(*doc).front()->GetViewWidget();
    // A view that gains the focus normally refreshes the panel and the status text; the event is
    // sent directly, so the test does not depend on the window system.
    QFocusEvent focusIn(QEvent::FocusIn);
    QApplication::sendEvent(view, &focusIn);
    EXPECT_EQ(panel->SizeText()->text(), u"(40 x 30)"_qs);
    EXPECT_EQ(frame->ImageSizeStatusText(), u"40 x 30"_qs);

    released = true;
    ASSERT_TRUE(WaitForLongWork(*frame));
    // The catching up comes with an event after the work, so the text is waited for.
    EXPECT_TRUE(WaitUntil([&] { return panel->SizeText()->text() == u"(80 x 30)"_qs; }));
    EXPECT_EQ(frame->ImageSizeStatusText(), u"80 x 30"_qs);
    // Just this number was changed and no pixels were resized, so it is put back to agree with the
    // layers again.
    DocumentFixture::State(*doc).canvasWidth = 40;
}

// The page lists the newest step first and ends with the untouched picture as step 0, so n steps
// make n + 1 entries. Undone steps drop out of the list.
TEST_F(LayerPanelTest, HistoryListsTheStepsDownToTheStart) {
    CVemoDoc& doc = *newDocument();
    panel->OnTabChange(1);
    CIconListBox* list = panel->HistoryList();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(),
              QStringLiteral("  0") + QString(12, u' ') + QStringLiteral("(처음이미지)"));
    EXPECT_EQ(list->PictureIndex(0), 19);
    ASSERT_FALSE(doc.History().CanUndo());
    // The test runs the update handlers itself each time before it reads whether the buttons are
    // enabled.
    doc.OnUpdateEditUndo();
    EXPECT_FALSE(panel->UndoButton()->isEnabled());

    for (const char16_t* name : {u"채우기", u"자르기", u"흐리게"})
        ASSERT_TRUE(doc.PushUndo(name, 0, -1));
    ASSERT_TRUE(doc.History().CanUndo());
    doc.OnUpdateEditUndo();
    EXPECT_TRUE(panel->UndoButton()->isEnabled());
    EXPECT_FALSE(panel->RedoButton()->isEnabled());
    ASSERT_EQ(list->count(), 4);
    std::vector<int> icons;
    for (int i = 0; i < 4; ++i) {
        // Row i of the four holds step 3 - i.
        EXPECT_TRUE(list->item(i)->text().startsWith(QStringLiteral("  %1").arg(3 - i))) << i;
        icons.push_back(list->PictureIndex(i));
    }
    // From the newest step to the oldest, with the picture index of the start, seen above, in the
    // last place.
    EXPECT_EQ(icons, (std::vector<int>{24, 21, 15, 19}));
    EXPECT_EQ(list->currentRow(), -1);

    // Two undos from step 3 leave step 1 and the start in the list, and both directions are open.
    ASSERT_TRUE(doc.OnEditUndo());
    ASSERT_TRUE(doc.OnEditUndo());
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(list->item(0)->text().startsWith(QStringLiteral("  1")));
    doc.OnUpdateEditUndo();
    doc.OnUpdateEditRedo();
    EXPECT_TRUE(panel->UndoButton()->isEnabled());
    EXPECT_TRUE(panel->RedoButton()->isEnabled());
    ASSERT_TRUE(doc.OnEditUndo());
    doc.OnUpdateEditUndo();
    EXPECT_FALSE(panel->UndoButton()->isEnabled());

    panel->OnTabChange(0);
    EXPECT_TRUE(list->isHidden());
}

// A step whose file fails behind is heard as its writer ends, with no key: the person is
// told once, the history page lists the steps that stand, and one 뒤로 회복 moves one step
// to the picture that step held; 앞으로 brings the next back.
TEST_F(LayerPanelTest, AStepThatFailsBehindLeavesTheListAndOneUndoAsTheyStand) {
    // 1.9 MB of planes: each step is written behind.
    CVemoDoc& doc = *newDocument(800, 600);
    ASSERT_TRUE(WaitForLongWork(*frame));
    panel->OnTabChange(1);
    CIconListBox* list = panel->HistoryList();
    // Fills the layer with one value and records it, so the first byte of the layer tells which
    // step is on display.
    const auto paint = [&](uint8_t value) {
        LayerRecord& r = DocumentFixture::State(doc).layers[size_t(doc.CurLayer())];
        std::fill(r.colourRows.get(), r.colourRows.get() + r.colourBytes, value);
        return doc.PushUndo(u"붓칠", 0, -1);
    };
    const auto shown = [&] {
        const LayerRecord& r = doc.State().layers[size_t(doc.CurLayer())];
        return int(r.colourRows[0]);
    };
    ASSERT_TRUE(paint(1));
    ASSERT_TRUE(paint(2));
    // Waits until the files of steps 1 and 2 are written; only then is the file of step 3 made to
    // fail.
    doc.FinishHistoryWrites();
    ASSERT_TRUE(MakeFullFile(doc.History().LayerUndoFileName(3, doc.CurLayer())));
    ASSERT_TRUE(paint(3));
    // The failure is not known yet: the push succeeded, and the list holds three steps and the
    // start.
    ASSERT_EQ(list->count(), 4);

    ASSERT_TRUE(WaitUntil([&] { return messages.size() == 1; }));
    EXPECT_EQ(messages[0].rfind(u"작업 내역을 기록할 수 없어", 0), 0u);
    // The failed step is taken back out of the history, but the picture keeps the value 3 that was
    // painted.
    EXPECT_EQ(doc.History().Position(), 2);
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->item(0)->text().startsWith(QStringLiteral("  2")));
    EXPECT_EQ(shown(), 3);

    // Undo goes to step 1 and its value 1, not to the 2 of the step standing now. Redo then brings
    // back 2; the 3 was not recorded and is gone.
    ASSERT_TRUE(frame->ExecuteCommand(Cmd::kEditUndo));
    ASSERT_TRUE(WaitForLongWork(*frame));
    EXPECT_EQ(doc.History().Position(), 1);
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(list->count(), 2);
    ASSERT_TRUE(frame->ExecuteCommand(Cmd::kEditRedo));
    ASSERT_TRUE(WaitForLongWork(*frame));
    EXPECT_EQ(doc.History().Position(), 2);
    EXPECT_EQ(shown(), 2);
    EXPECT_EQ(messages.size(), 1u);
}

} // namespace

namespace {

// Two documents are open and the layer travels from the active one to the view of the other. The
// paste has to land in the document dropped upon, although it was not the active one.
TEST_F(LayerPanelTest, ADropOnAnotherDocumentsViewPastesThere) {
    CVemoDoc& first = *newDocument();
    CVemoDoc& second = *newDocument();
    activate(first);
    QWidget* target = frame->Documents().Children(second).front()->GetViewWidget();
    auto* view = dynamic_cast<CVemoView*>(target);
    ASSERT_NE(view, nullptr);
    QMimeData data;
    // The data holds just a marker word under the program's type and no pixels; the picture is
    // copied separately by OnEditCopy before the drop.
    data.setData(QString::fromLatin1(kLayerDragMime), QByteArray("layer"));
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    // Drag and drop events of a scroll area arrive at its viewport, so they are sent there and not
    // to the view.
    QApplication::sendEvent(view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    first.OnEditCopy();
    const int before = second.History().Position();
    // Set by hand to stand for a drag on its way; the drop has to clear it.
    frame->m_bDragCopyPending = true;
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(frame->m_bDragCopyPending);
    EXPECT_FALSE(view->m_bMoveArmed);
    ASSERT_EQ(second.History().Position(), before + 1);
    EXPECT_EQ(second.StepName(before + 1), u"복사물 붙이기");
    EXPECT_EQ(second.GetLayerCount(), 2);
    // Nothing waits: a second drop pastes nothing.
    EXPECT_FALSE(view->ArriveFromDrop());
}

} // namespace

namespace {

// With no current layer the controls still move and send their signals, but they have no layer to
// write to: every record keeps its zeros.
TEST_F(LayerPanelTest, WithoutACurrentLayerNothingIsWritten) {
    CVemoDoc& doc = *newDocument();
    addLayers(doc, 1);
    doc.ForgetCurrentLayer();
    panel->HideLayerRows();
    layout();
    emit panel->BlendCombo()->activated(8);
    panel->TransparencySlider()->setValue(99);
    panel->TransparencyEdit()->setText(QStringLiteral("42"));
    for (const LayerRecord& r : doc.State().layers) {
        EXPECT_EQ(r.blendMode, 0);
        EXPECT_EQ(r.transparency, 0);
    }
}

// Eleven layers fill the eleven rows of this height, so 10 is the last row. Each eye is closed
// with a click and opened again through ToggleRowVisibility.
TEST_F(LayerPanelTest, EyesTogglePanelSizeAlternates) {
    CVemoDoc& doc = *newDocument();
    setClientHeight(845);
    addLayers(doc, 10);
    panel->HideLayerRows();
    layout();
    for (int row : {0, 9, 10}) {
        // Rows have to be laid out anew after the toggle at the end of the previous round.
        layout();
        const int layer = panel->RowAt(row).layer;
        ASSERT_NE(layer, kNoLayer) << row;
        QTest::mouseClick(panel->RowAt(row).eye, Qt::LeftButton);
        EXPECT_EQ(doc.State().layers[size_t(layer)].visible, 0) << row;
        layout();
        EXPECT_EQ(panel->RowAt(row).eyeIcon, Icon::kEyeClosed) << row;
        panel->ToggleRowVisibility(row);
        EXPECT_EQ(doc.State().layers[size_t(layer)].visible, 1) << row;
    }

    const Rect main = CMainFrame::WindowRect(frame);
    EXPECT_EQ(panel->PanelSizeButton()->text(), QStringLiteral("늘린창"));
    // The button switches between two heights and its text names the one the next press gives. The
    // tall panel reaches down to the bottom of the main window; the short one is 320 high.
    panel->OnPanelSize();
    EXPECT_EQ(panel->PanelSizeButton()->text(), QStringLiteral("줄인창"));
    EXPECT_EQ(CMainFrame::WindowRect(panel).bottom, main.bottom);
    panel->OnPanelSize();
    EXPECT_EQ(panel->PanelSizeButton()->text(), QStringLiteral("늘린창"));
    const Rect shortPanel = CMainFrame::WindowRect(panel);
    EXPECT_EQ(shortPanel.bottom - shortPanel.top, 320);
}

// Runs act on the next modal dialog of class D once it shows; gives up after about 5 s.
template <class D> void whenDialogShows(std::function<void(D&)> act, int triesLeft = 500) {
    QTimer::singleShot(10, [act, triesLeft] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            act(*dialog);
            return;
        }
        if (triesLeft > 0) {
            whenDialogShows<D>(act, triesLeft - 1);
        } else {
            ADD_FAILURE() << "no dialog came up";
        }
    });
}

// The text dialog's answer: what is typed at the end of its text, then OK or Cancel.
void answerTextDialog(const QString& typed, bool ok) {
    whenDialogShows<CDlg_Text>([typed, ok](CDlg_Text& dialog) {
        dialog.TextBox()->moveCursor(QTextCursor::End);
        // As an input method hands Korean over: whole syllables, no key events.
        dialog.TextBox()->insertPlainText(typed);
        const int id = ok ? TextDialogId::kOk : TextDialogId::kCancel;
        QTest::mouseClick(dialog.findChild<CShadeButton*>(QString::number(id)), Qt::LeftButton);
    });
}

// A balloon's pixels and what its file keeps of it.
std::vector<int32_t> balloonOf(const LayerRecord& r) {
    std::vector<int32_t> bytes{r.kind,     r.width,     r.height, r.boxX,  r.boxY,
                               r.boxWidth, r.boxHeight, r.tailX,  r.tailY, r.textLength};
    for (int i = 0; i < r.alphaBytes; ++i)
        bytes.push_back(r.alphaPlane[i]);
    for (int i = 0; r.textBuffer && i < r.textLength; ++i)
        bytes.push_back(r.textBuffer[i]);
    return bytes;
}

// The same program with its own dialogs, which the test answers as a user does.
class LayerPanelDialogsTest : public LayerPanelTest {
protected:
    // The constructor runs before SetUp, so the flag is set in time for the real dialogs to be
    // installed.
    LayerPanelDialogsTest() { programDialogs = true; }
};

// Makes a balloon, saves and reopens the document, then edits the text from the layer's row, first
// with Cancel and then with OK. The pixels, box, tail and text are compared as one list at every
// stage.
TEST_F(LayerPanelDialogsTest, AReopenedBalloonEditedFromItsRowKeepsItsBoxAndTailAndUndoes) {
    CVemoDoc& made = *newDocument(200, 150);
    ASSERT_TRUE(frame->ExecuteCommand(Cmd::kBalloon));
    // InputBalloonText opens the text dialog and waits for it, so its answer is queued first.
    answerTextDialog(u"말풍선"_qs, true);
    made.InputBalloonText(Point{60, 60}, false);
    ASSERT_EQ(made.GetLayerCount(), 2);
    const std::vector<int32_t> saved = balloonOf(made.State().layers[size_t(made.CurLayer())]);
    ASSERT_EQ(saved[0], kLayerBalloon);
    const std::string path = m_home.File("balloon.vqd");
    ASSERT_TRUE(made.SaveToFile(Utf8ToUtf16(path)));
    frame->Documents().CloseDocument(made);
    CVemoDoc* doc = frame->Documents().OpenDocumentFile(Utf8ToUtf16(path));
    ASSERT_NE(doc, nullptr);
    layout();
    // The tool the open leaves, as a user finds it.
    ASSERT_TRUE(frame->ExecuteCommand(Cmd::kMove));
    // The slot is looked up again in the reopened document, where the balloon comes second in the
    // stack.
    const int balloon = doc->Layers().GetLayerAt(1);
    ASSERT_EQ(balloonOf(doc->State().layers[size_t(balloon)]), saved);

    // 문구 수정, then Cancel in the text dialog: nothing changes.
    const int position = doc->History().Position();
    // Cancel comes first, as it must leave everything as saved and so gives the OK round the same
    // start.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Two dialogs follow each other: the box's own dialog, where a click on the text box marks
        // the text for editing, and after its OK the text dialog. The second answer is queued only
        // once the first dialog has been served.
        whenDialogShows<CDlg_Edit_BallonTextBox>([ok](CDlg_Edit_BallonTextBox& dialog) {
            QTest::mouseClick(dialog.EditTextBox(), Qt::LeftButton);
            QTest::mouseClick(ControlById<QPushButton>(&dialog, DialogId::kOk), Qt::LeftButton);
            answerTextDialog(u"!!"_qs, ok);
        });
        // A double-click on the row: its first click makes the balloon current.
        press(1);
        release(1);
        QTest::mouseDClick(panel, Qt::LeftButton, {}, inFrame(1));
        layout();
        ASSERT_EQ(doc->CurLayer(), balloon);
        const LayerRecord& r = doc->State().layers[size_t(balloon)];
        EXPECT_EQ(r.kind, kLayerBalloon);
        EXPECT_TRUE(panel->RowAt(1).label->text().endsWith(u"[말풍선]"_qs));
        if (!ok) {
            EXPECT_EQ(balloonOf(r), saved);
            EXPECT_EQ(doc->History().Position(), position);
            continue;
        }
        // Three characters from the file and two typed ones make five. The length is given because
        // the buffer's end is not marked by the string itself.
        EXPECT_EQ(ToQString(std::u16string(r.textBuffer.get(), 5)), u"말풍선!!"_qs);
        EXPECT_GT(r.boxWidth, saved[5]) << "two more characters widen the box";
        // Kept as a copy, for the undo below changes the layer back before the redo is compared.
        const std::vector<int32_t> edited = balloonOf(r);
        // Ctrl+Z gives the balloon back as it was opened, and the redo arrow the edit.
        ASSERT_TRUE(frame->ExecuteCommand(Cmd::kEditUndo));
        ASSERT_TRUE(WaitForLongWork(*frame));
        EXPECT_EQ(balloonOf(doc->State().layers[size_t(balloon)]), saved);
        ASSERT_TRUE(frame->ExecuteCommand(Cmd::kEditRedo));
        ASSERT_TRUE(WaitForLongWork(*frame));
        EXPECT_EQ(balloonOf(doc->State().layers[size_t(balloon)]), edited);
    }
}

TEST_F(LayerPanelTest, TheCurrentLayerStaysInViewAsLayersComeAndThePanelShrinks) {
    CVemoDoc& doc = *newDocument();
    // The row that shows the current layer and is also marked as such, or -1 if it is out of
    // sight.
    auto currentRow = [&] {
        for (int i = 0; i < panel->VisibleRows(); ++i)
            if (panel->RowAt(i).layer == doc.CurLayer() && panel->RowAt(i).current) return i;
        return -1;
    };
    setClientHeight(280);
    ASSERT_EQ(panel->VisibleRows(), 2);
    // Each new layer comes after the current one and becomes current.
    for (int i = 1; i <= 6; ++i) {
        ASSERT_TRUE(frame->ExecuteCommand(Cmd::kLayerAdd));
        layout();
        ASSERT_EQ(doc.GetLayerCount(), i + 1);
        // With two rows, the first new layer lands in row 1 and every later one scrolls the list
        // just far enough to sit in row 1 again.
        EXPECT_EQ(currentRow(), std::min(i, 1)) << i << " layers added";
    }
    EXPECT_EQ(numbers(), (std::vector<QString>{"5", "6"}));

    // The tall panel shows them all; a layer far down made current, the short one shows it.
    panel->OnPanelSize();
    layout();
    ASSERT_GE(panel->VisibleRows(), 7);
    // A click on row 3. The tall panel starts at number 0, so this makes layer number 3 current.
    drag(3, 3);
    ASSERT_EQ(currentRow(), 3);
    const int rowsBefore = panel->VisibleRows();
    panel->OnPanelSize();
    layout();
    ASSERT_LT(panel->VisibleRows(), rowsBefore);
    ASSERT_GT(panel->VisibleRows(), 0);
    EXPECT_GE(currentRow(), 0) << "after the short panel";
    // The short panel scrolls until the current layer is in its last row, no further.
    EXPECT_EQ(numbers().back(), QStringLiteral("3"));

    // A layer made current above the rows, as undo or another window may do.
    ASSERT_TRUE(doc.SetCurrentLayer(doc.HeadLayer()));
    panel->HideLayerRows();
    layout();
    EXPECT_EQ(currentRow(), 0);

    // The user's own scroll may leave the current layer out of sight, and a relayout keeps it.
    panel->ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    panel->ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    layout();
    EXPECT_EQ(currentRow(), -1);
    EXPECT_EQ(numbers().front(), QStringLiteral("2"));
    panel->HideLayerRows();
    layout();
    EXPECT_EQ(numbers().front(), QStringLiteral("2"));
}

TEST_F(LayerPanelTest, AfterAResizeTheRowsOfAListScrolledToItsEndFillThePanel) {
    CVemoDoc& doc = *newDocument();
    setClientHeight(320);
    addLayers(doc, 19);
    ASSERT_TRUE(panel->UpdateLayerScroll());
    layout();
    // More steps than the 19 needed to reach the end; the surplus ones have no effect.
    for (int i = 0; i < 25; ++i)
        panel->ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    layout();
    ASSERT_EQ(numbers(), (std::vector<QString>{"19"})) << "scrolled to the end";
    // The tall panel, a height the user drags and the short panel again show the last
    // layers, as many as fit: the current one among them, and no row empty.
    const struct {
        std::function<void()> resize;
        int firstPosition; // -1: the layers at the end
    } cases[] = {{[this] { panel->OnPanelSize(); }, -1},
                 {[this] { setClientHeight(845); }, -1},
                 {[this] { panel->OnPanelSize(); }, -1}};
    for (const auto& c : cases) {
        c.resize();
        layout();
        const int rows = panel->VisibleRows();
        ASSERT_GT(rows, 1);
        // With 20 layers the last full page starts at 20 - rows: eleven rows show numbers 9 to 19.
        // The scroll bar has to stand at the same number.
        const int first = c.firstPosition < 0 ? 20 - rows : c.firstPosition;
        std::vector<QString> expected;
        for (int p = first; p < first + rows; ++p)
            expected.push_back(QString::number(p));
        EXPECT_EQ(numbers(), expected) << panel->height();
        EXPECT_EQ(panel->ScrollBar()->value(), first) << panel->height();
    }
}

} // namespace

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False lets the event go on to the widget, so that counting does not stop the painting.
        return false;
    }
};

TEST_F(LayerPanelTest, ARelayoutLeavesTheCanvasAloneASliderStepRepaintsIt) {
    CVemoDoc& doc = *newDocument();
    addLayers(doc, 3);
    auto* view =
        dynamic_cast<CVemoView*>(frame->Documents().Children(doc).front()->GetViewWidget());
    ASSERT_NE(view, nullptr);
    // Drains the paints left over from opening the document, so that the count starts from zero.
    QCoreApplication::processEvents();
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    // As an undo would leave it: the panel shows the value and writes nothing back.
    DocumentFixture::State(doc).layers[size_t(doc.CurLayer())].transparency = 40;
    // Repeated requests before one layout, as a burst of refreshes would make them. The slider
    // moves to 40, and writing that value back into the layer would repaint the canvas.
    for (int i = 0; i < 5; ++i)
        panel->HideLayerRows();
    layout();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->TransparencySlider()->value(), 40);
    EXPECT_EQ(counter.paints, 0);
    // Unlike setting the shown value, a step of the slider is a user's change: 40 becomes 41 in
    // the layer, with a single repaint.
    panel->TransparencySlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(doc.State().layers[size_t(doc.CurLayer())].transparency, 41);
    view->viewport()->removeEventFilter(&counter);
}

// What the panel changes is what a .vqd keeps of each layer: after each, closing asks, and
// no step is recorded.
TEST_F(LayerPanelTest, EachChangeInThePanelAsksBeforeTheClose) {
    // Each entry changes one property through the control a user would take. The combo entry is
    // found by its text, so its index may move.
    const struct {
        const char* name;
        std::function<void(CDlg_Layer&)> change;
    } changes[] = {
        {"the slider", [](CDlg_Layer& p) { p.TransparencySlider()->setValue(128); }},
        {"the transparency edit",
         [](CDlg_Layer& p) { p.TransparencyEdit()->setText(QStringLiteral("40")); }},
        {"the blend combo",
         [](CDlg_Layer& p) {
             const int index = p.BlendCombo()->findText(QStringLiteral("화면혼합"));
             ASSERT_GE(index, 0);
             p.BlendCombo()->setCurrentIndex(index);
             emit p.BlendCombo()->activated(index);
         }},
        {"the eye", [](CDlg_Layer& p) { QTest::mouseClick(p.RowAt(0).eye, Qt::LeftButton); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case, so an earlier change cannot be what makes the close ask.
        CVemoDoc& doc = *newDocument(40, 30);
        panel->HideLayerRows();
        layout();
        const int position = doc.History().Position();
        // Drops the question of the previous case, as the list belongs to the fixture and not to
        // the document.
        messages.clear();
        // An unchanged document closes without a question; this proves that the question below
        // comes from the change.
        ASSERT_TRUE(doc.SaveModified());
        ASSERT_TRUE(messages.empty());

        c.change(*panel);
        EXPECT_EQ(doc.History().Position(), position);
        // The question, left open by its answer.
        EXPECT_FALSE(doc.SaveModified());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(u"파일을 저장하시겠습니까?"), std::u16string::npos);
    }
}

} // namespace
