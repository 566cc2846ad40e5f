/*
 * Fakes the host that the movie machinery talks to, so a test can run it without the maker's
 * window and then read what it asked for. The template records log, progress, cursor and messages
 * for any host interface, and it is its own prompter, so a question is answered at once from the
 * answer field. FakeOutputHost adds real documents on a fake frame, each paired with one fake
 * view, and records the rest as counters and lists. Tests steer it through its public fields,
 * which should be set before the call they are meant to affect.
 */
#pragma once

#include "DocumentFakes.h"

#include "movie/MovieHost.h"
#include "movie/MovieOutputJob.h"
#include "platform/Prompter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The movie maker as the movie machinery sees it, recorded: the log, the bar, the label,
// the cursor and the messages. Base is MovieHost or an interface built on it.
template <class Base> class RecordingMovieHost : public Base, public Prompter {
public:
    bool IsRotateChecked() const override { return rotate; }
    void ClearLog() override { ++logClears; }
    Prompter& GetPrompter() override { return *this; }
    void DownloadCodec() override { ++downloads; }
    // Asks the real check in Base unless noCompressor is set, so by default the result depends on
    // the compressors of the machine.
    bool HasCompressor(uint32_t codec) const override {
        return !noCompressor && Base::HasCompressor(codec);
    }
    // Returns without waiting for anybody. The buttons are ignored, so answer must be one that
    // makes sense for the question asked.
    Answer ShowMessage(std::u16string_view text, Buttons) override {
        messages.emplace_back(text);
        return answer;
    }
    // The line is stored before the callback runs, so the callback finds it in log already. This
    // lets a test step in at a chosen point of a running job; SetProgressLabel works the same way.
    void AppendLog(const QString& line) override {
        log << line;
        if (onLog) onLog(line);
    }
    void SetProgressPos(int position) override { positions.push_back(position); }
    void SetProgressLabel(const QString& text) override {
        labels << text;
        if (onLabel) onLabel(text);
    }
    void SetWaitCursor(int number) override { cursors.push_back(number); }
    void EndWaitCursor() override { ++cursorEnds; }

    bool rotate = false;
    bool noCompressor = false; // the machine lacks every compressor
    Answer answer = kAnswerOk;
    int logClears = 0;
    int downloads = 0;
    int cursorEnds = 0;
    std::vector<std::u16string> messages;
    QStringList log;
    std::vector<int> positions;
    QStringList labels;
    std::vector<int> cursors;
    std::function<void(const QString&)> onLabel;
    std::function<void(const QString&)> onLog;
};

// The maker and the main window over real documents of a fake frame.
class FakeOutputHost : public RecordingMovieHost<MovieOutputHost> {
public:
    DocumentFrame Frame() override { return frame.DocumentRoles(); }
    // Returns null when the document cannot be opened; it is then freed here, and neither opened
    // nor docs shows it. The caller does not own the result, which lives until CloseDocument or
    // the end of the host.
    CVemoDoc* OpenPictureDocument(const std::u16string& path,
                                  std::unique_ptr<ZuGrim> decoded) override {
        auto doc = std::make_unique<CVemoDoc>(frame.DocumentRoles());
        // As the maker opens its pictures.
        OpenOptions options{.withoutHistory = !openWithHistory};
        if (decoded) ++decodedPictures;
        // When takeDecoded is off, the decoded picture is dropped at return and the document has
        // only the path to read from. It has been counted in decodedPictures either way.
        if (takeDecoded) options.decoded = std::move(decoded);
        if (!doc->OnOpenDocument(path, std::move(options))) return nullptr;
        doc->SetPathName(path);
        opened.push_back(path);
        return keep(std::move(doc));
    }
    CVemoDoc* OpenNewDocument() override {
        auto doc = std::make_unique<CVemoDoc>(frame.DocumentRoles());
        // With refuseNew set the document is not even asked to start, which imitates a failure to
        // create one.
        if (refuseNew || !doc->OnNewDocument()) return nullptr;
        return keep(std::move(doc));
    }
    // Counts every call, even for a document that is not found here, so closes can be higher than
    // the number of documents removed.
    void CloseDocument(CVemoDoc* document) override {
        ++closes;
        for (auto it = docs.begin(); it != docs.end(); ++it)
            if (it->get() == document) {
                // The frame must let go of the view before it is destroyed below. No other view
                // becomes active in its place.
                if (frame.activeView && frame.activeView->GetDocument() == document)
                    frame.activeView = nullptr;
                // View and document have the same index. The view goes first, while the document
                // it points to still exists.
                views.erase(views.begin() + (it - docs.begin()));
                docs.erase(it);
                // The erase has made the iterator invalid, so the loop must not go on.
                return;
            }
    }
    // Gives the prepared answer for any document and saves nothing.
    bool SaveModified(CVemoDoc*) override {
        ++saveQuestions;
        return saveAnswer;
    }
    CVemoDoc* ActiveDocument() override { return frame.GetActiveVemoDoc(); }
    std::u16string NearestLayerText(CVemoDoc*) override { return nearestText; }
    void PlaceScratchWindow(CVemoDoc*) override { ++scratchPlaced; }
    void SetMainWindowTitle(const QString& title) override { mainTitle = title; }
    void ReloadEmptyPreview() override { ++previewReloads; }
    // Keeps the last path for each kind; earlier ones are overwritten, unlike the lists, which
    // hold the whole sequence.
    void SetBannerPath(MovieImageKind which, const std::u16string& path) override {
        bannerPath[which] = path;
    }
    void SetBannerNote(MovieImageKind which, const std::u16string& text) override {
        bannerNote[which] = text;
    }
    void AddImages(MovieImageKind kind, const std::u16string& path) override {
        added.push_back({kind, path});
    }
    void SetRunning(bool on) override { running.push_back(on); }
    void OnStop() override { ++stops; }
    void OnPlay(const std::u16string& movie) override { played.push_back(movie); }

    // Takes over the document, gives it a view and makes that view active, so the newest document
    // is the active one. Both lists grow together, which CloseDocument relies on to find the view
    // by index.
    CVemoDoc* keep(std::unique_ptr<CVemoDoc> doc) {
        views.push_back(std::make_unique<FakeView>(doc.get()));
        doc->AddView(views.back().get());
        frame.activeView = views.back().get();
        docs.push_back(std::move(doc));
        return docs.back().get();
    }

    // Declared first and so destroyed last: the documents are built on its roles and must not
    // outlive it.
    FakeFrame frame;
    std::vector<std::unique_ptr<FakeView>> views;
    std::vector<std::unique_ptr<CVemoDoc>> docs;
    bool refuseNew = false;
    bool openWithHistory = false; // the user's open, for comparing with it
    bool takeDecoded = true;      // false: every picture is read from its file at the open
    int decodedPictures = 0;      // pictures handed over already read
    bool saveAnswer = true;
    int closes = 0;
    int saveQuestions = 0;
    int scratchPlaced = 0;
    int previewReloads = 0;
    int stops = 0;
    QString mainTitle;
    std::u16string nearestText;
    std::map<MovieImageKind, std::u16string> bannerPath;
    std::map<MovieImageKind, std::u16string> bannerNote;
    std::vector<std::u16string> opened;
    std::vector<std::pair<MovieImageKind, std::u16string>> added;
    // Holds each change in order, so a test can see that a run was switched on and off again, not
    // just the final state.
    std::vector<bool> running;
    std::vector<std::u16string> played;
};
