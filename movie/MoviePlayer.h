#pragma once

#include "platform/Colour.h"
#include "shell/qt/SmallControls.h"

#include <functional>

class CShadeButton;
class QLabel;
class QLineEdit;

// The small movie player window: a video frame and four buttons. It plays nothing itself:
// play, pause and stop are the movie maker's preview operations and open is the maker's
// media chooser, all handed in as commands. Made once, hidden; the maker places it.
class CDlg_MoviePlayer : public CBDialog {
    Q_OBJECT
public:
    struct Commands {
        std::function<void()> play;
        std::function<void()> pause;
        std::function<void()> stop;
        std::function<void()> open;
    };

    explicit CDlg_MoviePlayer(QWidget* owner = nullptr);
    void SetCommands(Commands commands) { m_commands = std::move(commands); }

    // The frame the movie is drawn in (MoviePlayerId::kVideoFrame).
    QLabel* VideoFrame() const { return m_stVideo; }
    CShadeButton* OpenButton() const { return m_btnOpen; }

    static constexpr int kWidth = 370;
    static constexpr int kHeight = 330;

protected:
    bool OnInitDialog();
    // Tab goes to the focused control as a plain key.
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    // The two pictures keep their places while they fit, and move left to stay whole in the
    // narrow player of an upright movie.
    void resizeEvent(QResizeEvent* event) override;

private:
    CShadeButton* makeButton(int id, const QString& caption, QRect rect, ColorRef colour,
                             std::function<void()> Commands::*command);

    QLabel* m_stVideo = nullptr;
    QLineEdit* m_editFileName = nullptr;
    CShadeButton* m_btnOpen = nullptr;
    CShadeButton* m_btnPlay = nullptr;
    CShadeButton* m_btnStop = nullptr;
    CShadeButton* m_btnPause = nullptr;
    QLabel* m_stPicture1 = nullptr;
    QLabel* m_stPicture2 = nullptr;
    Commands m_commands;
};
