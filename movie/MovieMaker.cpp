/*
 * Builds the movie maker window at fixed coordinates, wires its controls to handlers and gives a
 * running job its log, progress bar and wait cursor. The constructor runs OnInitDialog(), which
 * makes the controls first, sets the starting mode and only then connects signals. Each control
 * made through place() is entered in m_pageControls with a mask of the pages that show it, and
 * buttons also go into m_commandButtons with their command id. A click travels from there through
 * ExecuteCommand() to the table in Commands(), which picks the handler. Closing is not decided
 * here but passed to the host, and InstallMovieMaker() registers how the program's panels create
 * the maker and the player.
 */
#include "movie/MovieMaker.h"

#include "dialogs/DialogControls.h"
#include "dialogs/ProgramPanels.h"
#include "movie/MovieOutput.h"
#include "movie/MoviePlayer.h"
#include "movie/MoviePreview.h"
#include "movie/MovieSlider.h"
#include "movie/StateButton.h"
#include "platform/IntegerText.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/MovieMakerIds.h"
#include "res/MovieMakerTexts.h"
#include "res/ResourceIds.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/SaveDialog.h"
#include "shell/qt/ShadeButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QTabBar>

namespace Id = MovieMakerId;

namespace {

// The progress bar spans this width, and the height is also subtracted from the frame's bottom
// edge to find the window's starting top, so a change here moves more than the window's border.
constexpr int kWindowWidth = 1100;
constexpr int kWindowHeight = 350;

// The task pane ends at 290: the fill buttons end inside it, the film buttons start below
// its tab strip.
constexpr int kFillButtonTop = 238;
constexpr int kFilmButtonTop = 95;
// "하한" ends just left of its mark box, as "상한" stands beside the start mark's.
constexpr int kEndMarkLabelRight = 553;

// Both colours have equal first and last bytes, so they come out the same whether the value is
// read with red or with blue in the low byte. A colour without that symmetry needs the byte order
// checked first.
constexpr ColorRef kGrey = 0xDCDCDC;
constexpr ColorRef kGreen = 0xB4DCB4;

// The items of the transition combo; the text in brackets is the code a choice writes.
constexpr std::u16string_view kTransitionItems[] = {
    u"앞뒤영상 중첩(F)", u"라인단위 중첩(L)", u"부풀리기(B)",  u"밀어내기(→)",  u"밀어내기(←)",
    u"밀어내기(↓)",      u"밀어내기(↑)",      u"파노라마(P↓)", u"파노라마(P→)", u"파노라마(P↙)",
};

QString blanks(int count) {
    return QString(count, u' ');
}

} // namespace

