/*
 * Keeps the open documents, each in an entry with its command target and its windows, and carries
 * them from opening to closing. An opening path builds an entry with a document and a window,
 * reads the picture, and hands the entry to keepOpened, which lists it and shows the window. Long
 * reads and saves run through the frame and go on in callbacks, so documents are looked up again
 * after a wait. Closing moves an entry to a second list until Qt has destroyed its windows,
 * because a document must outlive the views that show it.
 */
#include "shell/qt/DocManager.h"

#include "document/DocumentView.h"
#include "document/LayerPanel.h"
#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "shell/qt/ChildFrame.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MovieMakerWindow.h"
#include "shell/qt/VemoView.h"

#include <QFileInfo>
#include <QMdiArea>
#include <QStyle>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Used for a side that the frame gives as zero or less.
constexpr int kDefaultChildWidth = 400;
constexpr int kDefaultChildHeight = 300;

// Paths are compared as the files they name.
QString samePathKey(const std::u16string& path) {
    const QFileInfo info(ToQString(path));
    // The canonical path resolves links and dots, so two spellings of one file give the same key.
    // It is empty for a file that doesn't exist, and the absolute path is compared instead.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

CDocManager::CDocManager(CMainFrame& frame, QMdiArea& area, ViewFactory views)
    : m_frame(frame), m_area(area), m_views(std::move(views)) {}

CDocManager::~CDocManager() {
    // A listener may close documents itself: tell only those still open.
    for (CVemoDoc* doc : Documents())
        if (find(*doc)) tellClosing(*doc);
    // The windows go first, each with its view, while the documents they show stand.
    for (auto* list : {&m_entries, &m_closing})
        for (auto& entry : *list)
            deleteChildren(*entry);
    m_entries.clear();
    m_closing.clear();
}

void CDocManager::deleteChildren(Entry& entry) {
    // The entry's list is emptied before the first delete, so nothing that looks into the entry
    // during a window's destruction finds a window that is half gone.
    const std::vector<CChildFrame*> children = std::exchange(entry.children, {});
    for (CChildFrame* child : children) {
        child->ForgetManager();
        delete child;
    }
}

// Looks among the open entries only. A document waiting in m_closing counts as gone, and many
// callers use this as their test for whether a document is still open.
CDocManager::Entry* CDocManager::find(const CVemoDoc& doc) const {
    for (const auto& entry : m_entries)
        if (entry->doc.get() == &doc) return entry.get();
    return nullptr;
}

std::vector<CVemoDoc*> CDocManager::Documents() const {
    std::vector<CVemoDoc*> documents;
    for (const auto& entry : m_entries)
        documents.push_back(entry->doc.get());
    return documents;
}

CVemoDoc* CDocManager::FindDocument(const std::u16string& path) const {
    // Untitled documents have an empty path as well; they are left out here and in the loop, so
    // one is never taken for a file.
    if (path.empty()) return nullptr;
    const QString key = samePathKey(path);
    for (const auto& entry : m_entries)
        if (!entry->doc->GetPathName().empty() && samePathKey(entry->doc->GetPathName()) == key)
            return entry->doc.get();
    return nullptr;
}

// Windows already closed but not yet destroyed are left out. The rest keep the order in which they
// were made.
std::vector<CChildFrame*> CDocManager::Children(const CVemoDoc& doc) const {
    std::vector<CChildFrame*> live;
    if (Entry* entry = find(doc))
        for (CChildFrame* child : entry->children)
            if (!child->m_bClosed) live.push_back(child);
    return live;
}

CChildFrame* CDocManager::ActiveChild() const {
    // Qt keeps a current subwindow even while the application is inactive, when activeSubWindow
    // would give null.
    auto* child = qobject_cast<CChildFrame*>(m_area.currentSubWindow());
    if (child && !child->m_bClosed) return child;
    return nullptr;
}

CommandTarget* CDocManager::DocumentTarget(CVemoDoc& doc) const {
    Entry* entry = find(doc);
    return entry ? entry->target.get() : nullptr;
}

// Makes a window and its view but doesn't show them: placeNewChild and activate do that once the
// document is ready. The entry need not be listed yet, so a failed opening can drop it quietly.
CChildFrame* CDocManager::makeChild(Entry& entry) {
    const int width = m_frame.m_nNewWidth > 0 ? m_frame.m_nNewWidth : kDefaultChildWidth;
    const int height = m_frame.m_nNewHeight > 0 ? m_frame.m_nNewHeight : kDefaultChildHeight;
    auto* child =
        new CChildFrame(*this, *entry.doc, width, height, ToQString(m_frame.m_strChildTitle));
    QWidget* view = m_views(m_frame, *entry.doc, child);
    child->setWidget(view);
    // The factory may return a widget that isn't a document view; such a one is shown but not
    // registered with the document.
    if (auto* documentView = dynamic_cast<DocumentView*>(view)) entry.doc->AddView(documentView);
    m_area.addSubWindow(child);
    // The workspace places a window by the size it has before its view fits it to the
    // picture, and puts one wider than the workspace off its left edge. It starts at the
    // corner instead, so the fit has the whole workspace, and is placed once it has its size.
    if (m_area.isVisible()) child->move(0, 0);
    entry.children.push_back(child);
    return child;
}

// Puts the window one title bar's height right of and below the frontmost normal window. With that
// one at 30, 30 and a step of 24, it goes to 54, 54. Where it wouldn't fit there whole, it starts
// at the corner.
void CDocManager::placeNewChild(CChildFrame& child) {
    if (!m_area.isVisible() || child.isMinimized() || child.isMaximized()) return;
    const QRect room = m_area.viewport()->rect();
    const int step = child.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &child);
    QPoint place = room.topLeft();
    const QList<QMdiSubWindow*> stack = m_area.subWindowList(QMdiArea::StackingOrder);
    // The stacking order runs from back to front, so the walk starts at its end.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        const QMdiSubWindow* front = *it;
        if (front == &child || !front->isVisible() || front->isMinimized() || front->isMaximized())
            continue;
        place = front->pos() + QPoint(step, step);
        break;
    }
    if (!room.contains(QRect(place, child.size()))) place = room.topLeft();
    child.move(place);
    child.KeepInside(room);
}

