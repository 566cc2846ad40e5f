/*
 * Turns a MovieOutputJob into one AVI file, either a slide show composed from pictures or a
 * composite of one or two movies with banners and captions. The job is checked first; then
 * MovieOutputRun goes through a chain of stages, posted to the event loop or continued from the
 * end of long work, so the window keeps responding. Working files stay in a folder of the run, and
 * the result reaches the user's file name at the very end, from tMid.avi. A slide show with
 * captions passes through the composite stages as well, with its own movie as movie 1. A started
 * run ends in finish unless it is destroyed first, and m_finished makes callbacks that come later
 * do nothing.
 */
#include "movie/MovieOutput.h"

#include "document/DocumentFrame.h"
#include "document/VemoDoc.h"
#include "image/FormatTable.h"
#include "image/ZuGrim.h"
#include "movie/BannerPictures.h"
#include "movie/GraphRunner.h"
#include "movie/SlideTransitions.h"
#include "platform/Files.h"
#include "platform/IntegerText.h"
#include "platform/Prompter.h"
#include "platform/Utf.h"
#include "platform/media/AviWave.h"
#include "platform/media/AviWriter.h"
#include "platform/media/MediaDetector.h"
#include "platform/media/WavFile.h"
#include "platform/qt/QtText.h"
#include "res/ResourceIds.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The output run's messages; the window's own texts are MovieMakerText's.
namespace Text {
constexpr std::u16string_view kRunFailed = u" 출력 변환 실패 ";
constexpr std::u16string_view kBannersTooTall = u"상단과 하단 이미지가 출력 영상보다 큽니다.";
constexpr std::u16string_view kOutputBusy = u"현재 파일(%1)은 사용중입니다.";
constexpr std::u16string_view kOutputNameMissing = u"출력 파일 이름이 없습니다.";
constexpr std::u16string_view kOutputFolderUnwritable = u"출력 폴더(%1)에 파일을 쓸 수 없습니다.";
constexpr std::u16string_view kOutputIsFolder = u"출력 파일(%1)과 같은 이름의 폴더가 있습니다.";
// Filled in by rangeProblem: %1 is the name of the range, %2 its start and %3 its end.
constexpr std::u16string_view kRangeEmpty = u"%1 구간이 비어 있습니다. (%2 - %3)";
constexpr std::u16string_view kRangeReversed = u"%1 구간의 끝이 시작보다 앞에 있습니다. (%2 - %3)";
// The inputs, each named by its file.
constexpr std::u16string_view kNoPictures = u"이미지 리스트가 비어 있습니다.";
constexpr std::u16string_view kPictureMissing = u"이미지 파일(%1)이 없습니다.";
constexpr std::u16string_view kPictureEmpty = u"이미지 파일(%1)이 비어 있습니다.";
constexpr std::u16string_view kPictureUnreadable = u"이미지 파일(%1)을 읽을 수 없습니다.";
constexpr std::u16string_view kNoPictureLeft = u"동영상으로 만들 이미지가 없습니다.";
constexpr std::u16string_view kAskWithoutPictures = u"이 이미지를 빼고 동영상을 만드시겠습니까?";
constexpr std::u16string_view kPicturesLeftOut = u"다음 이미지는 빠졌습니다:";
constexpr std::u16string_view kPictureLeftOut = u" 빠진 이미지 : %1";
constexpr std::u16string_view kMovieNotChosen = u"동영상 1 파일이 지정되지 않았습니다.";
constexpr std::u16string_view kMovieMissing = u"동영상 파일(%1)이 없습니다.";
constexpr std::u16string_view kMovieEmpty = u"동영상 파일(%1)이 비어 있습니다.";
constexpr std::u16string_view kMovieUnreadable = u"동영상 파일(%1)을 읽을 수 없습니다.";
constexpr std::u16string_view kSoundMissing = u"오디오 파일(%1)이 없습니다.";
constexpr std::u16string_view kSoundEmpty = u"오디오 파일(%1)이 비어 있습니다.";
constexpr std::u16string_view kSoundUnreadable = u"오디오 파일(%1)에서 소리를 읽을 수 없습니다.";
constexpr std::u16string_view kMovieWithoutSound = u" 동영상(%1)에 소리가 없음";
} // namespace Text

// The bytes in front of the pixels in a block from GetBitmapBits. compositeFrame skips them, and
// does not copy a block shorter than this plus its rows.
constexpr int kBmpHeaderBytes = 40;
constexpr int kHoldFramesPerStep = 4;
constexpr double kZoomFactor = 1.5;
constexpr int kCursorFirst = 2;
constexpr int kCursorSecond = 4;
constexpr int kTransitionCursorFirst = 10;
constexpr int kTransitionCursorSecond = 20;

// An empty path counts as a file that does not open, so a banner that was not chosen is passed
// over like a missing one.
bool fileOpens(const std::u16string& path) {
    if (path.empty()) return false;
    return bool(OpenFileUtf16(path, "rb"));
}

// A WAV the cutter reads as it is; anything else goes through the sound conversion.
bool isPlainPcmWav(const std::string& path) {
    const FileStream f = OpenFile(path, "rb");
    if (!f) return false;
    std::error_code error;
    const uint64_t size = fs::file_size(path, error);
    // The layout is read together with the real file size. If the size cannot be had, the file
    // counts as not plain and goes to the conversion.
    return !error && ReadWavLayout(f.Get(), size).has_value();
}

// Copies source over target through the safe writer: the old target survives any failure.
bool replaceFile(const std::string& source, const std::string& target) {
    FileStream in = OpenFile(source, "rb");
    if (!in) return false;
    SafeFileWriter writer(target);
    bool ok = writer.Open();
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), in.Get());
        // Zero bytes mean either the end of the file or a read error, and ferror tells them apart;
        // without it a source read halfway would be committed as complete.
        if (n == 0) {
            ok = !std::ferror(in.Get());
            break;
        }
        ok = std::fwrite(buffer.data(), 1, n, writer.Stream()) == n;
    }
    in.Reset();
    return ok && writer.Commit();
}

// These types are converted whatever the file holds. WAV and type -1 are decided in prepareSound
// by looking into the file.
bool isSoundToConvert(int type) {
    return type == kFormatMpeg || type == kFormatAvi || type == kFormatMp3 || type == kFormatWmv;
}

// Why a file the run reads cannot be used as a file, naming it; empty when it can.
QString fileProblem(const std::u16string& path, std::u16string_view missing,
                    std::u16string_view empty, std::u16string_view unreadable) {
    const QString name = ToQString(path);
    const fs::path file(Utf16ToUtf8(path));
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    // The order of the tests picks the message: a missing file first, then a folder or other
    // special file as unreadable, then a length of zero, and last an attempt to open, which
    // catches a file that is there but may not be read.
    if (!fs::exists(status)) return ToQString(missing).arg(name);
    if (!fs::is_regular_file(status)) return ToQString(unreadable).arg(name);
    const uintmax_t size = fs::file_size(file, error);
    if (!error && size == 0) return ToQString(empty).arg(name);
    if (error || !fileOpens(path)) return ToQString(unreadable).arg(name);
    return {};
}

QString movieProblem(const std::u16string& path) {
    QString problem =
        fileProblem(path, Text::kMovieMissing, Text::kMovieEmpty, Text::kMovieUnreadable);
    if (!problem.isEmpty()) return problem;
    MediaDetector detector;
    // Opening is not enough, as the ranges are percentages of the length. The negated comparison
    // refuses a length of zero and also one that is not a number.
    if (!detector.Open(Utf16ToUtf8(path)) || !(detector.StreamLength() > 0))
        return ToQString(Text::kMovieUnreadable).arg(ToQString(path));
    return {};
}

// The sound checks and prepareSound share this test, so a job is not refused over a sound that the
// run would not use.
bool hasSoundToUse(const MovieOutputJob& job) {
    return job.m_nAudioFileType != kNoSoundType && !job.m_editAudio.empty();
}

// The sound is movie 1's own track, as choosing movie 1 makes it, and that movie is silent:
// the movie is made without sound.
bool soundIsSilentMovie1(const MovieOutputJob& job) {
    // The tests stop at the first that fails, so the file is probed for its sound length just when
    // the sound path equals movie 1's path outside the slide show.
    return job.m_nMode != MovieMode::kSlideShow && job.m_editAudio == job.m_editMovie1 &&
           !(MediaDetector::SoundLength(Utf16ToUtf8(job.m_editAudio)) > 0);
}