// Runs the dialog modally and returns the first selected path. Cancelling and accepting with
// nothing selected both give nullopt, so a caller has a single case to test.
std::optional<QString> RunMovieFileDialog(QWidget* parent, const MovieFileRequest& request) {
    QFileDialog dialog(parent, request.title);
    // Qt asks for this option before other dialog properties are changed. The settings that
    // follow, such as hiding the filter details, act on Qt's own dialog and might have no effect
    // on a platform one.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Clearing this flag makes the name patterns ignore case, so "*.avi" also lists CLIP.AVI on a
    // file system that tells the two apart.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    UseKoreanFileColumns(dialog);
    QStringList filters;
    for (const MovieFileRequest::Filter& f : request.filters) {
        // Requests separate patterns with semicolons, while Qt expects spaces inside brackets. The
        // description "Movie" with "*.avi;*.wmv" becomes "Movie (*.avi *.wmv)".
        QString patterns = f.patterns;
        patterns.replace(u';', u' ');
        if (patterns.trimmed() == u"*.*") patterns = u"*"_qs; // names without a dot too
        filters << f.description + u" ("_qs + patterns.trimmed() + u')';
    }
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

CDlg_Movie_Maker::CDlg_Movie_Maker(const PanelRoles& frame)
    : CBDialog(Id::kTemplate, frame.ui.DialogOwner()), m_frame(frame.roles), m_ui(frame.ui),
      m_host(frame.host), m_fontUI(frame.ui.NormalFont()) {
    setWindowFlag(Qt::Tool);
    // The object has to survive closing: closeEvent() ignores the event and the host does the
    // switching, so the controls and lists built once in the constructor stay in use.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // File choices go through this callable, which chooseFile() runs. The default opens the dialog
    // over this window.
    m_chooseFile = [this](const MovieFileRequest& request) {
        return RunMovieFileDialog(this, request);
    };
    // A run holds documents across steps (the scratch picture): it hears of their closing
    // before they go. The main frame's documents may outlive this window.
    QPointer<CDlg_Movie_Maker> self = this;
    // The listener is not removed when the window goes, so it tests the guarded pointer first;
    // that pointer turns null with the window and the call then does nothing. It also does nothing
    // while there is no run.
    m_host.Documents().AddClosingListener([self](CVemoDoc& document) {
        if (self && self->m_pRun) self->m_pRun->OnDocumentClosing(&document);
    });
    OnInitDialog();
}

// The work is done in the destructor body because the child widgets still exist here; Qt deletes
// them later, in the base class destructor. Without a run the delete acts on null and does
// nothing.
CDlg_Movie_Maker::~CDlg_Movie_Maker() {
    // A working run closes its documents through this window, so it goes while it still can.
    delete m_pRun.data();
    // The preview plays in the player window, which may outlive the maker.
    if (m_preview) m_preview->StopPreviewIfRunning();
}

// ---- Control making

template <class W>
W* CDlg_Movie_Maker::place(W* widget, int id, int x, int y, int w, int h, unsigned pages) {
    // The id in decimal becomes the object name, which lets OnInitDialog() fetch the add button
    // with findChild(). Ids used more than once, such as kLabel, cannot single out a control that
    // way, so those that are needed later are kept in members.
    widget->setObjectName(QString::number(id));
    widget->setFont(m_fontUI);
    widget->setGeometry(x, y, w, h);
    // Exactly one entry is appended per control. createCaptionControls() depends on this: it
    // rewrites the last entry right after a control is made.
    m_pageControls.emplace_back(widget, pages);
    return widget;
}

CTransparentStatic* CDlg_Movie_Maker::label(const QString& caption, int x, int y, int w, int h,
                                            unsigned pages, bool centred) {
    auto* item = place(new CTransparentStatic(caption, this), Id::kLabel, x, y, w, h, pages);
    item->setAlignment(centred ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
    return item;
}

// Lays several texts into one rectangle: the first left aligned, the last right aligned and those
// between centred. {"0", title, "100"} thus gives a scale with its title in the middle, and two
// texts give just the two ends.
std::vector<CTransparentStatic*> CDlg_Movie_Maker::scaleLabels(std::initializer_list<QString> texts,
                                                               int x, int y, int w, int h,
                                                               unsigned pages) {
    std::vector<CTransparentStatic*> made;
    for (const QString& caption : texts)
        made.push_back(label(caption, x, y, w, h, pages));
    for (CTransparentStatic* part : made)
        part->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Needs at least one text, since front() and back() require an element. With exactly one, the
    // right alignment set last wins.
    made.front()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    made.back()->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return made;
}

CShadeButton* CDlg_Movie_Maker::shadeButton(int id, const QString& caption, int x, int y, int w,
                                            int h, unsigned pages) {
    auto* button = place(new CShadeButton(caption, this), id, x, y, w, h, pages);
    // connectCommands() goes through this list once during start-up and connects each click to
    // ExecuteCommand(id). A button registered after that would have no click handler.
    m_commandButtons.emplace_back(id, button);
    return button;
}

CStateButton* CDlg_Movie_Maker::stateButton(int id, const QString& caption, int x, int y, int w,
                                            int h, unsigned pages) {
    auto* button = place(new CStateButton(caption, this), id, x, y, w, h, pages);
    m_commandButtons.emplace_back(id, button);
    return button;
}

QListWidget* CDlg_Movie_Maker::list(int id, int x, int y, int w, int h, unsigned pages) {
    auto* box = place(new QListWidget(this), id, x, y, w, h, pages);
    box->setSelectionMode(QAbstractItemView::SingleSelection);
    return box;
}

QLineEdit* CDlg_Movie_Maker::edit(int id, int x, int y, int w, int h, unsigned pages) {
    return place(new QLineEdit(this), id, x, y, w, h, pages);
}

// The arrows do not hold a number themselves; each delta goes to stepSpin(), which rewrites the
// buddy edit. The connection keeps a bare pointer to that edit, so the edit must be made first and
// live as long as the arrows, which holds while both are children of this window.
CSpinArrows* CDlg_Movie_Maker::spin(int id, QLineEdit* buddy, int x, int y, int w, int h,
                                    unsigned pages) {
    auto* arrows = place(new CSpinArrows(this), id, x, y, w, h, pages);
    connect(arrows, &CSpinArrows::deltaPos, this,
            [this, buddy](int delta) { stepSpin(buddy, delta); });
    return arrows;
}

// The selection starts out covering the whole range, 0 to 100, which is also the text the audio
// page's range label begins with. Arrow keys and page steps both move by 4.
CMovieSlider* CDlg_Movie_Maker::rangeSlider(int id, int x, int y, int w, int h, unsigned pages) {
    auto* slider = place(new CMovieSlider(Qt::Horizontal, this), id, x, y, w, h, pages);
    slider->setRange(0, 100);
    slider->SetSelection(0, 100);
    slider->SetShowSelection(true);
    slider->setTickInterval(1);
    slider->setSingleStep(4);
    slider->setPageStep(4);
    slider->setTickPosition(QSlider::TicksBothSides);
    return slider;
}

QCheckBox* CDlg_Movie_Maker::check(int id, int x, int y, int w, int h, unsigned pages) {
    return place(new QCheckBox(this), id, x, y, w, h, pages);
}

// Differs from check() in that a click runs a command. The start and end marks of the sound and of
// both movies are made this way, and their six ids all lead to OnRangeMark().
QCheckBox* CDlg_Movie_Maker::mark(int id, int x, int y, int w, int h, unsigned pages) {
    QCheckBox* box = check(id, x, y, w, h, pages);
    m_commandButtons.emplace_back(id, box);
    return box;
}

// ---- Initialisation

Rect CDlg_Movie_Maker::frameRect() const {
    // Right and bottom are worked out as one past the last pixel, because QRect::right() returns
    // left + width - 1. A frame at 100 with width 800 gives 900 here, not 899, and the placing by
    // frame.bottom counts on that.
    const QRect r = m_ui.DialogOwner()->geometry();
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// The order matters: the controls must exist before SetupMode(), connectCommands() and
// ShowModePage() work on them, and the mode and page numbers are set before the page is shown.
void CDlg_Movie_Maker::OnInitDialog() {
    setWindowTitle(ToQString(MovieMakerText::kTitle));
    const Rect frame = frameRect();
    resize(kWindowWidth, kWindowHeight);
    // Asks for a place at the frame's left edge with the bottoms level: a frame ending at 900
    // gives a top of 900 - 350 = 550.
    PlaceClearOfFrame(*this, QPoint(frame.left, frame.bottom - kWindowHeight), m_frame.windows);
    createFixedControls();
    fillAboutText();
    fillCompressors();
    m_lblProgress = label(ToQString(MovieMakerText::kProgressLabel), 860, 46, 220, 18, kLogPages);
    // Made before the page controls, since Qt stacks later siblings above earlier ones. Controls
    // laid over the bar's rectangle therefore stay on top of it and get the mouse.
    m_tabTask = place(new QTabBar(this), Id::kTaskTab, 70, 60, 630, 230, kAlways);
    m_tabTask->setDrawBase(false);
    m_tabTask->setExpanding(false);
    createPageControls();
    createCaptionControls();
    // Comes before connectCommands(), so signals the controls send while the mode is being set up
    // do not yet reach the handlers connected there.
    SetupMode(MovieMode::kSlideShow);
    connectCommands();
    SetOutputFileName(ToQString(m_frame.program.m_szStartFolder) + u"/abs.mpg"_qs);
    m_editOutputName->hide();
    m_nMode = MovieMode::kSlideShow;
    m_nPage = 0;
    ShowModePage();
    if (QWidget* add = findChild<QWidget*>(QString::number(Id::kAddImage))) add->setFocus();
}

// Most of these controls carry kAlways and stay on each page. The log list is the exception: it
// takes kLogPages, because the picture and caption pages put their own lists in its place.
void CDlg_Movie_Maker::createFixedControls() {
    m_progress = place(new QProgressBar(this), Id::kProgress, 0, 0, kWindowWidth, 10, kAlways);
    // SetProgressPos() clamps to these same limits, so the two have to change together.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);

    CShadeButton* close = shadeButton(Id::kClose, u" 닫 기 "_qs, 150, 20, 110, 25, kAlways);
    ApplyShade(*close, kMovieShade, kGrey);
    close->SetToolTipText(u"닫기"_qs);

    label(u"코덱"_qs, 320, 30, 60, 25, kAlways, true);
    m_cmbOutputCodec = place(new QComboBox(this), Id::kOutputCodec, 370, 25, 100, 25, kAlways);
    m_cmbOutputCodec->addItem(u"Xvid Mpeg-4"_qs);
    m_cmbOutputCodec->setCurrentIndex(0);
    // With one entry and the combo disabled, this shows the codec but offers no choice.
    m_cmbOutputCodec->setEnabled(false);

    m_lstLog = list(Id::kLog, 790, 60, 250, 250, kLogPages);

    label(u"출력 프레임 크기"_qs, 500, 27, 100, 20, kAlways, true);
    m_cmbFrameSize = place(new QComboBox(this), Id::kFrameSize, 600, 25, 100, 25, kAlways);
    m_cmbFrameSize->insertItem(0, u"320 * 240"_qs);
    m_cmbFrameSize->insertItem(1, u"240 * 320"_qs);
    m_cmbFrameSize->setCurrentIndex(0);

    // The mode choice, in the top row beside the frame size, so every page reaches it; it
    // ends above the list buttons of the picture and caption pages.
    const QString modeCaptions[3] = {u"슬라이드 쇼"_qs, u"배너 + 동영상"_qs, u"동영상 2개"_qs};
    const int modeIds[3] = {Id::kModeSlideShow, Id::kModeBanners, Id::kModeTwoMovies};
    // The three buttons start at 715, 840 and 965, each 120 wide with a gap of 5, so the last ends
    // at 1085, inside the window's 1100. A fourth would not fit in this row.
    for (int i = 0; i < 3; ++i) {
        m_btnMode[i] =
            stateButton(modeIds[i], modeCaptions[i], 715 + i * 125, 12, 120, 26, kAlways);
        ApplyShade(*m_btnMode[i], kMovieShade, kGreen);
    }
}

// Lines go in at the top of the list, as in AppendLog(), so the array reads from the bottom up:
// its first entry ends lowest, just above the five blank rows added beforehand, and its last entry
// ends at the top.
void CDlg_Movie_Maker::fillAboutText() {
    for (int i = 0; i < 5; ++i)
        m_lstLog->addItem(u" "_qs);
    const QString digits = QString::number(m_frame.program.m_nVersion);
    // Takes the version number apart digit by digit and gives an empty string past the end. 1234
    // fills the four places with 1, 2, 3 and 4, while 57 fills the first two and leaves the others
    // empty.
    auto digit = [&](int i) { return i < digits.size() ? QString(digits.at(i)) : QString(); };
    const QString version =
        ToQString(MovieMakerText::kVersionLine).arg(digit(0), digit(1), digit(2), digit(3));
    const QString lines[] = {QString(),
                             u" TALMERO"_qs,
                             QString(),
                             version,
                             u" "_qs,
                             u" Movie Format : mpg,mpeg,avi,wmv"_qs,
                             u" Sound Format : mp3,wav,mpg"_qs,
                             blanks(16) + u"mpeg,avi,wmv"_qs,
                             u" Output Codec : Xvid,mpeg-4,wmv"_qs,
                             QString()};
    for (const QString& line : lines)
        m_lstLog->insertItem(0, line);
}

// The combo's rows follow m_compressors one to one, so a single index serves the combo, the stored
// number and BindCompressor(). Sorting or filtering only one of them would break that match.
void CDlg_Movie_Maker::fillCompressors() {
    m_cmbCompressor = place(new QComboBox(this), Id::kCompressor, 100, 110, 250, 25, kNever);
    m_compressors = ListVideoCompressors();
    for (const CompressorEntry& entry : m_compressors)
        m_cmbCompressor->addItem(QString::fromStdString(entry.longName));
    const int index = ReadCompressorNumber();
    {
        const ExchangeGuard guard({m_cmbCompressor});
        // The stored number may not fit the compressors found on this machine. With three entries,
        // a stored 5 or a negative number selects nothing (-1) instead of a wrong row.
        m_cmbCompressor->setCurrentIndex(index >= 0 && index < m_cmbCompressor->count() ? index
                                                                                        : -1);
    }
    m_pVideoCompressor = BindCompressor(m_compressors, index);
}

void CDlg_Movie_Maker::createPageControls() {
    createPictureControls();
    createAudioControls();
    createOutputControls();
    createBannerControls();
    createMovieControls();
    createTaskControls();
    // The page table does not show this box, because its mask is kNever, but it must exist all the
    // same: IsRotateChecked() reads it without a null test.
    m_chkRotate90 = check(Id::kRotate90, 160, 100, 260, 34, kNever);
    m_chkRotate90->setText(u"90도 회전 동영상 출력"_qs);
}

void CDlg_Movie_Maker::createPictureControls() {
    CShadeButton* add = shadeButton(Id::kAddImage, u"이미지 추가"_qs, 150, 130, 100, 60, kPictures);
    ApplyShade(*add, kMovieShade, kGreen);
    add->SetIcon(ArtIcon(Icon::kAddImage));
    // The picture list and the narrow transition list stand side by side, from 750 to 920 and from
    // 925 to 975, over the area of the log list. That is why the log cannot be shown on this page.
    m_lstImages = list(Id::kImages, 750, 80, 170, 210, kPictures);
    m_lstTransitions = list(Id::kTransitions, 925, 80, 50, 210, kPictures);
    m_lstTransitions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Focus arriving in this list has no signal to connect to, so eventFilter() watches for it and
    // calls OnSetFocusTransitions().
    m_lstTransitions->installEventFilter(this);
    ApplyShade(*shadeButton(Id::kClearImages, u"전체 비움"_qs, 760, 40, 70, 25, kPictures),
               kMovieShade, kGrey);
    ApplyShade(*shadeButton(Id::kDeleteImage, u"한줄 지움"_qs, 850, 40, 100, 25, kPictures),
               kMovieShade, kGrey);
    label(u"이미지연결방식"_qs, 275, 160, 100, 20, kPictures);
    m_cmbTransition = place(new QComboBox(this), Id::kTransition, 365, 157, 150, 25, kPictures);
    // The combo rows keep the order of kTransitionItems, so an index into one is an index into the
    // other.
    for (std::u16string_view item : kTransitionItems)
        m_cmbTransition->addItem(ToQString(item));
    m_cmbTransition->setCurrentIndex(0);
}

void CDlg_Movie_Maker::createAudioControls() {
    CShadeButton* audio = shadeButton(Id::kChooseAudio, QString(), 130, 105, 40, 30, kAudio);
    ApplyShade(*audio, kFlatShade);
    audio->SetIcon(ArtIcon(Icon::kAddAudio));
    audio->SetToolTipText(u"오디오삽입"_qs);
    m_editAudio = edit(Id::kAudio, 170, 110, 150, 20, kAudio);
    CShadeButton* clearAudio = shadeButton(Id::kClearAudio, QString(), 325, 108, 30, 25, kAudio);
    ApplyShade(*clearAudio, kFlatShade);
    clearAudio->SetIcon(ArtIcon(Icon::kClearPath));
    clearAudio->SetToolTipText(u"지정 제거"_qs);
    label(u"오디오 형식 : MPG, MPEG, WAV, MP3, AVI"_qs, 340, 120, 280, 35, kAudio, true);
    scaleLabels({u"0"_qs, u"오디오 시작 위치 조정"_qs, u"100"_qs}, 205, 180, 380, 15, kAudio);
    m_sldAudioRange = rangeSlider(Id::kAudioRange, 200, 205, 380, 21, kAudio);
    m_chkAudioStartMark = mark(Id::kAudioStartMark, 210, 226, 20, 20, kAudio);
    m_chkAudioEndMark = mark(Id::kAudioEndMark, 555, 226, 20, 20, kAudio);
    // Only the start mark is checked at first; the end mark stays clear until something sets it.
    // The movie pages begin the same way.
    m_chkAudioStartMark->setChecked(true);
    // The width is taken back from the wanted right edge: 553 - 180 = 373, so the right aligned
    // text ends at 553, two pixels before the end mark's box at 555.
    scaleLabels({u"상한"_qs, u"하한"_qs}, 180, 231, kEndMarkLabelRight - 180, 20, kAudio);
    m_lblAudioRange = label(u"0 - 100"_qs, 360, 231, 300, 20, kAudio);
}

void CDlg_Movie_Maker::createOutputControls() {
    m_sldSlideDuration = place(new CMovieSlider(Qt::Horizontal, this), Id::kSlideDuration, 130, 105,
                               170, 15, kOutput);
    // The scale below reads "fast" on the left and "slow" on the right, so a larger value means a
    // slower show. It starts at 20 out of 1 to 80.
    m_sldSlideDuration->setRange(1, 80);
    m_sldSlideDuration->setValue(20);
    m_sldSlideDuration->setTickPosition(QSlider::TicksBothSides);
    scaleLabels({u"fast"_qs, u"지속시간"_qs, u"slow"_qs}, 130, 120, 170, 15, kOutput);
    m_sldTransitionSpeed = place(new CMovieSlider(Qt::Horizontal, this), Id::kTransitionSpeed, 380,
                                 105, 170, 15, kOutput);
    // Runs the same way as the duration slider in spite of its name: 2 is the fast end and 40 the
    // slow one. The speed sliders on the movie pages run the opposite way.
    m_sldTransitionSpeed->setRange(2, 40);
    m_sldTransitionSpeed->setValue(20);
    m_sldTransitionSpeed->setTickPosition(QSlider::TicksBothSides);
    scaleLabels({u"fast"_qs, u"화면전환"_qs, u"slow"_qs}, 380, 120, 170, 15, kOutput);
    CShadeButton* outFile =
        shadeButton(Id::kOutputFile, u"출력파일지정"_qs, 100, 180, 100, 50, kOutput);
    ApplyShade(*outFile, kFlatShade, kGreen);
    outFile->SetIcon(ArtIcon(Icon::kFileOpen));
    outFile->SetToolTipText(u"출력 파일명 지정"_qs);
    m_editOutputName = edit(Id::kOutputName, 220, 200, 170, 20, kOutput);
    CShadeButton* make = shadeButton(Id::kMakeMovie, u"무비 출력"_qs, 480, 170, 120, 60, kOutput);
    ApplyShade(*make, kMovieShade, kGreen);
    make->SetIcon(ArtIcon(Icon::kMakeMovie));
    make->SetToolTipText(u"동영상 변환 시작"_qs);
}

void CDlg_Movie_Maker::createBannerControls() {
    CShadeButton* choose =
        shadeButton(Id::kChooseTopBanner, u"이미지 선택"_qs, 110, 100, 100, 55, kBanners);
    ApplyShade(*choose, kMovieShade, kGreen);
    choose->SetIcon(ArtIcon(Icon::kFileOpen));
    choose->SetToolTipText(u"상단 영상명 지정"_qs);
    label(u"jpg, gif, bmp"_qs, 110, 160, 100, 15, kBanners, true);
    CShadeButton* blank =
        shadeButton(Id::kBlankTopBanner, u"공백 이미지"_qs, 110, 200, 100, 55, kBanners);
    ApplyShade(*blank, kMovieShade, kGreen);
    blank->SetIcon(ArtIcon(Icon::kBlankImage));
    const int bannerIds[2] = {Id::kTopFromDocument, Id::kBottomFromDocument};
    const QString bannerCaptions[2] = {u"상단지정"_qs, u"하단지정"_qs};
    const QString bannerTips[2] = {u"상단 지정"_qs, u"하단 지정"_qs};
    // Row 0 belongs to the top banner and row 1 to the bottom one. The step of 65 matches the
    // distance between the two path edits at 125 and 190, so moving one row means moving its edit
    // and its clear button as well.
    for (int i = 0; i < 2; ++i) {
        CShadeButton* b =
            shadeButton(bannerIds[i], bannerCaptions[i], 258, 120 + i * 65, 67, 55, kBanners);
        ApplyShade(*b, kFlatShade);
        b->SetIcon(ArtIcon(Icon::kBannerFromDocument));
        b->SetToolTipText(bannerTips[i]);
    }
    m_editTopImage = edit(Id::kTopImage, 330, 125, 125, 20, kBanners);
    m_editBottomImage = edit(Id::kBottomImage, 330, 190, 125, 20, kBanners);
    const int clearIds[2] = {Id::kClearTopImage, Id::kClearBottomImage};
    for (int i = 0; i < 2; ++i) {
        CShadeButton* b = shadeButton(clearIds[i], QString(), 455, 123 + i * 65, 30, 25, kBanners);
        ApplyShade(*b, kFlatShade);
        b->SetIcon(ArtIcon(Icon::kClearPath));
        b->SetToolTipText(u"지정 제거"_qs);
    }
    // The notes stand under their path edits, clear of the banner buttons on their left and
    // of the fill buttons below.
    m_lblTopNote = place(new QLabel(this), Id::kLabel, 330, 150, 120, 30, kBanners);
    m_lblBottomNote = place(new QLabel(this), Id::kLabel, 330, 213, 120, 30, kBanners);
    CShadeButton* gradient =
        shadeButton(Id::kGradientFill, u"그라디언트"_qs, 450, kFillButtonTop, 70, 50, kBanners);
    ApplyShade(*gradient, kMovieShade, kGreen);
    gradient->SetIcon(ArtIcon(Icon::kGradient));
    gradient->SetToolTipText(u"그라디언트 채우기"_qs);
    CShadeButton* paint =
        shadeButton(Id::kPaintFill, u"페 인 트"_qs, 530, kFillButtonTop, 70, 50, kBanners);
    ApplyShade(*paint, kMovieShade, kGreen);
    paint->SetIcon(ArtIcon(Icon::kFill));
    paint->SetToolTipText(u"단일색으로 채우기"_qs);
    m_editImageHeight = edit(Id::kImageHeight, 340, 255, 40, 20, kBanners);
    // The arrows start from this 50. stepSpin() parses the text again at each step, so a number
    // the user types becomes the new starting point.
    m_editImageHeight->setText(u"50"_qs);
    spin(Id::kImageHeightSpin, m_editImageHeight, 380, 255, 20, 20, kBanners);
    label(u"이미지 높이"_qs, 260, 260, 80, 20, kBanners, true);
}

// Movies 1 and 2: the same controls, each on its own page.
void CDlg_Movie_Maker::createMovieControls() {
    // These arrays are all indexed by movie, 0 for movie 1 and 1 for movie 2, so their entries
    // must keep the same order. An exchanged pair would wire one page's control to the other
    // movie's command or member.
    const int chooseIds[2] = {Id::kChooseMovie1, Id::kChooseMovie2};
    const int movieIds[2] = {Id::kMovie1, Id::kMovie2};
    const int clearMovieIds[2] = {Id::kClearMovie1, Id::kClearMovie2};
    const int rangeIds[2] = {Id::kMovie1Range, Id::kMovie2Range};
    const int startIds[2] = {Id::kMovie1StartMark, Id::kMovie2StartMark};
    const int endIds[2] = {Id::kMovie1EndMark, Id::kMovie2EndMark};
    const int speedIds[2] = {Id::kMovie1Speed, Id::kMovie2Speed};
    const int formatX[2] = {420, 410};
    // Addresses of the member pointers, so that one loop can fill the members of both movies. Each
    // must be filled here before connectCommands() reads it.
    QLineEdit** edits[2] = {&m_editMovie1, &m_editMovie2};
    CMovieSlider** ranges[2] = {&m_sldMovie1Range, &m_sldMovie2Range};
    QCheckBox** starts[2] = {&m_chkMovie1StartMark, &m_chkMovie2StartMark};
    QCheckBox** ends[2] = {&m_chkMovie1EndMark, &m_chkMovie2EndMark};
    CTransparentStatic** rangeLabels[2] = {&m_lblMovie1Range, &m_lblMovie2Range};
    CMovieSlider** speeds[2] = {&m_sldMovie1Speed, &m_sldMovie2Speed};
    CMovieSlider** brightness[2] = {&m_sldMovie1Brightness, &m_sldMovie2Brightness};
    for (int i = 0; i < 2; ++i) {
        const unsigned page = i == 0 ? kMovie1 : kMovie2;
        CShadeButton* b = shadeButton(chooseIds[i], QString(), 100, kFilmButtonTop, 40, 30, page);
        ApplyShade(*b, kFlatShade);
        b->SetIcon(ArtIcon(Icon::kInsertMovie));
        b->SetToolTipText(u"동영상 삽입"_qs);
        *edits[i] = edit(movieIds[i], 240, 90, 150, 20, page);
        CShadeButton* c = shadeButton(clearMovieIds[i], QString(), 395, 85, 30, 25, page);
        ApplyShade(*c, kFlatShade);
        c->SetIcon(ArtIcon(Icon::kClearPath));
        c->SetToolTipText(u"지정 제거"_qs);
        label(u"동영상 형식 : MPG,AVI,WMV"_qs, formatX[i], 100, 200, 20, page, true);
        *ranges[i] = rangeSlider(rangeIds[i], 200, 145, 380, 21, page);
        *starts[i] = mark(startIds[i], 210, 166, 20, 20, page);
        *ends[i] = mark(endIds[i], 555, 166, 20, 20, page);
        (*starts[i])->setChecked(true);
        *rangeLabels[i] = label(QString(), 300, 171, 300, 20, page);
        CMovieSlider* speed =
            place(new CMovieSlider(Qt::Horizontal, this), speedIds[i], 480, 220, 100, 15, page);
        // Here a larger value is faster, as the label "slow 동영상 fast" shows. The start value 10 is
        // the exact middle of 1 to 19, with nine steps to each side.
        speed->setRange(1, 19);
        speed->setValue(10);
        speed->setTickInterval(1);
        speed->setSingleStep(4);
        *speeds[i] = speed;
        // Both brightness sliders carry the same id, so a lookup by object name cannot tell them
        // apart; the two members do. The label runs from dark to bright, and 10 is the middle of 0
        // to 20.
        CMovieSlider* light = place(new CMovieSlider(Qt::Horizontal, this), Id::kMovieBrightness,
                                    480, 270, 100, 15, page);
        light->setRange(0, 20);
        light->setValue(10);
        *brightness[i] = light;
    }
    scaleLabels({u"0"_qs, u"동영상 삽입 영역 지정"_qs, u"100"_qs}, 205, 130, 380, 15,
                kMovie1 | kMovie2);
    // One mark label on each movie page: two in one place draw the text twice, bold.
    scaleLabels({u"상한"_qs, u"하한"_qs}, 230, 171, kEndMarkLabelRight - 230, 20,
                kMovie1 | kMovie2);
    label(u"slow 동영상 fast"_qs, 480, 205, 100, 35, kMovie1 | kMovie2, true);
    label(u"어둡게 명도 밝게"_qs, 480, 255, 100, 15, kMovie1 | kMovie2, true);
    m_editMovieHeight = edit(Id::kMovieHeight, 270, 255, 40, 20, kMovie2);
    // The 0 is a starting text that the arrows cannot bring back: stepSpin() keeps its result at 1
    // or more, so after any arrow step the field holds at least 1.
    m_editMovieHeight->setText(u"0"_qs);
    spin(Id::kMovieHeightSpin, m_editMovieHeight, 315, 255, 20, 20, kMovie2);
    label(u"동영상 높이"_qs, 185, 258, 90, 20, kMovie2, true);
}

// The task page: what each mode makes, beside the mode buttons that choose it.
void CDlg_Movie_Maker::createTaskControls() {
    // Each row gives a top position and a text; the left edge and the width are shared. The labels
    // run from 100 to 680, inside the tab area that ends at 700.
    const struct {
        int top;
        QString text;
    } tasks[] = {
        {110, u"만들 동영상의 종류를 오른쪽 위의 단추로 고릅니다."_qs},
        {150, u"슬라이드 쇼 : 사진들을 화면전환으로 이어 음악과 함께 동영상으로 만듭니다."_qs},
        {180, u"배너 + 동영상 : 동영상 하나를 위아래 배너 이미지 사이에 넣습니다."_qs},
        {210, u"동영상 2개 : 동영상 두 개를 위아래로 쌓아 한 화면에 넣습니다."_qs},
        {250, u"다음 탭들을 차례로 채우고, 마지막 탭에서 [무비 출력]을 누릅니다."_qs},
    };
    for (const auto& task : tasks)
        label(task.text, 100, task.top, 580, 20, kTask);
}

void CDlg_Movie_Maker::createCaptionControls() {
    // Must be called straight after its control is made, because it changes whichever entry is
    // last in m_pageControls; calling it later would take another control off its pages. A call
    // such as caption(spin(...), ...) is fine, as the argument is made first. The two scale labels
    // from scaleLabels() arrive together and already have kNever, so they are entered in
    // m_captionControls directly.
    auto caption = [this](QWidget* w, int subPage) {
        // Caption controls are shown by the caption page alone, never by the page table.
        m_pageControls.back().second = kNever;
        m_captionControls.push_back({w, subPage});
    };
    m_tabCaption = place(new QTabBar(this), Id::kCaptionTab, 100, 90, 540, 180, kNever);
    m_tabCaption->setDrawBase(false);
    m_tabCaption->setExpanding(false);
    for (const QString& item : {u" 1) 문자열 입력   "_qs, u" 2) 삽입위치    "_qs,
                                u" 3) 지속시간  "_qs, u" 4) 효과 및 완료"_qs})
        m_tabCaption->addTab(item);
    m_tabCaption->setCurrentIndex(0);
    // The height can be taken only after the tabs are added, since the size hint depends on them.
    // Left at 180, the bar would be as tall as its whole area and paintEvent(), which draws the
    // frame below the bar, would have no height left for it.
    m_tabCaption->resize(540, m_tabCaption->sizeHint().height());

    m_editCaptionText = edit(Id::kCaptionText, 270, 170, 200, 20, kNever);
    caption(m_editCaptionText, kCaptionTextPage);
    caption(label(u"삽입 문자열"_qs, 195, 175, 80, 20, kNever, true), kCaptionTextPage);
    CShadeButton* font = shadeButton(Id::kCaptionFont, u"글꼴"_qs, 500, 160, 50, 40, kNever);
    ApplyShade(*font, kMovieShade, kGreen);
    font->SetIcon(ArtIcon(Icon::kText));
    caption(font, kCaptionTextPage);

    m_sldCaptionPoint =
        place(new CMovieSlider(Qt::Horizontal, this), Id::kCaptionPoint, 195, 185, 400, 20, kNever);
    m_sldCaptionPoint->setRange(1, 100);
    m_sldCaptionPoint->setTickInterval(1);
    m_sldCaptionPoint->setSingleStep(4);
    m_sldCaptionPoint->setTickPosition(QSlider::TicksAbove);
    caption(m_sldCaptionPoint, kCaptionPointPage);
    // The scale ends where its slider ends.
    for (CTransparentStatic* end : scaleLabels({u"1"_qs, u"100"_qs}, 200, 175, 395, 20, kNever))
        m_captionControls.push_back({end, kCaptionPointPage});
    m_lblCaptionPoint = label(u"캡션삽입지점"_qs, 360, 173, 110, 20, kNever);
    caption(m_lblCaptionPoint, kCaptionPointPage);

    const int height = m_frame.program.m_nMovieHeight;
    m_sldCaptionHeight = place(new CMovieSlider(Qt::Vertical, this), Id::kCaptionHeightSlider, 460,
                               130, 20, 120, kNever);
    // A vertical Qt slider has its minimum at the bottom. Inverted, 10 is at the top and values
    // grow downwards, the way picture rows are counted.
    m_sldCaptionHeight->setInvertedAppearance(true);
    // The maximum is held at 10 or more so that the range stays valid for a small movie height:
    // 240 gives 10 to 240, while 0 gives 10 to 10.
    m_sldCaptionHeight->setRange(10, std::max(10, height));
    m_sldCaptionHeight->setTickInterval(30);
    m_sldCaptionHeight->setSingleStep(4);
    m_sldCaptionHeight->setTickPosition(QSlider::TicksLeft);
    caption(m_sldCaptionHeight, kCaptionTimePage);
    m_editCaptionHeight = edit(Id::kCaptionHeight, 520, 205, 50, 20, kNever);
    caption(m_editCaptionHeight, kCaptionTimePage);
    caption(spin(Id::kCaptionHeightSpin, m_editCaptionHeight, 500, 205, 20, 20, kNever),
            kCaptionTimePage);
    caption(label(u"높이지정"_qs, 520, 190, 80, 20, kNever), kCaptionTimePage);
    m_editCaptionDuration = edit(Id::kCaptionDuration, 250, 205, 40, 20, kNever);
    m_editCaptionDuration->setText(u"5"_qs);
    caption(m_editCaptionDuration, kCaptionTimePage);
    caption(spin(Id::kCaptionDurationSpin, m_editCaptionDuration, 230, 205, 20, 20, kNever),
            kCaptionTimePage);
    caption(label(u"지속시간(초)"_qs, 250, 190, 80, 20, kNever), kCaptionTimePage);
    // The height edit moves the slider; writing the start value puts it at its place.
    connect(m_editCaptionHeight, &QLineEdit::textChanged, this,
            [this] { OnChangeCaptionHeight(); });
    // A movie height of 240 writes 140. The subtraction is done in 64 bits, so an extreme height
    // cannot overflow. This has to follow the connection above, or the slider would not hear of
    // the start value.
    m_editCaptionHeight->setText(QString::number(int64_t(height) - 100));

    const int motionIds[4] = {Id::kMotionUp, Id::kMotionRight, Id::kMotionFade, Id::kMotionScroll};
    const QString motionCaptions[4] = {u"이동 ↑"_qs, u"이동 →"_qs, u"사라짐∼"_qs, u"스크롤↔"_qs};
    for (int i = 0; i < 4; ++i) {
        // The four buttons share one handler, OnMotionButton(), and stand 75 apart, from 150 to
        // 445. They are kept in m_btnMotion in the order of motionIds.
        m_btnMotion[i] =
            stateButton(motionIds[i], motionCaptions[i], 150 + i * 75, 200, 70, 30, kNever);
        ApplyShade(*m_btnMotion[i], kMovieShade, kGreen);
        m_btnMotion[i]->SetTextColor(0x008200);
        caption(m_btnMotion[i], kCaptionMotionPage);
    }
    CShadeButton* addCaption = shadeButton(Id::kAddCaption, u"추 가"_qs, 510, 160, 90, 60, kNever);
    ApplyShade(*addCaption, kMovieShade, kGreen);
    addCaption->SetIcon(ArtIcon(Icon::kAddCaption));
    caption(addCaption, kCaptionMotionPage);

    struct ListPlace {
        int id;
        int x;
        int width;
        QListWidget** member;
    };
    // One column per property of a caption, from 760 to 1060 with gaps of 5. The columns share top
    // and height, so equal row numbers stand beside each other when the lists are scrolled alike.
    const ListPlace lists[5] = {{Id::kCaptionTexts, 760, 170, &m_lstCaptionText},
                                {Id::kCaptionMotions, 935, 20, &m_lstCaptionMotion},
                                {Id::kCaptionTimes, 960, 30, &m_lstCaptionTime},
                                {Id::kCaptionHeights, 995, 30, &m_lstCaptionHeight},
                                {Id::kCaptionDurations, 1030, 30, &m_lstCaptionDuration}};
    for (const ListPlace& l : lists) {
        *l.member = list(l.id, l.x, 80, l.width, 210, kNever);
        // Applies to the four columns that are 20 or 30 wide. A horizontal scroll bar there would
        // take height from one list and leave it showing fewer rows than its neighbours.
        if (l.width < 50) (*l.member)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        caption(*l.member, kEveryCaptionPage);
    }
    CShadeButton* clear = shadeButton(Id::kClearCaptions, u"전체 지움"_qs, 760, 40, 70, 20, kNever);
    ApplyShade(*clear, kMovieShade, kGreen);
    caption(clear, kEveryCaptionPage);
    CShadeButton* remove =
        shadeButton(Id::kDeleteCaption, u"한줄 지움"_qs, 850, 40, 100, 20, kNever);
    ApplyShade(*remove, kMovieShade, kGreen);
    caption(remove, kEveryCaptionPage);
    // Gives the motion a definite value before any motion button has been pressed.
    m_strCaptionMotion = ToQString(MovieMakerText::kMotionFade);
}

void CDlg_Movie_Maker::connectCommands() {
    // The id is copied into each lambda by "id = id", because the loop variable is gone by the
    // time a click comes. The table is looked up at the click, not here.
    for (auto [id, button] : m_commandButtons)
        connect(button, &QAbstractButton::clicked, this, [this, id = id] { ExecuteCommand(id); });
    // The sets hold the slider pointers, so they can be asked for only after the audio and movie
    // pages are made. The handler runs when the slider is released and not at each step of a drag.
    for (const RangeSet& set : rangeSets())
        connect(set.slider, &CMovieSlider::releasedCapture, this,
                [this, id = set.sliderId] { OnRangeReleased(id); });
    // Whoever puts a file in the sound or a movie edit (a chooser, movie 1, the clear
    // button, typing), the new file's range starts whole.
    connect(m_editAudio, &QLineEdit::textChanged, this, [this] { ResetClipRange(kClipSound); });
    connect(m_editMovie1, &QLineEdit::textChanged, this, [this] { ResetClipRange(kClipMovie1); });
    connect(m_editMovie2, &QLineEdit::textChanged, this, [this] { ResetClipRange(kClipMovie2); });
    connect(m_sldCaptionPoint, &CMovieSlider::releasedCapture, this,
            [this] { OnCaptionPointReleased(); });
    connect(m_sldCaptionHeight, &CMovieSlider::releasedCapture, this,
            [this] { OnCaptionHeightReleased(); });
    connect(m_tabTask, &QTabBar::currentChanged, this, [this] { OnSelchangeTaskTab(); });
    connect(m_tabCaption, &QTabBar::currentChanged, this, [this] { OnSelchangeCaptionTab(); });
    // activated is sent for a choice by the user and not for setCurrentIndex(). Code that changes
    // one of these three combos and wants the handler's effect must call the handler itself.
    connect(m_cmbFrameSize, &QComboBox::activated, this, [this] { OnSelchangeFrameSize(); });
    connect(m_cmbTransition, &QComboBox::activated, this, [this] { OnSelchangeTransition(); });
    connect(m_cmbCompressor, &QComboBox::activated, this, [this] { OnSelchangeCompressor(); });
    // Unlike activated, this signal also comes when code moves the current row, so the list
    // handlers run during program changes to the lists too.
    connect(m_lstImages, &QListWidget::currentRowChanged, this, [this] { OnSelchangeImageList(); });
    connect(m_lstTransitions, &QListWidget::currentRowChanged, this,
            [this] { OnSelchangeTransitions(); });
    connect(m_lstCaptionText, &QListWidget::currentRowChanged, this,
            [this] { OnSelchangeCaptionList(); });
    // Only what the user types runs the rule, not the rule's own text.
    connect(m_editOutputName, &QLineEdit::textEdited, this,
            [this](const QString& t) { OnChangeOutputName(t); });
}

const CommandTable<CDlg_Movie_Maker>& CDlg_Movie_Maker::Commands() {
    using M = CDlg_Movie_Maker;
    // Built once, at the first call, and shared by later ones; the window is passed in at run
    // time, so nothing of one instance is kept. The clear entries only empty an edit, and for the
    // sound and the movies the textChanged connections then reset the range. The table also
    // answers ids for which no button is made here, such as kPlay, so they can be run through
    // ExecuteCommand().
    static const auto table =
        CommandTable<M>()
            .On(Id::kClose, &M::OnClose)
            .On(Id::kModeSlideShow, &M::OnModeSlideShow)
            .On(Id::kModeBanners, &M::OnModeBanners)
            .On(Id::kModeTwoMovies, &M::OnModeTwoMovies)
            .On(Id::kAddImage, &M::OnAddImage)
            .On(Id::kClearImages, &M::OnClearImages)
            .On(Id::kDeleteImage, &M::OnDeleteImage)
            .On(Id::kChooseAudio, &M::OnChooseAudio)
            .On(Id::kClearAudio, [](M& m) { m.m_editAudio->clear(); })
            .On(Id::kChooseMovie1, &M::OnChooseMovie1)
            .On(Id::kClearMovie1, [](M& m) { m.m_editMovie1->clear(); })
            .On(Id::kChooseMovie2, &M::OnChooseMovie2)
            .On(Id::kClearMovie2, [](M& m) { m.m_editMovie2->clear(); })
            .On(Id::kAudioStartMark, &M::OnRangeMark)
            .On(Id::kAudioEndMark, &M::OnRangeMark)
            .On(Id::kMovie1StartMark, &M::OnRangeMark)
            .On(Id::kMovie1EndMark, &M::OnRangeMark)
            .On(Id::kMovie2StartMark, &M::OnRangeMark)
            .On(Id::kMovie2EndMark, &M::OnRangeMark)
            .On(Id::kChooseTopBanner, &M::OnChooseTopBanner)
            .On(Id::kChooseBottomBanner, &M::OnChooseBottomBanner)
            .On(Id::kTopFromDocument, &M::OnTopBannerFromDocument)
            .On(Id::kBottomFromDocument, &M::OnBottomBannerFromDocument)
            .On(Id::kBlankTopBanner, &M::OnBlankTopBanner)
            .On(Id::kBlankBottomBanner, &M::OnBlankBottomBanner)
            .On(Id::kClearTopImage, [](M& m) { m.clearBanner(m.m_editTopImage, m.m_lblTopNote); })
            .On(Id::kClearBottomImage,
                [](M& m) { m.clearBanner(m.m_editBottomImage, m.m_lblBottomNote); })
            .On(Id::kPaintFill, &M::OnPaintFill)
            .On(Id::kGradientFill, &M::OnGradientFill)
            .On(Id::kCaptionFont, &M::OnCaptionFont)
            .On(Id::kMotionUp, &M::OnMotionButton)
            .On(Id::kMotionRight, &M::OnMotionButton)
            .On(Id::kMotionFade, &M::OnMotionButton)
            .On(Id::kMotionScroll, &M::OnMotionButton)
            .On(Id::kAddCaption, &M::OnAddCaption)
            .On(Id::kClearCaptions, &M::OnClearCaptions)
            .On(Id::kDeleteCaption, &M::OnDeleteCaption)
            .On(Id::kOutputFile, &M::OnOutputFile)
            .On(Id::kMakeMovie, &M::OnMakeMovie)
            .On(Id::kPlay, [](M& m) { m.OnPlay(); })
            .On(Id::kPause, &M::OnPause)
            .On(Id::kStop, &M::OnStop)
            .On(Id::kOpenMedia, &M::OnOpenMedia);
    return table;
}

bool CDlg_Movie_Maker::ExecuteCommand(int id) {
    return Commands().Run(*this, id);
}

void CDlg_Movie_Maker::clearBanner(QLineEdit* path, QLabel* note) {
    path->clear();
    note->clear();
}

void CDlg_Movie_Maker::stepSpin(QLineEdit* buddy, int delta) {
    // Widened to 64 bits before the step is added, so stepping up from INT32_MAX does not
    // overflow. The clamp then gives 1 to INT32_MAX: 50 with a step of +1 becomes 51, and 1 with a
    // step of -1 stays 1.
    const int64_t value = int64_t(ParseEditInt(buddy->text())) + CSpinArrows::Step(delta);
    // setText() sends textChanged, so an arrow click on the caption height also moves its slider
    // through OnChangeCaptionHeight().
    buddy->setText(QString::number(std::clamp<int64_t>(value, 1, INT32_MAX)));
}

// ---- Window

void CDlg_Movie_Maker::OnClose() {
    // The window does not hide itself: the host switches the movie panels. The close button, the
    // window's close box and reject() all end up here.
    m_host.OnToggleMoviePanels();
}

void CDlg_Movie_Maker::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps Qt from hiding the window on its own, which leaves the host's
    // toggle as the only step that acts.
    event->ignore();
    OnClose();
}

void CDlg_Movie_Maker::showEvent(QShowEvent* event) {
    // The frame takes its final size only once the desktop has placed it, after start-up
    // placed the maker and the player by it.
    if (!m_bShownOnce) {
        // Set before placing, so a show event raised from within placeWindows() would not place
        // the windows a second time. Later showings skip this block and do not move the windows
        // again.
        m_bShownOnce = true;
        placeWindows();
    }
    CBDialog::showEvent(event);
}

void CDlg_Movie_Maker::reject() {
    OnClose();
}

void CDlg_Movie_Maker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    OnEraseBkgnd(painter);
    // The tab controls' page areas below their tabs.
    const QRect areas[2] = {QRect(70, 60, 630, 230), QRect(100, 90, 540, 180)};
    // In the same order as the areas above, whose numbers repeat the rectangles given to the two
    // tab bars when they were made. Moving a bar means changing its area here as well.
    const QTabBar* tabs[2] = {m_tabTask, m_tabCaption};
    painter.setPen(palette().color(QPalette::Mid));
    for (int i = 0; i < 2; ++i) {
        // A bar that is not made yet or not shown gets no frame, so the caption frame appears only
        // together with the caption tabs.
        if (!tabs[i] || !tabs[i]->isVisible()) continue;
        // The outline of drawRect() reaches one pixel past the rectangle's width and height, hence
        // the -1. With tabs 25 high, the task area becomes 629 by 204 at (70, 85), and the line
        // drawn covers 630 by 205.
        const QRect area = areas[i].adjusted(0, tabs[i]->height(), -1, -1);
        painter.drawRect(area);
    }
}

bool CDlg_Movie_Maker::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the event before the list does, so the handler runs first. The event is then
    // passed on as usual and the list still takes the focus.
    if (watched == m_lstTransitions && event->type() == QEvent::FocusIn) OnSetFocusTransitions();
    return CBDialog::eventFilter(watched, event);
}

