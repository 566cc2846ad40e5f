#pragma once

#include "document/DocumentManager.h"
#include "document/VemoDoc.h"
#include "shell/CommandTarget.h"
#include "shell/qt/FrameParts.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CChildFrame;
class CMainFrame;
class DocumentView;
class QMdiArea;

// Makes and keeps the documents with their child frames and views, finds an open document
// by its path, and closes them. The view comes from a factory so that any canvas view
// plugs in. The manager owns the documents, a child frame owns its view, and a document
// lives as long as any of its windows: a closed document whose windows wait for their
// deferred deletion stays until the last of them is gone.
class CDocManager : public DocumentManager {
public:
    // The document's own link of the command route.
    using TargetFactory = std::function<std::unique_ptr<CommandTarget>(CVemoDoc&)>;

    CDocManager(CMainFrame& frame, QMdiArea& area, ViewFactory views);
    ~CDocManager();
    CDocManager(const CDocManager&) = delete;
    CDocManager& operator=(const CDocManager&) = delete;

    void SetDocumentTargetFactory(TargetFactory factory) { m_targets = std::move(factory); }

    // Opens path in a new child window, or activates the window of the document already
    // open under that path. Null when the document could not open it (it has said why).
    CVemoDoc* OpenDocumentFile(const std::u16string& path);
    // Opens path in a new document and window even when it is open already, so the caller
    // can work on its own copy and close it without touching the user's. The options go to
    // the document's open as they are. A file opened for a window's own work (addToRecent
    // false) stays out of the recent-file list.
    CVemoDoc* OpenNewDocumentFile(const std::u16string& path, OpenOptions options = {},
                                  bool addToRecent = true);
    // OpenDocumentFile whose reading and history step run as the frame's long work, after any
    // work under way; opened, when given, hears of the document or of null once the open has
    // ended.
    void OpenDocumentFileAsLongWork(const std::u16string& path,
                                    std::function<void(CVemoDoc*)> opened = {});
    // Reads the picture on the worker; null leaves the reading to the open.
    using Decode = std::function<std::unique_ptr<ZuGrim>(ProgressSink*)>;
    // OpenNewDocumentFile as OpenDocumentFileAsLongWork opens: a new document also of a path
    // already open, its picture read by decode when given.
    void OpenNewDocumentFileAsLongWork(const std::u16string& path, OpenOptions options,
                                       Decode decode, bool addToRecent,
                                       std::function<void(CVemoDoc*)> opened);
    // An empty document of the frame's new-picture size, depth and mode.
    CVemoDoc* OpenNewDocument() override;
    // The application's picture counter, through m_takeImageNumber (1 without one).
    int TakeImageNumber() override { return m_takeImageNumber ? m_takeImageNumber() : 1; }
    // One more window on the document (Cmd::kWindowNew).
    CChildFrame* NewWindow(CVemoDoc& doc);
    // Every window of the document shows its current title.
    void RefreshTitles(const CVemoDoc& doc);
    CMainFrame& Frame() const { return m_frame; }
    // Every view shows the picture it shows now until let go (a long work changes them).
    void HoldPictures(bool hold);
    // Closes the document's windows and the document, without a question.
    void CloseDocument(CVemoDoc& doc);
    // The document's save question (CVemoDoc::SaveModified): true when it may close.
    bool SaveModified(CVemoDoc& doc);
    // The same question with Yes's save run as the frame's long work: kMayClose or kKeepOpen
    // at once, or kSaving, after which then hears, once the window has let go of the work,
    // whether the document may close (false when it has gone meanwhile).
    CVemoDoc::SaveAnswer SaveModifiedAsLongWork(CVemoDoc& doc,
                                                std::function<void(bool mayClose)> then);
    // Asks each document in turn, as closing all and quitting do, and only once all are
    // answered closes those that may close; each Yes's save runs as the frame's long work
    // before the next is asked, and a failed save keeps that one open. A Cancel, or a save
    // dialog left without a name, ends it there with every document still open. True when
    // every document was answered at once; else then hears, at the end, whether none is left
    // open. Asked again before the end, it joins the one under way and then hears the same.
    bool CloseAllAsLongWork(std::function<void(bool allClosed)> then);

