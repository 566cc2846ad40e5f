#pragma once

#include "movie/MovieOutput.h"
#include "platform/media/CompressorList.h"
#include "shell/CommandTable.h"
#include "shell/qt/FrameParts.h"
#include "shell/qt/MovieMakerWindow.h"
#include "shell/qt/SmallControls.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QAbstractButton;
class CMovieSlider;
class CShadeButton;
class CStateButton;
class CSpinArrows;
class CTransparentStatic;
class ProgramPanels;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QTabBar;

// What the maker asks of a file dialog: open or save, the title and the filter entries.
struct MovieFileRequest {
    bool save = false;
    QString title;
    struct Filter {
        QString description;
        QString patterns; // ';'-separated, as "*.avi;*.mpg"
    };
    std::vector<Filter> filters;
};
// The chosen path, or nothing on Cancel.
using MovieFileChooser = std::function<std::optional<QString>(const MovieFileRequest&)>;
// Qt's own dialog, not the platform's, one file, patterns matched regardless of case.
std::optional<QString> RunMovieFileDialog(QWidget* parent, const MovieFileRequest& request);

// One picture line of the slide show with the transition code of its line.
struct MovieImageLine {
    QString path;
    QString transition;
};
// A percent range of a clip as its slider holds it (ends not reordered).
struct MovieClipRange {
    int start = 0;
    int end = 100;
};

// The movie maker: one window that collects everything a movie is made of (pictures with
// their transitions, the sound and the part of it to keep, the movies and their ranges,
// the banners, the captions, the output size and name), page by page for the mode chosen.
// The lists are the store: the output run reads them back line by line.
class MoviePreview;

class CDlg_Movie_Maker : public CBDialog, public MovieMakerWindow, public MovieOutputHost {
    Q_OBJECT
public:
    explicit CDlg_Movie_Maker(const PanelRoles& frame);
    ~CDlg_Movie_Maker() override;

    // ---- MovieMakerWindow
    bool IsWindowVisible() const override { return isVisible(); }

    // ---- MovieHost
    void AppendLog(const QString& line) override;
    void SetProgressPos(int position) override;
    void SetProgressLabel(const QString& text) override;
    void SetWaitCursor(int cursorNumber) override;
    void EndWaitCursor() override;
    bool IsRotateChecked() const override;
    void ClearLog() override;
    Prompter& GetPrompter() override;
    void DownloadCodec() override;

    // ---- MovieOutputHost (MovieMaker_output.cpp)
    DocumentFrame Frame() override;
    CVemoDoc* OpenPictureDocument(const std::u16string& path,
                                  std::unique_ptr<ZuGrim> decoded) override;
    void OpenPictureDocumentAsLongWork(const std::u16string& path, Decode decode,
                                       std::function<void(CVemoDoc*)> opened) override;
    CVemoDoc* OpenNewDocument() override;
    void CloseDocument(CVemoDoc* document) override;
    bool SaveModified(CVemoDoc* document) override;
    CVemoDoc* ActiveDocument() override;
    std::u16string NearestLayerText(CVemoDoc* document) override;
    void PlaceScratchWindow(CVemoDoc* document) override;
    void SetMainWindowTitle(const QString& title) override;
    void ReloadEmptyPreview() override;
    void SetBannerPath(MovieImageKind which, const std::u16string& path) override;
    void SetBannerNote(MovieImageKind which, const std::u16string& text) override;
    void AddImages(MovieImageKind kind, const std::u16string& path) override;
    void SetRunning(bool running) override;
    void OnPlay(const std::u16string& movie) override;

    // The player window the maker places and previews in; its buttons then run the
    // preview and its open button the maker's open.
    void SetPlayerWindow(QWidget* player);
    // Tests script the file dialogs; the default is RunMovieFileDialog over this window.
    void SetFileChooser(MovieFileChooser chooser) { m_chooseFile = std::move(chooser); }

    // ---- Modes and pages
    void OnModeSlideShow() { SetupMode(MovieMode::kSlideShow); }
    void OnModeBanners() { SetupMode(MovieMode::kBanners); }
    void OnModeTwoMovies() { SetupMode(MovieMode::kTwoMovies); }
    void ShowModePage();
    void OnSelchangeTaskTab();
    // The frame-size combo's choice into the frame's movie size; places maker and player.
    void OnSelchangeFrameSize();
    void OnPaintFill() { fillWithTool(false); }
    void OnGradientFill() { fillWithTool(true); }

