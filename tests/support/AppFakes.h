/*
 * Lets a test drive the frame without a user or real devices: the classes override shell and
 * platform interfaces, log calls in public fields and reply from values the test sets beforehand.
 * Message answers and save names are queues used up from the front, while plain fields such as the
 * files to open are returned again on each call. The view and panels are also real QWidgets, so Qt
 * parentage governs their lifetime.
 */
#pragma once

#include "TestSupport.h"
#include "document/DocumentView.h"
#include "document/LayerPanel.h"
#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "shell/qt/CanvasHooks.h"
#include "shell/qt/FrameParts.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MovieMakerWindow.h"
#include "shell/qt/VemoApp.h"

#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Stand-ins for the windows and devices around the frame; each records what it was asked
// and answers from what the test put in.

class ScriptedPrompter : public Prompter {
public:
    Answer ShowMessage(std::u16string_view text, Buttons) override {
        messages.emplace_back(text);
        if (log) log->emplace_back(text);
        // An exhausted queue means OK, so to refuse only the second question a test queues two
        // answers, OK and then the refusal.
        if (answers.empty()) return kAnswerOk;
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<Answer> answers;
    std::vector<std::u16string> messages;
    // Outlives the prompter, which goes with the frame.
    std::vector<std::u16string>* log = nullptr;
};

// A real widget that can sit in a Qt parent while counting document callbacks. The document is
// borrowed, not owned, so it must outlive any use of the view.
class TestView : public QWidget, public DocumentView, public CanvasMouseTarget {
public:
    TestView(CVemoDoc& doc, QWidget* parent) : QWidget(parent), doc(&doc) {}
    CVemoDoc* GetDocument() const override { return doc; }
    void Invalidate(bool) override { ++invalidations; }
    void OnUpdate(int hint) override { hints.push_back(hint); }
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    // Fixed at 100 x 100, whatever size the widget really has.
    Rect GetFrameRect() const override { return Rect{0, 0, 100, 100}; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ReleaseSelection() override {}
    void OnLButtonUp(unsigned, const QPoint&) override { ++releases; }
    CVemoDoc* doc;
    int invalidations = 0;
    int releases = 0;
    std::vector<int> hints;
};

class TestLayerPanel : public QWidget, public LayerPanel {
public:
    // Qt::Tool makes this a separate window despite its parent, which still deletes it.
    explicit TestLayerPanel(QWidget* owner) : QWidget(owner, Qt::Tool) { resize(200, 100); }
    // Reads Qt's own state, so it is false until the panel is shown.
    bool IsVisible() const override { return isVisible(); }
    void HideLayerRows() override {}
    void RefreshPanel() override {}
    bool UpdateLayerScroll() override { return false; }
    void EnableUndoButtons(bool, bool) override {}
    void HideCurrentLayerRow() override {}
};

class TestMovieMaker : public QWidget, public MovieMakerWindow {
public:
    explicit TestMovieMaker(QWidget* owner) : QWidget(owner, Qt::Tool) { resize(300, 100); }
    bool IsWindowVisible() const override { return isVisible(); }
};

class FakePanels : public FramePanels {
public:
    QWidget* CreatePanel(PanelKind kind, const PanelRoles& frame) override {
        // Recorded before the kind is examined, so repeated requests show up too, in order.
        made.push_back(kind);
        QWidget* owner = frame.ui.DialogOwner();
        if (kind == PanelKind::Layer) return new TestLayerPanel(owner);
        if (kind == PanelKind::MovieMaker) return new TestMovieMaker(owner);
        // Other kinds get a bare widget, which implements neither LayerPanel nor MovieMakerWindow.
        auto* panel = new QWidget(owner, Qt::Tool);
        panel->resize(120, 90);
        return panel;
    }
    void SetPanelButtonIcon(ToolButtonGroup, int, int) override {}
    void ApplyMovieFrameSize(const PanelRoles&) override { ++movieSizes; }
    bool RunSettingsDialog(const PanelRoles&) override {
        ++settingsRuns;
        return true;
    }
    void RunPrintPreview(const PanelRoles&, const std::u16string& path) override {
        previews.push_back(path);
        // Sampled during the call, because the file may be gone once the preview returns. Only the
        // latest result is kept, while previews keeps every path.
        previewFileExisted = FileExists(ToQString(path).toStdString());
    }
    QImage RunScreenCapture(const PanelRoles&) override { return captured; }
    QImage captured; // null: the capture was cancelled
    std::vector<PanelKind> made;
    int movieSizes = 0;
    int settingsRuns = 0;
    std::vector<std::u16string> previews;
    bool previewFileExisted = false;
};

class FakeScanner : public ScanSource {
public:
    bool HasSource() const override { return chosen; }
    void SelectSource() override {
        chosen = true;
        ++selections;
    }
    void Acquire(int count) override {
        // Logged before the callback, which runs inside Acquire and can therefore already see this
        // count.
        acquired.push_back(count);
        if (onAcquire) onAcquire();
    }
    // Leaves chosen alone, so HasSource still answers true after a release.
    void Release() override { ++releases; }
    bool chosen = false;
    int selections = 0;
    int releases = 0;
    std::vector<int> acquired;
    std::function<void()> onAcquire;
};

class ScriptedFileDialogs : public FileDialogs {
public:
    std::vector<std::u16string> ChooseFilesToOpen(const PanelRoles&, int browserKind) override {
        ++openRuns;
        browserKinds.push_back(browserKind);
        return toOpen;
    }
    std::optional<FrameServices::SaveChoice>
    ChooseSaveName(const PanelRoles&, const std::u16string&, int type, bool) override {
        ++saveRuns;
        // Both an empty queue and an empty name cancel, but the empty name is consumed: "a", "",
        // "b" gives a, cancel, b, then cancel on every later run.
        if (saveNames.empty()) return std::nullopt;
        std::u16string name = saveNames.front();
        saveNames.pop_front();
        if (name.empty()) return std::nullopt;
        return FrameServices::SaveChoice{name, type};
    }
    bool RunNewImageDialog(const PanelRoles&) override { return false; }
    std::optional<ColorRef> ChooseColour(const PanelRoles&, ColorRef) override {
        return std::nullopt;
    }
    int openRuns = 0;
    std::vector<int> browserKinds;
    int saveRuns = 0;
    std::vector<std::u16string> toOpen;
    std::deque<std::u16string> saveNames; // an empty name is Cancel
};

class FakeAppClipboard : public Clipboard {
public:
    bool SetDib(const std::vector<uint8_t>& block) override {
        dib = block;
        return true;
    }
    std::vector<uint8_t> GetDib() const override { return dib; }
    // Storing an empty block succeeds in SetDib yet reads here as nothing held.
    bool HasDib() const override { return !dib.empty(); }
    bool HoldsOwnBlock() const override { return true; }
    std::vector<uint8_t> dib;
};

class FakeUpdateHook : public UpdateHook {
public:
    void CheckAtStartup(int version, std::function<void(bool)> reply) override {
        asked.push_back(version);
        // With later set, the reply is parked for the test to call with its own value, and goOn is
        // not consulted; a second check replaces the parked one. Otherwise the reply runs before
        // this method returns.
        if (later)
            pending = std::move(reply);
        else
            reply(goOn);
    }
    bool goOn = true;
    bool later = false;
    std::vector<int> asked;
    std::function<void(bool)> pending;
};
