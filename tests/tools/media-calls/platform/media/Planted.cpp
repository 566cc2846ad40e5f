// Each use below opens, reads or decodes outside MediaCommon, each spelled another way; the
// check must report every line that names one. The names in this comment (avcodec_open2)
// and in strings are not looked at.
#include "PlantedAv.h"

namespace media { using ::avcodec_open2; }
const char* text = "avformat_open_input(";
int openIt(AVFormatContext** c, const char* u) { return avformat_open_input(c, u, nullptr, nullptr); }
int decodeIt(AVCodecContext* c, AVPacket* p, AVFrame* f) {
    avcodec_send_packet(c, p);
    return avcodec_receive_frame (c, f);
}
int countIt(AVFormatContext* c, AVPacket* p) {
    int packets = 0;
    while (::av_read_frame(c, p) >= 0) ++packets;
    return packets + ReadPacket(c, p);
}
auto* const kProbe = &avformat_find_stream_info;
#define FIND_DECODER(id) avcodec_find_decoder(id)
int openCodec(AVCodecContext* c) { return media::avcodec_open2(c, FIND_DECODER(7), nullptr); }