    std::vector<CVemoDoc*> Documents() const;
    CVemoDoc* FindDocument(const std::u16string& path) const;
    CChildFrame* ActiveChild() const;
    std::vector<CChildFrame*> Children(const CVemoDoc& doc) const;
    CommandTarget* DocumentTarget(CVemoDoc& doc) const;

    // Called after a file opened, for the recent-file list.
    std::function<void(const std::u16string&)> m_onFileOpened;
    // Called when the last document has closed.
    std::function<void()> m_onLastDocumentClosed;
    // Gives the next picture number and counts on.
    std::function<int()> m_takeImageNumber;

    // Told about every document the moment it starts to close (also when the manager goes),
    // while it is whole, so that work that holds it can let go. Listeners stay as long as the
    // manager: one that may go first guards itself.
    using ClosingListener = std::function<void(CVemoDoc&)>;
    void AddClosingListener(ClosingListener listener);

    // The child frame's close: the last window of a document asks the save question.
    bool CanCloseChild(CChildFrame& child);
    void OnChildClosed(CChildFrame& child);
    // The child frame's destructor, after its view has gone.
    void OnChildDestroyed(CChildFrame& child);

private:
    struct Entry {
        std::unique_ptr<CVemoDoc> doc;
        std::unique_ptr<CommandTarget> target;
        std::vector<CChildFrame*> children;
    };
    Entry* find(const CVemoDoc& doc) const;
    CChildFrame* makeChild(Entry& entry);
    // The open of a new document of full as the frame's long work.
    void readAsLongWork(const std::u16string& full, OpenOptions options, Decode decode,
                        bool addToRecent, std::function<void(CVemoDoc*)> opened);
    // After a picture came into the entry's new window: the manager keeps the document, the
    // window takes its place at the front, and the layer panel comes up when it is hidden
    // while the movie maker is too. The document, which the manager now owns.
    CVemoDoc* keepOpened(std::unique_ptr<Entry> entry, CChildFrame& child);
    // Places a window whose view has fitted it to its picture: one title bar down and right
    // of the window in front, or at the corner when it would leave the workspace there, and
    // then inside the workspace.
    void placeNewChild(CChildFrame& child);
    void activate(CChildFrame* child);
    void refreshTitles(Entry& entry);
    // Deletes the entry's windows without hearing of them (a failed open, the manager's end).
    void deleteChildren(Entry& entry);

    CMainFrame& m_frame;
    QMdiArea& m_area;
    ViewFactory m_views;
    TargetFactory m_targets;
    std::vector<std::unique_ptr<Entry>> m_entries;
    // Closed documents whose windows are still waiting to be deleted.
    std::vector<std::unique_ptr<Entry>> m_closing;
    std::vector<ClosingListener> m_closingListeners;
    void tellClosing(CVemoDoc& doc);
    // A close of all under way: the documents to ask, those answered so that they may close,
    // who began it and hears of an end after a save, and who asked again meanwhile.
    struct CloseTurn {
        std::vector<CVemoDoc*> docs;
        std::vector<CVemoDoc*> closing;
        std::function<void(bool)> then;
        std::vector<std::function<void(bool)>> joined;
    };
    std::shared_ptr<CloseTurn> m_pCloseTurn;
    // Asks from the document at from on; true when the turn ended without waiting for a save.
    bool closeInTurn(const std::shared_ptr<CloseTurn>& turn, size_t from);
    // Closes what was answered unless cancelled, and tells those who joined: the turn is over.
    void endCloseTurn(const std::shared_ptr<CloseTurn>& turn, bool cancelled);
};
