#include "movie/MovieMaker.h"

// The output run and the banner pictures made from documents. The output engine reads
// the maker through ImageLines, CaptionLines, the ranges and the file names; until it is
// joined here these do nothing.

void CDlg_Movie_Maker::OnMakeMovie() {}

void CDlg_Movie_Maker::OnTopBannerFromDocument() {}

void CDlg_Movie_Maker::OnBottomBannerFromDocument() {}

void CDlg_Movie_Maker::OnBlankTopBanner() {}

void CDlg_Movie_Maker::OnBlankBottomBanner() {}
