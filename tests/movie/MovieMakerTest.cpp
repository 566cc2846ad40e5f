/*
 * Drives the movie maker window inside a whole running program. The fixture starts the application
 * on a scratch home folder, with the prompts, the text dialog and the file chooser scripted, and
 * the tests then work the window through command numbers, edits, sliders and real clicks. Answers
 * have to be queued before the command that asks for them. Movies and banners are made while the
 * event loop turns, so a test starts the work, waits for its end and only then looks at the files,
 * the log and the open documents.
 */
#include "AppFakes.h"
#include "BmpFixture.h"
#include "EventWaits.h"
#include "FailingRename.h"
#include "FrameStandIns.h"
#include "LongWorkWait.h"
#include "MovieTestHost.h"
#include "QtTestApp.h"

#include "dialogs/DialogControls.h"
#include "dialogs/ProgramPanels.h"
#include "image/ZuGrim.h"
#include "movie/BannerPictures.h"
#include "movie/GraphRunner.h"
#include "movie/MovieMaker.h"
#include "movie/MovieOutput.h"
#include "movie/MovieSlider.h"
#include "movie/StateButton.h"
#include "platform/Locations.h"
#include "platform/Utf.h"
#include "platform/media/MediaDetector.h"
#include "platform/media/testing/MediaFixtures.h"
#include "platform/qt/QtText.h"
#include "res/MovieMakerIds.h"
#include "shell/Settings.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace Id = MovieMakerId;

namespace {

// The text dialog answers from a queue (nothing: Cancel) and keeps what it was seeded with.
class ScriptedTextDialogs : public CancelledDialogs {
public:
    std::optional<TextInput> RunTextDialog(const TextInput& seed, int, int) override {
        // The seed is kept before the queue is looked at, so a cancelled dialog leaves its seed
        // behind as well.
        seeds.push_back(seed);
        if (answers.empty()) return std::nullopt;
        TextInput answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<TextInput> answers;
    std::vector<TextInput> seeds;
};

// The player window as far as the maker sees it: its video frame and its name edit.
QWidget* MakePlayerStandIn(const PanelRoles& frame) {
    // The frame's dialog owner becomes the parent and so deletes the window; the children are
    // named by their control numbers, which is how they are looked up.
    auto* player = new QWidget(frame.ui.DialogOwner(), Qt::Tool);
    player->resize(400, 350);
    auto* video = new QWidget(player);
    video->setObjectName(QString::number(Id::kPlayerVideo));
    auto* name = new QLineEdit(player);
    name->setObjectName(QString::number(Id::kPlayerName));
    return player;
}

// Copies the texts out in row order, so that a whole list can be compared at once.
std::vector<QString> Lines(const QListWidget* list) {
    std::vector<QString> lines;
    for (int i = 0; i < list->count(); ++i)
        lines.push_back(list->item(i)->text());
    return lines;
}

// The program with the movie maker installed as the program's entry installs it, in a home
// folder of its own, with the prompts, the file dialogs and the text dialog scripted.
class MovieMakerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        // The home folder is named and its settings file is in place before InitInstance, so that
        // the program starts with these settings and not with those of the machine.
        setenv("BRISCA_HOME", home.Path().c_str(), 1);
        Locations::RemoveTempFolder();
        WriteFileBytes(home.File(kSettingsFileName),
                       ReadFileBytes(std::string(BRISCA_SOURCE_DIR) + "/res/DuvoZiv_380.ini"));
        AppParts parts;
        auto panels = std::make_unique<ProgramPanels>();
        panels->SetFactory(PanelKind::MoviePlayer, MakePlayerStandIn);
        InstallMovieMaker(*panels);
        auto prompts = std::make_unique<ScriptedPrompter>();
        // The fakes move into the program's parts below, so a plain pointer is kept first to
        // script them later. The program owns them from then on.
        prompter = prompts.get();
        auto dialogs = std::make_unique<ScriptedTextDialogs>();
        textDialogs = dialogs.get();
        parts.frame.panels = std::move(panels);
        parts.frame.prompter = std::move(prompts);
        parts.frame.dialogs = std::move(dialogs);
        parts.frame.fileDialogs = std::make_unique<ScriptedFileDialogs>();
        parts.frame.clipboard = std::make_unique<FakeAppClipboard>();
        parts.frame.scanner = std::make_unique<FakeScanner>();
        parts.frame.viewFactory = [](CMainFrame&, CVemoDoc& doc, QWidget* parent) -> QWidget* {
            return new TestView(doc, parent);
        };
        parts.showSplash = [](CMainFrame&, int) {};
        // Answers modal dialogs at once as rejected; one that opened for real would wait for a
        // user and stop the test.
        parts.runModal = [](QDialog&) { return int(QDialog::Rejected); };
        app = std::make_unique<CVemoApp>(QStringList{u"brisca"_qs}, std::move(parts));
        ASSERT_EQ(app->InitInstance(), CVemoApp::Start::Running);
        maker = dynamic_cast<CDlg_Movie_Maker*>(Frame().Panel(PanelKind::MovieMaker));
        ASSERT_NE(maker, nullptr);
        // Stands in for the file dialog. The request is recorded first, then the next queued name
        // is taken; an empty queue and an empty name both count as Cancel, but only the empty name
        // uses up an entry.
        maker->SetFileChooser([this](const MovieFileRequest& request) -> std::optional<QString> {
            requests.push_back(request);
            if (chosen.empty()) return std::nullopt;
            QString path = chosen.front();
            chosen.pop_front();
            if (path.isEmpty()) return std::nullopt;
            return path;
        });
    }
    void TearDown() override {
        // Some tests end the program themselves and leave app empty, hence the check. The deferred
        // deletes are delivered before BRISCA_HOME is unset, while the folder setting still holds
        // for whatever the windows do as they go.
        if (app) app->ExitInstance(0);
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        unsetenv("BRISCA_HOME");
    }