void CDocManager::activate(CChildFrame* child) {
    child->show();
    m_area.setActiveSubWindow(child);
    // The focus comes last, because activating the window moves it too.
    if (QWidget* view = child->GetViewWidget()) view->setFocus();
}

void CDocManager::refreshTitles(Entry& entry) {
    std::vector<CChildFrame*> live;
    for (CChildFrame* child : entry.children)
        if (!child->m_bClosed) live.push_back(child);
    // A single window gets the number 0, two or more count from 1. So when one of two closes, the
    // other goes from a number back to 0.
    for (size_t i = 0; i < live.size(); ++i)
        live[i]->RefreshTitle(live.size() > 1 ? int(i + 1) : 0);
}

void CDocManager::HoldPictures(bool hold) {
    for (const auto& entry : m_entries)
        for (CChildFrame* child : entry->children)
            if (auto* view = qobject_cast<CVemoView*>(child->GetViewWidget()))
                view->HoldPicture(hold);
}

void CDocManager::RefreshTitles(const CVemoDoc& doc) {
    if (Entry* entry = find(doc)) refreshTitles(*entry);
}

// A file that is open already isn't read again; its first window comes to the front.
CVemoDoc* CDocManager::OpenDocumentFile(const std::u16string& path) {
    if (CVemoDoc* open = FindDocument(path)) {
        if (Entry* entry = find(*open); entry && !entry->children.empty())
            activate(Children(*open).front());
        return open;
    }
    return OpenNewDocumentFile(path);
}

void CDocManager::OpenDocumentFileAsLongWork(const std::u16string& path,
                                             std::function<void(CVemoDoc*)> opened) {
    m_frame.AfterLongWork([this, path, opened = std::move(opened)] {
        // The lookup waits until the running work is over, since that work may be opening the same
        // file.
        const std::u16string full = ToU16String(QFileInfo(ToQString(path)).absoluteFilePath());
        if (FindDocument(full)) {
            CVemoDoc* doc = OpenDocumentFile(full);
            if (opened) opened(doc);
            return;
        }
        readAsLongWork(
            full, {},
            [full](ProgressSink* progress) { return CVemoDoc::DecodePictureFile(full, progress); },
            true, opened);
    });
}

