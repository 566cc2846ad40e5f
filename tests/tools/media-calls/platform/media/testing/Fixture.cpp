// The test fixtures probe the files they make.
int probe(AVFormatContext* c) { return avformat_find_stream_info(c, nullptr); }
