/*
 * Keeps the movie maker's lists, clip ranges, file choices and captions in step with one another
 * and hands them to the output run as plain records. The picture and transition lists are
 * parallel, and so are the five caption lists: one row number describes one item, so additions,
 * deletions and selections are made across the whole group. A chosen clip file goes through
 * setClipFile, whose range reset ends in the seconds shown under the slider. A banner picture
 * takes a longer path of chained callbacks: open, text entry, save, close and reopen. Picture,
 * banner, media and output-name steps all write m_strMediaFile, so the latest of them decides what
 * it names.
 */
#include "movie/MovieMaker.h"

#include "document/FileTypes.h"
#include "document/TextSettings.h"
#include "document/VemoDoc.h"
#include "image/FormatTable.h"
#include "image/ZuGrim.h"
#include "movie/BannerPictures.h"
#include "movie/MovieSlider.h"
#include "movie/StateButton.h"
#include "platform/IntegerText.h"
#include "platform/media/MediaDetector.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/MovieMakerIds.h"
#include "res/MovieMakerTexts.h"
#include "shell/FrameHelpers.h"
#include "shell/qt/DocManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTabBar>

#include <algorithm>
#include <climits>
#include <span>

namespace Id = MovieMakerId;

namespace {

int editNumber(const QLineEdit* edit) {
    return ParseEditInt(edit->text());
}

// A row outside the list has no item and reads as an empty string, so parallel lists can be read
// by one row number without a check at the caller.
QString lineText(const QListWidget* list, int row) {
    const QListWidgetItem* item = list->item(row);
    return item ? item->text() : QString();
}

// Selects row of list without raising its selection change.
void selectRow(QListWidget* list, int row) {
    // Without the blocker, lists that select each other's rows would call back into the handler
    // that is still running.
    const QSignalBlocker blocker(list);
    list->setCurrentRow(row);
}

// What each chooser offers: its types' entry names, or every extension of them.
constexpr int kPictureChoice[] = {kFormatJpeg, kFormatGif, kFormatBmp};
// Movie types are offered as well, because the sound track of a movie can serve as the sound.
constexpr int kSoundChoice[] = {kFormatMp3, kFormatWave, kFormatWmv, kFormatAvi, kFormatMpeg};
constexpr int kMovieChoice[] = {kFormatAvi, kFormatMpeg, kFormatWmv};
constexpr int kMediaChoice[] = {kFormatAvi, kFormatMpeg, kFormatWmv, kFormatBmp};
constexpr int kOutputChoice[] = {kFormatMpeg};

QString patternOf(std::span<const int> types, bool allExtensions) {
    return ToQString(PatternOfTypes(types, allExtensions));
}

// The typed filter comes first, the catch-all second. The two movie choosers pass false for
// allFiles, so their dialogs list movie types alone.
MovieFileRequest openRequest(std::u16string_view description, const QString& patterns,
                             bool allFiles) {
    MovieFileRequest request;
    request.title = ToQString(MovieMakerText::kOpenTitle);
    request.filters.push_back({ToQString(description), patterns});
    if (allFiles) request.filters.push_back({ToQString(MovieMakerText::kAllFiles), u"*.*"_qs});
    return request;
}

// The banner pictures give up on a name after this many taken serials.
constexpr int kMaxBannerSerialTries = 100000;

} // namespace

// ---- Picture list and transitions

void CDlg_Movie_Maker::OnAddImage() {
    AddImages(MovieImageKind::kPicture, true, QString());
}

