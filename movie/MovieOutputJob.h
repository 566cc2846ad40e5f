#pragma once

#include "document/DocumentFrame.h"
#include "movie/Captions.h"
#include "movie/MovieHost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVemoDoc;
class ZuGrim;

// The sound type of a text with nothing after its last '.': no sound. It is the JPEG code
// too, so a picture chosen as the sound is none either.
inline constexpr int kNoSoundType = 0;

// The maker's modes, held in its m_nMode; the numbers are the modes' order on the window.
enum class MovieMode {
    kSlideShow = 1, // pictures with transitions, sound and captions
    kBanners = 2,   // one movie between a top and a bottom banner
    kTwoMovies = 3, // two movies, one above the other
};

// What a chosen picture becomes (AddImages' kind); the two banners are also the `which` of
// the banner path and note.
enum class MovieImageKind {
    kPicture = 0,
    kTopBanner = 1,
    kBottomBanner = 2,
};

// One caption line, its five fields as the maker's caption lists hold them: the text, the
// motion's sign, the start in percent of the movie, the height and the seconds it lasts.
struct MovieCaptionLine {
    std::u16string text;
    std::u16string motion;
    std::u16string time;
    std::u16string height;
    std::u16string duration;
};

// A caption line as the run reads it: the motion of its sign, the numbers as the edits
// read them (ParseEditInt).
struct MovieCaption {
    std::u16string text;
    CaptionMotionKind motion = kCaptionRise;
    int time = 0; // percent of the movie; a negative start never shows
    int height = 0;
    int duration = 0;
};
MovieCaption ReadCaptionLine(const MovieCaptionLine& line);

// A picture of the slide show and the code of the transition shown with it.
struct MovieSlideLine {
    std::u16string image;
    std::u16string transition;
};

// Everything an output run reads from the movie maker, taken once when "무비 출력" is
// pressed so that the run never looks at the window again. Each field is named after the
// maker member it comes from and holds a list's lines in order, an edit's text or number,
// a slider's position or its selection in percent (Start and End), or the check box's
// state. Besides:
//   m_slides                   the lines of m_lstImages, each with its m_lstTransitions line
//   m_nMode                    CDlg_Movie_Maker::m_nMode, a MovieMode
//   m_nRunCounter              CDlg_Movie_Maker::m_nRunCounter, already raised for this run
//   m_nAudioFileType           GetAudioFileType() for m_editAudio (0: no sound)
//   m_captions                 the lines of the five caption lists, in order
//   m_sldTransitionSpeedMax    the range maximum of m_sldTransitionSpeed
//   m_sldMovie1Speed, m_sldMovie2Speed   logged only
//   m_editMovieHeight          the rows of movie 2 in the two-movie mode
// The frame size, the new-picture settings and the text settings are the main frame's
// (MovieOutputHost::Frame()).
struct MovieOutputJob {
    MovieMode m_nMode = MovieMode::kSlideShow;
    int m_nRunCounter = 0;
    std::vector<MovieSlideLine> m_slides;
    std::u16string m_editAudio;
    int m_nAudioFileType = 0;
    std::vector<MovieCaption> m_captions;
    std::u16string m_editTopImage;
    std::u16string m_editBottomImage;
    int m_sldSlideDuration = 20;
    int m_sldTransitionSpeed = 20;
    int m_sldTransitionSpeedMax = 40;
    int m_sldAudioRangeStart = 0;
    int m_sldAudioRangeEnd = 100;
    int m_sldMovie1RangeStart = 0;
    int m_sldMovie1RangeEnd = 100;
    int m_sldMovie2RangeStart = 0;
    int m_sldMovie2RangeEnd = 100;
    int m_sldMovie1Speed = 0;
    int m_sldMovie2Speed = 0;
    std::u16string m_editMovie1;
    std::u16string m_editMovie2;
    int m_editMovieHeight = 0;
    int m_editCaptionHeight = 0;
    bool m_chkRotate90 = false;
    std::u16string m_editOutputName;
};

// The parts of a job that can refuse a run, in the order they are asked.
enum class MovieJobField {
    kOutputName,
    kSoundRange,
    kMovie1Range,
    kMovie2Range,
    kPictures,
    kMovie1,
    kMovie2,
    kSound,
};
// Why one part of a job cannot make a movie, in the words the user is shown.
struct MovieJobRefusal {
    MovieJobField field;
    QString text;
};

// What the output engine needs of the maker and of the main window besides the log, the
// bar and the cursor. The maker implements it; tests use a fake over real documents.
class MovieOutputHost : public MovieHost {
public:
    // The main frame's roles, which the run's scratch documents and its long work reach.
    virtual DocumentFrame Frame() = 0;
    // A new visible document of the picture, also when the editor has that path open
    // (never the user's copy); null when it does not open. The maker opens it for its own
    // work, so it does not enter the recent-file list. decoded, when given, is the file's
    // picture read beforehand (CVemoDoc::DecodePictureFile), which the open takes.
    virtual CVemoDoc* OpenPictureDocument(const std::u16string& path,
                                          std::unique_ptr<ZuGrim> decoded) = 0;
    // OpenPictureDocument with the reading on the frame's long work: decode, when given, runs
    // there and gives the picture read beforehand; opened gets the document, or null, on the
    // window's thread. Here the open runs at once.
    using Decode = std::function<std::unique_ptr<ZuGrim>()>;
    virtual void OpenPictureDocumentAsLongWork(const std::u16string& path, Decode decode,
                                               std::function<void(CVemoDoc*)> opened);
    // A new document of the frame's new-picture settings, in a window that becomes active.
    virtual CVemoDoc* OpenNewDocument() = 0;
    // Closes a document without a question.
    virtual void CloseDocument(CVemoDoc* document) = 0;
    // Asks "[%s] 파일을 저장하시겠습니까?" for a modified document and saves on Yes; false on
    // Cancel or a failed save.
    virtual bool SaveModified(CVemoDoc* document) = 0;
    // The document of the active child window, or null.
    virtual CVemoDoc* ActiveDocument() = 0;
    // The text of the document's text layer nearest the current one (FindNearestTextLayer),
    // empty when there is none.
    virtual std::u16string NearestLayerText(CVemoDoc* document) = 0;
    // The scratch document's small window at the bottom-left of the MDI area.
    virtual void PlaceScratchWindow(CVemoDoc* document) = 0;
    virtual void SetMainWindowTitle(const QString& title) = 0;
    // Empties the preview (reloading no movie), so that no working file is held open.
    virtual void ReloadEmptyPreview() = 0;
    // The banner path edits (which: a banner's MovieImageKind) and the note labels under them.
    virtual void SetBannerPath(MovieImageKind which, const std::u16string& path) = 0;
    virtual void SetBannerNote(MovieImageKind which, const std::u16string& text) = 0;
    // AddImages (kind, no dialog, path) of the picture chooser.
    virtual void AddImages(MovieImageKind kind, const std::u16string& path) = 0;
    // "무비 출력" and the inputs off while a run works, on again afterwards.
    virtual void SetRunning(bool running) = 0;
    // The player's stop and play (MovieMakerId::kStop, kPlay) of the finished movie.
    virtual void OnStop() = 0;
    virtual void OnPlay(const std::u16string& movie) = 0;
};

// Where the frames of a run go: the AVI writer, or a counting sink in the tests.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // One W x H frame of 24-bit bottom-up rows; false when the append failed.
    virtual bool AppendFrame(bool allowTurn, int width, int height, const uint8_t* bits) = 0;
};