// ---- MovieHost

void CDlg_Movie_Maker::AppendLog(const QString& line) {
    // The picture and caption pages keep their lists where the log stands: a run goes on
    // writing it there, and it shows again on the next page that has it.
    if (m_shownPages & kLogPages) {
        m_lstLog->show();
        m_lblProgress->show();
    }
    // The newest line goes on top, where it is visible without scrolling.
    m_lstLog->insertItem(0, line);
}

void CDlg_Movie_Maker::SetProgressPos(int position) {
    // QProgressBar ignores a value outside its range and would stay where it was. Clamped, 130
    // shows as a full bar and -5 as an empty one.
    m_progress->setValue(std::clamp(position, 0, 100));
}

void CDlg_Movie_Maker::SetProgressLabel(const QString& caption) {
    m_lblProgress->SetWindowText(caption);
}

void CDlg_Movie_Maker::SetWaitCursor(int cursorNumber) {
    // Falls back to the system's wait cursor when there is no artwork for the number. setCursor()
    // replaces the previous cursor and does not stack, so an animation may call this many times
    // and one EndWaitCursor() still ends it.
    setCursor(HasArtCursor(cursorNumber) ? ArtCursor(cursorNumber) : QCursor(Qt::WaitCursor));
}

void CDlg_Movie_Maker::EndWaitCursor() {
    unsetCursor();
}