// With ask set, givenPath is ignored and Cancel leaves everything as it was. A banner in slide
// show or banner mode goes off as long work and returns at once; in the two-movie mode it falls
// through and merely becomes m_strMediaFile. A picture gets one line in both lists, then the
// transition now chosen in the combo.
void CDlg_Movie_Maker::AddImages(MovieImageKind kind, bool ask, const QString& givenPath) {
    QString path = givenPath;
    if (ask) {
        const std::optional<QString> chosen = chooseFile(
            openRequest(MovieMakerText::kPictureFiles, patternOf(kPictureChoice, false), true));
        if (!chosen) return;
        path = *chosen;
    }
    const bool banner = kind == MovieImageKind::kTopBanner || kind == MovieImageKind::kBottomBanner;
    if (banner && (m_nMode == MovieMode::kSlideShow || m_nMode == MovieMode::kBanners)) {
        // A banner may be a photograph: its open, its layered file and the reopening are
        // the frame's long work, each part going on from the end of the one before.
        const QPointer<CDlg_Movie_Maker> self(this);
        // The path is made absolute up front and captured by value, because the decode and the
        // callback run after this function's locals may be gone.
        const std::u16string full = ToU16String(QFileInfo(path).absoluteFilePath());
        m_host.Documents().OpenNewDocumentFileAsLongWork(
            full, {},
            [full](ProgressSink* progress) { return CVemoDoc::DecodePictureFile(full, progress); },
            true,
            [self, path](CVemoDoc* doc) {
                if (self) self->bannerOpened(doc, path);
            });
        return;
    }
    m_strMediaFile = path;
    if (kind != MovieImageKind::kPicture) return;
    m_lstImages->addItem(path);
    m_lstImages->item(m_lstImages->count() - 1)->setToolTip(path); // the list shows its start
    // A blank stands in for the transition, so both lists grow together and the row exists before
    // SetSelectedTransition replaces it.
    m_lstTransitions->addItem(u" "_qs);
    selectRow(m_lstImages, m_lstImages->count() - 1);
    selectRow(m_lstTransitions, m_lstTransitions->count() - 1);
    // Must come before the next call: with kNoListFocus still set, SetSelectedTransition would
    // show its click-a-list message and leave the blank.
    m_nListFocus = kPictureListFocus;
    // The first picture, at row 0, keeps its blank, since SetSelectedTransition passes over that
    // row; the second one, at row 1, takes the combo's code.
    OnSelchangeTransition();
}

// First link of the banner chain. A null doc means the open gave no document, and the chain ends
// there.
void CDlg_Movie_Maker::bannerOpened(CVemoDoc* doc, const QString& path) {
    if (!doc) return;
    // The text dialog and what follows wait for the window to let go of the open.
    const QPointer<CDlg_Movie_Maker> self(this);
    m_frame.work.AfterLongWork([self, doc, path] {
        // The user may have closed the maker or the document during the wait, so doc is looked up
        // among the open documents before it is used.
        if (!self || !self->isOpenDocument(doc)) return;
        const ImageState& state = doc->State();
        // The text starts at the middle of the canvas's bottom edge: a canvas of 400 by 100 gives
        // the point (200, 100).
        doc->InputText(Point{state.canvasWidth / 2, state.canvasHeight}, false);
        self->m_strMediaFile = path;
        const QString name = self->banneredName(path);
        // No free name was found: the document stays open unsaved and m_strMediaFile keeps naming
        // the picture.
        if (name.isEmpty()) return;
        doc->SaveToFileAsLongWork(ToU16String(name), [self, doc, name](bool saved) {
            if (self) self->bannerSaved(doc, name, saved);
        });
    });
}

void CDlg_Movie_Maker::bannerSaved(CVemoDoc* doc, const QString& name, bool saved) {
    if (!saved) {
        // A banner that cannot be written stays open with its text, and the user hears why.
        const std::u16string text = SaveFailedText(*doc, ToU16String(name));
        // The message was built before the wait and is captured by value, so the deferred part no
        // longer touches doc.
        FrameResources* resources = &m_frame.resources;
        m_frame.work.AfterLongWork(
            [resources, text] { resources->GetPrompter().ShowMessage(text); });
        return;
    }
    // From here on the layered file replaces the picture's path that bannerOpened had put here.
    m_strMediaFile = name;
    m_ownDocuments.push_back(ToU16String(name));
    doc->SetCurrentLayer(doc->Layers().GetLastLayer());
    CDocManager& docs = m_host.Documents();
    // The document is closed before its file is opened again. Nothing below uses doc; the
    // remaining steps work from name.
    docs.CloseDocument(*doc);
    const QPointer<CDlg_Movie_Maker> self(this);
    const std::u16string full = ToU16String(QFileInfo(name).absoluteFilePath());
    docs.OpenNewDocumentFileAsLongWork(full, {}, nullptr, true, [self](CVemoDoc* reopened) {
        if (self) self->bannerReopened(reopened);
    });
}

// Last link of the chain: leaves the reopened banner with its text layer current and the move tool
// on, ready for the text to be dragged. A negative layer index means no text layer was found, and
// the current layer stays.
void CDlg_Movie_Maker::bannerReopened(CVemoDoc* saved) {
    if (!saved) return;
    const int textLayer = saved->FindNearestTextLayer();
    if (textLayer >= 0) saved->SetCurrentLayer(textLayer);
    saved->OnToolMove();
}

