#pragma once

#include "platform/WindowSource.h"
#include "shell/qt/FrameParts.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>

// The program's panels as the frame asks for them: the windows of this layer (the layer
// panel and the tool panels) and windows of layers above it (the movie maker and its
// player) through factories the program's entry sets; a kind with neither gives no window.
// The frame makes each once, hidden, and then only shows, hides and places it. Making them
// puts the program's rule for static labels in force (LetClicksThroughStaticLabels).
class ProgramPanels : public FramePanels {
public:
    // Makes the window of one kind, a top-level tool window owned by the frame's window.
    using Factory = std::function<QWidget*(const PanelRoles& frame)>;

    ProgramPanels();
    ~ProgramPanels() override;

    // From now on windows of kind come from factory; a null one restores the default.
    void SetFactory(PanelKind kind, Factory factory);
    // From now on ApplyMovieFrameSize runs rule; a null one restores the default.
    void SetMovieFrameSizeRule(std::function<void(const PanelRoles& frame)> rule) {
        m_movieFrameSize = std::move(rule);
    }

    // The windows the screen capture chooses from; by default the X server's when the
    // program runs on X11, and none elsewhere.
    void SetWindowSource(std::unique_ptr<WindowSource> source);

    // ---- FramePanels
    QWidget* CreatePanel(PanelKind kind, const PanelRoles& frame) override;
    void SetPanelButtonIcon(ToolButtonGroup group, int button, int icon) override;
    void ApplyMovieFrameSize(const PanelRoles& frame) override;
    bool RunSettingsDialog(const PanelRoles& frame) override;
    void RunPrintPreview(const PanelRoles& frame, const std::u16string& bitmapPath) override;
    QImage RunScreenCapture(const PanelRoles& frame) override;

private:
    std::map<PanelKind, Factory> m_factories;
    std::function<void(const PanelRoles& frame)> m_movieFrameSize;
    // The windows made so far, for the tool buttons' pictures.
    std::map<PanelKind, QPointer<QWidget>> m_made;
    std::unique_ptr<WindowSource> m_windowSource;
    bool m_windowSourceChosen = false;
};
