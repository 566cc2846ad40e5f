// Reads through the media library only.
#include "PlantedAv.h"

bool clean(MediaDetector& d) { return d.Open("movie.avi"); }
