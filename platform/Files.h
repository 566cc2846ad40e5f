#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Opens a file named in UTF-16 with a stdio mode; null when it cannot be opened.
FILE* OpenFileUtf16(std::u16string_view name, const char* mode);

// Writes a file so that the previous file of that name survives every failure: the bytes
// go to a temporary file in the target's folder, and only when every write, the flush, the
// sync and the close succeeded does it replace the target by a rename. Until Commit the
// target is untouched; a writer dropped without Commit removes its temporary file.
class SafeFileWriter {
public:
    explicit SafeFileWriter(std::string targetPath);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Creates the temporary file; false when the folder cannot take it.
    bool Open();
    // The stream to write to; null before Open and after Commit or Abandon.
    FILE* Stream() const { return m_stream; }
    // Finishes the file and puts it in place with the old file's mode (or 0666 less the
    // umask for a new one); false, with the target untouched, when any step failed.
    bool Commit();
    // Drops the temporary file.
    void Abandon();
    // Why the last Open or Commit failed, in the system's words ("Permission denied");
    // empty after a success.
    const std::string& ErrorText() const { return m_error; }

private:
    bool fail(int error); // keeps the reason; false

    std::string m_target;
    std::string m_tempPath;
    FILE* m_stream = nullptr;
    std::string m_error;
};
