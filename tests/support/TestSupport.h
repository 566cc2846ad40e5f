#pragma once

#include "ByteWriter.h"
#include "platform/Files.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Path of a file or folder under the test pictures' folder (tests/data); the test asserts it
// with ASSERT_TEST_DATA before reading it.
std::string TestDataPath(const std::string& relative);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);
// Makes path a link to /dev/full, so that a file written there takes the bytes and then
// fails at the flush as on a full disk; false where the system has no /dev/full.
bool MakeFullFile(const std::string& path);

// Ends the test at once, naming the file, when the test data is missing: reading
// on would fail far from the cause, crash on a missing result or wait on an error message.
#define ASSERT_TEST_DATA(path) ASSERT_TRUE(FileExists(path)) << "missing test data " << (path)

// A private folder for one test, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Names of the entries in the folder, hidden ones included.
    std::vector<std::string> Entries() const;

private:
    std::string m_path;
};

// A read-only stdio stream over bytes in memory, closed at the end.
class MemoryStream {
public:
    explicit MemoryStream(const std::vector<uint8_t>& bytes);
    ~MemoryStream();
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    FILE* Get() const { return m_file.Get(); }

private:
    std::vector<uint8_t> m_bytes;
    FileStream m_file;
};