    CMainFrame& Frame() { return *app->MainFrame(); }
    // Lets the event loop run the maker's movie until it ends or the time is up.
    void waitForRun(int sliceMs) {
        QElapsedTimer clock;
        clock.start();
        // Returns at once when no movie is running, so a test that must know that the run began
        // checks Running() first. The time limit keeps a stuck run from hanging the whole program;
        // the caller still has to check how it ended.
        while (Running() && clock.elapsed() < kHangMilliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    // Control numbers are the object names. The result is null when no child has that number or
    // when it is of another type than W.
    template <class W> W* Control(int id) { return maker->findChild<W*>(QString::number(id)); }
    // A movie is being made while its button is off.
    bool Running() { return !Control<QWidget>(Id::kMakeMovie)->isEnabled(); }
    // The visible control of that number (some numbers stand on two pages).
    template <class W> W* Shown(int id) {
        // Visibility is asked relative to the maker, because most tests leave the window itself
        // hidden; this tells what would show if it were open. A plain isVisible() would be false
        // for all of them.
        for (W* w : maker->findChildren<W*>(QString::number(id)))
            if (w->isVisibleTo(maker)) return w;
        return nullptr;
    }
    bool Visible(int id) {
        for (QWidget* w : maker->findChildren<QWidget*>(QString::number(id)))
            if (w->isVisibleTo(maker)) return true;
        return false;
    }
    void ShowPage(int mode, int page) {
        // The mode comes first, since choosing a mode goes back to its first page. The tab handler
        // is then called directly, because Qt sends no change signal when the index is already the
        // current one.
        maker->ExecuteCommand(mode == 1   ? Id::kModeSlideShow
                              : mode == 2 ? Id::kModeBanners
                                          : Id::kModeTwoMovies);
        maker->TabTask()->setCurrentIndex(page);
        maker->OnSelchangeTaskTab();
    }
    std::string WriteBmp(const std::string& name, int width, int height) {
        WriteFileBytes(home.File(name), BmpFile(width, height));
        return home.File(name);
    }
    static QString Q(const std::string& s) { return QString::fromStdString(s); }
    // A banner-mode movie of a 10-second clip into film.mpg, run until its scratch picture
    // is open, at the poll the test has set.
    void ComposeUntilTheScratchPicture() {
        // The output size is set on the main frame, where the maker takes it from. The clip has
        // the same size, and at 10 seconds it is long enough to be interrupted halfway.
        Frame().m_nMovieWidth = 160;
        Frame().m_nMovieHeight = 120;
        const std::string movie = home.File("clip.avi");
        ASSERT_TRUE(
            MediaFixtures::Make(movie, MediaFixtures::Movie("avi", "mpeg4", 250, 160, 120)));
        maker->ExecuteCommand(Id::kModeBanners);
        maker->EditMovie1()->setText(Q(movie));
        maker->SetOutputFileName(Q(home.File("film.mpg")));
        maker->ExecuteCommand(Id::kMakeMovie);
        ASSERT_TRUE(Running());
        QElapsedTimer clock;
        clock.start();
        // The first open document is the sign that the composition has its scratch picture. The
        // loop also ends when the run stops or the time is up.
        while (Running() && Frame().Documents().Documents().empty() && clock.elapsed() < kHangMilliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The callers act in the middle of a run, so a run that is already over must stop the
        // test. A fatal failure only leaves this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(Running());
    }

    // Declared first and so destroyed last, after the program that keeps its files in it.
    ScratchDir home;
    std::unique_ptr<CVemoApp> app;
    // These three point into objects that the program owns and are no longer valid once app has
    // been reset.
    CDlg_Movie_Maker* maker = nullptr;
    ScriptedPrompter* prompter = nullptr;
    ScriptedTextDialogs* textDialogs = nullptr;
    std::deque<QString> chosen; // an empty name is Cancel
    std::vector<MovieFileRequest> requests;
};

// Checks the whole starting state of a newly built window: its place, the contents of its boxes,
// the log's opening text, its buttons and the default marks and numbers. Other tests start from
// these values, such as the picture height of 50 and the durations of 20.
TEST_F(MovieMakerTest, StartsHiddenAtTheFramesBottomLeftWithItsControlsAndTheAboutText) {
    EXPECT_FALSE(maker->isVisible());
    EXPECT_TRUE(maker->windowFlags() & Qt::Tool);
    EXPECT_EQ(maker->windowTitle(), u"      무비 작성기 "_qs);
    const Rect frame = CMainFrame::WindowRect(&Frame());
    // At the frame's bottom left, its caption above its inside, and on the screen.
    const Rect placed = CMainFrame::WindowRect(maker);
    const QRect screen = Frame().screen()->availableGeometry();
    EXPECT_EQ(placed.left, frame.left);
    EXPECT_EQ(placed.right - placed.left, 1100);
    EXPECT_EQ(placed.bottom - placed.top, 350);
    // The window may stand higher than the frame's bottom less its own height, but no lower than
    // the screen allows. QRect's bottom() is the last row inside the screen while placed.bottom is
    // the row after the window's last, hence the + 1 below.
    EXPECT_GE(placed.top, frame.bottom - 350);
    EXPECT_LE(placed.bottom, screen.bottom() + 1);

    auto* sizes = Control<QComboBox>(Id::kFrameSize);
    ASSERT_EQ(sizes->count(), 2);
    EXPECT_EQ(sizes->itemText(0), u"320 * 240"_qs);
    EXPECT_EQ(sizes->itemText(1), u"240 * 320"_qs);
    EXPECT_EQ(sizes->currentIndex(), 0);
    auto* transitions = Control<QComboBox>(Id::kTransition);
    const QStringList items = {u"앞뒤영상 중첩(F)"_qs, u"라인단위 중첩(L)"_qs, u"부풀리기(B)"_qs,
                               u"밀어내기(→)"_qs,      u"밀어내기(←)"_qs,      u"밀어내기(↓)"_qs,
                               u"밀어내기(↑)"_qs,      u"파노라마(P↓)"_qs,     u"파노라마(P→)"_qs,
                               u"파노라마(P↙)"_qs};
    // The count is checked fatally before the loop, as itemText on a missing row would only give
    // empty strings.
    ASSERT_EQ(transitions->count(), items.size());
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(transitions->itemText(i), items[i]);
    auto* codec = Control<QComboBox>(Id::kOutputCodec);
    EXPECT_FALSE(codec->isEnabled());
    EXPECT_EQ(codec->currentText(), u"Xvid Mpeg-4"_qs);

    const std::vector<QString> log = Lines(maker->LstLog());
    const std::vector<QString> expected = {QString(),
                                           u" Output Codec : Xvid,mpeg-4,wmv"_qs,
                                           u"                mpeg,avi,wmv"_qs,
                                           u" Sound Format : mp3,wav,mpg"_qs,
                                           u" Movie Format : mpg,mpeg,avi,wmv"_qs,
                                           u" "_qs,
                                           u" Version 4.8.0.0"_qs,
                                           QString(),
                                           u" TALMERO"_qs,
                                           QString(),
                                           u" "_qs,
                                           u" "_qs,
                                           u" "_qs,
                                           u" "_qs,
                                           u" "_qs};
    EXPECT_EQ(log, expected);

    // Every button of the window's commands, and the range marks with their start checked.
    for (int id : {Id::kClose,          Id::kAddImage,         Id::kClearImages,
                   Id::kDeleteImage,    Id::kChooseAudio,      Id::kClearAudio,
                   Id::kOutputFile,     Id::kMakeMovie,        Id::kChooseTopBanner,
                   Id::kBlankTopBanner, Id::kTopFromDocument,  Id::kBottomFromDocument,
                   Id::kClearTopImage,  Id::kClearBottomImage, Id::kGradientFill,
                   Id::kPaintFill,      Id::kChooseMovie1,     Id::kChooseMovie2,
                   Id::kClearMovie1,    Id::kClearMovie2,      Id::kCaptionFont,
                   Id::kMotionUp,       Id::kMotionRight,      Id::kMotionFade,
                   Id::kMotionScroll,   Id::kAddCaption,       Id::kClearCaptions,
                   Id::kDeleteCaption,  Id::kModeSlideShow,    Id::kModeBanners,
                   Id::kModeTwoMovies})
        EXPECT_NE(Control<CShadeButton>(id), nullptr) << id;
    EXPECT_TRUE(maker->ChkAudioStartMark()->isChecked());
    EXPECT_FALSE(maker->ChkAudioEndMark()->isChecked());
    EXPECT_TRUE(maker->ChkMovie1StartMark()->isChecked());
    EXPECT_TRUE(maker->ChkMovie2StartMark()->isChecked());
    EXPECT_EQ(maker->SldSlideDuration()->value(), 20);
    EXPECT_EQ(maker->SldTransitionSpeed()->value(), 20);
    EXPECT_EQ(maker->EditImageHeight()->text(), u"50"_qs);
    EXPECT_EQ(maker->EditMovieHeight()->text(), u"0"_qs);
    EXPECT_EQ(maker->m_strCaptionMotion, u"∼"_qs);
    EXPECT_EQ(maker->m_nListFocus, -1);
    // Loads the icons from the source tree. A null pixmap means that a file is missing or that it
    // could not be drawn as SVG.
    for (int icon : {Icon::kBannerFromDocument, Icon::kClearPath, Icon::kAddImage, Icon::kAddAudio,
                     Icon::kAddCaption, Icon::kMakeMovie, Icon::kBlankImage, Icon::kInsertMovie})
        EXPECT_FALSE(QIcon(QString::fromStdString(std::string(BRISCA_SOURCE_DIR) + "/res/icons/" +
                                                  std::to_string(icon) + ".svg"))
                         .pixmap(24)
                         .isNull())
            << icon;
    // The compressor box is never shown.
    EXPECT_FALSE(Control<QComboBox>(Id::kCompressor)->isVisibleTo(maker));
}

TEST_F(MovieMakerTest, AVersionOfThreeDigitsLeavesTheFourthPlaceEmpty) {
    // The log's text is written when a maker is built, so the version is changed first and a
    // second maker made. Of 480 the digits give 4.8.0, and the last dot stays with nothing behind
    // it.
    Frame().m_nVersion = 480;
    CDlg_Movie_Maker other(PanelRoles{Frame().DocumentRoles(), Frame(), Frame(), Frame()});
    EXPECT_EQ(other.LstLog()->item(6)->text(), u" Version 4.8.0."_qs);
}

// Closing only hides the windows: the picture list and the sound name filled before the close are
// there again after the command that brings them back. Maker and player show and hide together.
TEST_F(MovieMakerTest, CloseAndTheMovieCommandToggleItWithThePlayerAndKeepWhatItHolds) {
    QWidget* player = Frame().Panel(PanelKind::MoviePlayer);
    Frame().OnToggleMoviePanels();
    EXPECT_TRUE(maker->isVisible());
    EXPECT_TRUE(player->isVisible());
    maker->AddImages(MovieImageKind::kPicture, false, u"/pics/a.jpg"_qs);
    maker->EditAudio()->setText(u"/music/a.mp3"_qs);
    maker->ExecuteCommand(Id::kClose);
    EXPECT_FALSE(maker->isVisible());
    EXPECT_FALSE(player->isVisible());
    EXPECT_TRUE(Frame().ExecuteCommand(Cmd::kMoviePanels));
    EXPECT_TRUE(maker->isVisible());
    EXPECT_EQ(Lines(maker->LstImages()), std::vector<QString>{u"/pics/a.jpg"_qs});
    EXPECT_EQ(maker->EditAudio()->text(), u"/music/a.mp3"_qs);
    // The frame hands the maker out through its interface, so the pointer is converted before the
    // two are compared.
    EXPECT_EQ(Frame().GetMovieMaker(), static_cast<MovieMakerWindow*>(maker));
    EXPECT_TRUE(Frame().GetMovieMaker()->IsWindowVisible());
}

// Walks through a choice of pages and checks which controls show. The window opens in mode 1 on
// page 0, so the first checks need no ShowPage. The log shares its place with the picture list and
// the caption lists and gives way to them.
TEST_F(MovieMakerTest, PagesShowTheirControlsForEachModeAndTab) {
    // (1, 0): the pictures, without the log.
    EXPECT_TRUE(Visible(Id::kImages));
    EXPECT_TRUE(Visible(Id::kAddImage));
    EXPECT_FALSE(Visible(Id::kLog));
    EXPECT_FALSE(Visible(Id::kSlideDuration));
    EXPECT_TRUE(Visible(Id::kFrameSize));
    ShowPage(1, 1);
    EXPECT_TRUE(Visible(Id::kAudio));
    EXPECT_TRUE(Visible(Id::kLog));
    EXPECT_FALSE(Visible(Id::kImages));
    ShowPage(1, 2);
    EXPECT_TRUE(Visible(Id::kOutputName));
    EXPECT_TRUE(Visible(Id::kSlideDuration));
    ShowPage(2, 1);
    EXPECT_TRUE(Visible(Id::kTopImage));
    EXPECT_TRUE(Visible(Id::kImageHeight));
    EXPECT_FALSE(Visible(Id::kAudio));
    ShowPage(3, 2);
    EXPECT_TRUE(Visible(Id::kMovie2));
    EXPECT_TRUE(Visible(Id::kMovieHeight));
    EXPECT_FALSE(Visible(Id::kMovie1));
    EXPECT_TRUE(Visible(Id::kMovieBrightness));
    ShowPage(2, 4);
    EXPECT_TRUE(Visible(Id::kCaptionTab));
    EXPECT_EQ(maker->TabCaption()->currentIndex(), 0);
    EXPECT_TRUE(Visible(Id::kCaptionText));
    EXPECT_TRUE(Visible(Id::kCaptionTexts));
    EXPECT_FALSE(Visible(Id::kCaptionPoint));
    EXPECT_FALSE(Visible(Id::kAddCaption));
    EXPECT_FALSE(Visible(Id::kLog)); // the caption lists take its place

    // A mode setup opens its first step: the page shown is the selected tab's.
    maker->ExecuteCommand(Id::kModeSlideShow);
    EXPECT_EQ(maker->m_nMode, MovieMode::kSlideShow);
    EXPECT_EQ(maker->m_nPage, 0);
    EXPECT_EQ(maker->TabTask()->currentIndex(), 0);
    EXPECT_EQ(maker->TabTask()->tabText(0), u" 1. 중앙 이미지 "_qs);
    EXPECT_TRUE(Visible(Id::kImages));
    EXPECT_FALSE(Visible(Id::kCaptionTab));
    EXPECT_FALSE(Visible(Id::kLog));
    // BtnMode counts from 0 while the modes count from 1, so the slide show, mode 1, has button 0.
    EXPECT_TRUE(maker->BtnMode(0)->isDown());
    EXPECT_FALSE(maker->BtnMode(1)->isDown());
}

// From every page of every mode, each mode setup shows its first page with its first tab
// selected: the pictures, or the task page that says what each mode makes.
TEST_F(MovieMakerTest, AModeChangeShowsThePageOfTheSelectedTab) {
    // The slide show has three tabs and the other two modes six each. That makes 15 starting
    // pages, and with three modes to change to, 45 changes.
    const int pages[3] = {3, 6, 6};
    // The task page is recognised by the beginning of its label's text, looked for among the
    // labels that show.
    auto taskTextShown = [this] {
        for (QLabel* label : maker->findChildren<QLabel*>())
            if (label->isVisibleTo(maker) && label->text().startsWith(u"배너 + 동영상 :"_qs))
                return true;
        return false;
    };
    for (int from = 1; from <= 3; ++from)
        for (int page = 0; page < pages[from - 1]; ++page)
            for (int to = 1; to <= 3; ++to) {
                ShowPage(from, page);
                maker->ExecuteCommand(to == 1   ? Id::kModeSlideShow
                                      : to == 2 ? Id::kModeBanners
                                                : Id::kModeTwoMovies);
                const std::string where =
                    std::to_string(from) + "/" + std::to_string(page) + " -> " + std::to_string(to);
                // The slide show opens on the picture list, which hides the log; the other two
                // modes open on the task text with the log beside it. So the three visibility
                // checks turn on the target mode alone, whatever page was left.
                EXPECT_EQ(maker->TabTask()->currentIndex(), 0) << where;
                EXPECT_EQ(maker->m_nPage, 0) << where;
                EXPECT_EQ(Visible(Id::kImages), to == 1) << where;
                EXPECT_EQ(taskTextShown(), to != 1) << where;
                EXPECT_EQ(Visible(Id::kLog), to != 1) << where;
            }
}

// What each page shows stands inside the task pane and clear of its neighbours, each scale
// ends at its slider's end, and no label is drawn twice over itself.
TEST_F(MovieMakerTest, PageControlsStandClearOfEachOtherInsideThePane) {
    // The task pane's area in the maker's own coordinates, the same that the children's geometry()
    // gives.
    const QRect pane(70, 60, 630, 230);
    ShowPage(2, 1);
    const QRect notes[2] = {maker->LblTopNote()->geometry(), maker->LblBottomNote()->geometry()};
    for (int id :
         {Id::kTopFromDocument, Id::kBottomFromDocument, Id::kGradientFill, Id::kPaintFill}) {
        const QRect button = Shown<QWidget>(id)->geometry();
        EXPECT_TRUE(pane.contains(button)) << id;
        for (const QRect& note : notes)
            EXPECT_FALSE(note.intersects(button)) << id;
    }
    const int tabBottom = maker->TabTask()->geometry().bottom();
    for (auto [mode, page, id] :
         {std::tuple{2, 2, Id::kChooseMovie1}, std::tuple{3, 2, Id::kChooseMovie2}}) {
        ShowPage(mode, page);
        EXPECT_GT(Shown<QWidget>(id)->geometry().top(), tabBottom) << id;
        // Counts the visible labels that hold the upper mark's text. Two would mean that another
        // page's label is still drawn over this one.
        int markLabels = 0;
        for (QLabel* label : maker->findChildren<QLabel*>())
            if (label->isVisibleTo(maker) && label->text().contains(u"상한"_qs)) ++markLabels;
        EXPECT_EQ(markLabels, 1) << id;
    }

    // The scale's last text stands at the right end of a rectangle that ends with its slider.
    auto lastScaleText = [this](const QString& text) -> QLabel* {
        // Takes the first visible label with exactly this text, so the page has to be shown before
        // it is called. Several pages have a "100" of their own.
        for (QLabel* label : maker->findChildren<QLabel*>())
            if (label->isVisibleTo(maker) && label->text() == text) return label;
        return nullptr;
    };
    // A subPage of -1 stands for a page without caption tabs. The sliders are found once, as they
    // live as long as the window.
    const struct {
        int mode, page, subPage;
        const char* text;
        QSlider* slider;
    } scales[] = {
        {1, 1, -1, "100", maker->SldAudioRange()},
        {1, 2, -1, "slow", maker->SldSlideDuration()},
        {2, 2, -1, "100", maker->SldMovie1Range()},
        {2, 4, 1, "100", maker->SldCaptionPoint()},
    };
    for (const auto& c : scales) {
        ShowPage(c.mode, c.page);
        if (c.subPage >= 0) maker->TabCaption()->setCurrentIndex(c.subPage);
        QLabel* end = lastScaleText(QString::fromUtf8(c.text));
        ASSERT_NE(end, nullptr) << c.text;
        EXPECT_TRUE(end->alignment() & Qt::AlignRight) << c.text;
        // The label's edge and the slider's edge may differ by up to 5 pixels.
        EXPECT_NEAR(end->geometry().right(), c.slider->geometry().right(), 5) << c.text;
    }
}

// A run goes on writing its log while the picture or caption page is shown, without drawing
// it behind their lists; the next page with the log shows it, newest line first.
TEST_F(MovieMakerTest, TheLogStaysHiddenBehindThePictureAndCaptionLists) {
    for (auto [mode, page] : {std::pair{1, 0}, std::pair{2, 4}}) {
        ShowPage(mode, page);
        maker->AppendLog(u" 연결부처리..."_qs);
        EXPECT_FALSE(Visible(Id::kLog)) << mode << "/" << page;
        // Moves on to a page of the same mode that has the log: page 2 for the slide show, page 5
        // for the banners. The line was added while the list was hidden and must be there now, at
        // row 0.
        ShowPage(mode, mode == 1 ? 2 : 5);
        EXPECT_TRUE(Visible(Id::kLog));
        EXPECT_EQ(maker->LstLog()->item(0)->text(), u" 연결부처리..."_qs);
    }
}

// Choosing the banner mode also changes the main frame: the size offered for a new picture becomes
// 320 x 200. The mode buttons behave as one group, so the slide show's button comes up when this
// one goes down.
TEST_F(MovieMakerTest, TheBannerModeListsSixStepsAndSetsTheNewPictureSize) {
    maker->ExecuteCommand(Id::kModeBanners);
    ASSERT_EQ(maker->TabTask()->count(), 6);
    EXPECT_EQ(maker->TabTask()->tabText(0), u" 작업 선택"_qs);
    EXPECT_EQ(maker->TabTask()->tabText(5), u" 변환 및 저장"_qs);
    EXPECT_EQ(maker->TabTask()->currentIndex(), 0);
    EXPECT_EQ(Frame().m_nNewWidth, 320);
    EXPECT_EQ(Frame().m_nNewHeight, 200);
    EXPECT_TRUE(maker->BtnMode(1)->isDown());
    EXPECT_FALSE(maker->BtnMode(0)->isDown());
    maker->ExecuteCommand(Id::kModeTwoMovies);
    EXPECT_EQ(maker->TabTask()->tabText(1), u" 동영상 1 삽입"_qs);
    EXPECT_EQ(maker->m_nMode, MovieMode::kTwoMovies);
}

// Heights are scaled by new width over old width in whole numbers. From 320 to 240 the picture
// height 50 becomes 50 * 240 / 320 = 37 and the font height 40 becomes 30. On the way back 37 *
// 320 / 240 gives 49, not 50, while 30 returns to 40 exactly. Choosing the same size again has a
// ratio of 1 and changes nothing.
TEST_F(MovieMakerTest, TheFrameSizeScalesTheHeightsAndPlacesBothWindows) {
    Frame().m_nFontHeight = 40;
    auto* sizes = Control<QComboBox>(Id::kFrameSize);
    sizes->setCurrentIndex(1);
    maker->OnSelchangeFrameSize();
    EXPECT_EQ(Frame().m_nMovieWidth, 240);
    EXPECT_EQ(Frame().m_nMovieHeight, 320);
    EXPECT_EQ(maker->EditImageHeight()->text(), u"37"_qs);
    EXPECT_EQ(Frame().m_nFontHeight, 30);
    sizes->setCurrentIndex(0);
    maker->OnSelchangeFrameSize();
    EXPECT_EQ(maker->EditImageHeight()->text(), u"49"_qs); // truncation stays
    EXPECT_EQ(Frame().m_nFontHeight, 40);
    maker->OnSelchangeFrameSize();
    EXPECT_EQ(maker->EditImageHeight()->text(), u"49"_qs);
    EXPECT_EQ(Frame().m_nFontHeight, 40);

    QWidget* player = Frame().Panel(PanelKind::MoviePlayer);
    // A frame with room for the player on the screen: nothing moves it off its rule's place.
    const QRect screen = Frame().screen()->availableGeometry();
    // Leaves 20 pixels between the frame and the screen's right edge, so the player's place inside
    // the frame needs no correction.
    Frame().move(screen.right() - 20 - Frame().width(), screen.top());
    maker->OnSelchangeFrameSize();
    const Rect frame = CMainFrame::WindowRect(&Frame());
    // Its window's top at the dialog bar's bottom, 3 px in from the frame's right edge.
    const Rect placed = CMainFrame::WindowRect(player);
    // The player is 370 wide and stops 3 pixels short of the frame's right edge, so its left is
    // 373 in from there.
    EXPECT_EQ(placed.left, frame.right - 373);
    EXPECT_EQ(placed.right - placed.left, 370);
    EXPECT_EQ(placed.bottom - placed.top, 330);
    EXPECT_GE(placed.top, Frame().DialogBarRect().bottom);
    auto* video = player->findChild<QWidget*>(QString::number(Id::kPlayerVideo));
    // The video area has the chosen frame size; the name edit stands above it.
    EXPECT_EQ(video->geometry(), QRect(20, 50, 320, 240));
    EXPECT_EQ(player->findChild<QWidget*>(QString::number(Id::kPlayerName))->geometry(),
              QRect(20, 10, 280, 20));

    // A typed height past int's reach saturates instead of overflowing.
    maker->EditImageHeight()->setText(u"99999999999"_qs);
    sizes->setCurrentIndex(1);
    maker->OnSelchangeFrameSize();
    // The typed number is first held at the largest int, and the product is then formed in 64
    // bits. Multiplying in int would overflow before the division brings the value back into
    // range.
    EXPECT_EQ(maker->EditImageHeight()->text(), QString::number(int64_t(INT32_MAX) * 240 / 320));

    // No size yet: nothing changes.
    Frame().m_nMovieWidth = 0;
    sizes->setCurrentIndex(0);
    maker->OnSelchangeFrameSize();
    // The old width is the divisor of the scaling, so with a width of 0 the choice is not taken
    // over, although the box itself has moved to the other entry. The height of the last valid
    // choice stays.
    EXPECT_EQ(Frame().m_nMovieWidth, 0);
    EXPECT_EQ(Frame().m_nMovieHeight, 320);
}

// Each frame stands so that the player's usual place, inside the frame's right edge, would reach
// past the screen in some direction. The player has to keep its full size and be moved back in,
// not be cut. QRect's right() and bottom() are the last pixels inside, so equality is still on the
// screen.
TEST_F(MovieMakerTest, ThePlayerStaysWholeOnTheScreenBesideAFrameReachingPastIt) {
    const QRect screen = Frame().screen()->availableGeometry();
    QWidget* player = Frame().Panel(PanelKind::MoviePlayer);
    struct Row {
        const char* what;
        QRect frame;
    };
    const Row rows[] = {
        {"past the right edge", QRect(screen.right() - 300, screen.top() + 40, 900, 500)},
        {"past the bottom", QRect(screen.left() + 20, screen.bottom() - 120, 600, 500)},
        {"wider than the screen",
         QRect(screen.left() - 50, screen.top(), screen.width() + 200, screen.height())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Frame().setGeometry(row.frame);
        maker->OnSelchangeFrameSize();
        const QRect placed = player->geometry();
        EXPECT_EQ(placed.size(), QSize(370, 330));
        EXPECT_GE(placed.left(), screen.left());
        EXPECT_LE(placed.right(), screen.right());
        EXPECT_GE(placed.top(), screen.top());
        EXPECT_LE(placed.bottom(), screen.bottom());
    }
}

TEST_F(MovieMakerTest, TheFillButtonsHandTheOpenPictureToTheEditorsTools) {
    // No document is open yet, so the button has nothing to fill and says so. This is the only
    // message of the test; the later counts of 1 show that nothing was added.
    maker->ExecuteCommand(Id::kPaintFill);
    EXPECT_EQ(prompter->messages, std::vector<std::u16string>{u"지정 이미지가 없습니다"});

    CVemoDoc* doc = Frame().Documents().OpenDocumentFile(ToU16String(Q(WriteBmp("p.bmp", 8, 6))));
    ASSERT_NE(doc, nullptr);
    // The gradient button toggles the layer panel, so the test compares with the state before and
    // not with a fixed one.
    const bool layersShown = Frame().Panel(PanelKind::Layer)->isVisible();
    maker->ExecuteCommand(Id::kGradientFill);
    EXPECT_EQ(doc->CurLayer(), doc->FindImageLayer());
    EXPECT_EQ(Frame().m_nCurTool, Cmd::kGradient);
    EXPECT_NE(Frame().Panel(PanelKind::Layer)->isVisible(), layersShown);
    maker->ExecuteCommand(Id::kPaintFill);
    EXPECT_EQ(Frame().m_nCurTool, Cmd::kFill);
    EXPECT_EQ(prompter->messages.size(), 1u);

    // Without a picture layer the buttons do nothing, silently.
    const int tool = Frame().m_nCurTool;
    const int picture = doc->FindImageLayer();
    // The added layer comes first, so that the document still has a layer when its picture layer
    // is deleted. FindImageLayer then gives -1.
    ASSERT_TRUE(doc->AddLayer(picture));
    ASSERT_TRUE(doc->DeleteLayer(picture, false));
    ASSERT_EQ(doc->FindImageLayer(), -1);
    maker->ExecuteCommand(Id::kGradientFill);
    EXPECT_EQ(Frame().m_nCurTool, tool);
    EXPECT_EQ(prompter->messages.size(), 1u);
}

// Pictures and transitions are two lists that must keep the same length and the same selected row,
// since a row pairs a picture with the transition leading into it. The box writes the code shown
// in brackets in its entry, so "파노라마(P→)" at index 8 is stored as "P→".
TEST_F(MovieMakerTest, PicturesGetTransitionLinesAndTheComboWritesCodesIntoTheSelectedLine) {
    // With no line selected there is nothing to write into, so the choice only brings a hint to
    // click a line first.
    maker->CmbTransition()->setCurrentIndex(2);
    maker->OnSelchangeTransition();
    EXPECT_EQ(prompter->messages,
              std::vector<std::u16string>{u"먼저 [프레임] 혹은 [연결] 리스트의 라인을 클릭"});

    chosen = {u"/p/a.jpg"_qs, u"/p/b.jpg"_qs, u"/p/c.jpg"_qs};
    for (int i = 0; i < 3; ++i)
        maker->ExecuteCommand(Id::kAddImage);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].title, u"열기"_qs);
    ASSERT_EQ(requests[0].filters.size(), 2u);
    EXPECT_EQ(requests[0].filters[0].description, u"영상파일(*.jpg,*.gif,*.bmp)"_qs);
    EXPECT_EQ(requests[0].filters[0].patterns, u"*.jpg;*.gif;*.bmp"_qs);
    EXPECT_EQ(requests[0].filters[1].description, u"모든 파일 (*.*)"_qs);
    EXPECT_EQ(Lines(maker->LstImages()),
              (std::vector<QString>{u"/p/a.jpg"_qs, u"/p/b.jpg"_qs, u"/p/c.jpg"_qs}));
    // The first picture has nothing before it, so its transition line stays a single blank.
    EXPECT_EQ(Lines(maker->LstTransitions()), (std::vector<QString>{u" "_qs, u"B"_qs, u"B"_qs}));
    EXPECT_EQ(maker->LstImages()->currentRow(), 2);
    EXPECT_EQ(maker->LstTransitions()->currentRow(), 2);
    EXPECT_EQ(maker->m_strMediaFile, u"/p/c.jpg"_qs);

    maker->CmbTransition()->setCurrentIndex(8);
    maker->OnSelchangeTransition();
    EXPECT_EQ(maker->LstTransitions()->item(2)->text(), u"P→"_qs);
    EXPECT_EQ(maker->LstTransitions()->currentRow(), 2);

    // A picture line chosen selects its transition line, and a transition line its picture.
    maker->LstImages()->setCurrentRow(0);
    EXPECT_EQ(maker->LstTransitions()->currentRow(), 0);
    EXPECT_EQ(maker->m_strMediaFile, u"/p/a.jpg"_qs);
    maker->CmbTransition()->setCurrentIndex(0);
    maker->OnSelchangeTransition();
    // F was chosen in the box, but the first line does not take a code and keeps its blank.
    EXPECT_EQ(maker->LstTransitions()->item(0)->text(), u" "_qs);
    maker->LstTransitions()->setCurrentRow(1);
    EXPECT_EQ(maker->LstImages()->currentRow(), 1);

    // Deletes row 1, the selected one, from both lists. The code "P→" has to move up together with
    // c.jpg; if only the pictures were deleted, c.jpg would get b.jpg's transition.
    maker->ExecuteCommand(Id::kDeleteImage);
    EXPECT_EQ(Lines(maker->LstImages()), (std::vector<QString>{u"/p/a.jpg"_qs, u"/p/c.jpg"_qs}));
    EXPECT_EQ(Lines(maker->LstTransitions()), (std::vector<QString>{u" "_qs, u"P→"_qs}));
    const std::vector<MovieImageLine> lines = maker->ImageLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].path, u"/p/c.jpg"_qs);
    EXPECT_EQ(lines[1].transition, u"P→"_qs);
}

