/*
 * Decides which controls of the dialog are visible and fits the windows to the chosen frame size.
 * SetupMode fills the task tabs and goes back to page 0; ShowModePage then turns mode and page
 * into a mask that showPages applies to the controls. The caption page has a second tab bar,
 * handled by ShowCaptionPage, which also refreshes the frame size for its time page. A new frame
 * size rescales the banner and font heights and places the windows again. Tabs changed from code
 * have their signals blocked, and the page is shown by a direct call instead.
 */
#include "movie/MovieMaker.h"

#include "dialogs/DialogControls.h"
#include "document/VemoDoc.h"
#include "movie/MovieSlider.h"
#include "movie/StateButton.h"
#include "platform/IntegerText.h"
#include "platform/qt/QtText.h"
#include "res/MovieMakerIds.h"
#include "res/MovieMakerTexts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabBar>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>

namespace Id = MovieMakerId;

namespace {

constexpr int kMakerWidth = 1100;
constexpr int kMakerHeight = 350;
constexpr int kNewBannerHeight = 200;

// The sizes the frame-size texts stand for; any other text is 320 x 240.
struct FrameSizeChoice {
    std::u16string_view text;
    int width;
    int height;
};
constexpr FrameSizeChoice kFrameSizes[] = {
    {u"768 * 1366", 768, 1366},
    {u"1366 * 768", 1366, 768},
    {u"240 * 320", 240, 320},
    {u"384 * 680", 384, 680},
};

int clampToInt(int64_t value) {
    return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// value x newWidth / oldWidth in 64 bits, truncated as integer division does.
int scaled(int value, int newWidth, int oldWidth) {
    // 200 going from width 320 to 768 gives 480. Truncation loses a little on the way back: 100
    // from 768 to 240 gives 31, and 31 back to 768 gives 99. The caller must make sure oldWidth is
    // not zero.
    return clampToInt(int64_t(value) * newWidth / oldWidth);
}

} // namespace

// ---- Modes

void CDlg_Movie_Maker::SetupMode(MovieMode mode) {
    // The mode must be one of the three known ones, because the index taken from it goes into
    // kTabs unchecked.
    m_nMode = mode;
    // The mode buttons and the tab sets stand in the order of the mode numbers.
    const int index = int(mode) - int(MovieMode::kSlideShow);
    for (int i = 0; i < 3; ++i)
        m_btnMode[i]->SetState(i == index);
    m_frame.answers.m_nNewWidth = m_frame.program.m_nMovieWidth;
    m_frame.answers.m_nNewHeight = kNewBannerHeight;
    // Each row must keep the order of the page arrays in ShowModePage, since a tab's index is used
    // as the page number. The first row names three tabs; its other entries are empty strings,
    // which the filling loop skips.
    static const QString kTabs[3][6] = {
        {u" 1. 중앙 이미지 "_qs, u" 2. 오디오 삽입 "_qs, u" 3. 동영상 생성 "_qs},
        {u" 작업 선택"_qs, u" 상하단 이미지"_qs, u" 동영상 삽입"_qs, u" 오디오 삽입"_qs,
         u" 캡션 넣기"_qs, u" 변환 및 저장"_qs},
        {u" 작업 선택"_qs, u" 동영상 1 삽입"_qs, u" 동영상 2 삽입"_qs, u" 오디오 삽입"_qs,
         u" 캡션 넣기"_qs, u" 변환 및 저장"_qs},
    };
    {
        // Emptying and refilling the bar moves its current index, down to -1 when no tab is left.
        // Blocked signals keep those passing values from being taken for a user's choice.
        const QSignalBlocker blocker(m_tabTask);
        while (m_tabTask->count() > 0)
            m_tabTask->removeTab(0);
        for (const QString& tab : kTabs[index])
            if (!tab.isEmpty()) m_tabTask->addTab(tab);
    }
    m_tabTask->resize(630, m_tabTask->sizeHint().height());
    // The new mode opens on its first step, so the page shown is the selected tab's.
    m_nPage = 0;
    ShowModePage();
    // The page has just been shown, so selecting its tab must not announce a change and show it
    // again.
    const QSignalBlocker blocker(m_tabTask);
    m_tabTask->setCurrentIndex(0);
}

void CDlg_Movie_Maker::OnSelchangeTaskTab() {
    m_nPage = m_tabTask->currentIndex();
    ShowModePage();
}

// ---- Pages

void CDlg_Movie_Maker::showPages(unsigned pages) {
    m_shownPages = pages;
    // A control is shown if its mask shares a bit with pages, so one control can belong to several
    // pages. Controls marked kAlways are left as they are.
    for (auto [widget, shownOn] : m_pageControls)
        if (!(shownOn & (kAlways | kNever))) widget->setVisible((shownOn & pages) != 0);
    // This pass comes second so that kNever wins, and it hides such controls again even if
    // something else has shown them.
    for (auto [widget, shownOn] : m_pageControls)
        if (shownOn & kNever) widget->hide();
    // Hidden on every call, so the caption case in ShowModePage has to show it after calling
    // showPages.
    m_tabCaption->hide();
    update();
}

void CDlg_Movie_Maker::ShowModePage() {
    enum Shown {
        kNone,
        kPictureSet,
        kAudioSet,
        kOutputSet,
        kTaskSet,
        kBannerSet,
        kMovie1Set,
        kMovie2Set,
        kCaptionSet
    };
    // Stays kNone for a page out of range, such as the -1 of a bar with no tabs; showPages(0) then
    // hides every ordinary page control.
    Shown shown = kNone;
    if (m_nMode == MovieMode::kSlideShow) {
        const Shown pages[3] = {kPictureSet, kAudioSet, kOutputSet};
        if (m_nPage >= 0 && m_nPage < int(std::size(pages))) shown = pages[m_nPage];
    } else {
        // The same page number means different things by mode: page 2 is kMovie1Set in the banner
        // mode but kMovie2Set in the other.
        const Shown two[6] = {kTaskSet, kBannerSet, kMovie1Set, kAudioSet, kCaptionSet, kOutputSet};
        const Shown three[6] = {kTaskSet,  kMovie1Set,  kMovie2Set,
                                kAudioSet, kCaptionSet, kOutputSet};
        if (m_nPage >= 0 && m_nPage < int(std::size(two)))
            shown = (m_nMode == MovieMode::kBanners ? two : three)[m_nPage];
    }
    switch (shown) {
    case kNone:
        showPages(0);
        break;
    case kPictureSet:
        showPages(kPictures);
        break;
    case kAudioSet:
        showPages(kAudio | kLogPages);
        break;
    case kOutputSet:
        showPages(kOutput | kLogPages);
        break;
    case kTaskSet:
        showPages(kTask | kLogPages);
        break;
    case kBannerSet:
        showPages(kBanners | kLogPages);
        break;
    case kMovie1Set:
        showPages(kMovie1 | kLogPages);
        break;
    case kMovie2Set:
        showPages(kMovie2 | kLogPages);
        break;
    case kCaptionSet:
        // The five caption lists stand where the log is: the log stays hidden here.
        showPages(0);
        m_tabCaption->show();
        {
            // Going back to the first list sends no signal, and none would come if it were already
            // selected, so ShowCaptionPage is called directly below.
            const QSignalBlocker blocker(m_tabCaption);
            m_tabCaption->setCurrentIndex(0);
        }
        ShowCaptionPage();
        break;
    }
}

void CDlg_Movie_Maker::ShowCaptionPage() {
    const int subPage = m_tabCaption->currentIndex();
    if (subPage == kCaptionTimePage) {
        // Comes first because it updates m_nMovieHeight, which limits the slider below. With an
        // unchanged choice the width ratio is 1, so the heights it scales stay the same.
        OnSelchangeFrameSize();
        const int position = m_sldCaptionHeight->value();
        const QSignalBlocker blocker(m_sldCaptionHeight);
        // The inner max keeps the upper limit from falling below the lower one: a movie height of
        // 0 gives the range 10 to 10.
        m_sldCaptionHeight->setRange(10, std::max(10, m_frame.program.m_nMovieHeight));
        m_sldCaptionHeight->setValue(position);
    }
    for (const CaptionControl& c : m_captionControls)
        c.widget->setVisible(c.subPage == kEveryCaptionPage || c.subPage == subPage);
    update();
}

// ---- Output frame size

void CDlg_Movie_Maker::OnSelchangeFrameSize() {
    const std::u16string chosen = ToU16String(m_cmbFrameSize->currentText());
    // With no frame size set yet there is nothing to scale from, and a width of 0 would be a
    // division by zero in scaled.
    if (m_frame.program.m_nMovieWidth == 0 || m_frame.program.m_nMovieHeight == 0) return;
    const int oldWidth = m_frame.program.m_nMovieWidth;
    int width = 320;
    int height = 240;
    for (const FrameSizeChoice& size : kFrameSizes)
        if (chosen == size.text) {
            width = size.width;
            height = size.height;
        }
    m_frame.program.m_nMovieWidth = width;
    m_frame.program.m_nMovieHeight = height;
    // Both heights follow the ratio of the widths, not of the heights: from 320 to 768 a banner
    // height of 200 becomes 480 and a font height of 20 becomes 48. The old width was saved above
    // because the program's value is already overwritten.
    m_editImageHeight->setText(
        QString::number(scaled(ParseEditInt(m_editImageHeight->text()), width, oldWidth)));
    m_frame.settings.m_nFontHeight = scaled(m_frame.settings.m_nFontHeight, width, oldWidth);

    placeWindows();
}

void CDlg_Movie_Maker::placeWindows() {
    const int width = m_frame.program.m_nMovieWidth;
    const int height = m_frame.program.m_nMovieHeight;
    const Rect frame = frameRect();
    resize(kMakerWidth, kMakerHeight);
    // Asks for the lower left corner of the frame: with its bottom at 1000 the dialog's top goes
    // to 650.
    PlaceClearOfFrame(*this, QPoint(frame.left, frame.bottom - kMakerHeight), m_frame.windows);
    if (QWidget* player = m_pPlayer.data()) {
        const int top = m_host.DialogBarRect().bottom;
        // The extra size leaves room around the video, which sits at 20, 50. A 320 x 240 movie
        // gives a 370 x 330 player, with 30 free on the right, 40 below and the name line above.
        player->resize(width + 50, height + 90);
        PlaceClearOfFrame(*player, QPoint(frame.right - width - 53, top), m_frame.windows);
        // The player's children are found by object name, which is the id written in decimal; one
        // that is not found is skipped.
        if (auto* video = player->findChild<QWidget*>(QString::number(Id::kPlayerVideo))) {
            video->setGeometry(20, 50, width, height);
            video->show();
        }
        if (auto* name = player->findChild<QWidget*>(QString::number(Id::kPlayerName)))
            name->setGeometry(20, 10, width - 40, 20);
        // Called last, when the video widget already has its new geometry.
        PlaceVideoWindow();
    }
}

// ---- The banner page's fill buttons

void CDlg_Movie_Maker::fillWithTool(bool gradient) {
    // Without a document the user gets a message; a document without an image layer ends the
    // command silently.
    CVemoDoc* doc = m_frame.windows.GetActiveVemoDoc();
    if (!doc) {
        m_frame.resources.GetPrompter().ShowMessage(MovieMakerText::kNoImage);
        return;
    }
    const int layer = doc->FindImageLayer();
    if (layer < 0) return;
    // The tool handlers take no layer argument, so the image layer is made current before either
    // is called.
    doc->SetCurrentLayer(layer);
    m_frame.windows.OnViewLayerPanel();
    if (gradient)
        doc->OnToolGradient();
    else
        doc->OnToolFill();
}
