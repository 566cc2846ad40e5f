#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

// Owns an open stdio stream and closes it when dropped, without a word about the close. A
// stream whose close matters, one that was written, is closed with Close, which says
// whether the last buffered bytes reached the file.
class FileStream {
public:
    FileStream() = default;
    // Takes over stream (null for none).
    explicit FileStream(FILE* stream) : m_stream(stream) {}
    ~FileStream() { Reset(); }
    FileStream(FileStream&& other) noexcept : m_stream(other.Release()) {}
    FileStream& operator=(FileStream&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    FILE* Get() const { return m_stream; }
    explicit operator bool() const { return m_stream != nullptr; }
    // Closes the stream; false when fclose failed or there was no stream.
    [[nodiscard]] bool Close();
    // Gives the stream up unclosed.
    FILE* Release() { return std::exchange(m_stream, nullptr); }
    // Closes the stream held, if any, and takes stream in its place.
    void Reset(FILE* stream = nullptr);

private:
    FILE* m_stream = nullptr;
};

// Opens a file named in the system's bytes with a stdio mode; empty when it cannot be opened.
[[nodiscard]] FileStream OpenFile(const std::string& path, const char* mode);
// Opens a file named in UTF-16 with a stdio mode; empty when it cannot be opened.
[[nodiscard]] FileStream OpenFileUtf16(std::u16string_view name, const char* mode);

// Writes a file so that the previous file of that name survives every failure: the bytes
// go to a temporary file in the target's folder, and only when every write, the flush, the
// sync and the close succeeded does it replace the target by a rename. Until Commit the
// target is untouched; a writer dropped without Commit removes its temporary file. The
// temporary file is unnamed where the file system allows it, so a killed save leaves
// nothing; a named one carries the process id, and Open removes those of processes that
// no longer run from the folder.
class SafeFileWriter {
public:
    explicit SafeFileWriter(std::string targetPath);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Creates the temporary file; false when the folder cannot take it.
    [[nodiscard]] bool Open();
    // The stream to write to; null before Open and after Commit or Abandon.
    FILE* Stream() const { return m_stream.Get(); }
    // Finishes the file and puts it in place with the old file's mode (or 0666 less the
    // umask for a new one) where the file system keeps modes; false, with the target
    // untouched, when a write, the sync, the close or the rename failed.
    [[nodiscard]] bool Commit();
    // Drops the temporary file.
    void Abandon();
    // Why the last Open or Commit failed, in the system's words ("Permission denied");
    // empty after a success.
    const std::string& ErrorText() const { return m_error; }

private:
    bool fail(int error); // keeps the reason; false

    std::string m_target;
    std::string m_tempPrefix; // the temporary name up to its random letters
    std::string m_tempPath;   // empty while the temporary file is unnamed
    FileStream m_stream;
    std::string m_error;
};