    // ---- Picture list and transitions
    void OnAddImage();
    void AddImages(MovieImageKind kind, bool ask, const QString& path);
    void OnSelchangeImageList();
    void OnSetFocusTransitions();
    void OnSelchangeTransitions();
    void OnSelchangeTransition();
    void SetSelectedTransition(const QString& code);
    void OnDeleteImage();
    void OnClearImages();
    void ClearImageList();

    // ---- Ranges, choosers and the output name
    void OnRangeMark(int markId);
    void OnRangeReleased(int sliderId);
    // The clip a range slider cuts, ShowClipRange's source.
    static constexpr int kClipMovie1 = 1;
    static constexpr int kClipMovie2 = 2;
    static constexpr int kClipSound = 3;
    // The seconds of the clip that a percent range covers, under the source's slider; a
    // source that is no movie is the sound.
    void ShowClipRange(int startPercent, int endPercent, int source);
    void OnChooseAudio();
    // A new file of the source (the sound, movie 1 or movie 2): its whole length is kept
    // again, marks, thumb and label together.
    void ResetClipRange(int source);
    void OnChooseMovie1();
    void OnChooseMovie2();
    void OnChooseTopBanner() { AddImages(MovieImageKind::kTopBanner, true, QString()); }
    void OnChooseBottomBanner() { AddImages(MovieImageKind::kBottomBanner, true, QString()); }
    void OnOutputFile();
    void SetOutputFileName(const QString& name);
    void OnChangeOutputName(const QString& text);
    // The player's open button: the chosen file becomes what the preview plays.
    void OnOpenMedia();
    void SetPlayerMediaFile(const QString& path);
    int GetAudioFileType() const;

    // ---- Captions
    void ShowCaptionPage();
    void OnSelchangeCaptionTab() { ShowCaptionPage(); }
    void OnSelchangeCaptionList();
    void OnAddCaption();
    void OnClearCaptions();
    void OnDeleteCaption();
    void OnMotionButton(int buttonId);
    void OnCaptionPointReleased();
    void OnCaptionHeightReleased();
    void OnChangeCaptionHeight();
    void OnCaptionFont();
    void OnSelchangeCompressor();

    // ---- Preview (MovieMaker_preview.cpp)
    void LoadPreviewFile();
    void OnPlay();
    void OnPause();
    void OnStop() override;
    void StopPreviewIfRunning();
    void PlaceVideoWindow();

    // ---- Output run and banners (MovieMaker_output.cpp)
    void OnMakeMovie();
    void OnTopBannerFromDocument();
    void OnBottomBannerFromDocument();
    void OnBlankTopBanner();
    void OnBlankBottomBanner();
    // What a run needs of this window, read now (the counter is not raised).
    MovieOutputJob OutputJob() const;

    // The window's commands: its buttons, its range marks and the player's buttons.
    static const CommandTable<CDlg_Movie_Maker>& Commands();
    // Runs a command of this window by its number; false for a number it does not know.
    bool ExecuteCommand(int id);

    // ---- What the output run reads
    std::vector<MovieImageLine> ImageLines() const;
    std::vector<MovieCaptionLine> CaptionLines() const;
    MovieClipRange AudioRange() const;
    MovieClipRange Movie1Range() const;
    MovieClipRange Movie2Range() const;
    QString AudioFile() const;
    QString Movie1File() const;
    QString Movie2File() const;
    QString TopBannerFile() const;
    QString BottomBannerFile() const;
    QString OutputName() const;
    int SlideDuration() const;
    int TransitionSpeed() const;

    // ---- What the window keeps between its commands
    int m_nRunCounter = 0;
    QString m_strCaptionMotion;
    int m_nTopBannerWidth = 0, m_nTopBannerHeight = 0, m_nBottomBannerWidth = 0,
        m_nBottomBannerHeight = 0;
    MovieMode m_nMode = MovieMode::kSlideShow;
    QString m_strMediaFile;
    int m_nPage = 0;
    // Which lists were used last: none yet, or the picture and transition lists.
    static constexpr int kNoListFocus = -1;
    static constexpr int kPictureListFocus = 2;
    int m_nListFocus = kNoListFocus;

