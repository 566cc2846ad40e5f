/*
 * Gathers the dialog's inputs into a job for a movie run, and answers the calls that the run and
 * the banner helpers make back into the dialog. OnMakeMovie takes the snapshot through OutputJob,
 * keeps the run in m_pRun while it works, and lets the end callback clear it and restore the
 * title. The banner handlers pass the dialog itself to free functions, which reach documents,
 * edits and notes through the methods in the second half. Those methods mostly forward to the
 * document manager, turning null documents away first.
 */
#include "movie/MovieMaker.h"

#include "document/VemoDoc.h"
#include "movie/BannerPictures.h"
#include "movie/MovieOutput.h"
#include "movie/MovieSlider.h"
#include "platform/IntegerText.h"
#include "platform/qt/QtText.h"
#include "res/MovieMakerIds.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/DocManager.h"
#include "shell/qt/ShadeButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>

#include <algorithm>

// The output run and the banner pictures made from documents: the maker hands the run
// what it holds and lends it the main window's documents, the preview and its messages.

namespace Id = MovieMakerId;

// Copies the control values into a plain struct, with Qt strings converted to UTF-16, so later
// edits in the dialog do not change a job already taken.
MovieOutputJob CDlg_Movie_Maker::OutputJob() const {
    MovieOutputJob job;
    job.m_nMode = m_nMode;
    job.m_nRunCounter = m_nRunCounter;
    for (const MovieImageLine& line : ImageLines())
        job.m_slides.push_back({ToU16String(line.path), ToU16String(line.transition)});
    job.m_editAudio = ToU16String(AudioFile());
    job.m_nAudioFileType = GetAudioFileType();
    for (const MovieCaptionLine& line : CaptionLines())
        job.m_captions.push_back(ReadCaptionLine(line));
    job.m_editTopImage = ToU16String(TopBannerFile());
    job.m_editBottomImage = ToU16String(BottomBannerFile());
    job.m_sldSlideDuration = SlideDuration();
    job.m_sldTransitionSpeed = TransitionSpeed();
    // The slider's maximum goes along with its position, so the speed can be related to its scale
    // without access to the control.
    job.m_sldTransitionSpeedMax = m_sldTransitionSpeed->maximum();
    const MovieClipRange audio = AudioRange(), movie1 = Movie1Range(), movie2 = Movie2Range();
    job.m_sldAudioRangeStart = audio.start;
    job.m_sldAudioRangeEnd = audio.end;
    job.m_sldMovie1RangeStart = movie1.start;
    job.m_sldMovie1RangeEnd = movie1.end;
    job.m_sldMovie2RangeStart = movie2.start;
    job.m_sldMovie2RangeEnd = movie2.end;
    job.m_sldMovie1Speed = m_sldMovie1Speed->value();
    job.m_sldMovie2Speed = m_sldMovie2Speed->value();
    job.m_editMovie1 = ToU16String(Movie1File());
    job.m_editMovie2 = ToU16String(Movie2File());
    job.m_editMovieHeight = ParseEditInt(ToU16String(m_editMovieHeight->text()));
    job.m_editCaptionHeight = ParseEditInt(ToU16String(m_editCaptionHeight->text()));
    job.m_chkRotate90 = IsRotateChecked();
    job.m_editOutputName = ToU16String(OutputName());
    return job;
}

void CDlg_Movie_Maker::OnMakeMovie() {
    if (m_pRun) return; // the button is off while a run works
    // Raised before OutputJob is called below, so the job carries the new number: 4 becomes 6 and
    // the run gets 6. A start that fails still uses up its step.
    m_nRunCounter += 2;
    // The run shows its progress in the main window's title; the title comes back after it.
    const QString title = m_host.FrameTitle();
    // The run may end inside one of its own callbacks, so it goes on the next turn.
    auto* run = new MovieOutputRun(
        *this, OutputJob(),
        [this, title](bool) {
            if (m_pRun) m_pRun->deleteLater();
            m_pRun = nullptr;
            m_host.SetFrameTitle(title);
        },
        this);
    // Must be set before Start. If the run ends during Start, the callback finds it here and
    // clears the pointer; setting it afterwards would leave a finished run in m_pRun and block the
    // next one.
    m_pRun = run;
    // A run that refuses to start is deleted here at once, and clearing m_pRun lets the button
    // handler pass its guard again.
    if (!run->Start()) {
        m_pRun = nullptr;
        delete run;
    }
}

void CDlg_Movie_Maker::OnTopBannerFromDocument() {
    bannerFromDocument(MovieImageKind::kTopBanner);
}

void CDlg_Movie_Maker::OnBottomBannerFromDocument() {
    bannerFromDocument(MovieImageKind::kBottomBanner);
}

// Shared by both banner buttons. The active document may be null, for which openedHere answers
// false, and the height goes on as raw text.
void CDlg_Movie_Maker::bannerFromDocument(MovieImageKind which) {
    CVemoDoc* doc = ActiveDocument();
    WriteBannerFromDocument(*this, which, ToU16String(m_editImageHeight->text()), openedHere(doc));
}

void CDlg_Movie_Maker::OnBlankTopBanner() {
    MakeBlankBanner(*this, MovieImageKind::kTopBanner, ToU16String(m_editImageHeight->text()));
}

void CDlg_Movie_Maker::OnBlankBottomBanner() {
    MakeBlankBanner(*this, MovieImageKind::kBottomBanner, ToU16String(m_editImageHeight->text()));
}

