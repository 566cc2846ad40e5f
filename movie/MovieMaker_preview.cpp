/*
 * Hands the maker window's preview commands on to one MoviePreview, which is built on first use.
 * It asks for the media file through a callback, so a later change of m_strMediaFile is seen
 * without building it again.
 */
#include "movie/MovieMaker.h"

#include "movie/KeyPassFilter.h"
#include "movie/MoviePlayer.h"
#include "movie/MoviePreview.h"

// The preview plays the maker's m_strMediaFile in the player window's video frame.

MoviePreview& CDlg_Movie_Maker::preview() {
    if (!m_preview)
        m_preview =
            std::make_unique<MoviePreview>([this] { return m_strMediaFile; }, GetPrompter(), this);
    return *m_preview;
}

void CDlg_Movie_Maker::SetPlayerWindow(QWidget* player) {
    m_pPlayer = player;
    preview().Attach(qobject_cast<CDlg_MoviePlayer*>(player), [this] { OnOpenMedia(); });
    KeyPassFilter::Install(this);
}

// Answering false tells Qt that no other widget was found, so Tab does not move the focus here.
bool CDlg_Movie_Maker::focusNextPrevChild(bool) {
    return false;
}

void CDlg_Movie_Maker::LoadPreviewFile() {
    preview().LoadPreviewFile();
}

void CDlg_Movie_Maker::OnPlay() {
    preview().OnPlay();
}

void CDlg_Movie_Maker::OnPause() {
    preview().OnPause();
}

void CDlg_Movie_Maker::OnStop() {
    preview().OnStop();
}

void CDlg_Movie_Maker::StopPreviewIfRunning() {
    preview().StopPreviewIfRunning();
}

void CDlg_Movie_Maker::PlaceVideoWindow() {
    preview().PlaceVideoWindow();
}