// The first question is about emptying the lists, the second about the open documents. Cancel at
// the first keeps everything; Cancel at the second empties the lists and leaves the document open.
TEST_F(MovieMakerTest, ClearingThePicturesAsksTwiceAndMayCloseEveryDocument) {
    maker->AddImages(MovieImageKind::kPicture, false, u"/p/a.jpg"_qs);
    ASSERT_NE(Frame().Documents().OpenDocumentFile(ToU16String(Q(WriteBmp("o.bmp", 4, 4)))),
              nullptr);
    prompter->answers = {Prompter::kAnswerCancel};
    maker->ExecuteCommand(Id::kClearImages);
    EXPECT_EQ(maker->LstImages()->count(), 1);

    // Two answers are queued, used in the order in which the questions come.
    prompter->answers = {Prompter::kAnswerOk, Prompter::kAnswerCancel};
    maker->ExecuteCommand(Id::kClearImages);
    EXPECT_EQ(maker->LstImages()->count(), 0);
    EXPECT_EQ(maker->LstTransitions()->count(), 0);
    EXPECT_EQ(Frame().Documents().Documents().size(), 1u);

    maker->AddImages(MovieImageKind::kPicture, false, u"/p/a.jpg"_qs);
    prompter->answers = {Prompter::kAnswerOk, Prompter::kAnswerOk};
    maker->ExecuteCommand(Id::kClearImages);
    EXPECT_TRUE(Frame().Documents().Documents().empty());
    EXPECT_EQ(prompter->messages.back(), u"현재 오픈 중인 파일도 모두 닫으시겠습니까?");
}

