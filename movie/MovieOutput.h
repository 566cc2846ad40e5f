#pragma once

#include "movie/Captions.h"
#include "movie/MovieOutputJob.h"
#include "movie/SlideTransitions.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAviWriter;
class CVemoDoc;
class GraphRun;
class MediaDetector;
class ZuGrim;

// ---- The compose steps, on whole frames (W x H, 24-bit bottom-up rows of rowW bytes)

// The slide: previous, with from the bottom up bottomH rows of the bottom banner, at most
// H - topH - bottomH rows of the picture and topH rows of the top banner. False, with work
// untouched, when the banners leave no picture rows.
bool ComposeSlide(uint8_t* work, const uint8_t* previous, int W, int H, const uint8_t* bottom,
                  int bottomH, const uint8_t* picture, int pictureRows, const uint8_t* top,
                  int topH);
// The composite's white canvas with the banners; false when they leave no rows between them.
bool BuildBannerCanvas(std::vector<uint8_t>& canvas, int W, int H, const uint8_t* top, int topH,
                       const uint8_t* bottom, int bottomH);
// Movie 2's rows in mode 3, clamped to the area between the banners.
int ClampMovie2Rows(int requested, int areaH);
// The progress percent of a composite: 0 while the total is 0.
int CompositePercent(double elapsed, double total);

// Why the job cannot make a movie, found before any work: no output name, an output the
// folder cannot take, an empty or reversed range of the sound or of a movie that is used,
// or inputs that cannot be read. The first part that refuses, in MovieJobField order;
// nothing when the run may start.
std::optional<MovieJobRefusal> MovieOutputRefusal(const MovieOutputJob& job);
// The refusal's text; empty when the run may start.
QString MovieOutputProblem(const MovieOutputJob& job);
// The slide show's pictures that cannot be read as files (missing, empty or not readable),
// by their line, with the sentence that names each. The run leaves them out.
struct UnreadablePicture {
    size_t index;
    QString reason;
};
std::vector<UnreadablePicture> UnreadablePictures(const MovieOutputJob& job);

// One press of "무비 출력" (MovieMakerId::kMakeMovie): the slide show or the composite,
// the sound converted, cut and joined, the captions, and the finished movie put over the
// output name, all as steps on the event loop (one picture or one frame per step; the
// conversions and the mux on the graph runner's worker). A failure at any stage logs
// " 출력 변환 실패 " and leaves the output file as it was. Destroying the run cancels it:
// the worker is joined, the documents it opened close and its folder goes.
class MovieOutputRun : public QObject {
    Q_OBJECT
public:
    // Called once at the end (not when the run is destroyed first); it may be called from
    // inside a runner's callback, so it releases the run with deleteLater, not delete.
    using Done = std::function<void(bool)>;

    MovieOutputRun(MovieOutputHost& host, MovieOutputJob job, Done done, QObject* parent = nullptr);
    ~MovieOutputRun() override;

    // Starts on the next turn of the event loop; false, with the reason shown and logged,
    // when the job cannot make a movie (MovieOutputProblem) or the run folder cannot be made.
    // Pictures that cannot be read are named first, with the question whether to go on
    // without them (false on Cancel); the end of the run names every picture left out.
    bool Start();
    // The maker tells the run when a document closes: the scratch document's end fails it.
    void OnDocumentClosing(CVemoDoc* document);

    // The run's folder ("movie/run-<m_nRunCounter>/" of the temporary folder).
    const std::string& Folder() const { return m_folder; }
    // Frames written to the last movie (the slide show, or the composite).
    int FramesWritten() const { return m_framesWritten; }

private:
    struct Banner {
        std::vector<uint8_t> bits;
        int width = 0;
        int height = 0;
    };

    void post(void (MovieOutputRun::*stage)());
    // work on the frame's long work, then then(made) on the window's thread while the run
    // goes on.
    void runPart(std::function<bool()> work, std::function<void(bool)> then);
    // then, for the end of a long work, called while the run goes on (not once it has
    // ended or gone).
    std::function<void(bool)> whileRunning(std::function<void(bool)> then);
    void fail(const QString& message = {});
    void finish(bool ok);
    std::string file(const char* name) const;
    void log(const QString& line);
    bool bannerRowsFit();