QString rangeProblem(const char16_t* what, int start, int end) {
    // The end must lie strictly after the start: 40 to 40 is told as empty, 60 to 40 as reversed.
    if (end > start) return {};
    return ToQString(end == start ? Text::kRangeEmpty : Text::kRangeReversed)
        .arg(ToQString(what))
        .arg(start)
        .arg(end);
}

// Each part's refusal, empty when that part lets the run start. A part the mode does not
// use is not asked about.

QString outputNameProblem(const MovieOutputJob& job) {
    const std::string target = Utf16ToUtf8(job.m_editOutputName);
    // An empty name has to be caught here, before the folder test and the probe are given a path.
    if (target.empty()) return ToQString(Text::kOutputNameMissing);
    std::error_code error;
    if (fs::is_directory(target, error))
        return ToQString(Text::kOutputIsFolder).arg(ToQString(job.m_editOutputName));
    // The finished movie goes in place the same way, so the folder must take this file.
    SafeFileWriter probe(target);
    if (!probe.Open()) {
        // A bare file name has no parent path, so the message then shows a dot for the current
        // folder.
        const fs::path folder = fs::path(target).parent_path();
        return ToQString(Text::kOutputFolderUnwritable)
            .arg(QString::fromStdString(folder.empty() ? std::string(".") : folder.string()));
    }
    // Nothing was written to the probe, and it is given up instead of committed, so asking does
    // not put an empty movie in place of the user's file.
    probe.Abandon();
    return {};
}

QString soundRangeProblem(const MovieOutputJob& job) {
    if (!hasSoundToUse(job)) return {};
    return rangeProblem(u"오디오", job.m_sldAudioRangeStart, job.m_sldAudioRangeEnd);
}

// The slide show's caption pass takes the whole slide show, whatever movie 1's range.
QString movie1RangeProblem(const MovieOutputJob& job) {
    if (job.m_nMode == MovieMode::kSlideShow) return {};
    return rangeProblem(u"동영상 1", job.m_sldMovie1RangeStart, job.m_sldMovie1RangeEnd);
}

// An empty movie 2 is allowed in the two movie mode. Neither its range nor its file is then
// checked, and the run gives the whole movie area to movie 1.
bool usesMovie2(const MovieOutputJob& job) {
    return job.m_nMode == MovieMode::kTwoMovies && !job.m_editMovie2.empty();
}

QString movie2RangeProblem(const MovieOutputJob& job) {
    if (!usesMovie2(job)) return {};
    return rangeProblem(u"동영상 2", job.m_sldMovie2RangeStart, job.m_sldMovie2RangeEnd);
}

QString picturesProblem(const MovieOutputJob& job) {
    if (job.m_nMode != MovieMode::kSlideShow) return {};
    if (job.m_slides.empty()) return ToQString(Text::kNoPictures);
    const std::vector<UnreadablePicture> unreadable = UnreadablePictures(job);
    // Refuses just when no slide can be used. With five slides, five unreadable ones refuse the
    // job, while four let it through, and Start then lists the four and asks the user.
    if (unreadable.size() != job.m_slides.size()) return {};
    QStringList lines;
    for (const UnreadablePicture& picture : unreadable)
        lines << picture.reason;
    lines << ToQString(Text::kNoPictureLeft);
    return lines.join(u'\n');
}

QString movie1Problem(const MovieOutputJob& job) {
    if (job.m_nMode == MovieMode::kSlideShow) return {};
    // Movie 1 is required outside the slide show, whereas movie 2 may be left out.
    if (job.m_editMovie1.empty()) return ToQString(Text::kMovieNotChosen);
    return movieProblem(job.m_editMovie1);
}

QString movie2Problem(const MovieOutputJob& job) {
    return usesMovie2(job) ? movieProblem(job.m_editMovie2) : QString();
}

QString soundProblem(const MovieOutputJob& job) {
    if (!hasSoundToUse(job)) return {};
    QString problem = fileProblem(job.m_editAudio, Text::kSoundMissing, Text::kSoundEmpty,
                                  Text::kSoundUnreadable);
    // A silent movie 1 named as its own sound passes, because prepareSound drops that sound and
    // the movie is made without it. Another source with no positive sound length is refused.
    if (problem.isEmpty() && !soundIsSilentMovie1(job) &&
        !(MediaDetector::SoundLength(Utf16ToUtf8(job.m_editAudio)) > 0))
        problem = ToQString(Text::kSoundUnreadable).arg(ToQString(job.m_editAudio));
    return problem;
}

// In MovieJobField order: the first refusal is the one the user hears.
const struct {
    MovieJobField field;
    QString (*problem)(const MovieOutputJob&);
} kJobChecks[] = {
    {MovieJobField::kOutputName, outputNameProblem},
    {MovieJobField::kSoundRange, soundRangeProblem},
    {MovieJobField::kMovie1Range, movie1RangeProblem},
    {MovieJobField::kMovie2Range, movie2RangeProblem},
    {MovieJobField::kPictures, picturesProblem},
    {MovieJobField::kMovie1, movie1Problem},
    {MovieJobField::kMovie2, movie2Problem},
    {MovieJobField::kSound, soundProblem},
};

} // namespace

// Stops at the first refusal, so the checks that open pictures and media files do not run while
// the output name or a range is already wrong.
std::optional<MovieJobRefusal> MovieOutputRefusal(const MovieOutputJob& job) {
    for (const auto& check : kJobChecks) {
        QString text = check.problem(job);
        if (!text.isEmpty()) return MovieJobRefusal{check.field, std::move(text)};
    }
    return std::nullopt;
}

// The refusal as text alone, for callers that do not need the field. Empty means that the run may
// start.
QString MovieOutputProblem(const MovieOutputJob& job) {
    const std::optional<MovieJobRefusal> refusal = MovieOutputRefusal(job);
    return refusal ? refusal->text : QString();
}

// Keeps the slide's index beside the reason, because Start stores it in m_skipped and slidePicture
// matches against it later. The tests are whether the file exists, has content and opens; the
// picture is not decoded, so a damaged one comes to light during the run.
std::vector<UnreadablePicture> UnreadablePictures(const MovieOutputJob& job) {
    std::vector<UnreadablePicture> pictures;
    for (size_t i = 0; i < job.m_slides.size(); ++i) {
        QString reason = fileProblem(job.m_slides[i].image, Text::kPictureMissing,
                                     Text::kPictureEmpty, Text::kPictureUnreadable);
        if (!reason.isEmpty()) pictures.push_back({i, std::move(reason)});
    }
    return pictures;
}

void MovieOutputHost::OpenPictureDocumentAsLongWork(const std::u16string& path, Decode decode,
                                                    std::function<void(CVemoDoc*)> opened) {
    // This default does it all at once: the decode, if there is one, runs here, and opened is
    // called before the return. Code that uses the hook must therefore cope with a callback that
    // comes before the call is over.
    opened(OpenPictureDocument(path, decode ? decode() : nullptr));
}

// ---- Compose steps

bool ComposeSlide(uint8_t* work, const uint8_t* previous, int W, int H, const uint8_t* bottom,
                  int bottomH, const uint8_t* picture, int pictureRows, const uint8_t* top,
                  int topH) {
    // The frame is built from its lowest row upwards, with the bottom banner at offset zero.
    // Banners that would fill the frame are refused, which leaves at least one row for the
    // picture; their sum is taken in 64 bits, so two large heights cannot overflow into a small
    // one.
    if (W <= 0 || H <= 0 || bottomH < 0 || topH < 0 || int64_t(topH) + bottomH >= H) return false;
    const int64_t row = RowBytes24(W);
    const int Hc = H - topH - bottomH;
    // With H 480, a top of 40 and a bottom of 60, Hc is 380. A picture of 500 rows is cut to 380.
    // One of 300 rows ends at row 360, the top banner follows in rows 360 to 399, and rows 400 to
    // 479 keep the previous frame.
    const int mh = std::clamp(pictureRows, 0, Hc);
    // The previous frame goes in first, since the copies that follow need not cover all the rows.
    std::memcpy(work, previous, size_t(row * H));
    if (bottomH) std::memcpy(work, bottom, size_t(row * bottomH));
    if (mh) std::memcpy(work + row * bottomH, picture, size_t(row * mh));
    if (topH) std::memcpy(work + row * (int64_t(bottomH) + mh), top, size_t(row * topH));
    return true;
}