// One slider sets both ends of a range. The checked mark decides which end a release changes, and
// pressing a mark first brings the thumb to that end's stored value. So after the start is set to
// 30, the end mark sends the thumb to 100, and a release at 80 gives 30 to 80.
TEST_F(MovieMakerTest, RangeMarksMoveTheThumbAndReleasesMoveTheMarkedEnd) {
    CMovieSlider* audio = maker->SldAudioRange();
    EXPECT_EQ(audio->SelectionStart(), 0);
    EXPECT_EQ(audio->SelectionEnd(), 100);
    audio->setValue(30);
    maker->OnRangeReleased(Id::kAudioRange);
    EXPECT_EQ(maker->AudioRange().start, 30);
    EXPECT_EQ(maker->AudioRange().end, 100);
    maker->ExecuteCommand(Id::kAudioEndMark);
    EXPECT_EQ(audio->value(), 100);
    EXPECT_TRUE(maker->ChkAudioEndMark()->isChecked());
    EXPECT_FALSE(maker->ChkAudioStartMark()->isChecked());
    audio->setValue(80);
    maker->OnRangeReleased(Id::kAudioRange);
    EXPECT_EQ(maker->AudioRange().start, 30);
    EXPECT_EQ(maker->AudioRange().end, 80);
    // Back to the start mark: a start past the end is kept as it is.
    maker->ExecuteCommand(Id::kAudioStartMark);
    EXPECT_EQ(audio->value(), 30);
    audio->setValue(90);
    maker->OnRangeReleased(Id::kAudioRange);
    // The two ends are not put in order: 90 to 81 or, as here, 90 to 80 would be a job for the
    // code that uses the range.
    EXPECT_EQ(maker->AudioRange().start, 90);
    EXPECT_EQ(maker->AudioRange().end, 80);
}

TEST_F(MovieMakerTest, AReleaseOfTheRealSliderEndsLikeARangeRelease) {
    maker->show();
    ShowPage(1, 1);
    CMovieSlider* audio = maker->SldAudioRange();
    // Clicks close to the right end, away from the thumb at 0. The exact value depends on the
    // pixel, so the test asks only that it moved and that the start, whose mark is checked at
    // first, followed it.
    QTest::mouseClick(audio, Qt::LeftButton, {}, QPoint(audio->width() - 3, audio->height() / 2));
    EXPECT_GT(audio->value(), 0);
    EXPECT_EQ(audio->SelectionStart(), audio->value());
}

// Each mark box takes a click at its centre through the window, as a person clicks it,
// though the range's labels lie over it.
TEST_F(MovieMakerTest, EveryRangeMarkTakesAClickThroughTheWindow) {
    maker->show();
    // The clicks below go through the window system's window, which has to be on the screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(maker));
    const struct {
        int mode, page;
        QCheckBox* start;
        QCheckBox* end;
        CMovieSlider* slider;
    } ranges[] = {
        {1, 1, maker->ChkAudioStartMark(), maker->ChkAudioEndMark(), maker->SldAudioRange()},
        {2, 2, maker->ChkMovie1StartMark(), maker->ChkMovie1EndMark(), maker->SldMovie1Range()},
        {3, 2, maker->ChkMovie2StartMark(), maker->ChkMovie2EndMark(), maker->SldMovie2Range()},
    };
    for (const auto& r : ranges) {
        ShowPage(r.mode, r.page);
        ASSERT_TRUE(r.end->isVisible()) << r.end->objectName().toStdString();
        // Sets both ends to values that differ from the thumb's, so that a mark which only checks
        // its box without moving the thumb is noticed.
        r.slider->SetSelection(20, 70);
        // Sent to the window and not to the box, so that Qt picks the widget under the point. A
        // label that takes the mouse would catch the click here, while a click sent straight to
        // the box would pass over it.
        QTest::mouseClick(maker->windowHandle(), Qt::LeftButton, {}, r.end->geometry().center());
        EXPECT_TRUE(r.end->isChecked()) << r.end->objectName().toStdString();
        EXPECT_FALSE(r.start->isChecked()) << r.start->objectName().toStdString();
        EXPECT_EQ(r.slider->value(), 70) << r.end->objectName().toStdString();
        QTest::mouseClick(maker->windowHandle(), Qt::LeftButton, {}, r.start->geometry().center());
        EXPECT_TRUE(r.start->isChecked()) << r.start->objectName().toStdString();
        EXPECT_FALSE(r.end->isChecked()) << r.end->objectName().toStdString();
        EXPECT_EQ(r.slider->value(), 20) << r.start->objectName().toStdString();
    }
}

TEST_F(MovieMakerTest, RangeLabelsGiveTheSecondsOfAReadableClipOnly) {
    const std::string movie = home.File("ten.avi");
    // 250 frames last 10 seconds, which makes a percent of the range a tenth of a second: 20 to 60
    // reads as 2.0 to 6.0.
    ASSERT_TRUE(MediaFixtures::Make(movie, MediaFixtures::Movie("avi", "mpeg4", 250, 64, 48)));
    chosen = {Q(movie)};
    maker->ExecuteCommand(Id::kChooseMovie1);
    EXPECT_EQ(maker->Movie1File(), Q(movie));
    // Choosing movie 1 also fills the sound field, so that the movie brings its own sound.
    EXPECT_EQ(maker->AudioFile(), Q(movie));
    EXPECT_EQ(maker->LblMovie1Range()->text(), u"0.0초 (0) - 10.0초 (100)"_qs);
    // The last argument picks the label: 1 is movie 1's, and 3, used in other tests, is the
    // sound's.
    maker->ShowClipRange(20, 60, 1);
    EXPECT_EQ(maker->LblMovie1Range()->text(), u"2.0초 (20) - 6.0초 (60)"_qs);

    // A clip without a length leaves the label as it is, which holds no other file's seconds.
    maker->EditMovie1()->setText(Q(home.File("missing.avi")));
    maker->ShowClipRange(10, 50, 1);
    EXPECT_EQ(maker->LblMovie1Range()->text(), QString());
    // Eight bytes that are no movie: the file exists but has no length to show, and is treated
    // like the missing one.
    WriteFileBytes(home.File("junk.avi"), {1, 2, 3, 4, 5, 6, 7, 8});
    maker->EditMovie1()->setText(Q(home.File("junk.avi")));
    maker->ShowClipRange(10, 50, 1);
    EXPECT_EQ(maker->LblMovie1Range()->text(), QString());

    // The sound dialog refreshes its label even on Cancel; the second movie sets the height.
    maker->EditAudio()->setText(Q(movie));
    // An empty name plays Cancel. The sound field was filled by hand before, and the label now
    // shows that file's seconds.
    chosen = {QString()};
    maker->ExecuteCommand(Id::kChooseAudio);
    EXPECT_EQ(maker->LblAudioRange()->text(), u"0.0초 (0) - 10.0초 (100)"_qs);
    chosen = {Q(movie)};
    maker->ExecuteCommand(Id::kChooseMovie2);
    EXPECT_EQ(maker->Movie2File(), Q(movie));
    EXPECT_EQ(maker->EditMovieHeight()->text(), u"150"_qs);
}

// A new movie 1 or movie 2 is taken whole: the marks, the thumb and the label start again
// together, also for the same file chosen again and for a field emptied, so the movie is
// not cut where the last file was.
TEST_F(MovieMakerTest, ANewMovieStartsItsRangeWholeWithItsThumbAndLabel) {
    const std::string five = home.File("five.avi"), ten = home.File("ten.avi");
    // 126 frames last 5.04 s. Half of that is 2.52 and 80 percent is 4.03, which the label rounds
    // to 2.5 and 4.0.
    ASSERT_TRUE(MediaFixtures::Make(five, MediaFixtures::Movie("avi", "mpeg4", 126, 64, 48)));
    ASSERT_TRUE(MediaFixtures::Make(ten, MediaFixtures::Movie("avi", "mpeg4", 250, 64, 48)));
    const struct {
        const char* name;
        int choose, clear, slider, startMark, endMark;
        CMovieSlider* range;
        QLabel* label;
        // A function and not a value, because the range has to be read anew after each step.
        std::function<MovieClipRange()> marks;
    } movies[] = {
        {"movie 1", Id::kChooseMovie1, Id::kClearMovie1, Id::kMovie1Range, Id::kMovie1StartMark,
         Id::kMovie1EndMark, maker->SldMovie1Range(), maker->LblMovie1Range(),
         [&] { return maker->Movie1Range(); }},
        {"movie 2", Id::kChooseMovie2, Id::kClearMovie2, Id::kMovie2Range, Id::kMovie2StartMark,
         Id::kMovie2EndMark, maker->SldMovie2Range(), maker->LblMovie2Range(),
         [&] { return maker->Movie2Range(); }},
    };
    for (const auto& m : movies) {
        SCOPED_TRACE(m.name);
        // A part of the 5.04 s movie marked: 50 to 100, then the end pulled in to 80.
        auto markPart = [&] {
            // Each mark command moves the thumb to its own end, so the value is set after the
            // command and before the release that stores it.
            maker->ExecuteCommand(m.startMark);
            m.range->setValue(50);
            maker->OnRangeReleased(m.slider);
            maker->ExecuteCommand(m.endMark);
            m.range->setValue(80);
            maker->OnRangeReleased(m.slider);
            ASSERT_EQ(m.marks().start, 50);
            ASSERT_EQ(m.marks().end, 80);
        };
        chosen = {Q(five)};
        maker->ExecuteCommand(m.choose);
        markPart();
        EXPECT_EQ(m.label->text(), u"2.5초 (50) - 4.0초 (80)"_qs);

        // A range of 50 to 80 is marked before each choice, the second time for the very same
        // file. The reset must therefore come from the choosing itself and not from a comparison
        // of names.
        for (const std::string& next : {ten, ten}) { // another file, then the same again
            chosen = {Q(next)};
            maker->ExecuteCommand(m.choose);
            EXPECT_EQ(m.marks().start, 0);
            EXPECT_EQ(m.marks().end, 100);
            EXPECT_EQ(m.range->value(), 100); // on the end mark, which stays checked
            EXPECT_EQ(m.label->text(), u"0.0초 (0) - 10.0초 (100)"_qs);
            markPart();
        }
        // Emptying the field resets the marks as a new file does, but leaves the label empty,
        // since there is no length to turn into seconds.
        maker->ExecuteCommand(m.clear);
        EXPECT_EQ(m.marks().start, 0);
        EXPECT_EQ(m.marks().end, 100);
        EXPECT_EQ(m.range->value(), 100);
        EXPECT_EQ(m.label->text(), QString());
    }
}

// A file with sound only has to give its length as a movie does. For 4 seconds, 25 to 50 percent
// is 1.0 to 2.0; for 2 seconds it is 0.5 to 1.0.
TEST_F(MovieMakerTest, TheSoundRangeGivesTheSecondsOfASoundWithoutVideo) {
    const struct {
        const char* name;
        MediaFixtures::Recipe recipe;
        QString whole;
        QString part; // 25 to 50 %
    } cases[] = {
        {"four.wav", MediaFixtures::Sound("wav", "pcm_s16le", 44100, 2, 4.0),
         u"0.0초 (0) - 4.0초 (100)"_qs, u"1.0초 (25) - 2.0초 (50)"_qs},
        {"two.mp3", MediaFixtures::Sound("mp3", "libmp3lame", 44100, 2, 2.0),
         u"0.0초 (0) - 2.0초 (100)"_qs, u"0.5초 (25) - 1.0초 (50)"_qs},
    };
    for (const auto& c : cases) {
        const std::string sound = home.File(c.name);
        ASSERT_TRUE(MediaFixtures::Make(sound, c.recipe)) << c.name;
        // Puts a known text into the label, so that the text of the case before cannot pass for
        // this one's.
        maker->LblAudioRange()->setText(u"0 - 100"_qs);
        chosen = {Q(sound)};
        maker->ExecuteCommand(Id::kChooseAudio);
        EXPECT_EQ(maker->LblAudioRange()->text(), c.whole) << c.name;
        maker->ShowClipRange(25, 50, 3);
        EXPECT_EQ(maker->LblAudioRange()->text(), c.part) << c.name;
    }
}