// Tells whether the document's path is among those in m_ownDocuments. The paths must match
// exactly, and a document without a path, such as one not yet saved, does not count as opened
// here.
bool CDlg_Movie_Maker::openedHere(const CVemoDoc* document) const {
    if (!document || document->GetPathName().empty()) return false;
    return std::find(m_ownDocuments.begin(), m_ownDocuments.end(), document->GetPathName()) !=
           m_ownDocuments.end();
}

// ---- MovieOutputHost

DocumentFrame CDlg_Movie_Maker::Frame() {
    return m_frame;
}

CVemoDoc* CDlg_Movie_Maker::OpenPictureDocument(const std::u16string& path,
                                                std::unique_ptr<ZuGrim> decoded) {
    // A picture of the run that does not open is skipped without a word; the run only
    // resizes and saves it, so it takes no history step.
    return m_host.Documents().OpenNewDocumentFile(
        path, {.quiet = true, .withoutHistory = true, .decoded = std::move(decoded)}, false);
}

void CDlg_Movie_Maker::OpenPictureDocumentAsLongWork(const std::u16string& path, Decode decode,
                                                     std::function<void(CVemoDoc*)> opened) {
    // The manager's decoder takes a progress sink and the caller's takes none, so the lambda drops
    // it. An empty decode leaves read empty too; wrapping it would make a function that looks
    // callable and fails when called.
    CDocManager::Decode read;
    if (decode) read = [decode](ProgressSink*) { return decode(); };
    m_host.Documents().OpenNewDocumentFileAsLongWork(path, {.quiet = true, .withoutHistory = true},
                                                     read, false, std::move(opened));
}

CVemoDoc* CDlg_Movie_Maker::OpenNewDocument() {
    return m_host.Documents().OpenNewDocument();
}

void CDlg_Movie_Maker::CloseDocument(CVemoDoc* document) {
    if (document) m_host.Documents().CloseDocument(*document);
}

// A null document gives false, the same answer as a refusal from the manager, so callers need just
// one check.
bool CDlg_Movie_Maker::SaveModified(CVemoDoc* document) {
    return document && m_host.Documents().SaveModified(*document);
}

CVemoDoc* CDlg_Movie_Maker::ActiveDocument() {
    return m_frame.windows.GetActiveVemoDoc();
}

// Returns an empty string when there is no document, no usable layer index or no text buffer, so
// the caller cannot tell these cases from a layer with empty text.
std::u16string CDlg_Movie_Maker::NearestLayerText(CVemoDoc* document) {
    if (!document) return {};
    const int layer = document->FindNearestTextLayer();
    if (layer < 0 || layer >= int(std::size(document->State().layers))) return {};
    const LayerRecord& record = document->State().layers[layer];
    if (!record.textBuffer) return {};
    // The stored length is not taken at face value: -3 becomes 0, and a value above kMaxTextLength
    // is cut to it, which bounds the copy below.
    const int length = std::clamp(record.textLength, 0, LayerRecord::kMaxTextLength);
    return std::u16string(record.textBuffer.get(), size_t(length));
}

// Puts each window of the document in the lower left corner of the MDI area. With a viewport 600
// high, a window of 250 goes to y = 350, while one of 700 goes to 0 so that its top edge stays in
// view.
void CDlg_Movie_Maker::PlaceScratchWindow(CVemoDoc* document) {
    if (!document) return;
    const QWidget* area = m_host.GetMdiArea().viewport();
    for (CChildFrame* child : m_host.Documents().Children(*document))
        child->move(0, std::max(0, area->height() - child->height()));
}

void CDlg_Movie_Maker::SetMainWindowTitle(const QString& title) {
    m_host.SetFrameTitle(title);
}

// The name is cleared first, so that LoadPreviewFile runs with no media file set, and the old
// preview is stopped before anything is loaded.
void CDlg_Movie_Maker::ReloadEmptyPreview() {
    m_strMediaFile.clear();
    StopPreviewIfRunning();
    LoadPreviewFile();
}

void CDlg_Movie_Maker::SetBannerPath(MovieImageKind which, const std::u16string& path) {
    // Any kind other than kTopBanner lands in the bottom edit; SetBannerNote chooses its label the
    // same way.
    QLineEdit* edit = which == MovieImageKind::kTopBanner ? m_editTopImage : m_editBottomImage;
    edit->setText(ToQString(path));
}

void CDlg_Movie_Maker::SetBannerNote(MovieImageKind which, const std::u16string& text) {
    QLabel* note = which == MovieImageKind::kTopBanner ? m_lblTopNote : m_lblBottomNote;
    note->setText(ToQString(text));
}

void CDlg_Movie_Maker::AddImages(MovieImageKind kind, const std::u16string& path) {
    AddImages(kind, false, ToQString(path));
}

// Only the make button changes here; the other command buttons keep their state during a run.
void CDlg_Movie_Maker::SetRunning(bool running) {
    for (auto [id, button] : m_commandButtons)
        if (id == Id::kMakeMovie) button->setEnabled(!running);
}

void CDlg_Movie_Maker::OnPlay(const std::u16string& movie) {
    // The overload called next takes no argument, so the movie has to be in m_strMediaFile before
    // the call.
    m_strMediaFile = ToQString(movie);
    OnPlay();
}