// Lays the banners on a white frame and leaves the movie area between them. Unlike in
// ComposeSlide, the top banner is fixed to the upper edge: with H 480 and a top of 40 it begins at
// row 440 counted from the bottom. A size that leaves no row between the banners is refused, and
// the canvas is then untouched.
bool BuildBannerCanvas(std::vector<uint8_t>& canvas, int W, int H, const uint8_t* top, int topH,
                       const uint8_t* bottom, int bottomH) {
    if (W <= 0 || H <= 0 || topH < 0 || bottomH < 0 || int64_t(topH) + bottomH >= H) return false;
    const int64_t row = RowBytes24(W);
    canvas.assign(size_t(row * H), 0xFF);
    if (topH) std::memcpy(canvas.data() + row * (H - topH), top, size_t(row * topH));
    if (bottomH) std::memcpy(canvas.data(), bottom, size_t(row * bottomH));
    return true;
}

int ClampMovie2Rows(int requested, int areaH) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. With an area of 380, a request for 500 rows gives 380 and one for -5 gives 0.
    return std::clamp(requested, 0, std::max(0, areaH));
}

int CompositePercent(double elapsed, double total) {
    // Also catches a total that is not a number, before it is divided by.
    if (!(total > 0)) return 0;
    // The fraction is cut off, so 15 of 40 seconds gives 37. The clamp is needed because the
    // elapsed time moves in whole frame steps and can pass the total.
    return int(std::clamp(elapsed * 100 / total, 0.0, 100.0));
}

// ---- The run

MovieOutputRun::MovieOutputRun(MovieOutputHost& host, MovieOutputJob job, Done done,
                               QObject* parent)
    : QObject(parent), m_host(host), m_job(std::move(job)), m_done(std::move(done)) {}