namespace {

// The sound label of a clip of that length over a percent range.
QString SoundLabel(double length, int start, int end) {
    // Works in float and rounds to one decimal, like the label it is compared with: 8 seconds over
    // 20 to 80 gives 1.6 and 6.4. The percent itself follows in brackets.
    return QString::asprintf("%.1f", double(float(start) / 100.0f * float(length))) + u"초 ("_qs +
           QString::number(start) + u") - "_qs +
           QString::asprintf("%.1f", double(float(length) * (float(end) / 100.0f))) + u"초 ("_qs +
           QString::number(end) + u')';
}

// Seconds of the first sound stream of a file, 0 without one.
double SoundSeconds(const std::string& path) {
    // The first sound stream decides. The 0 for a file without sound fails the callers'
    // comparisons with an expected length.
    for (const MediaFixtures::Stream& stream : MediaFixtures::Probe(path).streams)
        if (stream.type == "audio") return stream.seconds;
    return 0;
}

} // namespace

// Marks moved by the mouse and the keys, a new sound file, movie 1 and an empty file: the
// label follows the marks, a new file starts whole, and the movie's sound is what the label
// says.
TEST_F(MovieMakerTest, TheSoundLabelAndTheCutFollowTheMarksAndEveryNewFile) {
    const GraphRun::PollMillisecondsForScope quickPoll(10);
    Frame().m_nMovieWidth = 160;
    Frame().m_nMovieHeight = 120;
    maker->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(maker));
    ShowPage(1, 1);
    const std::string eight = home.File("eight.wav"), four = home.File("four.wav");
    ASSERT_TRUE(MediaFixtures::Make(eight, MediaFixtures::Sound("wav", "pcm_s16le", 8000, 1, 8.0)));
    ASSERT_TRUE(MediaFixtures::Make(four, MediaFixtures::Sound("wav", "pcm_s16le", 8000, 1, 4.0)));
    CMovieSlider* slider = maker->SldAudioRange();
    auto label = [&] { return maker->LblAudioRange()->text(); };
    auto click = [&](QWidget* w) {
        // Translates the control's centre into the window's coordinates, and clicks the window
        // there, so that the click finds its way as a user's does.
        QTest::mouseClick(maker->windowHandle(), Qt::LeftButton, {},
                          w->mapTo(maker, w->rect().center()));
    };

    chosen = {Q(eight)};
    click(Control<CShadeButton>(Id::kChooseAudio));
    EXPECT_EQ(label(), SoundLabel(8, 0, 100));
    // Keys move the start mark, the end mark's box and keys the end.
    slider->setFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(slider, Qt::Key_PageUp);
    // Five keys move the value by 20, so a key is a step of 4. The start mark is still the checked
    // one, and the label follows without a mouse release.
    EXPECT_EQ(maker->AudioRange().start, 20);
    EXPECT_EQ(label(), SoundLabel(8, 20, 100));
    click(maker->ChkAudioEndMark());
    ASSERT_TRUE(maker->ChkAudioEndMark()->isChecked());
    EXPECT_EQ(slider->value(), 100);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(maker->AudioRange().end, 80);
    EXPECT_EQ(label(), SoundLabel(8, 20, 80));
    // A click into the groove left of the thumb.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(12, slider->height() / 2));
    // Where the click lands depends on the slider's width, so the new end is read back and the
    // later checks are built on it.
    const int end = maker->AudioRange().end;
    EXPECT_LT(end, 80);
    EXPECT_EQ(end, slider->value());
    EXPECT_EQ(label(), SoundLabel(8, 20, end));
    // Cancel keeps the marks and the label with them.
    chosen = {QString()};
    click(Control<CShadeButton>(Id::kChooseAudio));
    EXPECT_EQ(label(), SoundLabel(8, 20, end));

    // Another file: marks and label start whole together, and the movie carries all of it.
    chosen = {Q(four)};
    click(Control<CShadeButton>(Id::kChooseAudio));
    EXPECT_EQ(maker->AudioRange().start, 0);
    EXPECT_EQ(maker->AudioRange().end, 100);
    EXPECT_EQ(slider->value(), 100); // on the end mark, which stays checked
    // The marks of the eight-second file, 20 to a smaller end, must be gone; the label now counts
    // in the new file's 4 seconds.
    EXPECT_EQ(label(), SoundLabel(4, 0, 100));
    maker->AddImages(MovieImageKind::kPicture, false, Q(WriteBmp("a.bmp", 40, 30)));
    maker->SldSlideDuration()->setValue(80); // a longer picture than sound
    maker->SetOutputFileName(Q(home.File("show.mpg")));
    maker->ExecuteCommand(Id::kMakeMovie);
    waitForRun(20);
    ASSERT_TRUE(FileExists(home.File("show.mpg")));
    // Measures the sound inside the finished movie, which shows that the run used the whole file
    // as the label said. A hundredth of a second is allowed for.
    EXPECT_NEAR(SoundSeconds(home.File("show.mpg")), 4.0, 0.01);
    // And what the keys then cut.
    slider->setFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(label(), SoundLabel(4, 0, 80));
    maker->ExecuteCommand(Id::kMakeMovie);
    waitForRun(20);
    // Five key steps brought the end to 80, and 80 percent of 4 seconds is 3.2. The second run
    // writes over the first one's file.
    EXPECT_NEAR(SoundSeconds(home.File("show.mpg")), 3.2, 0.01);

    // Movie 1 fills the sound field: its own sound, whole.
    const std::string clip = home.File("six.avi");
    MediaFixtures::Recipe recipe = MediaFixtures::Movie("avi", "mpeg4", 150, 64, 48);
    // The clip gets a sound stream of its own; its 150 frames last 6 seconds.
    recipe.audioCodec = "pcm_s16le";
    recipe.audioRate = 8000;
    recipe.audioChannels = 1;
    ASSERT_TRUE(MediaFixtures::Make(clip, recipe));
    chosen = {Q(clip)};
    maker->ExecuteCommand(Id::kChooseMovie1);
    EXPECT_EQ(maker->AudioFile(), Q(clip));
    EXPECT_EQ(maker->AudioRange().end, 100);
    EXPECT_EQ(label(), SoundLabel(6, 0, 100));

    // A sound file of no bytes has no seconds to show, and none of the last file's.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(slider, Qt::Key_Left);
    const std::string empty = home.File("empty.mp3");
    WriteFileBytes(empty, {});
    chosen = {Q(empty)};
    click(Control<CShadeButton>(Id::kChooseAudio));
    EXPECT_EQ(maker->AudioRange().end, 100);
    // Without a length the label falls back to the bare percents, and the end moved just before is
    // back at 100.
    EXPECT_EQ(label(), u"0 - 100"_qs);
}

// The result 0 stands for a .jpg as well as for a name without any extension, and -1 for an
// extension or name that is not known. Only the part after the last '.' of the file's own name
// counts, in lower case.
TEST_F(MovieMakerTest, TheAudioTypeComesFromTheLowerCasedExtension) {
    const struct {
        const char16_t* path;
        int type;
    } cases[] = {{u"/m/a.mp3", 13},
                 {u"/m/x.MP3", 13},
                 {u"/m/a.wav", 11},
                 {u"/m/a.mpeg", 10},
                 {u"/m/a.avi", 12},
                 {u"/m/a.wmv", 14},
                 {u"/m/a.jpg", 0},
                 {u"/m/a.bmp", 1},
                 {u"/m/a.ogg", -1},
                 {u"/m/nodot", 0},
                 {u"", 0},
                 // Nothing after the last '.' is no sound; a dot in a folder's name is none of
                 // the file's, which is then a sound of unknown type.
                 {u"/m/name.", 0},
                 {u"/m.d/nodot", -1}};
    for (const auto& c : cases) {
        maker->EditAudio()->setText(ToQString(c.path));
        EXPECT_EQ(maker->GetAudioFileType(), c.type) << ToQString(c.path).toStdString();
    }
}

TEST_F(MovieMakerTest, TheOutputNameAlwaysEndsInMpgAndTypingKeepsTheCaret) {
    // The name offered at the start lies in the program's start folder.
    EXPECT_EQ(maker->OutputName(), ToQString(Frame().m_szStartFolder) + u"/abs.mpg"_qs);
    QLineEdit* playerName = Frame()
                                .Panel(PanelKind::MoviePlayer)
                                ->findChild<QLineEdit*>(QString::number(Id::kPlayerName));
    // The last extension is exchanged for .mpg, and a doubled .mpg becomes a single one. A dot in
    // a folder's name is left alone, so "/out.dir/movie" just gets the extension added. A name
    // that is nothing but ".mpg" is taken as a name without an extension and becomes ".mpg.mpg".
    const struct {
        const char16_t* given;
        const char16_t* output;
    } cases[] = {{u"/out/movie.avi", u"/out/movie.mpg"},
                 {u"/out.dir/movie", u"/out.dir/movie.mpg"},
                 {u"/out/movie.mpg", u"/out/movie.mpg"},
                 {u"/out/movie.mpg.mpg", u"/out/movie.mpg"},
                 {u".mpg", u".mpg.mpg"}};
    for (const auto& c : cases) {
        maker->SetOutputFileName(ToQString(c.given));
        EXPECT_EQ(maker->OutputName(), ToQString(c.output));
        // Setting the output name also makes it the current media file and writes it into the
        // player's name edit, so all three are checked together.
        EXPECT_EQ(maker->m_strMediaFile, ToQString(c.output));
        EXPECT_EQ(playerName->text(), ToQString(c.output));
    }
    maker->SetOutputFileName(QString());
    EXPECT_EQ(maker->OutputName(), u".mpg.mpg"_qs);

    chosen = {u"/films/holiday.avi"_qs};
    maker->ExecuteCommand(Id::kOutputFile);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].save);
    EXPECT_EQ(requests[0].title, u"다른 이름으로 저장"_qs);
    EXPECT_EQ(requests[0].filters[0].description, u"(*.mpg)"_qs);
    EXPECT_EQ(maker->OutputName(), u"/films/holiday.mpg"_qs);

    // Typed into the empty edit: "ab" stays in order, the caret after the "b".
    maker->show();
    ShowPage(1, 2);
    QLineEdit* edit = maker->EditOutputName();
    // After each key the extension is put back behind the text, and setting a text in a QLineEdit
    // moves the caret to its end. If the caret were not put back, the "b" would be typed after
    // "a.mpg".
    edit->clear();
    edit->setFocus();
    QTest::keyClicks(edit, u"ab"_qs);
    EXPECT_EQ(edit->text(), u"ab.mpg"_qs);
    EXPECT_EQ(edit->cursorPosition(), 2);
    // Typing the extension in front of the kept one gives it once.
    QTest::keyClicks(edit, u".mpg"_qs);
    EXPECT_EQ(edit->text(), u"ab.mpg"_qs);
    // The caret stands behind the typed ".mpg": 2 characters and 4 more.
    EXPECT_EQ(edit->cursorPosition(), 6);
}

// The player's open button also goes through the maker's command table. The chosen file becomes
// the current media file and shows in the player, but it must not become the name the next movie
// is written to.
TEST_F(MovieMakerTest, ThePlayersOpenPlaysTheChosenFileAndKeepsTheOutputName) {
    const QString output = maker->OutputName();
    chosen = {u"/clips/clip.avi"_qs};
    maker->ExecuteCommand(Id::kOpenMedia);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].filters[0].description, u"미디파일(*.avi, *.mpg,*.wmv,*.bmp)"_qs);
    EXPECT_EQ(maker->m_strMediaFile, u"/clips/clip.avi"_qs);
    EXPECT_EQ(Frame()
                  .Panel(PanelKind::MoviePlayer)
                  ->findChild<QLineEdit*>(QString::number(Id::kPlayerName))
                  ->text(),
              u"/clips/clip.avi"_qs);
    EXPECT_EQ(maker->OutputName(), output);
}