void CDocManager::OpenNewDocumentFileAsLongWork(const std::u16string& path, OpenOptions options,
                                                Decode decode, bool addToRecent,
                                                std::function<void(CVemoDoc*)> opened) {
    // The options sit behind a shared pointer so that the lambda can be copied while they are
    // still moved rather than copied. The move empties them, so the lambda serves for one run.
    auto held = std::make_shared<OpenOptions>(std::move(options));
    m_frame.AfterLongWork([this, path, held, decode, addToRecent, opened] {
        const std::u16string full = ToU16String(QFileInfo(ToQString(path)).absoluteFilePath());
        readAsLongWork(full, std::move(*held), decode, addToRecent, opened);
    });
}

void CDocManager::readAsLongWork(const std::u16string& full, OpenOptions options, Decode decode,
                                 bool addToRecent, std::function<void(CVemoDoc*)> opened) {
    // The document reads its file on the worker before any window shows it; its window
    // is made when the reading has ended, and shown once the step is written too.
    struct Reading {
        explicit Reading(CDocManager& manager) : manager(manager) {}
        // A work dropped unfinished (the frame going) takes the window made for it along.
        ~Reading() {
            // The entry is null once keepOpened has taken it, and then the window stays.
            if (entry) manager.deleteChildren(*entry);
        }
        CDocManager& manager;
        std::unique_ptr<Entry> entry;
        OpenOptions options;
        std::u16string failure;
    };
    auto reading = std::make_shared<Reading>(*this);
    reading->entry = std::make_unique<Entry>();
    reading->entry->doc = std::make_unique<CVemoDoc>(m_frame.DocumentRoles());
    reading->options = std::move(options);
    // The plain pointer stays right when the entry is moved later: moving a unique_ptr doesn't
    // move the document.
    CVemoDoc* doc = reading->entry->doc.get();
    m_frame.RunLongWork(
        [reading, doc, full, decode](ProgressSink* progress) {
            // Runs as part of the work, so it touches the document and the options but no window.
            // A decoder's result reaches the document through the options.
            if (decode) reading->options.decoded = decode(progress);
            return doc->ReadPictureFile(full, reading->options, reading->failure);
        },
        [this, reading, doc, full, addToRecent, opened](bool read) {
            // After a failed read there is no window, and the pointer is used below only when the
            // opening has finished well.
            CChildFrame* child = read ? makeChild(*reading->entry) : nullptr;
            doc->EndPictureOpenAsLongWork(
                read, reading->failure, reading->options,
                [this, reading, doc, child, full, addToRecent, opened](bool finished) {
                    if (!finished) {
                        deleteChildren(*reading->entry);
                        if (opened) opened(nullptr);
                        return;
                    }
                    // The path is set before the entry is listed, so FindDocument matches the file
                    // from the first moment.
                    doc->SetPathName(full);
                    keepOpened(std::move(reading->entry), *child);
                    if (addToRecent && m_onFileOpened) m_onFileOpened(full);
                    if (opened) opened(doc);
                });
        });
}

CVemoDoc* CDocManager::OpenNewDocumentFile(const std::u16string& path, OpenOptions options,
                                           bool addToRecent) {
    auto entry = std::make_unique<Entry>();
    entry->doc = std::make_unique<CVemoDoc>(m_frame.DocumentRoles());
    // The view exists while the document reads its file, as the document expects.
    CChildFrame* child = makeChild(*entry);
    const std::u16string full = ToU16String(QFileInfo(ToQString(path)).absoluteFilePath());
    if (!entry->doc->OnOpenDocument(full, std::move(options))) {
        // The windows go here, before the entry leaves scope and takes the document with it.
        deleteChildren(*entry);
        return nullptr;
    }
    entry->doc->SetPathName(full);
    CVemoDoc* doc = keepOpened(std::move(entry), *child);
    if (addToRecent && m_onFileOpened) m_onFileOpened(full);
    return doc;
}