// Compares addresses and does not read through doc, so it can be asked about a pointer whose
// document has been closed.
bool CDlg_Movie_Maker::isOpenDocument(const CVemoDoc* doc) const {
    const std::vector<CVemoDoc*> open = m_host.Documents().Documents();
    return std::find(open.begin(), open.end(), doc) != open.end();
}

// "<name>_<serial>.vqd" beside the picture, with the first serial from the frame's counter
// whose file does not exist yet: a banner of an earlier run is never overwritten.
QString CDlg_Movie_Maker::banneredName(const QString& path) {
    const std::u16string whole = ToU16String(path);
    const int dot = FindExtensionDot(whole);
    // A dot at position 0, or none, leaves the whole path as the base. For "pic.jpg" the dot is at
    // 3, the base is "pic", and with the counter at 7 the first name tried is "pic_7" plus the
    // native extension.
    const QString base = dot > 0 ? path.left(dot) : path;
    // A serial is used up even when its name is taken, so the next call goes on from there instead
    // of testing the same files again. The INT_MAX test stops the counter before its increment
    // could overflow.
    for (int tries = 0; tries < kMaxBannerSerialTries && m_frame.program.m_nBannerSerial < INT_MAX;
         ++tries) {
        const QString name = base + u'_' + QString::number(m_frame.program.m_nBannerSerial++) +
                             ToQString(GetTypeExtension(kFormatNative));
        if (!QFileInfo::exists(name)) return name;
    }
    // Empty means that the tries or the serials ran out; bannerOpened then skips the save.
    return QString();
}

void CDlg_Movie_Maker::selectImageRow(int row) {
    selectRow(m_lstImages, row);
    selectRow(m_lstTransitions, row);
}

void CDlg_Movie_Maker::OnSelchangeImageList() {
    // Recorded even when no row is current, so a later transition choice returns quietly instead
    // of asking for a click on the list.
    m_nListFocus = kPictureListFocus;
    const int row = m_lstImages->currentRow();
    if (row < 0) return;
    selectRow(m_lstTransitions, row);
    m_strMediaFile = lineText(m_lstImages, row);
}

// Focus can arrive without a change of selection, so the pictures are lined up with the current
// transition row here too, and the transition combo is cleared for use.
void CDlg_Movie_Maker::OnSetFocusTransitions() {
    m_nListFocus = kPictureListFocus;
    const int row = m_lstTransitions->currentRow();
    if (row >= 0) selectImageRow(row);
}

// Moves the picture selection along but, unlike a change in the picture list, leaves
// m_strMediaFile as it is.
void CDlg_Movie_Maker::OnSelchangeTransitions() {
    const int row = m_lstTransitions->currentRow();
    if (row >= 0) selectRow(m_lstImages, row);
}

void CDlg_Movie_Maker::OnSelchangeTransition() {
    // The code is the text in the item's brackets.
    const QString item = m_cmbTransition->currentText();
    // The last pair of brackets counts, so a name may contain brackets of its own: "Fade (in)
    // (f1)" has its last '(' at 10 and ')' at 13, which gives "f1".
    const qsizetype open = item.lastIndexOf(u'(');
    const qsizetype close = item.lastIndexOf(u')');
    // Text without a proper pair changes nothing; an empty pair passes on an empty code.
    if (open < 0 || close <= open) return;
    SetSelectedTransition(item.mid(open + 1, close - open - 1));
}

// Writes the code into the current transition line. It needs one of the two lists to have been
// used first, which m_nListFocus records, and tells the user so otherwise.
void CDlg_Movie_Maker::SetSelectedTransition(const QString& code) {
    if (m_nListFocus == kNoListFocus) {
        m_frame.resources.GetPrompter().ShowMessage(MovieMakerText::kClickListFirst);
        return;
    }
    const int row = m_lstTransitions->currentRow();
    // Row 0 is refused together with "no row", so the first line keeps what it holds.
    if (m_nListFocus != kPictureListFocus || row <= 0) return;
    // Taking the line out shifts the list's current row. Signals stay blocked until the new line
    // is current, or the picture selection would follow the shift.
    const QSignalBlocker blocker(m_lstTransitions);
    // takeItem hands the item to the caller, which has to delete it; the same holds for the other
    // removals in these lists.
    delete m_lstTransitions->takeItem(row);
    m_lstTransitions->insertItem(row, code);
    m_lstTransitions->setCurrentRow(row);
}