    // ---- The controls, as the tests drive them
    QListWidget* LstLog() const { return m_lstLog; }
    QTabBar* TabTask() const { return m_tabTask; }
    CStateButton* BtnMode(int i) const { return m_btnMode[i]; }
    QListWidget* LstImages() const { return m_lstImages; }
    QListWidget* LstTransitions() const { return m_lstTransitions; }
    QComboBox* CmbTransition() const { return m_cmbTransition; }
    QLineEdit* EditAudio() const { return m_editAudio; }
    CMovieSlider* SldAudioRange() const { return m_sldAudioRange; }
    QCheckBox* ChkAudioStartMark() const { return m_chkAudioStartMark; }
    QCheckBox* ChkAudioEndMark() const { return m_chkAudioEndMark; }
    CTransparentStatic* LblAudioRange() const { return m_lblAudioRange; }
    CMovieSlider* SldSlideDuration() const { return m_sldSlideDuration; }
    CMovieSlider* SldTransitionSpeed() const { return m_sldTransitionSpeed; }
    QLineEdit* EditOutputName() const { return m_editOutputName; }
    QLineEdit* EditTopImage() const { return m_editTopImage; }
    QLineEdit* EditBottomImage() const { return m_editBottomImage; }
    QLabel* LblTopNote() const { return m_lblTopNote; }
    QLabel* LblBottomNote() const { return m_lblBottomNote; }
    QLineEdit* EditImageHeight() const { return m_editImageHeight; }
    QLineEdit* EditMovie1() const { return m_editMovie1; }
    QLineEdit* EditMovie2() const { return m_editMovie2; }
    CMovieSlider* SldMovie1Range() const { return m_sldMovie1Range; }
    CMovieSlider* SldMovie2Range() const { return m_sldMovie2Range; }
    QCheckBox* ChkMovie1StartMark() const { return m_chkMovie1StartMark; }
    QCheckBox* ChkMovie1EndMark() const { return m_chkMovie1EndMark; }
    QCheckBox* ChkMovie2StartMark() const { return m_chkMovie2StartMark; }
    QCheckBox* ChkMovie2EndMark() const { return m_chkMovie2EndMark; }
    CTransparentStatic* LblMovie1Range() const { return m_lblMovie1Range; }
    CTransparentStatic* LblMovie2Range() const { return m_lblMovie2Range; }
    QLineEdit* EditMovieHeight() const { return m_editMovieHeight; }
    QCheckBox* ChkRotate90() const { return m_chkRotate90; }
    QTabBar* TabCaption() const { return m_tabCaption; }
    QLineEdit* EditCaptionText() const { return m_editCaptionText; }
    CMovieSlider* SldCaptionPoint() const { return m_sldCaptionPoint; }
    CTransparentStatic* LblCaptionPoint() const { return m_lblCaptionPoint; }
    CMovieSlider* SldCaptionHeight() const { return m_sldCaptionHeight; }
    QLineEdit* EditCaptionHeight() const { return m_editCaptionHeight; }
    QLineEdit* EditCaptionDuration() const { return m_editCaptionDuration; }
    CStateButton* BtnMotion(int i) const { return m_btnMotion[i]; }
    QListWidget* LstCaptionText() const { return m_lstCaptionText; }
    QListWidget* LstCaptionMotion() const { return m_lstCaptionMotion; }
    QListWidget* LstCaptionHeight() const { return m_lstCaptionHeight; }
    QListWidget* LstCaptionDuration() const { return m_lstCaptionDuration; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Tab stays with the focused control, as in the player.
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- Controls
    QProgressBar* m_progress = nullptr;
    QComboBox* m_cmbOutputCodec = nullptr;
    QListWidget* m_lstLog = nullptr;
    CTransparentStatic* m_lblProgress = nullptr;
    QComboBox* m_cmbFrameSize = nullptr;
    QTabBar* m_tabTask = nullptr;
    CStateButton* m_btnMode[3] = {};
    QListWidget* m_lstImages = nullptr;
    QListWidget* m_lstTransitions = nullptr;
    QComboBox* m_cmbTransition = nullptr;
    QLineEdit* m_editAudio = nullptr;
    CMovieSlider* m_sldAudioRange = nullptr;
    QCheckBox* m_chkAudioStartMark = nullptr;
    QCheckBox* m_chkAudioEndMark = nullptr;
    CTransparentStatic* m_lblAudioRange = nullptr;
    CMovieSlider* m_sldSlideDuration = nullptr;
    CMovieSlider* m_sldTransitionSpeed = nullptr;
    QLineEdit* m_editOutputName = nullptr;
    QLineEdit* m_editTopImage = nullptr;
    QLineEdit* m_editBottomImage = nullptr;
    QLabel* m_lblTopNote = nullptr;
    QLabel* m_lblBottomNote = nullptr;
    QLineEdit* m_editImageHeight = nullptr;
    QLineEdit* m_editMovie1 = nullptr;
    QLineEdit* m_editMovie2 = nullptr;
    CMovieSlider* m_sldMovie1Range = nullptr;
    CMovieSlider* m_sldMovie2Range = nullptr;
    QCheckBox* m_chkMovie1StartMark = nullptr;
    QCheckBox* m_chkMovie1EndMark = nullptr;
    QCheckBox* m_chkMovie2StartMark = nullptr;
    QCheckBox* m_chkMovie2EndMark = nullptr;
    CTransparentStatic* m_lblMovie1Range = nullptr;
    CTransparentStatic* m_lblMovie2Range = nullptr;
    CMovieSlider* m_sldMovie1Speed = nullptr;
    CMovieSlider* m_sldMovie2Speed = nullptr;
    CMovieSlider* m_sldMovie1Brightness = nullptr;
    CMovieSlider* m_sldMovie2Brightness = nullptr;
    QLineEdit* m_editMovieHeight = nullptr;
    QComboBox* m_cmbCompressor = nullptr;
    QCheckBox* m_chkRotate90 = nullptr;
    QTabBar* m_tabCaption = nullptr;
    QLineEdit* m_editCaptionText = nullptr;
    CMovieSlider* m_sldCaptionPoint = nullptr;
    CTransparentStatic* m_lblCaptionPoint = nullptr;
    CMovieSlider* m_sldCaptionHeight = nullptr;
    QLineEdit* m_editCaptionHeight = nullptr;
    QLineEdit* m_editCaptionDuration = nullptr;
    CStateButton* m_btnMotion[4] = {};
    QListWidget* m_lstCaptionText = nullptr;
    QListWidget* m_lstCaptionMotion = nullptr;
    QListWidget* m_lstCaptionTime = nullptr;
    QListWidget* m_lstCaptionHeight = nullptr;
    QListWidget* m_lstCaptionDuration = nullptr;

    // Where a control is shown (a set of these bits).
    enum Page : unsigned {
        kAlways = 1u << 0,
        kPictures = 1u << 1,
        kAudio = 1u << 2,
        kOutput = 1u << 3,
        kBanners = 1u << 4,
        kMovie1 = 1u << 5,
        kMovie2 = 1u << 6,
        kLogPages = 1u << 7,
        kNever = 1u << 8,
        kTask = 1u << 9,
    };
    // The caption tab's sub-pages, by their tab index.
    enum CaptionPage : int {
        kEveryCaptionPage = -1,
        kCaptionTextPage = 0,
        kCaptionPointPage = 1,
        kCaptionTimePage = 2,
        kCaptionMotionPage = 3,
    };
    // Which caption sub-page shows an editor.
    struct CaptionControl {
        QWidget* widget;
        int subPage; // a CaptionPage
    };

    void OnInitDialog();
    void createFixedControls();
    void fillAboutText();
    void fillCompressors();
    // The pages' controls, page by page, and the rotate check that no page shows.
    void createPageControls();
    void createPictureControls();
    void createAudioControls();
    void createOutputControls();
    void createBannerControls();
    void createMovieControls();
    void createTaskControls();
    void createCaptionControls();
    void connectCommands();
    void SetupMode(MovieMode mode);
    void showPages(unsigned pages);
    void fillWithTool(bool gradient);
    // The maker at the frame's bottom left, the player at its right under the dialog bar,
    // both by the output size.
    void placeWindows();
    void OnClose();
    void stepSpin(QLineEdit* edit, int delta);
    void clearBanner(QLineEdit* path, QLabel* note);

    // Control making: every control carries its number as object name and the UI font.
    template <class W> W* place(W* widget, int id, int x, int y, int w, int h, unsigned pages);
    CTransparentStatic* label(const QString& text, int x, int y, int w, int h, unsigned pages,
                              bool centred = false);
    // A slider's scale in one rectangle: the first text at its left end, the last at its
    // right end, one more in the middle. Blanks between the texts would be no measure in
    // another face.
    std::vector<CTransparentStatic*> scaleLabels(std::initializer_list<QString> texts, int x, int y,
                                                 int w, int h, unsigned pages);
    CShadeButton* shadeButton(int id, const QString& caption, int x, int y, int w, int h,
                              unsigned pages);
    CStateButton* stateButton(int id, const QString& caption, int x, int y, int w, int h,
                              unsigned pages);
    QListWidget* list(int id, int x, int y, int w, int h, unsigned pages);
    QLineEdit* edit(int id, int x, int y, int w, int h, unsigned pages);
    CSpinArrows* spin(int id, QLineEdit* edit, int x, int y, int w, int h, unsigned pages);
    CMovieSlider* rangeSlider(int id, int x, int y, int w, int h, unsigned pages);
    QCheckBox* check(int id, int x, int y, int w, int h, unsigned pages);
    // A range's start or end mark, a command of the window.
    QCheckBox* mark(int id, int x, int y, int w, int h, unsigned pages);

    // A range slider and its two marks, with their numbers, and the clip it cuts.
    struct RangeSet {
        int sliderId;
        int startId;
        int endId;
        CMovieSlider* slider;
        QCheckBox* start;
        QCheckBox* end;
        int source;
    };
    std::array<RangeSet, 3> rangeSets() const;
    // The range set of a slider or a mark number.
    std::optional<RangeSet> rangeFor(int id) const;
    CTransparentStatic* rangeLabel(int source) const;
    void setClipFile(QLineEdit* edit, int source, const QString& path);
    std::optional<QString> chooseFile(const MovieFileRequest& request);
    QString banneredName(const QString& path);
    // The banner's steps after its picture opened, after its layered file was written and
    // after that file opened again; each part's file work ran as the frame's long work.
    void bannerOpened(CVemoDoc* doc, const QString& path);
    void bannerSaved(CVemoDoc* doc, const QString& name, bool saved);
    void bannerReopened(CVemoDoc* saved);
    bool isOpenDocument(const CVemoDoc* doc) const;
    void selectImageRow(int row);

    // The main window's top-level rectangle, which the maker and the player stand by.
    Rect frameRect() const;
    DocumentFrame m_frame; // the main frame's roles
    UiResources& m_ui;
    PanelHost& m_host;
    QPointer<QWidget> m_pPlayer;
    std::unique_ptr<MoviePreview> m_preview;
    MoviePreview& preview();
    MovieFileChooser m_chooseFile;
    QFont m_fontUI;
    std::vector<std::pair<QWidget*, unsigned>> m_pageControls;
    unsigned m_shownPages = 0; // the page bits of the page shown
    std::vector<CaptionControl> m_captionControls;
    std::vector<CompressorEntry> m_compressors;
    const CompressorEntry* m_pVideoCompressor = nullptr;
    // The controls whose clicks are commands, with their numbers.
    std::vector<std::pair<int, QAbstractButton*>> m_commandButtons;
    bool m_bShownOnce = false;
    QPointer<MovieOutputRun> m_pRun;
    // The banner documents this window saved: the banner commands close them silently.
    std::vector<std::u16string> m_ownDocuments;
    bool openedHere(const CVemoDoc* document) const;
    void bannerFromDocument(MovieImageKind which);
};

// Makes the program's movie windows through panels: the player (PanelKind::MoviePlayer),
// the maker (PanelKind::MovieMaker), which previews in the player, and the maker's
// frame-size rule for the start-up placement.
void InstallMovieMaker(ProgramPanels& panels);
