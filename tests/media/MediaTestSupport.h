#pragma once

#include "platform/Prompter.h"
#include "platform/media/AviWriter.h"

#include <string>
#include <vector>

// The movie maker as the writer sees it: the turn box, the log, the prompter and the
// codec page, recorded.
class FakeWriterHost : public AviWriterHost, public Prompter {
public:
    bool IsRotateChecked() const override { return rotate; }
    void ClearLog() override { ++logClears; }
    Prompter& GetPrompter() override { return *this; }
    void DownloadCodec() override { ++downloads; }
    bool HasCompressor(uint32_t codec) const override {
        return codec != missingCodec && AviWriterHost::HasCompressor(codec);
    }
    Answer ShowMessage(std::u16string_view text, Buttons buttons) override {
        messages.emplace_back(text);
        lastButtons = buttons;
        return answer;
    }

    bool rotate = false;
    uint32_t missingCodec = 0; // a compressor the machine lacks
    int logClears = 0;
    int downloads = 0;
    Answer answer = kAnswerOk;
    Buttons lastButtons = kButtonsOk;
    std::vector<std::u16string> messages;
};
