#pragma once

#include "movie/MoviePlayback.h"
#include "movie/MoviePlayer.h"
#include "movie/VideoPicture.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class Prompter;

// The movie maker's preview: plays the maker's current media file in the player window's
// video frame. Play, Pause and Stop are the player's three buttons; after every movie
// output the maker stops the preview and plays the new movie. Every operation works with
// nothing loaded.
class MoviePreview : public QObject {
    Q_OBJECT
public:
    enum PlayState { kStopped = 0, kPaused = 1, kRunning = 2 };

    // mediaFile gives the maker's m_strMediaFile when asked.
    MoviePreview(std::function<QString()> mediaFile, Prompter& prompter, QObject* parent = nullptr);
    ~MoviePreview() override;

    // The window that shows the movie; null for none.
    void SetPlayer(CDlg_MoviePlayer* player);
    // Shows the movie in player, whose play, pause and stop buttons then run this
    // preview's operations and whose open button runs open.
    void Attach(CDlg_MoviePlayer* player, std::function<void()> open);

    // A fresh load of the media file, its first picture cued; 0, or the failure (with a
    // beep) and nothing loaded.
    int32_t LoadPreviewFile();
    void PlaceVideoWindow();
    void OnPlay();
    void OnPause();
    void OnStop();
    void StopPreviewIfRunning();

    int m_bAudioOnly = 0;
    int m_nPlayState = kStopped;

    // QApplication::beep unless a test counts them.
    std::function<void()> m_beep;

    MoviePlayback& Playback() { return m_playback; }

private:
    void runPreview();
    void pausePreview();
    int32_t renderPreviewFile(const QString& path);

    std::function<QString()> m_mediaFile;
    Prompter& m_prompter;
    MoviePlayback m_playback;
    QPointer<CDlg_MoviePlayer> m_player;
    QPointer<VideoPicture> m_video;
};