bool CDlg_Movie_Maker::IsRotateChecked() const {
    return m_chkRotate90->isChecked();
}

void CDlg_Movie_Maker::ClearLog() {
    m_lstLog->clear();
}

Prompter& CDlg_Movie_Maker::GetPrompter() {
    return m_frame.resources.GetPrompter();
}

void CDlg_Movie_Maker::DownloadCodec() {
    m_host.ExecuteCommand(Cmd::kCodecDownload);
}

void CDlg_Movie_Maker::OnSelchangeCompressor() {
    const int index = m_cmbCompressor->currentIndex();
    // The row number is what gets written and bound, so it means the right compressor only while
    // the combo and m_compressors keep the same order.
    WriteCompressorNumber(index);
    m_pVideoCompressor = BindCompressor(m_compressors, index);
}

std::optional<QString> CDlg_Movie_Maker::chooseFile(const MovieFileRequest& request) {
    // With no chooser set, the answer is the same as for a cancelled dialog, so callers need no
    // case of their own for it.
    return m_chooseFile ? m_chooseFile(request) : std::nullopt;
}

// ---- Making the window through the program's panels

void InstallMovieMaker(ProgramPanels& panels) {
    // This only registers the recipes: a panel is created when its factory runs, with the roles
    // handed over at that time.
    panels.SetFactory(PanelKind::MoviePlayer, [](const PanelRoles& frame) -> QWidget* {
        return new CDlg_MoviePlayer(frame.ui.DialogOwner());
    });
    panels.SetFactory(PanelKind::MovieMaker, [](const PanelRoles& frame) -> QWidget* {
        auto* maker = new CDlg_Movie_Maker(frame);
        // The player is looked up once, when the maker is created, and the maker is given what
        // that lookup returns.
        maker->SetPlayerWindow(frame.ui.FindPanel(PanelKind::MoviePlayer, false));
        return maker;
    });
    // Runs the same handler as a choice in the frame size combo. If no maker is found, or the
    // panel is of another type, the cast gives null and nothing happens.
    panels.SetMovieFrameSizeRule([](const PanelRoles& frame) {
        if (auto* maker =
                dynamic_cast<CDlg_Movie_Maker*>(frame.ui.FindPanel(PanelKind::MovieMaker, false)))
            maker->OnSelchangeFrameSize();
    });
}
