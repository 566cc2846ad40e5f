#pragma once

#include "dialogs/DialogControls.h"
#include "shell/qt/FrameParts.h"

#include <QDialog>
#include <QTimer>

#include <vector>

class CShadeButton;
class QLabel;
class QTabWidget;

// The one-click photo panel: the most used photo commands as icon buttons on three pages
// (size and selection, colour, finishing and saving), undo and redo above them. Each
// button starts a command of the application, the document or the frame through the
// frame's command route; the panel holds no editing of its own. The frame makes it once,
// hidden, and shows or hides it with its one-click command.
class CDlg_OneClickDica : public QDialog, public CommandButtonPanel {
    Q_OBJECT
public:
    static constexpr int kPages = 3;
    // How a click runs the button's command.
    enum class Handling {
        Tool,      // makes the ID the current tool (once), then runs it with a document
        Plain,     // runs it with a document
        Focus,     // as Plain, the active view taking the keyboard focus first
        ToolFocus, // as Tool, the active view taking the focus first
        Routed,    // the frame's route, with or without a document
    };
    struct Button {
        int page; // -1: every page
        int commandId;
        int left, top, right, bottom;
        int icon;
        ButtonShade shade;
        const char16_t* tooltip; // null: none
        Handling handling;
    };
    static const std::vector<Button>& Buttons();

    explicit CDlg_OneClickDica(const PanelRoles& frame);
    ~CDlg_OneClickDica() override;

    int m_nCurPage = 0;
    void OnTabChange(int page);
    void OnBnClickedClose();
    // A click of the button of commandId, as the table handles it.
    void OnCommandButton(int commandId);

    // ---- CommandButtonPanel
    void ShowCommandPushed(int commandId) override;
    void ReleaseCommandButtons() override;

    CShadeButton* CommandButton(int commandId) const;
    QTabWidget* Tabs() const { return m_pTabs; }
    // The labels and group boxes of a page (-1: those on every page).
    std::vector<QWidget*> PageWidgets(int page) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnInitDialog();
    void RememberPlace();
    void RenewPressedLook();
    void AddToPage(int page, QWidget* widget);

    FrameWindows& m_windows;
    ToolState& m_tools;
    UiResources& m_ui;
    PanelHost& m_host;
    QTabWidget* m_pTabs = nullptr;
    std::vector<std::pair<int, QWidget*>> m_pageWidgets;  // page (-1 all) and widget
    std::vector<std::pair<int, CShadeButton*>> m_buttons; // command and button
    QTimer m_pressedTimer;
    int m_nLastToolCommand = 0; // the last tool button's command and the tool it left
    int m_nToolAfterRun = 0;
};