MovieOutputRun::~MovieOutputRun() {
    // Raised before the teardown, so that whatever is called back from the steps below finds the
    // run over. The order of the steps counts: work writing into the frames ends first, then the
    // graph, then the writer and detectors let go of their files, and the folder is removed last.
    m_finished = true;
    // A part under way on the worker writes into the run's frames or its document: the run
    // waits for the first, and leaves the second to the frame, which closes it at its end.
    if (m_partEnded.valid()) m_partEnded.wait();
    m_workDoc = nullptr;
    delete m_graph.data(); // cancels and joins its worker before the folder goes
    m_writer.reset();
    m_det1.reset();
    m_det2.reset();
    closeScratch();
    // finish has already lowered m_running if it ran, so the host is told here just when the run
    // is destroyed midway. The Done callback is not called on that path.
    if (m_running) m_host.SetRunning(false);
    if (!m_folder.empty()) {
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
}

// False means that the run did not begin; Done is not called then, and the caller has the return
// value alone. True means that the first stage is posted, with no frame made yet.
bool MovieOutputRun::Start() {
    m_host.ClearLog();
    m_host.AppendLog(QString());
    // What would only fail after the whole movie is made is said before any work.
    const QString problem = MovieOutputProblem(m_job);
    if (!problem.isEmpty()) {
        log(problem);
        m_host.GetPrompter().ShowMessage(ToU16String(problem));
        return false;
    }
    // Pictures that cannot be read are named now; the user may make the movie without them.
    if (m_job.m_nMode == MovieMode::kSlideShow) {
        QStringList lines;
        for (const UnreadablePicture& picture : UnreadablePictures(m_job)) {
            lines << picture.reason;
            // The index lets slidePicture pass over the slide, and the file name goes into the
            // list that replaceOutput logs at the end.
            m_skipped.push_back(picture.index);
            m_leftOut.push_back(m_job.m_slides[picture.index].image);
        }
        if (!lines.isEmpty()) {
            for (const QString& line : lines)
                log(line);
            lines << ToQString(Text::kAskWithoutPictures);
            // Any answer but OK leaves here, before a folder is made or the host is told that a
            // run is on, so there is nothing to undo.
            if (m_host.GetPrompter().ShowMessage(ToU16String(lines.join(u'\n')),
                                                 Prompter::kButtonsOkCancel) != Prompter::kAnswerOk)
                return false;
        }
    }
    // Without its folder the run cannot begin: the user hears so, and may press again.
    auto refuse = [this] {
        // Cleared so that the destructor does not remove a folder that this run failed to create.
        m_folder.clear();
        log(ToQString(Text::kRunFailed));
        m_host.GetPrompter().ShowMessage(Text::kRunFailed);
        return false;
    };
    const std::string movie = MovieFolder();
    if (movie.empty()) return refuse();
    // The working files of earlier runs go; the banner files stay.
    std::error_code error;
    // Searching backwards from position 0 can match at the very start alone, so a folder run-12 is
    // removed and one named old-run-12 stays.
    for (const auto& entry : fs::directory_iterator(movie, error))
        if (entry.is_directory() && entry.path().filename().string().rfind("run-", 0) == 0)
            fs::remove_all(entry.path(), error);
    m_folder = movie;
    m_folder.append("/run-").append(std::to_string(m_job.m_nRunCounter));
    // An old folder that could not be removed does not count against this run.
    error.clear();
    // create_directories returns false without an error when the folder is already there, so a
    // leftover with this run's number is refused instead of shared.
    if (!fs::create_directories(m_folder, error) || error) return refuse();
    m_running = true;
    m_host.SetRunning(true);
    const DocumentFrame& frame = m_host.Frame();
    // The frame size is copied once. Buffers and the writer's frames are measured by it, so it
    // must not follow a change of the settings while the run is on.
    m_W = frame.program.m_nMovieWidth;
    m_H = frame.program.m_nMovieHeight;
    m_hasCaptions = !m_job.m_captions.empty();
    post(m_job.m_nMode == MovieMode::kSlideShow ? &MovieOutputRun::slideBegin
                                                : &MovieOutputRun::compositeBegin);
    return true;
}

// Runs a stage on a later turn of the event loop. The timer belongs to this object, so it is
// dropped along with the run, and m_finished is read when the timer fires, so a stage posted
// before a failure does not run after it.
void MovieOutputRun::post(void (MovieOutputRun::*stage)()) {
    QTimer::singleShot(0, this, [this, stage] {
        if (!m_finished) (this->*stage)();
    });
}

std::string MovieOutputRun::file(const char* name) const {
    std::string path = m_folder;
    path.append("/").append(name);
    return path;
}

void MovieOutputRun::log(const QString& line) {
    m_host.AppendLog(line);
}

// Shows the message, if there is one, then logs the failure and ends the run. Once the run is
// finished a further call does nothing, so one failure is not told twice.
void MovieOutputRun::fail(const QString& message) {
    if (m_finished) return;
    if (!message.isEmpty()) m_host.GetPrompter().ShowMessage(ToU16String(message));
    log(ToQString(Text::kRunFailed));
    finish(false);
}

// The common end of a started run, good or bad. The flag goes up before anything is closed, so a
// call that comes back into the run from these steps is ignored.
void MovieOutputRun::finish(bool ok) {
    if (m_finished) return;
    m_finished = true;
    m_nextPicture = {}; // waits for a read under way
    m_writer.reset();   // an unfinished movie is removed
    m_det1.reset();
    m_det2.reset();
    closeScratch();
    m_host.SetProgressPos(0);
    m_host.EndWaitCursor();
    m_running = false;
    m_host.SetRunning(false);
    // Called last, so the owner finds the run closed and the host told. The run folder still
    // stands at this point, as the destructor removes it.
    if (m_done) m_done(ok);
}

void MovieOutputRun::OnDocumentClosing(CVemoDoc* document) {
    // The closing of any other document leaves the run going. Losing the scratch picture ends it,
    // because the captions are rendered there.
    if (!document || document != m_scratch) return;
    m_scratch = nullptr; // its owner closes it
    composeFailed();
}

void MovieOutputRun::closeScratch() {
    if (!m_scratch) return;
    CVemoDoc* scratch = m_scratch;
    // Cleared before the close, so that OnDocumentClosing does not match it and take the run's own
    // closing for the loss of the picture.
    m_scratch = nullptr;
    m_host.CloseDocument(scratch);
}

bool MovieOutputRun::bannerRowsFit() {
    // The heights must stay strictly below the frame's: 200 and 280 in a frame of 480 fail, as no
    // row would be left for the picture. On false the run has already been ended with a message,
    // so callers just return.
    if (int64_t(m_top.height) + m_bottom.height < m_H) return true;
    fail(ToQString(Text::kBannersTooTall));
    return false;
}

// ---- Sound

void MovieOutputRun::prepareSound(void (MovieOutputRun::*next)()) {
    // Settles m_hasSound and m_sound before next runs, which is either at once or after a
    // conversion into TempSnd.wav. The stages that follow read these two members and not the job's
    // sound fields.
    const std::string source = Utf16ToUtf8(m_job.m_editAudio);
    const int type = m_job.m_nAudioFileType;
    m_hasSound = hasSoundToUse(m_job);
    m_sound = source;
    if (m_hasSound && soundIsSilentMovie1(m_job)) {
        m_hasSound = false;
        log(ToQString(Text::kMovieWithoutSound).arg(ToQString(m_job.m_editAudio)));
    }
    // A WAV, or a file of type -1, is converted just when its PCM layout cannot be read. A type in
    // neither group is passed on as it is.
    const bool convert =
        m_hasSound &&
        (isSoundToConvert(type) || ((type == kFormatWave || type == -1) && !isPlainPcmWav(source)));
    if (!convert) {
        post(next);
        return;
    }
    const std::string wav = file("TempSnd.wav");
    m_afterSound = next;
    m_graph = RunConversionGraph(
        m_host, GraphRun::Kind::kSound, source, wav,
        [this, wav](bool ok) {
            // The runner may report after the run has ended, and the sound members no longer
            // matter then.
            if (m_finished) return;
            if (ok)
                m_sound = wav;
            else
                m_hasSound = false; // the runner told the user
            post(m_afterSound);
        },
        this);
}

// Cuts the sound to the job's range, joins it with the video into output and goes on with next.
// While a failed conversion lets the movie go on without sound, a failed cut or join ends the run.
void MovieOutputRun::trimAndMux(const std::string& video, const std::string& output,
                                void (MovieOutputRun::*next)()) {
    const int start = m_job.m_sldAudioRangeStart, end = m_job.m_sldAudioRangeEnd;
    std::string sound = m_sound;
    if (end <= start) {
        fail();
        return;
    }
    // A range of 0 to 100 takes the whole sound, so no edited copy is made and the source goes
    // straight to the join.
    if (start > 0 || end < 100) {
        const std::string edited = file("tSoundEdited.wav");
        std::unique_ptr<AviWaveRecord> record = AviCreateFile(edited);
        // a is the share in front of the range and b the share behind it: 20 to 70 gives a = 0.2
        // and b = 0.3.
        const double a = std::clamp(start / 100.0, 0.0, 1.0);
        const double b = std::min(1 - end / 100.0, 1.0);
        AviWaveInfo info;
        const int32_t added =
            record ? AviAddWaveRange(&info, record.get(), sound.c_str(), a, b) : kAviErrFileOpen;
        const int rate = record ? int(record->format.nSamplesPerSec) : 0;
        // Closed before the result is judged, because the close can fail by itself and the join
        // needs a complete file. With no record, both codes hold the open error, so one test below
        // covers that case too.
        const int32_t closed = record ? AviCloseFile(std::move(record)) : kAviErrFileOpen;
        log(ToQString(u" 오디오 시작 위치 변경 "));
        log(ToQString(u"     채널 %1 샘플비트수 %2  %3")
                .arg(info.nChannels)
                .arg(info.wBitsPerSample)
                .arg(rate));
        if (added != 0 || closed != 0) {
            log(ToQString(u" 오디오 시작 위치를 변경 오류"));
            fail();
            return;
        }
        log(ToQString(u" 오디오 시작 위치를 변경함"));
        sound = edited;
    }
    m_afterMux = next;
    m_graph = RunMuxGraph(
        m_host, video, sound, output,
        [this](bool ok) {
            if (m_finished) return;
            if (!ok) {
                fail();
                return;
            }
            log(ToQString(u" 삽입 완료"));
            post(m_afterMux);
        },
        this);
}

void MovieOutputRun::replaceOutput() {
    // Whichever way the run took, its finished movie is in tMid.avi by now. That name is therefore
    // kept for the last step of each way, and earlier results use other names.
    const std::string target = Utf16ToUtf8(m_job.m_editOutputName);
    if (target.empty() || !replaceFile(file("tMid.avi"), target)) {
        fail(ToQString(Text::kOutputBusy).arg(ToQString(m_job.m_editOutputName)));
        return;
    }
    // The log names the pictures skipped from the start as well as those that failed during the
    // run.
    for (const std::u16string& picture : m_leftOut)
        log(ToQString(Text::kPictureLeftOut).arg(ToQString(picture)));
    log(ToQString(u" (작업 완료)"));
    // Pictures found unreadable only while the movie was made are news to the user.
    if (m_leftOutInRun) {
        QStringList lines{ToQString(Text::kPicturesLeftOut)};
        for (const std::u16string& picture : m_leftOut)
            lines << ToQString(picture);
        m_host.GetPrompter().ShowMessage(ToU16String(lines.join(u'\n')));
    }
    m_host.OnStop();
    m_host.OnPlay(m_job.m_editOutputName);
    finish(true);
}

// ---- Slide show

void MovieOutputRun::slideBegin() {
    log(ToQString(u" 영상쇼 변환 시작"));
    m_host.ReloadEmptyPreview();
    if (m_job.m_slides.empty() || m_W <= 0 || m_H <= 0) {
        fail();
        return;
    }
    // Three frames of one size: m_previous holds the slide before, m_current the slide being
    // shown, and m_work the one being composed. They start out white, so the first slide is laid
    // over white.
    const size_t size = size_t(RowBytes24(m_W) * m_H);
    m_previous.assign(size, 0xFF);
    m_current.assign(size, 0xFF);
    m_work.assign(size, 0xFF);
    prepareSound(&MovieOutputRun::slideOpenWriter);
}

void MovieOutputRun::readBanner(Banner& banner, const std::u16string& path) const {
    // A whole frame is set aside because the banner's height is not known until the image is read.
    // The height found then decides how many rows the compose steps copy.
    banner.bits.assign(size_t(RowBytes24(m_W) * m_H), 0xFF);
    CopyImageWindow(m_W, m_H, path, banner.bits.data(), &banner.width, &banner.height);
}

// The composite sizes the banner to the frame width through the document engine, then reads
// the sized copy back; next goes on with the run (not after a failure, which ends it).
void MovieOutputRun::loadBannerThroughDocument(Banner& banner, const std::u16string& path,
                                               const char* copyName,
                                               void (MovieOutputRun::*next)()) {
    // A banner that is not chosen or does not open is no failure: it stays empty, and the run goes
    // on at once.
    banner = {};
    if (!fileOpens(path)) {
        (this->*next)();
        return;
    }
    const std::u16string source = Utf8ToUtf16(file(copyName));
    QPointer<MovieOutputRun> self(this);
    MovieOutputHost* host = &m_host;
    m_host.OpenPictureDocumentAsLongWork(
        path, nullptr, [self, host, banner = &banner, source, next](CVemoDoc* doc) {
            // The document can arrive after the run has ended or gone. It is then closed here,
            // through a host pointer captured apart from the run, since the run may no longer be
            // there to ask.
            if (!self || self->m_finished) {
                if (doc) host->CloseDocument(doc);
                return;
            }
            if (!doc) {
                (*self.*next)();
                return;
            }
            self->m_workDoc = doc;
            // The width is brought to the frame's while the height stays what the picture has, so
            // a high banner can still fail bannerRowsFit later.
            doc->ResizeImageAsLongWork(
                self->m_W, doc->State().canvasHeight,
                self->whileRunning([run = self.data(), doc, banner, source, next](bool) {
                    doc->SaveWorkingCopyAsLongWork(
                        source, run->whileRunning([run, doc, banner, source, next](bool saved) {
                            // The text is made from the document, so it has to be taken before the
                            // document is closed.
                            const std::u16string problem =
                                saved ? std::u16string() : SaveFailedText(*doc, source);
                            run->m_workDoc = nullptr;
                            run->m_host.CloseDocument(doc);
                            if (!saved) {
                                // A banner the user chose is not left out silently.
                                run->fail(ToQString(problem));
                                return;
                            }
                            // The copy is read back on the worker. The banner is a member of the
                            // run, which the destructor protects by waiting for the part to end.
                            run->runPart(
                                [run, banner, source] {
                                    run->readBanner(*banner, source);
                                    return true;
                                },
                                [run, next](bool read) {
                                    if (read)
                                        (run->*next)();
                                    else
                                        run->fail();
                                });
                        }));
                }));
        });
}

void MovieOutputRun::slideOpenWriter() {
    // The name tells what is still to come: tSnd.avi waits for sound or captions, while tMid.avi
    // is already the final movie.
    m_out = file((m_hasSound || m_hasCaptions) ? "tSnd.avi" : "tMid.avi");
    m_writer = std::make_unique<CAviWriter>(m_out, FourCc('X', 'V', 'I', 'D'), m_host);
    m_host.SetProgressPos(0);
    std::u16string top = m_job.m_editTopImage;
    // At a frame height of 680, 768 or 1366 the top banner is the variant file for that height,
    // and the job's own top image is not used. The bottom banner comes from the job at any size.
    if (m_H == 680 || m_H == 768 || m_H == 1366) {
        top = BannerVariantFile("teskware_FrtImg_", m_H);
    }
    // A banner may be a photograph: it is read where the window does not wait for it.
    runPart(
        [this, top] {
            m_top = {};
            m_bottom = {};
            if (fileOpens(top)) readBanner(m_top, top);
            if (fileOpens(m_job.m_editBottomImage)) readBanner(m_bottom, m_job.m_editBottomImage);
            return true;
        },
        [this](bool read) {
            if (!read) {
                fail();
                return;
            }
            slideBannersRead();
        });
}

void MovieOutputRun::slideBannersRead() {
    // This has to come before the slides, because the picture height is what the two banners leave
    // over.
    if (!bannerRowsFit()) return;
    const DocumentFrame& frame = m_host.Frame();
    frame.answers.m_nNewWidth = m_W;
    frame.answers.m_nNewHeight = m_H;
    frame.answers.m_nNewImageMode = -1;
    frame.answers.m_nNewImageBits = 24;
    m_picture = 0;
    m_framesWritten = 0;
    post(&MovieOutputRun::slidePicture);
}

void MovieOutputRun::slidePicture() {
    const size_t count = m_job.m_slides.size();
    if (m_picture >= count) {
        post(&MovieOutputRun::slideFinish);
        return;
    }
    // Moved on at once, so the next call takes the next slide. The later parts of this slide go by
    // m_pictureInWork, which keeps its index.
    const size_t i = m_picture++;
    std::shared_ptr<std::future<std::unique_ptr<ZuGrim>>> ahead;
    // A std::function must be copyable and a future is not, hence the shared pointer around it.
    // The decode calls get, which waits if the read is still under way.
    if (m_nextPicture.valid())
        ahead = std::make_shared<std::future<std::unique_ptr<ZuGrim>>>(std::move(m_nextPicture));
    // Pictures named as unreadable before the run are left out without a try.
    if (std::find(m_skipped.begin(), m_skipped.end(), i) != m_skipped.end()) {
        // Letting go of a future from std::async waits for its task, so the unused read is over
        // before the next one starts.
        ahead.reset();
        readAhead(i + 1);
        post(&MovieOutputRun::slidePicture);
        return;
    }
    m_pictureInWork = i;
    MovieOutputHost::Decode decode;
    if (ahead) decode = [ahead] { return ahead->get(); };
    QPointer<MovieOutputRun> self(this);
    MovieOutputHost* host = &m_host;
    m_host.OpenPictureDocumentAsLongWork(m_job.m_slides[i].image, decode,
                                         [self, host](CVemoDoc* doc) {
                                             if (self && !self->m_finished)
                                                 self->slideOpened(doc);
                                             else if (doc)
                                                 host->CloseDocument(doc);
                                         });
}

// The path is copied into the task, so its thread does not touch the run. After the last slide
// nothing is started, and m_nextPicture stays invalid because slidePicture has moved it out.
void MovieOutputRun::readAhead(size_t i) {
    // The next file is read while this slide's frames are written: the decode of a large
    // photograph takes as long as a transition's encoding.
    if (i < m_job.m_slides.size())
        m_nextPicture = std::async(std::launch::async, [path = m_job.m_slides[i].image] {
            return CVemoDoc::DecodePictureFile(path);
        });
}

// The slide's picture work runs in parts on the frame's long work (the resampling, the
// working copies written and read back, the composing), each part going on from the end of
// the one before, so that the window never waits for a whole photograph.
void MovieOutputRun::slideOpened(CVemoDoc* doc) {
    const size_t i = m_pictureInWork;
    readAhead(i + 1);
    if (!doc) {
        // Left out; the end of the run names it.
        m_leftOut.push_back(m_job.m_slides[i].image);
        // Makes replaceOutput show the list in a message and not just log it, as the user has not
        // heard of this picture yet.
        m_leftOutInRun = true;
        post(&MovieOutputRun::slidePicture);
        return;
    }
    m_workDoc = doc;
    doc->SetTitle(u"Image for Slide Show");
    // A pan needs an enlarged copy beside the slide itself, so it takes one more resize and save.
    // With a width of 640 and 380 rows between the banners, the enlarged copy is 960 by 570.
    if (!IsPanCode(m_job.m_slides[i].transition)) {
        slideResize();
        return;
    }
    const int Hc = m_H - m_top.height - m_bottom.height;
    // No history step was recorded, so the slide is made from the enlarged copy.
    doc->ResizeImageAsLongWork(
        int(m_W * kZoomFactor), int(kZoomFactor * Hc), whileRunning([this](bool) {
            saveCopy(Utf8ToUtf16(file("teskware_tZoomImg.jpg")), &MovieOutputRun::slideResize);
        }));
}

void MovieOutputRun::slideResize() {
    const int Hc = m_H - m_top.height - m_bottom.height;
    // The picture is sized to just the area between the banners, so its own proportions do not
    // count.
    m_workDoc->ResizeImageAsLongWork(m_W, Hc, whileRunning([this](bool) {
                                         m_host.SetWaitCursor(CursorId::kMovieWaitA);
                                         log(ToQString(u" %1 ⅹ %2 (Top %3 Bot %4)")
                                                 .arg(m_W)
                                                 .arg(m_H)
                                                 .arg(m_top.height)
                                                 .arg(m_bottom.height));
                                         saveCopy(Utf8ToUtf16(file("teskware_tMainImg.jpg")),
                                                  &MovieOutputRun::slideCompose);
                                     }));
}

// A copy that cannot be written ends the run: the transition would take whatever an
// earlier slide left under that name, and the slide would be left out without a word.
void MovieOutputRun::saveCopy(const std::u16string& name, void (MovieOutputRun::*next)()) {
    CVemoDoc* doc = m_workDoc;
    doc->SaveWorkingCopyAsLongWork(name, whileRunning([this, doc, name, next](bool saved) {
                                       if (saved) {
                                           (this->*next)();
                                           return;
                                       }
                                       const QString problem =
                                           ToQString(SaveFailedText(*doc, name));
                                       // Let go of before the close, so that the run does not keep
                                       // a pointer to a document that is being closed.
                                       m_workDoc = nullptr;
                                       m_host.CloseDocument(doc);
                                       fail(problem);
                                   }));
}

// Wraps what follows a piece of long work, so that it runs just while the run exists and is not
// finished. That is why the wrapped functions may capture this directly. A dropped call closes
// nothing; a document still in work is left to the frame.
std::function<void(bool)> MovieOutputRun::whileRunning(std::function<void(bool)> then) {
    QPointer<MovieOutputRun> self(this);
    return [self, then = std::move(then)](bool made) {
        if (self && !self->m_finished) then(made);
    };
}

void MovieOutputRun::slideCompose() {
    const size_t i = m_pictureInWork, count = m_job.m_slides.size();
    CVemoDoc* doc = m_workDoc;
    // The document is no longer needed, as composing reads the saved copy back from
    // teskware_tMainImg.jpg.
    m_workDoc = nullptr;
    m_host.CloseDocument(doc);
    // Progress through the slides: the third of eight has index 2 and sets 25.
    m_host.SetProgressPos(int(i * 100 / count));
    const std::u16string main = Utf8ToUtf16(file("teskware_tMainImg.jpg"));
    runPart(
        [this, main] {
            std::vector<uint8_t> picture(size_t(RowBytes24(m_W) * m_H), 0xFF);
            int mw = 0, mh = 0;
            CopyImageWindow(m_W, m_H, main, picture.data(), &mw, &mh);
            if (!ComposeSlide(m_work.data(), m_previous.data(), m_W, m_H, m_bottom.bits.data(),
                              m_bottom.height, picture.data(), mh, m_top.bits.data(), m_top.height))
                return false;
            // Taken over after ComposeSlide has accepted the sizes. The event loop's side does not
            // use these members meanwhile, since the next stage starts from the end of this part.
            m_current = m_work;
            m_mh = mh;
            return true;
        },
        [this](bool composed) {
            if (!composed) {
                fail();
                return;
            }
            slideComposed();
        });
}

void MovieOutputRun::runPart(std::function<bool()> work, std::function<void(bool)> then) {
    // The run waits for this when it goes first, as the work writes into its frames.
    auto ended = std::make_shared<std::promise<void>>();
    // Kept for the destructor, which waits on it so that the frames are not freed while the worker
    // is writing into them.
    m_partEnded = ended->get_future();
    m_host.Frame().work.RunLongWork(
        [work = std::move(work), ended](ProgressSink*) {
            // Sets the promise as the scope is left, whether the work returns or throws, so the
            // destructor's wait comes to an end. Work that is dropped unrun takes the promise with
            // it, which makes the future ready too.
            struct Ends {
                std::promise<void>& promise;
                ~Ends() { promise.set_value(); }
            } ends{*ended};
            return work();
        },
        whileRunning(std::move(then)));
}

void MovieOutputRun::slideComposed() {
    const size_t i = m_pictureInWork;
    const std::u16string code = m_job.m_slides[i].transition;
    const int Hc = m_H - m_top.height - m_bottom.height;
    const std::u16string zoom = Utf8ToUtf16(file("teskware_tZoomImg.jpg"));
    m_slideIndex = i;
    m_pendingTransitions.clear();
    // The first slide has no slide before it to change from, so it goes straight to its hold.
    if (i == 0) {
        slideHoldBegin();
        return;
    }
    log(ToQString(u" 연결부처리..."));
    m_geometry = TransitionFrame{};
    m_geometry.W = m_W;
    m_geometry.H = m_H;
    m_geometry.rowW = int(RowBytes24(m_W));
    // The rows that the picture really filled, which can be fewer than the area has.
    m_geometry.mh = std::min(m_mh, Hc);
    // Where the picture area begins, in bytes: 60 banner rows of 1920 bytes, for a width of 640,
    // give 115200.
    m_geometry.areaOffset = int64_t(m_bottom.height) * RowBytes24(m_W);
    m_geometry.step = PushStepOfSlider(m_job.m_sldTransitionSpeed, m_job.m_sldTransitionSpeedMax);
    m_zoom = zoom;
    // A pan ends on the enlarged picture and fades from there into the slide.
    m_pendingTransitions.push_back({code, -1.0f});
    if (IsPanCode(code)) m_pendingTransitions.push_back({u"F", 0.04f});
    post(&MovieOutputRun::slideTransitionStep);
}

// One transition frame per turn of the event loop, so the bar, the log and the window keep
// up at every output size.
void MovieOutputRun::slideTransitionStep() {
    // No current transition means that the next pending one is to be started, or the hold if none
    // is left.
    if (!m_transition) {
        if (m_pendingTransitions.empty()) {
            slideHoldBegin();
            return;
        }
        const auto [code, fade] = m_pendingTransitions.front();
        m_pendingTransitions.erase(m_pendingTransitions.begin());
        m_transition = std::make_unique<TransitionFrames>(code, m_current.data(), m_previous.data(),
                                                          m_geometry, fade, m_zoom);
        // A code that gives no valid transition is passed over and the next pending one is tried,
        // so a slide can come in without any.
        if (!m_transition->Valid()) {
            m_transition.reset();
            post(&MovieOutputRun::slideTransitionStep);
            return;
        }
        m_host.SetProgressPos(0);
        m_transitionCursor = 0;
    }
    int progress = -1;
    bool animate = false;
    const uint8_t* frame = m_transition->Next(&progress, &animate);
    // A null frame marks the end of this transition. The next turn then takes the next pending
    // one, such as the fade after a pan.
    if (!frame) {
        m_transition.reset();
        post(&MovieOutputRun::slideTransitionStep);
        return;
    }
    // The value stays at -1 unless Next sets it, and the bar is then left where it is.
    if (progress >= 0) m_host.SetProgressPos(progress);
    if (m_writer->AppendFrame(true, m_W, m_H, frame, 24) == kAviFail) {
        fail();
        return;
    }
    if (animate)
        AnimateWaitCursor(m_host, &m_transitionCursor, kTransitionCursorFirst,
                          kTransitionCursorSecond);
    post(&MovieOutputRun::slideTransitionStep);
}

void MovieOutputRun::slideHoldBegin() {
    // A duration of 5 gives 20 frames. Zero or a negative setting gives no hold frames at all.
    m_hold = std::max(0, m_job.m_sldSlideDuration) * kHoldFramesPerStep;
    m_held = 0;
    log(ToQString(u" 전체 %1 이미지 중 %2 번째").arg(m_job.m_slides.size()).arg(m_slideIndex + 1));
    m_host.SetProgressPos(0);
    post(&MovieOutputRun::slideHoldStep);
}

void MovieOutputRun::slideHoldStep() {
    if (m_held >= m_hold) {
        log(ToQString(u" 주영상삽입"));
        // The shown slide becomes the picture that the next transition starts from, and the
        // background that the next slide is composed over.
        m_previous = m_current;
        post(&MovieOutputRun::slidePicture);
        return;
    }
    // m_hold cannot be zero here, because this line is reached just while m_held, which starts at
    // 0, is below it.
    m_host.SetProgressPos(m_held * 100 / m_hold);
    // The slide stays as it is: its first frame is encoded, the rest repeat it.
    const int32_t appended = m_held == 0
                                 ? m_writer->AppendFrame(true, m_W, m_H, m_current.data(), 24)
                                 : m_writer->RepeatLastFrame();
    if (appended == kAviFail) {
        fail();
        return;
    }
    ++m_held;
    post(&MovieOutputRun::slideHoldStep);
}

void MovieOutputRun::slideFinish() {
    // The count is read before the writer goes. A movie without a frame is not finished, and the
    // reset below then discards it.
    m_framesWritten = m_writer->FrameCount();
    const bool finished = m_framesWritten > 0 && m_writer->Finish();
    m_writer.reset();
    m_host.SetProgressPos(0);
    m_previous.clear();
    m_current.clear();
    m_work.clear();
    // Without a frame there is no movie to deliver, so the pictures that were left out are named
    // as the cause instead of a failure without a message.
    if (m_framesWritten == 0 && !m_leftOut.empty()) {
        QStringList lines{ToQString(Text::kPicturesLeftOut)};
        for (const std::u16string& picture : m_leftOut)
            lines << ToQString(picture);
        lines << ToQString(Text::kNoPictureLeft);
        fail(lines.join(u'\n'));
        return;
    }
    if (!finished) {
        fail();
        return;
    }
    // Kept for the caption pass, which makes the same number of frames; m_framesWritten is set
    // back to zero when that pass opens.
    m_slideFrames = m_framesWritten;
    m_host.ReloadEmptyPreview();
    log(ToQString(u" 중간 처리 완료"));
    m_out2 = m_out;
    if (m_hasSound) {
        log(ToQString(u" 오디오 준비"));
        // tMid.avi is kept for the last result, so with captions still to come the joined movie
        // gets another name and serves as their input.
        m_out2 = file(m_hasCaptions ? "myCapImg.avi" : "tMid.avi");
        trimAndMux(m_out, m_out2, &MovieOutputRun::slideAfterMux);
        return;
    }
    log(ToQString(u" 오디오 없음"));
    slideAfterMux();
}

void MovieOutputRun::slideAfterMux() {
    if (!m_hasCaptions) {
        replaceOutput();
        return;
    }
    // The captions: the slide show's movie (with its sound) is movie 1 of the composer.
    m_captionPass = true;
    // Input of the caption pass: myCapImg.avi when sound was joined in, otherwise the slide show's
    // tSnd.avi.
    m_movie1 = m_out2;
    m_movie2.clear();
    // The banners are already part of the slides. Emptied, they are not laid a second time, and
    // the slide show fills the whole frame.
    m_top = {};
    m_bottom = {};
    // Goes in behind compositeBegin, since the sound is already settled and the run's own movie
    // needs no conversion.
    compositeOpen();
}

// ---- Composite

void MovieOutputRun::compositeBegin() {
    log(ToQString(u" 동영상 형식 변환"));
    m_host.ReloadEmptyPreview();
    if (m_W <= 0 || m_H <= 0) {
        fail();
        return;
    }
    // The other modes leave both banners empty, so the movies get the full height. Here the stages
    // follow one another: top banner, bottom banner, the test that they fit, then the movies.
    if (m_job.m_nMode == MovieMode::kBanners) {
        loadBannerThroughDocument(m_top, bannerPath(m_job.m_editTopImage, "teskware_FrtImg_"),
                                  "teskware_tFrntImg.jpg", &MovieOutputRun::compositeBottomBanner);
        return;
    }
    compositeMovies();
}

std::u16string MovieOutputRun::bannerPath(const std::u16string& edit, const char* stem) const {
    // The variant goes by the frame's width here, 768 or 1366, while the slide show goes by the
    // height. At other widths the job's own file is used.
    if (m_W != 768 && m_W != 1366) return edit;
    return BannerVariantFile(stem, m_W);
}

void MovieOutputRun::compositeBottomBanner() {
    loadBannerThroughDocument(m_bottom, bannerPath(m_job.m_editBottomImage, "teskware_RearImg_"),
                              "teskware_tRearImg.jpg", &MovieOutputRun::compositeBannersRead);
}

void MovieOutputRun::compositeBannersRead() {
    if (bannerRowsFit()) compositeMovies();
}

void MovieOutputRun::compositeMovies() {
    m_movie1 = Utf16ToUtf8(m_job.m_editMovie1);
    // Left empty outside the two movie mode, even if the job still names a second file.
    m_movie2 =
        m_job.m_nMode == MovieMode::kTwoMovies ? Utf16ToUtf8(m_job.m_editMovie2) : std::string();
    prepareSound(&MovieOutputRun::compositeMovie1);
}

void MovieOutputRun::compositeMovie1() {
    log(ToQString(u" 동영상 1 (mjpeg->mpg)"));
    const std::string converted = file("teskConvFile_1.avi");
    m_graph = RunConversionGraph(
        m_host, GraphRun::Kind::kMjpeg, m_movie1, converted,
        [this, converted](bool ok) {
            if (m_finished) return;
            // A failed conversion does not end the run. The original file stays as movie 1, and
            // compositeOpen finds out whether it can be opened.
            if (ok) m_movie1 = converted;
            log(ok ? ToQString(u" 형식 변환..OK") : ToQString(u" 형식 변환..없음"));
            m_host.SetMainWindowTitle(ToQString(u" 작업준비중..."));
            post(&MovieOutputRun::compositeMovie2);
        },
        this);
}

void MovieOutputRun::compositeMovie2() {
    if (m_job.m_nMode != MovieMode::kTwoMovies || m_movie2.empty()) {
        compositeOpen();
        return;
    }
    log(ToQString(u" 동영상 2 (mjpeg->mpg)"));
    const std::string converted = file("teskConvFile_2.avi");
    m_graph = RunConversionGraph(
        m_host, GraphRun::Kind::kMjpeg, m_movie2, converted,
        [this, converted](bool ok) {
            if (m_finished) return;
            if (ok) m_movie2 = converted;
            log(ok ? ToQString(u" 형식 변환..OK") : ToQString(u" 형식 변환..없음"));
            post(&MovieOutputRun::compositeOpen);
        },
        this);
}

void MovieOutputRun::compositeOpen() {
    m_host.SetMainWindowTitle(ToQString(u" 작업준비완료..."));
    // In the caption pass the output must not be its own input. With sound, the slide show is read
    // from myCapImg.avi while tSnd.avi is made anew; without sound it is read from tSnd.avi while
    // tMid.avi is written.
    m_out = file(m_hasSound ? "tSnd.avi" : "tMid.avi");
    std::error_code error;
    fs::remove(m_out, error);
    m_writer = std::make_unique<CAviWriter>(m_out, FourCc('X', 'V', 'I', 'D'), m_host);

    const int64_t row = RowBytes24(m_W);
    m_canvas.clear();
    if (!BuildBannerCanvas(m_canvas, m_W, m_H, m_top.bits.data(), m_top.height,
                           m_bottom.bits.data(), m_bottom.height)) {
        composeFailed(ToQString(Text::kBannersTooTall));
        return;
    }
    m_areaH = m_H - m_top.height - m_bottom.height;
    log(ToQString(u" 삽입비디오높이 %1 ").arg(m_areaH));

    m_det1 = std::make_unique<MediaDetector>();
    if (!m_det1->Open(m_movie1)) {
        composeFailed();
        return;
    }
    const double length1 = m_det1->StreamLength();
    double length2 = 0;
    if (m_job.m_nMode == MovieMode::kTwoMovies && !m_movie2.empty()) {
        m_det2 = std::make_unique<MediaDetector>();
        if (m_det2->Open(m_movie2))
            length2 = m_det2->StreamLength();
        else
            m_det2.reset(); // a movie 2 that does not open has no length
    }
    // The caption pass covers the whole slide show; movie 1's range is the other modes'.
    const int start1 = m_captionPass ? 0 : m_job.m_sldMovie1RangeStart;
    const int end1 = m_captionPass ? 100 : m_job.m_sldMovie1RangeEnd;
    // The range settings are percentages of the movie's length: 25 to 75 of a movie of 40 seconds
    // gives 10 to 30 seconds.
    m_start1 = length1 * start1 / 100;
    m_end1 = end1 * length1 / 100;
    m_start2 = length2 * m_job.m_sldMovie2RangeStart / 100;
    m_end2 = m_job.m_sldMovie2RangeEnd * length2 / 100;
    if (!m_det2) m_start2 = m_end2 = 0;
    // The longer of the two ranges sets the length of the progress bar, as the shorter movie
    // stands still until the other ends.
    m_total = std::max(m_end1 - m_start1, m_end2 - m_start2);
    // This rate is just for the log, with 10 used when the detector has none. The frames are taken
    // at steps of m_step.
    const double rate1 = m_det1->FrameRate() > 0 ? m_det1->FrameRate() : 10;
    log(ToQString(u" Frame size %1 ⅹ %2 ").arg(m_W).arg(m_H));
    log(QString::asprintf(" Frame Rate %.2f (%.2f)", rate1, kFrameSeconds));
    log(QString::asprintf(" Movie 1 Time %.2f ~ %.2f ", m_start1, m_end1));
    log(QString::asprintf(" Movie 2 Time %.2f ~ %.2f ", m_start2, m_end2));
    log(QString::asprintf(" Movie 1 Speed %.2f(%d) ", kFrameSeconds, m_job.m_sldMovie1Speed));
    log(QString::asprintf(" Movie 2 Speed %.2f(%d) ", kFrameSeconds, m_job.m_sldMovie2Speed));
    // Movie 1 needs a range of its own, even when movie 2's would give the output a length.
    if (!(m_total > 0) || !(m_end1 > m_start1)) {
        fail(); // an empty or reversed range makes no movie
        return;
    }
    m_m2h = m_det2 ? ClampMovie2Rows(m_job.m_editMovieHeight, m_areaH) : 0;
    m_t1 = m_start1;
    m_t2 = m_start2;
    m_elapsed = 0;
    m_k = 0;
    m_framesWritten = 0;
    // The caption pass takes the slide show frame by frame, so it keeps every frame of it.
    m_step = m_captionPass ? kAviFrameSeconds : kFrameSeconds;
    // With a limit the pass ends by the number of frames, so it matches the slide show whatever
    // rounding the clock gathers. -1 leaves the end to the clock.
    m_frameLimit = m_captionPass ? m_slideFrames : -1;
    // The captions are laid out over movie 1's range, even where movie 2 runs longer.
    const int n = m_captionPass ? m_slideFrames : int((m_end1 - m_start1) / kFrameSeconds);
    m_schedule = BuildCaptionSchedule(m_job, n);
    m_caption = {};
    m_captionY = m_job.m_editCaptionHeight;
    m_frame.assign(size_t(row * m_H), 0xFF);

    // The scratch picture is made at its size directly; the user's new-picture settings
    // come back afterwards.
    const DocumentFrame& frame = m_host.Frame();
    const int newSettings[] = {frame.answers.m_nNewWidth, frame.answers.m_nNewHeight,
                               frame.answers.m_nNewImageBits, frame.answers.m_nNewImageMode};
    frame.answers.m_nNewWidth = 3 * m_W;
    frame.answers.m_nNewHeight = m_H;
    frame.answers.m_nNewImageBits = 24;
    frame.answers.m_nNewImageMode = -1;
    m_scratch = m_host.OpenNewDocument();
    // Put back before the result is looked at, so the user's settings return after a failure too.
    frame.answers.m_nNewWidth = newSettings[0];
    frame.answers.m_nNewHeight = newSettings[1];
    frame.answers.m_nNewImageBits = newSettings[2];
    frame.answers.m_nNewImageMode = newSettings[3];
    if (!m_scratch) {
        composeFailed();
        return;
    }
    // The caption mask is rendered for just three frame widths by one height. A picture of another
    // size gets one resize and is measured again, and the run ends if it still differs.
    if (m_scratch->State().canvasWidth != 3 * m_W || m_scratch->State().canvasHeight != m_H)
        m_scratch->ResizeImage(3 * m_W, m_H);
    if (m_scratch->State().canvasWidth != 3 * m_W || m_scratch->State().canvasHeight != m_H) {
        composeFailed();
        return;
    }
    m_host.PlaceScratchWindow(m_scratch);
    m_scratch->SetTitle(u"동영상 작성중...");
    post(&MovieOutputRun::compositeFrame);
}

// Makes one output frame, then posts itself for the next. A caption due at this frame is rendered
// first, the movies' pictures are then laid on the banner canvas, and the caption is blended over
// both.
void MovieOutputRun::compositeFrame() {
    const int percent = CompositePercent(m_elapsed, m_total);
    AnimateWaitCursor(m_host, &m_cursor, kCursorFirst, kCursorSecond);
    m_host.SetProgressPos(percent);
    m_host.SetMainWindowTitle(QString::number(percent) + QStringLiteral(" Brisca"));
    m_host.SetProgressLabel(QString::asprintf("진행상황 %.2f | %.2f", m_elapsed, m_total));
    m_elapsed += m_step;

    const int n = int(m_schedule.caption.size());
    // An entry of zero or more names the caption that starts at this frame. At other frames the
    // caption already under way goes on with the state kept in m_caption.
    if (m_k < n && m_schedule.caption[size_t(m_k)] >= 0 && m_scratch) {
        const size_t c = size_t(m_schedule.caption[size_t(m_k)]);
        m_caption.motion = m_schedule.motion[size_t(m_k)];
        const std::u16string text = c < m_job.m_captions.size() ? m_job.m_captions[c].text : u"";
        RenderCaptionMask(*m_scratch, m_host.Frame().settings, m_host.Frame().tools, m_captionY,
                          text, 3 * m_W, m_H, m_caption.mask, &m_caption.colour);
        MeasureCaptionInk(m_caption, m_W, m_H);
        m_caption.frames = CaptionFrames(m_caption.motion, m_schedule.duration[size_t(m_k)]);
        m_caption.height = m_schedule.height[size_t(m_k)];
        m_caption.j = 0;
    }
    ++m_k;
    // By the clock, both movies must have reached their end, so the longer one decides. Without a
    // movie 2 its time and end are both 0, and that half is met from the start.
    const bool done = m_frameLimit >= 0 ? m_writer->FrameCount() >= m_frameLimit
                                        : m_t1 >= m_end1 && m_t2 >= m_end2;
    if (done) {
        compositeFinish();
        return;
    }
    const int rows1 = m_areaH - m_m2h;
    const int64_t row = RowBytes24(m_W);
    // Past its end the movie is not asked again, and m_block1 keeps the last bits it gave. With no
    // rows left to movie 1 nothing is fetched, but its time still runs on.
    if (m_t1 < m_end1 && rows1 > 0 && !m_det1->GetBitmapBits(m_t1, m_W, rows1, m_block1)) {
        m_host.GetPrompter().ShowMessage(u"프레임 추출 오류");
        compositeFinish(); // the movie ends early, still made
        return;
    }
    if (m_det2 && m_m2h > 0 && m_t2 < m_end2 &&
        !m_det2->GetBitmapBits(m_t2, m_W, m_m2h, m_block2)) {
        m_host.GetPrompter().ShowMessage(u"프레임 추출 오류");
        compositeFinish();
        return;
    }
    m_t1 += m_step;
    m_t2 += m_step;
    // Each frame starts again from the clean canvas, so the caption blended into the frame before
    // does not stay behind.
    m_frame = m_canvas;
    // Movie 1 lies directly above the bottom banner and movie 2 above movie 1. With an area of 380
    // rows and 100 for movie 2, movie 1 takes the lower 280.
    uint8_t* area = m_frame.data() + row * m_bottom.height;
    // After its range a movie keeps its last frame.
    if (rows1 > 0 && int64_t(m_block1.size()) >= kBmpHeaderBytes + row * rows1)
        std::memcpy(area, m_block1.data() + kBmpHeaderBytes, size_t(row * rows1));
    if (m_det2 && m_m2h > 0 && int64_t(m_block2.size()) >= kBmpHeaderBytes + row * m_m2h)
        std::memcpy(area + row * rows1, m_block2.data() + kBmpHeaderBytes, size_t(row * m_m2h));
    if (CaptionDraws(m_caption)) {
        BlendCaption(m_caption, m_frame.data(), m_W, m_H);
        AdvanceCaption(m_caption);
    } else if (m_caption.motion == kCaptionScroll && m_caption.j < 0) {
        // From -5, five frames go by before j is back at 0.
        ++m_caption.j; // the scrolling caption's pause
    }
    AnimateWaitCursor(m_host, &m_cursor, kCursorFirst, kCursorSecond);
    bool appended;
    // The turn comes after the caption, so the text turns with the picture. The sides change
    // places: 640 by 480 is written as 480 by 640, with rows of 1440 bytes and 921600 bytes in
    // all.
    if (m_job.m_chkRotate90) {
        m_turned.resize(size_t(RowBytes24(m_H) * m_W));
        TurnFrameClockwise(m_W, m_H, m_frame.data(), m_turned.data());
        appended = m_writer->AppendFrame(false, m_H, m_W, m_turned.data(), 24) != kAviFail;
    } else {
        appended = m_writer->AppendFrame(false, m_W, m_H, m_frame.data(), 24) != kAviFail;
    }
    if (!appended) {
        composeFailed();
        return;
    }
    post(&MovieOutputRun::compositeFrame);
}

void MovieOutputRun::compositeFinish() {
    m_framesWritten = m_writer->FrameCount();
    // Also reached when a picture could not be taken from a movie, so the frames made until then
    // still become a movie. With none made, the run fails below.
    const bool finished = m_framesWritten > 0 && m_writer->Finish();
    // The writer and both detectors are let go before the sound is joined, because the join reads
    // m_out as a finished file.
    m_writer.reset();
    m_det1.reset();
    m_det2.reset();
    m_host.SetProgressPos(0);
    m_host.EndWaitCursor();
    closeScratch();
    if (!finished) {
        composeFailed();
        return;
    }
    m_host.ReloadEmptyPreview();
    log(ToQString(u"오디오 준비"));
    if (m_hasSound) {
        trimAndMux(m_out, file("tMid.avi"), &MovieOutputRun::compositeDone);
        return;
    }
    log(ToQString(u" 오디오 없음..."));
    compositeDone();
}

void MovieOutputRun::compositeDone() {
    log(ToQString(u" 동영상 형식 변환 완료"));
    replaceOutput();
}

// Adds two lines to the log before the common failure. With no message given, the user is not
// prompted and the log alone tells of it.
void MovieOutputRun::composeFailed(const QString& message) {
    log(ToQString(u".. 변환 실패 : 관련 코덱 오류 등"));
    log(ToQString(u".. 변환 종료함"));
    fail(message);
}
