#pragma once

#include "movie/MovieHost.h"
#include "platform/Prompter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

// The movie maker as the movie machinery sees it, recorded: the log, the bar, the label,
// the cursor and the messages. Base is MovieHost or an interface built on it.
template <class Base> class RecordingMovieHost : public Base, public Prompter {
public:
    bool IsRotateChecked() const override { return rotate; }
    void ClearLog() override { ++logClears; }
    Prompter& GetPrompter() override { return *this; }
    void DownloadCodec() override { ++downloads; }
    Answer ShowMessage(std::u16string_view text, Buttons) override {
        messages.emplace_back(text);
        return answer;
    }
    void AppendLog(const QString& line) override { log << line; }
    void SetProgressPos(int position) override { positions.push_back(position); }
    void SetProgressLabel(const QString& text) override {
        labels << text;
        if (onLabel) onLabel(text);
    }
    void SetWaitCursor(int number) override { cursors.push_back(number); }
    void EndWaitCursor() override { ++cursorEnds; }

    bool rotate = false;
    Answer answer = kAnswerOk;
    int logClears = 0;
    int downloads = 0;
    int cursorEnds = 0;
    std::vector<std::u16string> messages;
    QStringList log;
    std::vector<int> positions;
    QStringList labels;
    std::vector<int> cursors;
    std::function<void(const QString&)> onLabel;
};
