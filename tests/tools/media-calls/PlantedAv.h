// What the planted sources need of FFmpeg's functions, and MediaCommon's own reader.
#pragma once

// Declared but not defined, so the sources can pass pointers to these types but not look inside
// them.
struct AVFormatContext;
struct AVCodecContext;
struct AVCodec;
struct AVPacket;
struct AVFrame;
extern "C" {
// C linkage leaves these names unmangled, as the library's own functions have them.
int avformat_open_input(AVFormatContext** context, const char* url, void* format, void* options);
int avformat_find_stream_info(AVFormatContext* context, void* options);
const AVCodec* avcodec_find_decoder(int id);
int avcodec_open2(AVCodecContext* context, const AVCodec* codec, void* options);
// A negative result ends the reading: countIt in Planted.cpp counts packets while it is zero or
// more.
int av_read_frame(AVFormatContext* context, AVPacket* packet);
int avcodec_send_packet(AVCodecContext* context, const AVPacket* packet);
int avcodec_receive_frame(AVCodecContext* context, AVFrame* frame);
}
int ReadPacket(AVFormatContext* context, AVPacket* packet);
struct MediaDetector {
    bool Open(const char* name);
};
