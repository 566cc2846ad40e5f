#pragma once

#include "platform/media/AviWriter.h"

#include <QString>

// What the movie machinery needs of the movie maker window: besides the writer's needs,
// the log list, the progress bar (MovieMakerId::kProgress) and its label, and the wait
// cursor. The maker implements it; tests use a fake.
class MovieHost : public AviWriterHost {
public:
    virtual void AppendLog(const QString& line) = 0;
    virtual void SetProgressPos(int position) = 0;
    virtual void SetProgressLabel(const QString& text) = 0;
    // Shows the program's cursor of that number over the maker.
    virtual void SetWaitCursor(int cursorNumber) = 0;
    virtual void EndWaitCursor() = 0;
};

// Advances the maker's animated wait cursor: CursorId::kMovieWaitB while *counter is past
// firstLimit, else CursorId::kMovieWaitA; then the counter steps on, back to 0 once past
// secondLimit.
void AnimateWaitCursor(MovieHost& host, int* counter, int firstLimit, int secondLimit);