    // Sound, shared by both ways.
    void prepareSound(void (MovieOutputRun::*next)());
    void trimAndMux(const std::string& video, const std::string& output,
                    void (MovieOutputRun::*next)());
    void replaceOutput();

    // The slide show.
    void slideBegin();
    void slideOpenWriter();
    void slideBannersRead();
    void slidePicture();
    void readAhead(size_t picture);
    void slideOpened(CVemoDoc* doc);
    void slideResize();
    void saveCopy(const std::u16string& name, void (MovieOutputRun::*next)());
    void slideCompose();
    void slideComposed();
    void slideTransitionStep();
    void slideHoldBegin();
    void slideHoldStep();
    void slideFinish();
    void slideAfterMux();

    // The composite (and the slide show's caption pass, in mode 1).
    void compositeBegin();
    void compositeBottomBanner();
    void compositeBannersRead();
    void compositeMovies();
    void compositeMovie1();
    void compositeMovie2();
    void compositeOpen();
    void compositeFrame();
    void compositeFinish();
    void compositeDone();
    // The composition failed: its two log lines, then the run's failure.
    void composeFailed(const QString& message = {});

    // The banner as W x H rows read from the picture file at path.
    void readBanner(Banner& banner, const std::u16string& path) const;
    void loadBannerThroughDocument(Banner& banner, const std::u16string& path, const char* copyName,
                                   void (MovieOutputRun::*next)());
    // The banner file of the edit, or its variant for the frame widths that have one.
    std::u16string bannerPath(const std::u16string& edit, const char* stem) const;
    void closeScratch();

    MovieOutputHost& m_host;
    MovieOutputJob m_job;
    Done m_done;
    bool m_running = false;
    bool m_finished = false;
    std::string m_folder;
    int m_W = 0, m_H = 0;
    int m_framesWritten = 0;

    // Sound.
    bool m_hasSound = false;
    bool m_hasCaptions = false;
    std::string m_sound;
    void (MovieOutputRun::*m_afterSound)() = nullptr;
    void (MovieOutputRun::*m_afterMux)() = nullptr;
    QPointer<GraphRun> m_graph;

    // The writer of the movie being made.
    std::unique_ptr<CAviWriter> m_writer;
    std::string m_out;
    std::string m_out2;
    Banner m_top, m_bottom;

    // Slide show: one frame per turn of the event loop.
    size_t m_picture = 0;
    std::vector<size_t> m_skipped;         // lines named unreadable before the run
    std::vector<std::u16string> m_leftOut; // every picture left out
    bool m_leftOutInRun = false;           // some only showed while the movie was made
    int m_slideFrames = 0;                 // the frames of the finished slide show
    size_t m_slideIndex = 0;
    std::future<std::unique_ptr<ZuGrim>> m_nextPicture; // picture m_picture, read on a worker
    size_t m_pictureInWork = 0;                         // the picture whose parts are under way
    CVemoDoc* m_workDoc = nullptr; // its document (or a banner's), from its open to its close
    int m_mh = 0;                  // its rows in the slide
    std::future<void> m_partEnded; // ready once the last part's work has ended
    std::vector<uint8_t> m_previous, m_current, m_work;
    TransitionFrame m_geometry;
    std::u16string m_zoom;
    std::vector<std::pair<std::u16string, float>> m_pendingTransitions;
    std::unique_ptr<TransitionFrames> m_transition;
    int m_transitionCursor = 0;
    int m_hold = 0, m_held = 0;

    // Composite.
    bool m_captionPass = false;
    std::string m_movie1, m_movie2;
    std::unique_ptr<MediaDetector> m_det1, m_det2;
    std::vector<uint8_t> m_canvas, m_frame, m_turned, m_block1, m_block2;
    double m_start1 = 0, m_end1 = 0, m_start2 = 0, m_end2 = 0;
    double m_t1 = 0, m_t2 = 0, m_elapsed = 0, m_total = 0;
    double m_step = 0;     // movie time from one output frame to the next
    int m_frameLimit = -1; // the caption pass writes as many frames as the slide show had
    int m_k = 0;
    int m_areaH = 0, m_m2h = 0;
    int m_cursor = 0;
    CaptionSchedule m_schedule;
    CaptionState m_caption;
    CVemoDoc* m_scratch = nullptr;
    int m_captionY = 0;
};
