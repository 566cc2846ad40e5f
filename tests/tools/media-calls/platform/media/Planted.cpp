// Each call below opens, reads or decodes outside MediaCommon; the check must report all four.
// The names in this comment (avcodec_open2) and in strings are not looked at.
const char* text = "avformat_open_input(";

int openIt(AVFormatContext** c, const char* url) { return avformat_open_input(c, url, nullptr, nullptr); }

int decodeIt(AVCodecContext* c, AVPacket* p, AVFrame* f) {
    avcodec_send_packet(c, p);
    return avcodec_receive_frame (c, f);
}

int countIt(AVFormatContext* c, AVPacket* p) {
    int packets = 0;
    while (av_read_frame(c, p) >= 0) ++packets;
    return packets + ReadPacket(c, p);
}