CVemoDoc* CDocManager::OpenNewDocument() {
    auto entry = std::make_unique<Entry>();
    entry->doc = std::make_unique<CVemoDoc>(m_frame.DocumentRoles());
    CChildFrame* child = makeChild(*entry);
    if (!entry->doc->OnNewDocument()) {
        deleteChildren(*entry);
        return nullptr;
    }
    return keepOpened(std::move(entry), *child);
}

// Takes over a document that opened well. The command target is made before the entry is listed,
// and the titles are counted after it.
CVemoDoc* CDocManager::keepOpened(std::unique_ptr<Entry> entry, CChildFrame& child) {
    if (m_targets) entry->target = m_targets(*entry->doc);
    CVemoDoc* doc = entry->doc.get();
    m_entries.push_back(std::move(entry));
    refreshTitles(*m_entries.back());
    placeNewChild(child);
    activate(&child);
    MovieMakerWindow* movieMaker = m_frame.GetMovieMaker();
    LayerPanel* panel = m_frame.GetLayerPanel();
    // Opens the layer panel with the document, but only when both the movie maker and the panel
    // exist and neither is visible.
    if (movieMaker && !movieMaker->IsWindowVisible() && panel && !panel->IsVisible())
        m_frame.OnViewLayerPanel();
    return doc;
}

CChildFrame* CDocManager::NewWindow(CVemoDoc& doc) {
    Entry* entry = find(doc);
    if (!entry) return nullptr;
    CChildFrame* child = makeChild(*entry);
    refreshTitles(*entry);
    placeNewChild(*child);
    activate(child);
    return child;
}

bool CDocManager::SaveModified(CVemoDoc& doc) {
    return doc.SaveModified();
}

CVemoDoc::SaveAnswer CDocManager::SaveModifiedAsLongWork(CVemoDoc& doc,
                                                         std::function<void(bool)> then) {
    return doc.SaveModifiedAsLongWork([this, doc = &doc, then = std::move(then)](bool mayClose) {
        // The save's end is still the work's: what follows waits for the window to let go.
        m_frame.AfterLongWork([this, doc, mayClose, then] {
            // The document may have been closed during the wait, so leave to close counts only
            // while it is still listed.
            if (then) then(mayClose && find(*doc));
        });
    });
}

// Returns true when the turn ended at once, even if it was cancelled, and the callback isn't
// called then. False means that a save is running or an earlier turn was joined, and the callback
// comes later.
bool CDocManager::CloseAllAsLongWork(std::function<void(bool)> then) {
    if (m_pCloseTurn) {
        if (then) m_pCloseTurn->joined.push_back(std::move(then));
        return false;
    }
    auto turn = std::make_shared<CloseTurn>();
    // A fixed list: a document opened during the turn isn't asked about and stays open.
    turn->docs = Documents();
    turn->then = std::move(then);
    m_pCloseTurn = turn;
    return closeInTurn(turn, 0);
}

bool CDocManager::closeInTurn(const std::shared_ptr<CloseTurn>& turn, size_t from) {
    for (size_t i = from; i < turn->docs.size(); ++i) {
        CVemoDoc* doc = turn->docs[i];
        if (!find(*doc)) continue;
        // Goes on after a save. With A unchanged, B saving and C unchanged, the first walk stops
        // at B. This adds B, walks on from C, and the three close together at the end. When the
        // inner walk returns false, another save is running and its own continuation makes the
        // final call.
        const auto next = [this, turn, i, doc](bool mayClose) {
            if (mayClose) turn->closing.push_back(doc);
            if (closeInTurn(turn, i + 1) && turn->then) turn->then(m_entries.empty());
        };
        switch (SaveModifiedAsLongWork(*doc, next)) {
        case CVemoDoc::SaveAnswer::kSaving:
            return false;
        case CVemoDoc::SaveAnswer::kMayClose:
            turn->closing.push_back(doc);
            break;
        case CVemoDoc::SaveAnswer::kKeepOpen:
            // One refusal cancels the turn, and the documents already agreed to stay open as well.
            endCloseTurn(turn, true);
            return true;
        }
    }
    endCloseTurn(turn, false);
    return true;
}

