/*
 * Ties the player's buttons to a MoviePlayback and keeps the play state that decides what each
 * button does. Play loads the current media file afresh unless it is paused, cues it and runs it.
 * A bitmap is read here and played as a still; other names go to the playback's own loader.
 * Pictures come back through a callback into the video widget in the player's frame. A failed load
 * leaves nothing loaded, and its code travels up to OnPlay, which tells the user.
 */
#include "movie/MoviePreview.h"

#include "document/FileTypes.h"
#include "image/ZuGrim.h"
#include "movie/MoviePlayer.h"
#include "movie/VideoPicture.h"
#include "platform/CheckedSize.h"
#include "platform/Prompter.h"
#include "platform/Surface.h"
#include "platform/media/DebugPrintf.h"
#include "platform/qt/QtText.h"
#include "shell/qt/ShadeButton.h"

#include <QApplication>
#include <QLabel>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char16_t kBadVideoName[] = u"비디오파일명이 올바르지 않습니다.";
// What a file that names no picture and no movie gives, as FFmpeg says it.
constexpr int32_t kNotAPicture = -int32_t(EINVAL);

// A BMP as the image library reads it, at its own size; null when it does not load.
QImage loadBitmap(const QString& path) {
    ZuGrim picture(kFormatBmp);
    if (!picture.Load(ToU16String(path), kFormatBmp) || !picture.HasPicture()) return {};
    const int width = picture.GetWidth();
    // A BMP may give a negative height for rows stored top to bottom; the size needs its absolute
    // value.
    const int height = std::abs(picture.GetHeight());
    // Checked before the surface and the image are allocated at this size.
    if (PictureSizeError(width, height)) return {};
    Surface surface(width, height);
    if (surface.IsEmpty()) return {};
    picture.Draw(&surface, 0, 0, width, height);
    QImage image(width, height, QImage::Format_RGB32);
    // Copied row by row, as the two may pad their rows differently; a row 100 pixels wide is 400
    // bytes.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), surface.Row(y), size_t(width) * 4);
    return image;
}

bool isBitmapName(const QString& path) {
    return GetFileTypeOfPath(ToU16String(path)) == kFormatBmp;
}

} // namespace

MoviePreview::MoviePreview(std::function<QString()> mediaFile, Prompter& prompter, QObject* parent)
    : QObject(parent), m_mediaFile(std::move(mediaFile)), m_prompter(prompter) {
    m_beep = [] { QApplication::beep(); };
    m_playback.m_onPicture = [this](const QImage& picture) {
        // The widget is held by a QPointer, which turns null once it is deleted; pictures are then
        // dropped.
        if (m_video) m_video->SetPicture(picture);
    };
}

MoviePreview::~MoviePreview() {
    // Members are destroyed in reverse order, m_video before m_playback, so the callback that uses
    // m_video is removed first.
    m_playback.m_onPicture = nullptr;
}

void MoviePreview::SetPlayer(CDlg_MoviePlayer* player) {
    m_player = player;
    if (!player) return;
    if (!m_video) m_video = new VideoPicture(player->VideoFrame());
    m_video->PlaceIn(player->VideoFrame());
    // The playback reports only changes, so a newly set player is given the current picture here.
    m_video->SetPicture(m_playback.Picture());
}

void MoviePreview::Attach(CDlg_MoviePlayer* player, std::function<void()> open) {
    SetPlayer(player);
    if (!player) return;
    // The commands are matched by position and must keep the order of the Commands struct. They
    // hold a plain pointer to this preview, which must be alive when a button is clicked.
    player->SetCommands(
        {[this] { OnPlay(); }, [this] { OnPause(); }, [this] { OnStop(); }, std::move(open)});
}

int32_t MoviePreview::LoadPreviewFile() {
    const QString name = m_mediaFile ? m_mediaFile() : QString();
    // Must come before Unload: with nothing loaded it returns early, and the play state would stay
    // paused or running after a failed load.
    StopPreviewIfRunning();
    m_playback.Unload();
    m_bAudioOnly = 0;
    const int32_t result = renderPreviewFile(name);
    if (result != 0) {
        m_beep();
        return result;
    }
    m_playback.Cue();
    return result;
}

int32_t MoviePreview::renderPreviewFile(const QString& path) {
    int32_t result = 0;
    if (isBitmapName(path)) {
        const QImage picture = loadBitmap(path);
        if (picture.isNull())
            result = kNotAPicture;
        else
            m_playback.LoadPicture(picture);
    } else {
        result = m_playback.Load(path);
    }
    if (result != 0) {
        // The cast to 32 bits first keeps a negative code at eight digits where long is wider: -22
        // prints as ffffffea.
        DebugPrintf("*** Failed(%08lx) in RenderFile(%s)!\r\n", (unsigned long)uint32_t(result),
                    path.toUtf8().constData());
        return result;
    }
    m_bAudioOnly = m_playback.HasVideo() ? 0 : 1;
    // Sound alone needs no video widget, so the frame is left as it is.
    if (m_bAudioOnly) return result;
    if (m_video) m_video->hide();
    PlaceVideoWindow();
    if (m_video) m_video->show();
    return result;
}

void MoviePreview::PlaceVideoWindow() {
    if (m_bAudioOnly || !m_playback.IsLoaded() || !m_player) return;
    if (!m_video) m_video = new VideoPicture(m_player->VideoFrame());
    m_video->PlaceIn(m_player->VideoFrame());
}

void MoviePreview::OnPlay() {
    if (m_player) m_player->VideoFrame()->show();
    // Only a paused movie goes on where it was. Play while running or stopped loads the file again
    // and starts from the beginning.
    if (m_nPlayState != kPaused && LoadPreviewFile() != 0) {
        m_prompter.ShowMessage(kBadVideoName);
        return;
    }
    runPreview();
}

void MoviePreview::runPreview() {
    if (!m_playback.IsLoaded()) return;
    m_playback.Run();
    // Nothing here changes this when the movie reaches its end, so the next Play loads it again.
    m_nPlayState = kRunning;
}

void MoviePreview::OnPause() {
    pausePreview();
}

void MoviePreview::pausePreview() {
    if (!m_playback.IsLoaded() || m_nPlayState != kRunning) return;
    m_playback.Pause();
    m_nPlayState = kPaused;
}

void MoviePreview::StopPreviewIfRunning() {
    if (!m_playback.IsLoaded() || m_nPlayState == kStopped) return;
    // Halt keeps the file loaded and the position held; going back to the start is left to the
    // caller.
    m_playback.Halt();
    m_nPlayState = kStopped;
}

void MoviePreview::OnStop() {
    StopPreviewIfRunning();
    if (m_player) m_player->OpenButton()->setEnabled(true);
    // With nothing loaded this only clears the frame.
    m_playback.Cue();
}