void CDlg_Movie_Maker::OnDeleteImage() {
    const int row = m_lstImages->currentRow();
    if (row < 0) return;
    // Between the two removals the lists differ in length and the current row moves, so neither
    // list may raise a selection change until both lines are gone.
    const QSignalBlocker images(m_lstImages);
    const QSignalBlocker transitions(m_lstTransitions);
    delete m_lstImages->takeItem(row);
    delete m_lstTransitions->takeItem(row);
}

void CDlg_Movie_Maker::OnClearImages() {
    Prompter& prompter = m_frame.resources.GetPrompter();
    if (prompter.ShowMessage(MovieMakerText::kAskClearImages, Prompter::kButtonsOkCancel) !=
        Prompter::kAnswerOk)
        return;
    // The pictures go on the first OK; the second question decides just whether the open documents
    // are closed too.
    ClearImageList();
    if (prompter.ShowMessage(MovieMakerText::kAskCloseDocuments, Prompter::kButtonsOkCancel) ==
        Prompter::kAnswerOk)
        m_host.ExecuteCommand(Cmd::kWindowCloseAll);
}

void CDlg_Movie_Maker::ClearImageList() {
    const QSignalBlocker images(m_lstImages);
    const QSignalBlocker transitions(m_lstTransitions);
    for (int n = m_lstImages->count(); n > 0; --n) {
        // The picture list's last row is used for both lists, which relies on their equal length.
        // Going from the end keeps the remaining row numbers unchanged.
        const int last = m_lstImages->count() - 1;
        delete m_lstImages->takeItem(last);
        delete m_lstTransitions->takeItem(last);
    }
}

// ---- Ranges

std::array<CDlg_Movie_Maker::RangeSet, 3> CDlg_Movie_Maker::rangeSets() const {
    // Built anew on each call from the control pointers, so it is of use only after the page
    // controls have been created.
    return {{
        {Id::kAudioRange, Id::kAudioStartMark, Id::kAudioEndMark, m_sldAudioRange,
         m_chkAudioStartMark, m_chkAudioEndMark, kClipSound},
        {Id::kMovie1Range, Id::kMovie1StartMark, Id::kMovie1EndMark, m_sldMovie1Range,
         m_chkMovie1StartMark, m_chkMovie1EndMark, kClipMovie1},
        {Id::kMovie2Range, Id::kMovie2StartMark, Id::kMovie2EndMark, m_sldMovie2Range,
         m_chkMovie2StartMark, m_chkMovie2EndMark, kClipMovie2},
    }};
}

// The slider's number and either mark's number lead to the same set. It is returned by value, as
// the array it comes from is a temporary; an unknown number gives nothing and the handlers return.
std::optional<CDlg_Movie_Maker::RangeSet> CDlg_Movie_Maker::rangeFor(int id) const {
    for (const RangeSet& set : rangeSets())
        if (id == set.sliderId || id == set.startId || id == set.endId) return set;
    return std::nullopt;
}

CTransparentStatic* CDlg_Movie_Maker::rangeLabel(int source) const {
    return source == kClipMovie1   ? m_lblMovie1Range
           : source == kClipMovie2 ? m_lblMovie2Range
                                   : m_lblAudioRange;
}

// Makes the two marks act as a pair of which one is checked, also when the click had just
// unchecked it. The thumb jumps to the marked end and the range stays: with 20 to 80 kept, the end
// mark moves the thumb to 80.
void CDlg_Movie_Maker::OnRangeMark(int markId) {
    const std::optional<RangeSet> set = rangeFor(markId);
    if (!set) return;
    const bool start = markId == set->startId;
    set->start->setChecked(start);
    set->end->setChecked(!start);
    set->slider->setValue(start ? set->slider->SelectionStart() : set->slider->SelectionEnd());
    set->slider->update();
}

// The checked mark decides which end the thumb sets. With 0 to 100 kept and the start mark
// checked, a release at 30 passes 30 and 100 to SetSelection. The label is then written from what
// the slider holds, not from the raw thumb.
void CDlg_Movie_Maker::OnRangeReleased(int sliderId) {
    const std::optional<RangeSet> set = rangeFor(sliderId);
    if (!set) return;
    CMovieSlider* slider = set->slider;
    const int thumb = slider->value();
    if (set->start->isChecked())
        slider->SetSelection(thumb, slider->SelectionEnd());
    else
        slider->SetSelection(slider->SelectionStart(), thumb);
    ShowClipRange(slider->SelectionStart(), slider->SelectionEnd(), set->source);
    slider->update();
}

