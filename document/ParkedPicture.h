#pragma once

#include "platform/DibTypes.h"

#include <cstdint>
#include <string>

class ZuGrim;

// A work image's pixels held in a file of the process's temporary folder while nothing
// reads them: an opened photo is otherwise held twice, as the picture it was read into and
// as its layer, and a save keeps its flat picture after the file is written. The picture
// keeps its header and information block, so its sizes, depth and resolution still answer.
class ParkedPicture {
public:
    ParkedPicture() = default;
    ~ParkedPicture() { Discard(); }
    ParkedPicture(const ParkedPicture&) = delete;
    ParkedPicture& operator=(const ParkedPicture&) = delete;

    // Moves the block of a 24-bit bottom-up picture into the file; false, with the picture
    // as it was, for another picture or when the file cannot be written.
    bool Park(ZuGrim& picture);
    // Whether picture's block waits in the file.
    bool Holds(const ZuGrim& picture) const;
    // Puts the block back byte for byte, under the header the picture has now; false, the
    // picture left without a block, when the file cannot be read. True for a picture that
    // was not parked.
    bool Restore(ZuGrim& picture);
    // Forgets the file, as when the picture is replaced.
    void Discard();

private:
    std::string m_path;
    const ZuGrim* m_owner = nullptr;
    int64_t m_blockBytes = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
