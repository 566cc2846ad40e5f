#include "movie/MovieMaker.h"

// The preview's playback in the player window. The maker keeps the file to play in
// m_strMediaFile; until the player's playback is joined here these do nothing.

void CDlg_Movie_Maker::LoadPreviewFile() {}

void CDlg_Movie_Maker::OnPlay() {}

void CDlg_Movie_Maker::OnPause() {}

void CDlg_Movie_Maker::OnStop() {}

void CDlg_Movie_Maker::StopPreviewIfRunning() {}

void CDlg_Movie_Maker::PlaceVideoWindow() {}
