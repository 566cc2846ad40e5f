// The one place that may open and decode.
#include "PlantedAv.h"

int open(AVCodecContext* c, const AVCodec* codec) { return avcodec_open2(c, codec, nullptr); }
