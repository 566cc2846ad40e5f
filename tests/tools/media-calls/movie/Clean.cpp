// Reads through the media library only.
bool clean(MediaDetector& d) { return d.Open("movie.avi"); }
