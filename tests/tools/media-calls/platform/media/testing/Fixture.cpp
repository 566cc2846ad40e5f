// The test fixtures probe the files they make.
#include "PlantedAv.h"

int probe(AVFormatContext* c) { return avformat_find_stream_info(c, nullptr); }