// A caption is one row across five lists: text, motion, time, height and duration. Adding collects
// the row from the editors, and choosing a row in one list writes all five values back. The height
// slider runs against the height, as its value is the output height less the caption's: with 240
// rows, slider 100 means 140.
TEST_F(MovieMakerTest, CaptionsCollectTheirFiveFieldsAndComeBackIntoTheEditors) {
    EXPECT_EQ(maker->SldCaptionHeight()->value(), 100);
    EXPECT_EQ(maker->EditCaptionHeight()->text(), u"140"_qs);
    maker->EditCaptionText()->setText(u"abc"_qs);
    maker->SldCaptionPoint()->setValue(1);
    maker->ExecuteCommand(Id::kAddCaption);
    ASSERT_EQ(maker->CaptionLines().size(), 1u);
    MovieCaptionLine line = maker->CaptionLines()[0];
    EXPECT_EQ(line.text, u"abc");
    EXPECT_EQ(line.motion, u"∼");
    EXPECT_EQ(line.time, u"1");
    EXPECT_EQ(line.height, u"140");
    EXPECT_EQ(line.duration, u"5");

    maker->SldCaptionHeight()->setValue(60);
    maker->OnCaptionHeightReleased();
    // 240 - 60 = 180, and the slider stays where it was let go.
    EXPECT_EQ(maker->EditCaptionHeight()->text(), u"180"_qs);
    EXPECT_EQ(maker->SldCaptionHeight()->value(), 60);
    maker->EditCaptionHeight()->setText(u"300"_qs);
    // 240 - 300 is below the slider's range, so it stops at its minimum of 10.
    EXPECT_EQ(maker->SldCaptionHeight()->value(), 10);
    maker->SldCaptionPoint()->setValue(42);
    maker->OnCaptionPointReleased();
    EXPECT_EQ(maker->LblCaptionPoint()->text(), u"캡션삽입지점 42"_qs);

    maker->ExecuteCommand(Id::kMotionRight);
    EXPECT_EQ(maker->m_strCaptionMotion, u"→"_qs);
    EXPECT_TRUE(maker->BtnMotion(1)->isDown());
    EXPECT_FALSE(maker->BtnMotion(0)->isDown());
    EXPECT_EQ(maker->BtnMotion(1)->SetTextColor(0), 0u); // pressed: black
    // A button that is not pressed keeps the colour it is given.
    EXPECT_EQ(maker->BtnMotion(0)->SetTextColor(0x008200), 0x008200u);
    maker->EditCaptionText()->setText(u"def"_qs);
    maker->EditCaptionDuration()->setText(u"7"_qs);
    maker->ExecuteCommand(Id::kAddCaption);
    line = maker->CaptionLines()[1];
    // The height stored is the slider's, 240 - 10 = 230, and not the 300 that was typed.
    EXPECT_EQ(line.height, u"230");
    EXPECT_EQ(line.motion, u"→");
    EXPECT_EQ(line.time, u"42");

    // Choosing the first line brings its fields back and presses its motion.
    maker->LstCaptionText()->setCurrentRow(0);
    EXPECT_EQ(maker->EditCaptionText()->text(), u"abc"_qs);
    EXPECT_EQ(maker->SldCaptionPoint()->value(), 1);
    EXPECT_EQ(maker->EditCaptionHeight()->text(), u"140"_qs);
    EXPECT_EQ(maker->SldCaptionHeight()->value(), 100);
    EXPECT_EQ(maker->EditCaptionDuration()->text(), u"5"_qs);
    EXPECT_EQ(maker->m_strCaptionMotion, u"∼"_qs);
    EXPECT_TRUE(maker->BtnMotion(2)->isDown());
    EXPECT_FALSE(maker->BtnMotion(1)->isDown());
    EXPECT_EQ(maker->LstCaptionHeight()->currentRow(), 0);

    // Removes the chosen row from all five lists. One list left longer would shift its values
    // against the others.
    maker->ExecuteCommand(Id::kDeleteCaption);
    EXPECT_EQ(maker->CaptionLines().size(), 1u);
    EXPECT_EQ(maker->LstCaptionDuration()->count(), 1);
    prompter->answers = {Prompter::kAnswerCancel};
    maker->ExecuteCommand(Id::kClearCaptions);
    EXPECT_EQ(maker->CaptionLines().size(), 1u);
    // Nothing is queued this time, and the scripted prompter's own answer lets the clearing go
    // through.
    maker->ExecuteCommand(Id::kClearCaptions);
    EXPECT_TRUE(maker->CaptionLines().empty());
    EXPECT_EQ(maker->LstCaptionMotion()->count(), 0);
}

// Every button and mark of the window is a row of its command table; a click on each runs
// its row (the clear buttons empty their edit, the other rows are covered by their own tests).
TEST_F(MovieMakerTest, EveryButtonOfTheWindowIsARowOfItsCommandTable) {
    int buttons = 0;
    for (QAbstractButton* button : maker->findChildren<QAbstractButton*>()) {
        // Leaves out buttons that sit inside another control, such as the arrows of a spin, and
        // the rotate box, which has no command.
        if (button->parentWidget() != maker || button == maker->ChkRotate90()) continue;
        ++buttons;
        EXPECT_TRUE(CDlg_Movie_Maker::Commands().HasCommand(button->objectName().toInt()))
            << button->objectName().toStdString() << " " << button->text().toStdString();
    }
    EXPECT_GT(buttons, 30); // the loop found the window's buttons
    const struct {
        int button;
        QLineEdit* edit;
    } clears[] = {
        {Id::kClearAudio, maker->EditAudio()},
        {Id::kClearMovie1, maker->EditMovie1()},
        {Id::kClearMovie2, maker->EditMovie2()},
        {Id::kClearTopImage, maker->EditTopImage()},
        {Id::kClearBottomImage, maker->EditBottomImage()},
    };
    for (const auto& c : clears) {
        // Filled by hand first, so that an edit that was empty anyway cannot pass.
        c.edit->setText(u"/some/file.avi"_qs);
        QTest::mouseClick(Control<CShadeButton>(c.button), Qt::LeftButton);
        EXPECT_TRUE(c.edit->text().isEmpty()) << c.button;
    }
    // The log is a control of the window but no command, so its number is refused.
    EXPECT_FALSE(maker->ExecuteCommand(Id::kLog));
}

// The motion and mode buttons act as choices and not as switches: the chosen one stays down when
// another button is clicked, when the focus moves away and when it is clicked again. Only choosing
// another button of the same group brings it up.
TEST_F(MovieMakerTest, PushedChoicesStayPushedThroughClicksElsewhere) {
    maker->show();
    ShowPage(2, 4);
    maker->TabCaption()->setCurrentIndex(3);
    QTest::mouseClick(maker->BtnMotion(0), Qt::LeftButton);
    EXPECT_EQ(maker->m_strCaptionMotion, u"↑"_qs);
    QTest::mouseClick(Control<CShadeButton>(Id::kAddCaption), Qt::LeftButton);
    Control<CShadeButton>(Id::kAddCaption)->setFocus();
    EXPECT_TRUE(maker->BtnMotion(0)->isDown());
    QTest::mouseClick(maker->BtnMotion(0), Qt::LeftButton);
    EXPECT_TRUE(maker->BtnMotion(0)->isDown());
    QTest::mouseClick(maker->BtnMode(2), Qt::LeftButton);
    maker->EditOutputName()->setFocus();
    EXPECT_EQ(maker->m_nMode, MovieMode::kTwoMovies);
    EXPECT_TRUE(maker->BtnMode(2)->isDown());
    EXPECT_FALSE(maker->BtnMode(1)->isDown());
}

// The caption height slider's range ends at the output height. With 240 * 320 chosen, opening the
// height tab gives it the range 10 to 320, and the value 70 set before must come through the
// change of range.
TEST_F(MovieMakerTest, TheHeightSubPageTakesTheNewOutputHeightAndKeepsThePosition) {
    ShowPage(2, 4);
    Control<QComboBox>(Id::kFrameSize)->setCurrentIndex(1);
    maker->SldCaptionHeight()->setValue(70);
    maker->TabCaption()->setCurrentIndex(2);
    EXPECT_EQ(maker->SldCaptionHeight()->maximum(), 320);
    EXPECT_EQ(maker->SldCaptionHeight()->minimum(), 10);
    EXPECT_EQ(maker->SldCaptionHeight()->value(), 70);
    EXPECT_TRUE(Visible(Id::kCaptionHeightSlider));
    EXPECT_TRUE(Visible(Id::kCaptionDuration));
    EXPECT_FALSE(Visible(Id::kCaptionText));
    maker->TabCaption()->setCurrentIndex(3);
    EXPECT_TRUE(Visible(Id::kAddCaption));
    EXPECT_TRUE(Visible(Id::kMotionScroll));
}

TEST_F(MovieMakerTest, SpinsStepByOneAndNeverBelowOne) {
    auto* spin = Control<CSpinArrows>(Id::kMovieHeightSpin);
    ASSERT_NE(spin, nullptr);
    // Arrow(false) counts down and Arrow(true) up. From 0, both lead to 1: down because 1 is the
    // floor, up because it is the next number. At the largest int, one more step up changes
    // nothing, where an unchecked addition would overflow.
    spin->Arrow(false)->click();
    EXPECT_EQ(maker->EditMovieHeight()->text(), u"1"_qs);
    spin->Arrow(false)->click();
    EXPECT_EQ(maker->EditMovieHeight()->text(), u"1"_qs);
    spin->Arrow(true)->click();
    EXPECT_EQ(maker->EditMovieHeight()->text(), u"2"_qs);
    maker->EditMovieHeight()->setText(u"0"_qs);
    spin->Arrow(true)->click();
    EXPECT_EQ(maker->EditMovieHeight()->text(), u"1"_qs);
    maker->EditImageHeight()->setText(u"2147483647"_qs);
    Control<CSpinArrows>(Id::kImageHeightSpin)->Arrow(true)->click();
    EXPECT_EQ(maker->EditImageHeight()->text(), u"2147483647"_qs);
}

TEST_F(MovieMakerTest, TheCaptionFontRunsTheTextDialogWithItsSample) {
    Frame().m_crText = 0x123456;
    // No answer is queued yet, so this first run is cancelled and only leaves its seed, which
    // carries the sample text and the frame's text colour.
    maker->ExecuteCommand(Id::kCaptionFont);
    ASSERT_EQ(textDialogs->seeds.size(), 1u);
    EXPECT_EQ(textDialogs->seeds[0].text, u" 가나Aa");
    EXPECT_EQ(textDialogs->seeds[0].text.size(), 5u);
    EXPECT_EQ(textDialogs->seeds[0].colour, 0x123456u);
    // Starts from the recorded seed, so that only the colour and the font height differ from what
    // the dialog was given.
    DialogServices::TextInput answer = textDialogs->seeds[0];
    answer.colour = 0x00FF00;
    answer.fontHeight = 44;
    textDialogs->answers = {answer};
    maker->ExecuteCommand(Id::kCaptionFont);
    EXPECT_EQ(Frame().m_crText, 0x00FF00u);
    EXPECT_EQ(Frame().m_nFontHeight, 44);
}

TEST_F(MovieMakerTest, BannerPicturesGetTheirTextAndNeverReplaceAnEarlierFile) {
    const std::string picture = WriteBmp("a.bmp", 40, 30);
    // Occupies the first name that serial 0 would give, so the first banner has to move on to a_1.
    WriteFileBytes(home.File("a_0.vqd"), {1, 2, 3}); // a banner of an earlier run
    DialogServices::TextInput text;
    text.text = u"Hello";
    text.fontHeight = 12;
    text.fontFace = u"굴림";
    // Two texts are queued for two banners; the third banner further down finds the queue empty
    // and so meets a cancelled dialog.
    textDialogs->answers = {text, text};
    Frame().m_nBannerSerial = 0;
    maker->ExecuteCommand(Id::kModeBanners);
    chosen = {Q(picture), Q(picture)};
    maker->ExecuteCommand(Id::kChooseTopBanner);
    // The command returns while the banner is still being made, so its files and documents can
    // only be checked after this wait.
    ASSERT_TRUE(WaitForLongWork(Frame()));
    EXPECT_EQ(ReadFileBytes(home.File("a_0.vqd")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(FileExists(home.File("a_1.vqd")));
    EXPECT_EQ(maker->m_strMediaFile, Q(home.File("a_1.vqd")));
    maker->ExecuteCommand(Id::kChooseTopBanner);
    ASSERT_TRUE(WaitForLongWork(Frame()));
    EXPECT_TRUE(FileExists(home.File("a_2.vqd")));
    // The numbers 0 to 2 are used up: 0 by the old file, 1 and 2 by the new ones.
    EXPECT_EQ(Frame().m_nBannerSerial, 3);

    // Each is open again, on its text layer, with the move tool.
    std::vector<CVemoDoc*> docs = Frame().Documents().Documents();
    ASSERT_EQ(docs.size(), 2u);
    for (CVemoDoc* doc : docs) {
        EXPECT_EQ(doc->CurLayer(), doc->FindNearestTextLayer());
        EXPECT_GE(doc->CurLayer(), 0);
    }
    EXPECT_EQ(Frame().m_nCurTool, Cmd::kMove);
    EXPECT_EQ(ToQString(docs[1]->GetPathName()), Q(home.File("a_2.vqd")));

    // A cancelled text dialog still saves and reopens.
    chosen = {Q(picture)};
    maker->ExecuteCommand(Id::kChooseTopBanner);
    ASSERT_TRUE(WaitForLongWork(Frame()));
    EXPECT_TRUE(FileExists(home.File("a_3.vqd")));
    EXPECT_EQ(Frame().Documents().Documents().size(), 3u);

    // Mode 3 only takes the name.
    maker->ExecuteCommand(Id::kModeTwoMovies);
    chosen = {Q(picture)};
    maker->ExecuteCommand(Id::kChooseTopBanner);
    // The name is taken as it is: no text dialog, no layered file and no line in the picture list.
    EXPECT_EQ(maker->m_strMediaFile, Q(picture));
    EXPECT_FALSE(FileExists(home.File("a_4.vqd")));
    EXPECT_EQ(maker->LstImages()->count(), 0);
}

// A banner whose layered file cannot be written (a read-only or full folder) stays open
// with the text typed on it, still to be saved, and the person hears which file failed.
TEST_F(MovieMakerTest, ABannerThatCannotBeSavedStaysOpenWithItsText) {
    const std::string picture = WriteBmp("c.bmp", 40, 30);
    DialogServices::TextInput text;
    text.text = u"Hello";
    text.fontHeight = 12;
    text.fontFace = u"굴림";
    textDialogs->answers = {text};
    Frame().m_nBannerSerial = 0;
    maker->ExecuteCommand(Id::kModeBanners);
    chosen = {Q(picture)};
    // Armed right before the command, so that the rename that fails belongs to the banner's save.
    FailNextRename();
    maker->ExecuteCommand(Id::kChooseTopBanner);
    ASSERT_TRUE(WaitForLongWork(Frame()));
    const std::u16string banner = ToU16String(Q(home.File("c_0.vqd")));
    EXPECT_FALSE(FileExists(home.File("c_0.vqd")));
    ASSERT_EQ(prompter->messages.size(), 1u);
    const std::u16string said = u"파일(" + banner + u")을 저장할 수 없습니다.";
    // The message begins with the file's name in a fixed sentence and goes on with the reason,
    // which depends on the system and is only checked for being there.
    EXPECT_EQ(prompter->messages[0].substr(0, said.size()), said);
    EXPECT_GT(prompter->messages[0].size(), said.size() + 1); // and why
    const std::vector<CVemoDoc*> docs = Frame().Documents().Documents();
    ASSERT_EQ(docs.size(), 1u);
    const int layer = docs[0]->FindNearestTextLayer();
    ASSERT_GE(layer, 0);
    const LayerRecord& typed = docs[0]->State().layers[layer];
    ASSERT_NE(typed.textBuffer, nullptr);
    EXPECT_EQ(std::u16string(typed.textBuffer.get()), u"Hello");
    EXPECT_TRUE(docs[0]->HasHistory()); // closing it asks first
    // The failed file must not become the current media file, since it does not exist.
    EXPECT_NE(ToU16String(maker->m_strMediaFile), banner);
}

TEST_F(MovieMakerTest, ABannerOfAPictureTheEditorHasOpenLeavesTheUsersCopyAlone) {
    const std::string picture = WriteBmp("b.bmp", 20, 10);
    // The user's copy is open before the banner is started, so two documents come from the same
    // picture.
    CVemoDoc* users = Frame().Documents().OpenDocumentFile(ToU16String(Q(picture)));
    ASSERT_NE(users, nullptr);
    DialogServices::TextInput text;
    text.text = u"T";
    text.fontHeight = 10;
    textDialogs->answers = {text};
    chosen = {Q(picture)};
    maker->ExecuteCommand(Id::kChooseTopBanner);
    ASSERT_TRUE(WaitForLongWork(Frame()));
    std::vector<CVemoDoc*> docs = Frame().Documents().Documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0], users);
    // Still one layer and the old path: the text layer and the .vqd name went to the banner's
    // document.
    EXPECT_EQ(users->GetLayerCount(), 1);
    EXPECT_EQ(users->GetPathName(), ToU16String(Q(picture)));
}