void CDlg_Movie_Maker::ShowClipRange(int startPercent, int endPercent, int source) {
    const bool movie = source == kClipMovie1 || source == kClipMovie2;
    const QLineEdit* edit = source == kClipMovie1   ? m_editMovie1
                            : source == kClipMovie2 ? m_editMovie2
                                                    : m_editAudio;
    const QString path = edit->text();
    // The sound's label never keeps the seconds of another file: without a length it gives
    // the percents alone.
    auto noLength = [&] {
        // A movie's label is left alone here; ResetClipRange blanks it beforehand when the file is
        // new.
        if (!movie)
            rangeLabel(source)->SetWindowText(QString::number(startPercent) + u" - "_qs +
                                              QString::number(endPercent));
    };
    if (path.isEmpty()) return noLength();
    // The sound's range is a part of its sound, which a file without video has too; a silent
    // movie there still reads in the seconds of its picture.
    double seconds = movie ? 0 : MediaDetector::SoundLength(path.toStdString());
    // Movies start at 0 and so come here directly; a sound comes here when its own length could
    // not be read. The negated test lets NaN through to the detector as well.
    if (!(seconds > 0)) {
        MediaDetector detector;
        if (!detector.Open(path.toStdString())) return noLength();
        seconds = detector.StreamLength();
    }
    const float length = float(seconds);
    // The detector's answer is tested too, after the narrowing to float; zero, a negative length
    // and NaN count as no length.
    if (!(length > 0)) return noLength();
    // Percents become seconds of the clip: 20 to 80 of a 50 second clip gives 10.0 and 40.0, and
    // the label shows both seconds and percents.
    const float s = float(startPercent) / 100.0f * length;
    const float e = length * (float(endPercent) / 100.0f);
    rangeLabel(source)->SetWindowText(QString::asprintf("%.1f", double(s)) + u"초 ("_qs +
                                      QString::number(startPercent) + u") - "_qs +
                                      QString::asprintf("%.1f", double(e)) + u"초 ("_qs +
                                      QString::number(endPercent) + u')');
}

// ---- Choosers

void CDlg_Movie_Maker::OnChooseAudio() {
    const std::optional<QString> chosen =
        chooseFile(openRequest(MovieMakerText::kSoundFiles, patternOf(kSoundChoice, true), true));
    if (!chosen) {
        // Cancel keeps the marks, and the label says what they cut.
        ShowClipRange(m_sldAudioRange->SelectionStart(), m_sldAudioRange->SelectionEnd(),
                      kClipSound);
        return;
    }
    setClipFile(m_editAudio, kClipSound, *chosen);
}

// Sets the range back to 0 to 100 for the one set that belongs to source. The order matters: the
// movie label is blanked before ShowClipRange, which writes nothing for a movie without a length.
void CDlg_Movie_Maker::ResetClipRange(int source) {
    for (const RangeSet& set : rangeSets()) {
        if (set.source != source) continue;
        set.slider->SetSelection(0, 100);
        // The marks stay as the user left them, and the thumb goes to the end that is marked.
        set.slider->setValue(set.end->isChecked() ? 100 : 0);
        // A movie's label keeps its text when the clip has no length: not the last file's.
        if (source != kClipSound) rangeLabel(source)->SetWindowText(QString());
        ShowClipRange(0, 100, source);
        set.slider->update();
    }
}

// The same file again is a fresh choice all the same; another one resets through its edit.
void CDlg_Movie_Maker::setClipFile(QLineEdit* edit, int source, const QString& path) {
    // QLineEdit raises no textChanged when the text stays the same, so the reset has to be called
    // directly in that case.
    if (edit->text() == path)
        ResetClipRange(source);
    else
        edit->setText(path);
}

void CDlg_Movie_Maker::OnChooseMovie1() {
    const std::optional<QString> chosen =
        chooseFile(openRequest(MovieMakerText::kMovie1Files, patternOf(kMovieChoice, true), false));
    if (!chosen) return;
    setClipFile(m_editMovie1, kClipMovie1, *chosen);
    // The first movie's own sound is the movie's sound unless another is chosen later.
    setClipFile(m_editAudio, kClipSound, *chosen);
}