void CDocManager::endCloseTurn(const std::shared_ptr<CloseTurn>& turn, bool cancelled) {
    // Cleared first, so a callback below that asks to close again starts a new turn instead of
    // joining this finished one.
    if (m_pCloseTurn == turn) m_pCloseTurn.reset();
    if (!cancelled)
        for (CVemoDoc* doc : turn->closing)
            CloseDocument(*doc);
    const bool allClosed = m_entries.empty();
    // Callers that joined are told after a cancelled turn too, with whether no document is left.
    for (const auto& then : turn->joined)
        then(allClosed);
}

void CDocManager::AddClosingListener(ClosingListener listener) {
    if (listener) m_closingListeners.push_back(std::move(listener));
}

void CDocManager::tellClosing(CVemoDoc& doc) {
    // A listener may add another or close other documents: walk a copy.
    const std::vector<ClosingListener> listeners = m_closingListeners;
    for (const ClosingListener& listener : listeners)
        listener(doc);
}

// Listeners hear of it while the document is still whole and listed. Its entry then leaves the
// list before the windows are hidden, so lookups made from there treat it as closed.
void CDocManager::CloseDocument(CVemoDoc& doc) {
    if (!find(doc)) return;
    tellClosing(doc);
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const auto& e) { return e->doc.get() == &doc; });
    if (it == m_entries.end()) return; // a listener closed it already
    std::unique_ptr<Entry> entry = std::move(*it);
    m_entries.erase(it);
    for (CChildFrame* child : entry->children) {
        if (DocumentView* view = child->GetView()) entry->doc->RemoveView(view);
        // Tells OnChildClosed to leave this window alone, as its view is already removed here.
        child->m_bClosingForDocument = true;
        child->m_bClosed = true;
        child->hide();
        // The close may come from inside one of the window's own handlers.
        child->deleteLater();
    }
    // With windows left, the document waits for them in m_closing. Without any, it is destroyed
    // when this method returns, so the caller must not use the reference afterwards.
    if (!entry->children.empty()) m_closing.push_back(std::move(entry));
    if (m_entries.empty() && m_onLastDocumentClosed) m_onLastDocumentClosed();
}

// A window with a sibling may close without a question. The last one asks about saving: false
// keeps it open for now, and after a successful save CloseDocument takes it away.
bool CDocManager::CanCloseChild(CChildFrame& child) {
    const auto live = Children(child.GetDocument());
    if (live.size() > 1) return true;
    CVemoDoc& doc = child.GetDocument();
    // After a save the window goes with its document, once the save has succeeded.
    const CVemoDoc::SaveAnswer answer = SaveModifiedAsLongWork(doc, [this, &doc](bool mayClose) {
        if (mayClose) CloseDocument(doc);
    });
    return answer == CVemoDoc::SaveAnswer::kMayClose;
}

void CDocManager::OnChildClosed(CChildFrame& child) {
    if (child.m_bClosingForDocument) return;
    Entry* entry = find(child.GetDocument());
    if (!entry) return;
    if (DocumentView* view = child.GetView()) entry->doc->RemoveView(view);
    // The mark is set before the windows are counted, so this one no longer counts. After
    // CloseDocument nothing here touches the entry, which may be gone.
    child.m_bClosed = true;
    if (Children(*entry->doc).empty())
        CloseDocument(*entry->doc);
    else
        refreshTitles(*entry);
}

void CDocManager::OnChildDestroyed(CChildFrame& child) {
    for (auto* list : {&m_entries, &m_closing})
        for (auto it = list->begin(); it != list->end(); ++it) {
            auto& children = (*it)->children;
            auto found = std::find(children.begin(), children.end(), &child);
            if (found == children.end()) continue;
            children.erase(found);
            // A closed document goes with its last window, never before it.
            if (list == &m_closing && children.empty()) list->erase(it);
            // Leaving at once matters, because erasing the entry has made the iterator invalid. A
            // window belongs to one entry, so there is nothing more to find.
            return;
        }
}