// The banner's open, its layered file and the reopening run on the window's worker, the
// user's document commands greyed meanwhile; the file and the documents left are the ones
// the same steps leave when each runs at once.
TEST_F(MovieMakerTest, ABannerIsMadeOnTheWindowsWorkerAsTheStepsAtOnceMakeIt) {
    const std::string users = WriteBmp("mine.bmp", 24, 16);
    CVemoDoc* mine = Frame().Documents().OpenDocumentFile(ToU16String(Q(users)));
    ASSERT_NE(mine, nullptr);
    const std::string picture = WriteBmp("d.bmp", 40, 30);
    DialogServices::TextInput text;
    text.text = u"Hello";
    text.fontHeight = 12;
    text.fontFace = u"굴림";
    // One text is for the banner made by the command, the other for InputText in the second half.
    textDialogs->answers = {text, text};
    Frame().m_nBannerSerial = 0;
    maker->ExecuteCommand(Id::kModeBanners);
    chosen = {Q(picture)};
    maker->ExecuteCommand(Id::kChooseTopBanner);
    // The work is still running when the command has returned. Until it ends, Invert, an example
    // of a document command, is both shown as disabled and refused when called.
    ASSERT_TRUE(Frame().LongWorkRunning());
    EXPECT_FALSE(Frame().UpdateCommand(Cmd::kInvert).enabled);
    EXPECT_FALSE(Frame().ExecuteCommand(Cmd::kInvert));
    ASSERT_TRUE(WaitForLongWork(Frame()));
    EXPECT_TRUE(Frame().UpdateCommand(Cmd::kInvert).enabled);
    EXPECT_TRUE(prompter->messages.empty());
    const std::string file = home.File("d_0.vqd");
    // Read before the file is removed below, as the reference for the second way.
    const std::vector<uint8_t> written = ReadFileBytes(file);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(maker->m_strMediaFile, Q(file));
    EXPECT_EQ(Frame().m_nCurTool, Cmd::kMove);
    std::vector<CVemoDoc*> docs = Frame().Documents().Documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0], mine);
    CVemoDoc* banner = docs[1];
    EXPECT_EQ(ToQString(banner->GetPathName()), Q(file));
    EXPECT_FALSE(banner->HasHistory());
    const int layers = banner->GetLayerCount();
    const int current = banner->CurLayer();
    EXPECT_EQ(current, banner->FindNearestTextLayer());
    EXPECT_GE(current, 0);
    // Closes the banner and deletes its file, so that the steps below can write to the same path
    // and start from the same state.
    Frame().Documents().CloseDocument(*banner);
    ASSERT_TRUE(std::filesystem::remove(file));

    // The same steps, each at once.
    CDocManager& manager = Frame().Documents();
    CVemoDoc* doc = manager.OpenNewDocumentFile(ToU16String(Q(picture)));
    ASSERT_NE(doc, nullptr);
    // Puts the text at the middle of the bottom edge, the same place as the maker does; any other
    // point would show as a difference between the two files.
    doc->InputText(Point{doc->State().canvasWidth / 2, doc->State().canvasHeight}, false);
    ASSERT_TRUE(doc->SaveToFile(ToU16String(Q(file))));
    manager.CloseDocument(*doc);
    // Compares all bytes, so any difference in the layers, the text or the order of the steps
    // shows up.
    EXPECT_EQ(ReadFileBytes(file), written);
    CVemoDoc* again = manager.OpenNewDocumentFile(ToU16String(Q(file)));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetLayerCount(), layers);
    EXPECT_EQ(again->FindNearestTextLayer(), current);
}

// The pictures it opens for its work stay out of the recent-file list, and the movie field
// keeps what the person left there (no working file that the run removes).
TEST_F(MovieMakerTest, MakeMovieWritesTheSlideShowOfItsPicturesAsAnAvi) {
    const GraphRun::PollMillisecondsForScope quickPoll(10);
    Frame().m_nMovieWidth = 160;
    Frame().m_nMovieHeight = 120;
    maker->ExecuteCommand(Id::kModeSlideShow);
    maker->AddImages(MovieImageKind::kPicture, false, Q(WriteBmp("a.bmp", 40, 30)));
    maker->AddImages(MovieImageKind::kPicture, false, Q(WriteBmp("b.bmp", 30, 60)));
    maker->SetOutputFileName(Q(home.File("show.mpg")));
    // This file does not exist. It stands in the field only to show that a slide show run gives
    // the field back as it was.
    const QString movie1 = Q(home.File("my clip.avi"));
    maker->EditMovie1()->setText(movie1);
    const std::vector<QString> recent = app->GetProfile().RecentFiles();
    const int counter = maker->m_nRunCounter;
    maker->ExecuteCommand(Id::kMakeMovie);
    ASSERT_TRUE(Running());
    // Starting a run moves the counter on by 2. The run's folder carries the new number, which
    // other tests use to find it or to block it.
    EXPECT_EQ(maker->m_nRunCounter, counter + 2);
    EXPECT_FALSE(Control<QWidget>(Id::kMakeMovie)->isEnabled());
    waitForRun(20);
    ASSERT_FALSE(Running());
    EXPECT_TRUE(Control<QWidget>(Id::kMakeMovie)->isEnabled());
    ASSERT_TRUE(FileExists(home.File("show.mpg")));
    MediaDetector detector;
    ASSERT_TRUE(detector.Open(home.File("show.mpg")));
    EXPECT_EQ(detector.Width(), 160);
    EXPECT_GT(detector.StreamLength(), 0.0);
    EXPECT_EQ(maker->m_strMediaFile, Q(home.File("show.mpg"))); // handed to the player
    EXPECT_EQ(maker->Movie1File(), movie1);
    EXPECT_EQ(app->GetProfile().RecentFiles(), recent);
}

TEST_F(MovieMakerTest, TheTopBannerFileStaysOutOfTheRecentFiles) {
    const std::string picture = WriteBmp("banner.bmp", 80, 20);
    ASSERT_NE(Frame().Documents().OpenDocumentFile(ToU16String(Q(picture))), nullptr);
    const std::vector<QString> recent = app->GetProfile().RecentFiles();
    // Makes sure that the list is not empty to begin with; two empty lists would be equal and
    // prove nothing.
    ASSERT_FALSE(recent.empty()); // the person's own open counts
    maker->ExecuteCommand(Id::kTopFromDocument);
    EXPECT_TRUE(maker->TopBannerFile().endsWith(u"teskware_FrtImg.jpg"_qs));
    // Taking the banner from the document also closes the document, so none is open afterwards.
    EXPECT_TRUE(Frame().Documents().Documents().empty());
    EXPECT_EQ(app->GetProfile().RecentFiles(), recent);
}

// The composition shows its percent in the main window's title; the run gives the title back.
TEST_F(MovieMakerTest, AMovieRunGivesTheMainWindowItsTitleBack) {
    const GraphRun::PollMillisecondsForScope quickPoll(10);
    Frame().m_nMovieWidth = 160;
    Frame().m_nMovieHeight = 120;
    const std::string movie = home.File("short.avi");
    ASSERT_TRUE(MediaFixtures::Make(movie, MediaFixtures::Movie("avi", "mpeg4", 30, 160, 120)));
    // Read before the run starts, as the composition writes over it.
    const QString title = Frame().windowTitle();
    maker->ExecuteCommand(Id::kModeBanners);
    maker->EditMovie1()->setText(Q(movie));
    maker->SetOutputFileName(Q(home.File("film.mpg")));
    maker->ExecuteCommand(Id::kMakeMovie);
    waitForRun(20);
    ASSERT_FALSE(Running());
    ASSERT_TRUE(FileExists(home.File("film.mpg")));
    EXPECT_EQ(Frame().windowTitle(), title);
}

// A picture in the list that does not decode is left out of the show and named at its end,
// while the user's own opens still say why they failed.
TEST_F(MovieMakerTest, APictureThatDoesNotOpenIsNamedWhenTheMovieIsDone) {
    const GraphRun::PollMillisecondsForScope quickPoll(10);
    Frame().m_nMovieWidth = 160;
    Frame().m_nMovieHeight = 120;
    maker->ExecuteCommand(Id::kModeSlideShow);
    const std::string broken = home.File("broken.jpg");
    // Only the beginning of a JPEG file: enough to be recognised, with no picture behind it.
    WriteFileBytes(broken, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1});
    maker->AddImages(MovieImageKind::kPicture, false, Q(broken));
    maker->AddImages(MovieImageKind::kPicture, false, Q(WriteBmp("a.bmp", 40, 30)));
    ASSERT_EQ(maker->LstImages()->count(), 2);
    maker->SetOutputFileName(Q(home.File("show.mpg")));
    prompter->messages.clear();
    maker->ExecuteCommand(Id::kMakeMovie);
    ASSERT_TRUE(Running());
    waitForRun(20);
    ASSERT_FALSE(Running());
    // Exactly one message for the whole run, naming the file. A prompt for each failed open would
    // add others to the list.
    EXPECT_EQ(prompter->messages,
              std::vector<std::u16string>{u"다음 이미지는 빠졌습니다:\n" + ToU16String(Q(broken))});
    // The newest line stands at row 0, so the closing line comes before the one about the missing
    // picture.
    EXPECT_EQ(maker->LstLog()->item(0)->text(), u" (작업 완료)"_qs);
    EXPECT_EQ(maker->LstLog()->item(1)->text(), u" 빠진 이미지 : "_qs + Q(broken));
    EXPECT_TRUE(FileExists(home.File("show.mpg")));

    prompter->messages.clear();
    // The same file opened outside a run must still bring its message, which shows that the run
    // silenced only its own opens.
    EXPECT_EQ(Frame().Documents().OpenNewDocumentFile(ToU16String(Q(broken))), nullptr);
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_EQ(prompter->messages[0].rfind(u"해당 파일을 열 수 없습니다.", 0), 0u);
}

// A movie deleted after it was chosen is named before the run, which does not start.
TEST_F(MovieMakerTest, ADeletedMovieIsNamedBeforeTheRun) {
    const std::string clip = home.File("clip.avi");
    ASSERT_TRUE(MediaFixtures::Make(clip, MediaFixtures::Movie("avi", "mpeg4", 25, 64, 48)));
    maker->ExecuteCommand(Id::kModeBanners);
    chosen = {Q(clip)};
    maker->ExecuteCommand(Id::kChooseMovie1);
    maker->SetOutputFileName(Q(home.File("film.mpg")));
    // The file is removed after the choice and before the start; the field still holds its name.
    std::remove(clip.c_str());
    prompter->messages.clear();
    maker->ExecuteCommand(Id::kMakeMovie);
    EXPECT_FALSE(Running());
    const std::u16string message = u"동영상 파일(" + ToU16String(Q(clip)) + u")이 없습니다.";
    EXPECT_EQ(prompter->messages, std::vector<std::u16string>{message});
    // What the prompt says also stands in the log, word for word.
    EXPECT_EQ(maker->LstLog()->item(0)->text(), ToQString(message));
    EXPECT_FALSE(FileExists(home.File("film.mpg")));
}