void CDlg_Movie_Maker::OnChooseMovie2() {
    const std::optional<QString> chosen =
        chooseFile(openRequest(MovieMakerText::kMovie2Files, patternOf(kMovieChoice, true), false));
    if (!chosen) return;
    setClipFile(m_editMovie2, kClipMovie2, *chosen);
    // Each successful choice of a second movie puts this height back to 150, over anything typed
    // there.
    m_editMovieHeight->setText(u"150"_qs);
}

void CDlg_Movie_Maker::OnOpenMedia() {
    const std::optional<QString> chosen =
        chooseFile(openRequest(MovieMakerText::kMediaFiles, patternOf(kMediaChoice, false), true));
    if (chosen) SetPlayerMediaFile(*chosen);
}

// The chosen file itself plays: it does not go through the output name's rule, so it is
// neither renamed nor made the next output's target.
void CDlg_Movie_Maker::SetPlayerMediaFile(const QString& path) {
    if (path.isEmpty()) return;
    m_strMediaFile = path;
    // The player is a separate window that may be gone, in which case the QPointer is null. Its
    // name field is found by its number, which is its object name.
    if (QWidget* player = m_pPlayer.data())
        if (auto* name = player->findChild<QLineEdit*>(QString::number(Id::kPlayerName)))
            name->setText(path);
}

void CDlg_Movie_Maker::OnOutputFile() {
    MovieFileRequest request;
    request.save = true;
    request.title = ToQString(MovieMakerText::kSaveTitle);
    request.filters.push_back(
        {ToQString(MovieMakerText::kOutputFiles), patternOf(kOutputChoice, false)});
    request.filters.push_back({ToQString(MovieMakerText::kAllFiles), u"*.*"_qs});
    // The extension need not be right here: SetOutputFileName replaces it, or adds it if missing.
    if (const std::optional<QString> chosen = chooseFile(request)) SetOutputFileName(*chosen);
}

// Brings a name to the MPEG extension and copies it to the output field, m_strMediaFile and the
// player's name field, so the three agree. An empty name changes none of them.
void CDlg_Movie_Maker::SetOutputFileName(const QString& name) {
    if (name.isEmpty()) return;
    const int dot = FindExtensionDot(ToU16String(name));
    const QString extension = ToQString(GetTypeExtension(kFormatMpeg));
    // "film.avi" has its dot at 4, so "film" is kept and the extension added. A name without a
    // dot, or with it at position 0, is kept whole.
    QString output = (dot <= 0 ? name : name.left(dot)) + extension;
    // Typing the extension in front of the kept one would give it twice: a name that ends in
    // the extension keeps it once.
    const QString stem = output.chopped(extension.size());
    // The dot test asks for something in front of the extension in the shortened name, so a name
    // made of the extension alone is not cut down to it.
    if (stem.endsWith(extension) && FindExtensionDot(ToU16String(stem)) > 0) output = stem;
    m_editOutputName->setEnabled(true);
    m_editOutputName->setText(output);
    m_strMediaFile = output;
    if (QWidget* player = m_pPlayer.data())
        if (auto* edit = player->findChild<QLineEdit*>(QString::number(Id::kPlayerName)))
            edit->setText(output);
}

void CDlg_Movie_Maker::OnChangeOutputName(const QString& typed) {
    // setText puts the caret at the end, which would throw the user there on every keystroke, so
    // the position is read first and restored after. The clamp is for a result shorter than the
    // typed text: caret 9 in a text of 8 becomes 8.
    const int caret = m_editOutputName->cursorPosition();
    SetOutputFileName(typed);
    m_editOutputName->setCursorPosition(std::clamp(caret, 0, int(m_editOutputName->text().size())));
}

int CDlg_Movie_Maker::GetAudioFileType() const {
    // Just the first 400 characters are judged, so a dot beyond them is not seen. An empty path
    // fails the search for a dot first, which keeps back() from being called on an empty string.
    const std::u16string path = ToU16String(m_editAudio->text().left(400));
    // Nothing after the text's last '.' is no sound; a file without an extension in a folder
    // whose name has a '.' is a sound of unknown type.
    if (path.find(u'.') == std::u16string::npos || path.back() == u'.') return kNoSoundType;
    return GetFileTypeOfPath(path);
}

// ---- Captions

