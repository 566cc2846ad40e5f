#pragma once

#include "TestSupport.h"

#include "platform/Prompter.h"
#include "platform/media/AviWriter.h"
#include "platform/media/testing/MediaFixtures.h"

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

// A phone's portrait movies: the turn a 64 x 32 movie is marked with, and which way the
// fixture's pattern stands once the movie is shown upright.
struct TurnedMovie {
    int rotation;
    const char* upright;
};
inline constexpr TurnedMovie kTurnedMovies[] = {
    {0, "top right"}, {90, "right down"}, {180, "bottom left"}, {270, "left up"}, {-90, "left up"}};

// The movie of one turn, made in dir; empty when it cannot be made.
inline std::string MakeTurnedMovie(ScratchDir& dir, int rotation) {
    MediaFixtures::Recipe recipe = MediaFixtures::Movie("mov", "mpeg4", 5, 64, 32);
    recipe.rotation = rotation;
    const std::string path = dir.File("phone.mov");
    return MediaFixtures::Make(path, recipe) ? path : std::string();
}