TEST_F(MovieMakerTest, AMovieThatCannotStartSaysSoAndTheButtonStaysOn) {
    Frame().m_nMovieWidth = 160;
    Frame().m_nMovieHeight = 120;
    maker->ExecuteCommand(Id::kModeSlideShow);
    maker->AddImages(MovieImageKind::kPicture, false, Q(WriteBmp("a.bmp", 40, 30)));
    maker->SetOutputFileName(Q(home.File("show.mpg")));
    // The next run adds 2 to the counter and names its folder by the result, so this is the folder
    // it will want. A plain file in that place keeps the folder from being made.
    const std::string blocked = MovieFolder() + "/run-" + std::to_string(maker->m_nRunCounter + 2);
    WriteFileBytes(blocked, {1, 2, 3}); // a file where the run's folder goes
    prompter->messages.clear();
    maker->ExecuteCommand(Id::kMakeMovie);
    EXPECT_FALSE(Running());
    EXPECT_EQ(prompter->messages, std::vector<std::u16string>{u" 출력 변환 실패 "});
    ASSERT_GT(maker->LstLog()->count(), 0);
    EXPECT_EQ(maker->LstLog()->item(0)->text(), u" 출력 변환 실패 "_qs);
    EXPECT_TRUE(Control<QWidget>(Id::kMakeMovie)->isEnabled());
    EXPECT_FALSE(FileExists(home.File("show.mpg")));
    // Pressed again, it runs.
    maker->ExecuteCommand(Id::kMakeMovie);
    EXPECT_TRUE(Running());
    EXPECT_FALSE(Control<QWidget>(Id::kMakeMovie)->isEnabled());
}

TEST_F(MovieMakerTest, ClosingTheScratchWindowMidRunFailsTheMovieAndFreesTheMaker) {
    // A movie from before, which a failed run must leave as it is; the last checks compare its
    // bytes.
    WriteFileBytes(home.File("film.mpg"), {7, 7, 7});
    const GraphRun::PollMillisecondsForScope quickPoll(10);
    ASSERT_NO_FATAL_FAILURE(ComposeUntilTheScratchPicture());
    std::vector<CVemoDoc*> docs = Frame().Documents().Documents();
    ASSERT_EQ(docs.size(), 1u); // the scratch picture
    std::vector<CChildFrame*> windows = Frame().Documents().Children(*docs[0]);
    ASSERT_EQ(windows.size(), 1u);
    // Answers a possible question about saving with No, since a cancelled question would keep the
    // window open.
    prompter->answers = {Prompter::kAnswerNo}; // not saved, should it ask
    windows[0]->close();                       // as the user closes it
    waitForRun(5);
    EXPECT_FALSE(Running());
    EXPECT_TRUE(Control<QWidget>(Id::kMakeMovie)->isEnabled());
    ASSERT_GT(maker->LstLog()->count(), 0);
    EXPECT_EQ(maker->LstLog()->item(0)->text(), u" 출력 변환 실패 "_qs);
    EXPECT_EQ(ReadFileBytes(home.File("film.mpg")), (std::vector<uint8_t>{7, 7, 7}));
    EXPECT_TRUE(Frame().Documents().Documents().empty());
}

// The program ends while a movie is being composed over its scratch document: the run is
// cancelled with its worker joined and its folder gone, and nothing is touched afterwards
// (the address sanitizer's pass watches that).
TEST_F(MovieMakerTest, EndingTheProgramMidRunCancelsTheMovie) {
    const GraphRun::PollMillisecondsForScope quickPoll(10);
    ASSERT_NO_FATAL_FAILURE(ComposeUntilTheScratchPicture());
    // Taken while the maker still exists, because the counter cannot be read after the program has
    // gone.
    const std::string folder = MovieFolder() + "/run-" + std::to_string(maker->m_nRunCounter);
    ASSERT_EQ(Frame().Documents().Documents().size(), 1u); // composing
    ASSERT_TRUE(FileExists(folder));
    // The same steps as in TearDown, done here so that the folder can be checked afterwards. With
    // app empty, TearDown skips them.
    app->ExitInstance(0);
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(FileExists(folder));
    EXPECT_FALSE(FileExists(home.File("film.mpg")));
}

// Work that holds a document hears of its closing while it is whole: on a close, and on the
// program's end for those still open.
TEST_F(MovieMakerTest, DocumentsTellTheirClosingWhileTheyAreWhole) {
    CDocManager& docs = Frame().Documents();
    std::vector<std::pair<CVemoDoc*, int>> told; // the document and its width then
    // The listener writes into a local vector, so the program has to end inside this test, as it
    // does below; the document still open would otherwise be reported in TearDown, after the
    // vector is gone. Reading the canvas width shows that the document can still be used at that
    // moment.
    docs.AddClosingListener(
        [&](CVemoDoc& doc) { told.emplace_back(&doc, doc.State().canvasWidth); });
    CVemoDoc* first = docs.OpenNewDocumentFile(ToU16String(Q(WriteBmp("a.bmp", 40, 30))));
    CVemoDoc* second = docs.OpenNewDocumentFile(ToU16String(Q(WriteBmp("b.bmp", 50, 30))));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    docs.CloseDocument(*first);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::make_pair(first, 40));
    docs.CloseDocument(*first); // closed already: nobody is told again
    EXPECT_EQ(told.size(), 1u);
    app->ExitInstance(0);
    app.reset();
    ASSERT_EQ(told.size(), 2u);
    // The pointer is only compared, not followed, as the document no longer exists.
    EXPECT_EQ(told[1], std::make_pair(second, 50));
}

TEST_F(MovieMakerTest, TheBlankTopBannerIsAWhitePictureInTheBannerList) {
    Frame().m_nMovieWidth = 160;
    Frame().m_nMovieHeight = 120;
    maker->ExecuteCommand(Id::kModeBanners);
    // The banner takes its width from the output size and its height from this edit, which makes
    // it 160 x 30.
    maker->EditImageHeight()->setText(u"30"_qs);
    maker->ExecuteCommand(Id::kBlankTopBanner);
    ASSERT_TRUE(WaitForLongWork(Frame()));
    const std::u16string blank = BannerFile("teskware_new_Frnt_image.jpg");
    ASSERT_FALSE(blank.empty());
    Picture24 picture;
    ASSERT_TRUE(LoadImageFile24(blank, picture));
    EXPECT_EQ(picture.width, 160);
    EXPECT_EQ(picture.height, 30);
    // The picture went through JPEG, which need not give back pure white, so a value close to 255
    // is enough.
    EXPECT_GE(picture.bits[0], 250);
    // The chooser took it as the top banner: its own copy is open for the text.
    std::vector<CVemoDoc*> docs = Frame().Documents().Documents();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(ToQString(docs[0]->GetPathName()), maker->m_strMediaFile);
}

// A JPEG of gradients and grain, so that a resampling or a copy that went wrong shows.
bool writeSlidePhoto(const std::string& path, int w, int h, int seed) {
    ZuGrim image(0);
    if (!image.Create(w, h, 24, 0)) return false;
    for (int y = 0; y < h; ++y) {
        // Rows are stored with their own byte length, which may be more than w * 3, so each row's
        // start is computed from CalcRowBytes. The product is formed in 64 bits.
        uint8_t* q = image.GetPixelBits() + int64_t(y) * ZuGrim::CalcRowBytes(24, w);
        for (int x = 0; x < w; ++x, q += 3) {
            // The grain comes from the position and the seed alone, so the same call draws the
            // same picture and different seeds draw different ones. Sums outside 0 to 255 wrap
            // around in the conversion to uint8_t.
            const int grain = (x * 7 + y * 13 + seed * 31) % 29;
            q[0] = uint8_t(x * 255 / w + grain);
            q[1] = uint8_t(y * 255 / h - grain);
            q[2] = uint8_t((x + y + seed * 50) % 256);
        }
    }
    return image.Save(Utf8ToUtf16(path), 0);
}

// The run's picture steps go to the window's worker: each document the run opens for its
// pictures closes from the end of a part while the window still holds that work. The movie
// and the log are the ones the same job makes with every step run at once: a slide show with
// its banners and a pan, a fade, a zoom and a picture that cannot be read, and a banner movie
// whose banners are sized through documents.
TEST_F(MovieMakerTest, MoviesOnTheWindowsWorkerAreTheMoviesAndLogsOfTheStepsAtOnce) {
    const GraphRun::PollMillisecondsForScope quickPoll(10);
    Frame().m_nMovieWidth = 160;
    Frame().m_nMovieHeight = 120;
    ASSERT_TRUE(writeSlidePhoto(home.File("a.jpg"), 300, 200, 1));
    ASSERT_TRUE(writeSlidePhoto(home.File("c.jpg"), 333, 111, 2));
    ASSERT_TRUE(writeSlidePhoto(home.File("top.jpg"), 400, 50, 3));
    const std::string bottom = WriteBmp("bottom.bmp", 160, 20);
    const std::string clip = home.File("clip.avi");
    ASSERT_TRUE(MediaFixtures::Make(clip, MediaFixtures::Movie("avi", "mpeg4", 50, 160, 120)));
    // Shared with the listener, which stays registered until the program ends in TearDown, after
    // this function's locals are gone.
    auto heldAtClose = std::make_shared<std::vector<bool>>();
    CMainFrame* frame = &Frame();
    frame->Documents().AddClosingListener(
        [heldAtClose, frame](CVemoDoc&) { heldAtClose->push_back(frame->LongWorkRunning()); });
    const struct {
        int mode;
        std::vector<std::pair<std::string, QString>> slides;
        // The slide show opens four documents for its five lines, because missing.jpg gives none.
        // The banner movie opens two for its banners, which close while the window holds the work,
        // and then the scratch picture, which closes after that work and so gives false.
        std::vector<bool> heldAtClose; // the picture documents', then the scratch picture's
    } cases[] = {
        {Id::kModeSlideShow,
         {{home.File("a.jpg"), u" "_qs},
          {WriteBmp("b.bmp", 120, 250), u"P→"_qs},
          {home.File("missing.jpg"), u"F"_qs},
          {home.File("c.jpg"), u"F"_qs},
          {home.File("a.jpg"), u"B"_qs}},
         {true, true, true, true}},
        {Id::kModeBanners, {}, {true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        maker->ExecuteCommand(c.mode);
        for (size_t i = 0; i < c.slides.size(); ++i) {
            maker->AddImages(MovieImageKind::kPicture, false, Q(c.slides[i].first));
            // Writes the code straight into the list, past the transition box.
            maker->LstTransitions()->item(int(i))->setText(c.slides[i].second);
        }
        maker->SetBannerPath(MovieImageKind::kTopBanner, Utf8ToUtf16(home.File("top.jpg")));
        maker->SetBannerPath(MovieImageKind::kBottomBanner, Utf8ToUtf16(bottom));
        if (c.mode == Id::kModeBanners) maker->EditMovie1()->setText(Q(clip));
        maker->SetOutputFileName(Q(home.File("show.mpg")));
        // Taken before the run starts, so that the second way gets exactly the inputs of the
        // first.
        MovieOutputJob job = maker->OutputJob();
        // Forgets the closings of the case before.
        heldAtClose->clear();
        maker->ExecuteCommand(Id::kMakeMovie);
        ASSERT_TRUE(Running());
        waitForRun(5);
        ASSERT_FALSE(Running());
        EXPECT_EQ(*heldAtClose, c.heldAtClose);
        EXPECT_TRUE(Frame().Documents().Documents().empty());
        const std::vector<uint8_t> viaWorker = ReadFileBytes(home.File("show.mpg"));
        // The window's log has its newest line on top, while the host's log is in the order of
        // writing, so this one is read from the bottom up.
        QStringList log;
        for (int i = maker->LstLog()->count() - 1; i >= 0; --i)
            log << maker->LstLog()->item(i)->text();

        FakeOutputHost host;
        host.frame.m_nMovieWidth = 160;
        host.frame.m_nMovieHeight = 120;
        // Only the output name differs, so that the first movie stays for the comparison.
        job.m_editOutputName = Utf8ToUtf16(home.File("at once.mpg"));
        std::optional<bool> made;
        {
            // The run has to live until its callback has set made; the block then destroys it
            // before the results are compared.
            MovieOutputRun run(host, job, [&](bool ok) { made = ok; });
            ASSERT_TRUE(run.Start());
            ASSERT_TRUE(WaitUntil([&] { return made.has_value(); }));
        }
        ASSERT_EQ(made, std::optional<bool>(true));
        // Two files that are both empty or missing would be equal as well, so the size is checked
        // first.
        EXPECT_GT(viaWorker.size(), 1000u);
        // Compared as a single truth value, which keeps a failure from printing both movies byte
        // by byte.
        EXPECT_TRUE(ReadFileBytes(home.File("at once.mpg")) == viaWorker);
        EXPECT_EQ(log, host.log);
    }
}

} // namespace