void CDlg_Movie_Maker::OnSelchangeCaptionList() {
    // The text list leads: its row is selected in the other four and its values are loaded into
    // the editors.
    const int row = m_lstCaptionText->currentRow();
    if (row < 0) return;
    for (QListWidget* list :
         {m_lstCaptionMotion, m_lstCaptionTime, m_lstCaptionHeight, m_lstCaptionDuration})
        selectRow(list, row);
    m_editCaptionText->setText(lineText(m_lstCaptionText, row));
    m_sldCaptionPoint->setValue(ParseEditInt(lineText(m_lstCaptionTime, row)));
    m_editCaptionHeight->setText(lineText(m_lstCaptionHeight, row));
    m_editCaptionDuration->setText(lineText(m_lstCaptionDuration, row));
    // Has to follow the setText of the height, because it works out the slider position from that
    // field.
    OnChangeCaptionHeight();
    // Set directly before the buttons are matched, so a stored motion that fits none of the four
    // is still carried into the next added caption.
    m_strCaptionMotion = lineText(m_lstCaptionMotion, row);
    const std::u16string_view motions[4] = {MovieMakerText::kMotionUp, MovieMakerText::kMotionRight,
                                            MovieMakerText::kMotionFade,
                                            MovieMakerText::kMotionScroll};
    const int buttons[4] = {Id::kMotionUp, Id::kMotionRight, Id::kMotionFade, Id::kMotionScroll};
    for (int i = 0; i < 4; ++i)
        if (m_strCaptionMotion == ToQString(motions[i])) OnMotionButton(buttons[i]);
}

// Adds one line to each of the five lists, even if a field is empty, so that the rows stay
// aligned.
void CDlg_Movie_Maker::OnAddCaption() {
    m_lstCaptionText->addItem(m_editCaptionText->text());
    m_lstCaptionMotion->addItem(m_strCaptionMotion);
    m_lstCaptionTime->addItem(QString::number(m_sldCaptionPoint->value()));
    // The height is taken from the slider, not from its edit, and counted from the other end:
    // movie height 240 and slider 180 store 60. The subtraction is done in 64 bits so that it
    // cannot overflow.
    m_lstCaptionHeight->addItem(
        QString::number(int64_t(m_frame.program.m_nMovieHeight) - m_sldCaptionHeight->value()));
    m_lstCaptionDuration->addItem(m_editCaptionDuration->text());
}

void CDlg_Movie_Maker::OnClearCaptions() {
    if (m_frame.resources.GetPrompter().ShowMessage(
            MovieMakerText::kAskClearCaptions, Prompter::kButtonsOkCancel) != Prompter::kAnswerOk)
        return;
    // OnSelchangeCaptionList reads all five lists by one row number, so it must not run while they
    // differ in length.
    const QSignalBlocker blocker(m_lstCaptionText);
    while (m_lstCaptionText->count() > 0) {
        const int last = m_lstCaptionText->count() - 1;
        for (QListWidget* list : {m_lstCaptionText, m_lstCaptionMotion, m_lstCaptionTime,
                                  m_lstCaptionHeight, m_lstCaptionDuration})
            delete list->takeItem(last);
    }
}

void CDlg_Movie_Maker::OnDeleteCaption() {
    const int row = m_lstCaptionText->currentRow();
    if (row < 0) return;
    // With the signal held back the editors keep the deleted caption's values, so it can be
    // changed and added again.
    const QSignalBlocker blocker(m_lstCaptionText);
    for (QListWidget* list : {m_lstCaptionText, m_lstCaptionMotion, m_lstCaptionTime,
                              m_lstCaptionHeight, m_lstCaptionDuration})
        delete list->takeItem(row);
}

// The four buttons act as one choice: the matching one is pressed, the others are released. The
// order of ids, motions and m_btnMotion must agree. A number outside the four releases them all
// and leaves m_strCaptionMotion unchanged.
void CDlg_Movie_Maker::OnMotionButton(int buttonId) {
    const int ids[4] = {Id::kMotionUp, Id::kMotionRight, Id::kMotionFade, Id::kMotionScroll};
    const std::u16string_view motions[4] = {MovieMakerText::kMotionUp, MovieMakerText::kMotionRight,
                                            MovieMakerText::kMotionFade,
                                            MovieMakerText::kMotionScroll};
    for (int i = 0; i < 4; ++i) {
        const bool pressed = ids[i] == buttonId;
        if (pressed) m_strCaptionMotion = ToQString(motions[i]);
        m_btnMotion[i]->SetTextColor(pressed ? 0 : 0x008200);
        m_btnMotion[i]->SetState(pressed);
    }
}

void CDlg_Movie_Maker::OnCaptionPointReleased() {
    m_lblCaptionPoint->SetWindowText(u"캡션삽입지점 "_qs +
                                     QString::number(m_sldCaptionPoint->value()));
}

// The inverse of OnChangeCaptionHeight: slider 0 stands for the full movie height. Converting
// there and back gives the same position, so the slider and the field do not push each other on.
void CDlg_Movie_Maker::OnCaptionHeightReleased() {
    m_editCaptionHeight->setText(
        QString::number(int64_t(m_frame.program.m_nMovieHeight) - m_sldCaptionHeight->value()));
}

void CDlg_Movie_Maker::OnChangeCaptionHeight() {
    // Typed numbers can be extreme, hence 64 bits and the clamp: 240 minus -2147483648 is
    // 2147483888, more than an int holds, and becomes INT_MAX.
    const int64_t position =
        int64_t(m_frame.program.m_nMovieHeight) - editNumber(m_editCaptionHeight);
    m_sldCaptionHeight->setValue(int(std::clamp<int64_t>(position, INT_MIN, INT_MAX)));
}

// Runs the text dialog on sample text, seeded from the frame's own text settings. The answer goes
// back into those shared settings, not into a caption line; Cancel stores nothing.
void CDlg_Movie_Maker::OnCaptionFont() {
    DialogServices::TextInput seed = TextSeedFromFrame(m_frame.settings, m_frame.tools);
    seed.text = std::u16string(MovieMakerText::kCaptionFontSample);
    const std::optional<DialogServices::TextInput> answer =
        m_frame.resources.GetDialogs().RunTextDialog(seed, m_frame.program.m_nMovieWidth,
                                                     m_frame.program.m_nMovieHeight);
    if (answer) StoreTextAnswer(m_frame.settings, m_frame.tools, *answer);
}

// ---- What the output run reads

std::vector<MovieImageLine> CDlg_Movie_Maker::ImageLines() const {
    // The picture list sets the number of lines; a transition row that did not exist would read as
    // an empty string.
    std::vector<MovieImageLine> lines;
    for (int i = 0; i < m_lstImages->count(); ++i)
        lines.push_back({lineText(m_lstImages, i), lineText(m_lstTransitions, i)});
    return lines;
}

std::vector<MovieCaptionLine> CDlg_Movie_Maker::CaptionLines() const {
    std::vector<MovieCaptionLine> lines;
    for (int i = 0; i < m_lstCaptionText->count(); ++i) {
        // The fields stay text, numbers included, in the order text, motion, time, height,
        // duration; converting them is left to the reader of the lines.
        auto field = [i](const QListWidget* list) { return ToU16String(lineText(list, i)); };
        lines.push_back({field(m_lstCaptionText), field(m_lstCaptionMotion),
                         field(m_lstCaptionTime), field(m_lstCaptionHeight),
                         field(m_lstCaptionDuration)});
    }
    return lines;
}

// The percents the slider holds, not the seconds its label shows; the two movie ranges below work
// the same way.
MovieClipRange CDlg_Movie_Maker::AudioRange() const {
    return {m_sldAudioRange->SelectionStart(), m_sldAudioRange->SelectionEnd()};
}
MovieClipRange CDlg_Movie_Maker::Movie1Range() const {
    return {m_sldMovie1Range->SelectionStart(), m_sldMovie1Range->SelectionEnd()};
}
MovieClipRange CDlg_Movie_Maker::Movie2Range() const {
    return {m_sldMovie2Range->SelectionStart(), m_sldMovie2Range->SelectionEnd()};
}
QString CDlg_Movie_Maker::AudioFile() const {
    return m_editAudio->text();
}
QString CDlg_Movie_Maker::Movie1File() const {
    return m_editMovie1->text();
}
QString CDlg_Movie_Maker::Movie2File() const {
    return m_editMovie2->text();
}
QString CDlg_Movie_Maker::TopBannerFile() const {
    return m_editTopImage->text();
}
QString CDlg_Movie_Maker::BottomBannerFile() const {
    return m_editBottomImage->text();
}
QString CDlg_Movie_Maker::OutputName() const {
    return m_editOutputName->text();
}
// The bare slider position, with no unit applied here, as with the transition speed below.
int CDlg_Movie_Maker::SlideDuration() const {
    return m_sldSlideDuration->value();
}
int CDlg_Movie_Maker::TransitionSpeed() const {
    return m_sldTransitionSpeed->value();
}
