#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CVemoDoc;
class MovieOutputHost;
enum class MovieImageKind;

// A picture as the movie frames use it: 24-bit bottom-up rows of RowBytes24(width) bytes.
struct Picture24 {
    std::vector<uint8_t> bits;
    int width = 0;
    int height = 0;
};

// Any picture the image library reads, as 24 bits on white: transparent pixels (a GIF's
// transparent index, a 32-bit picture's alpha) blend into white. False, with an empty
// picture, when the file does not load; an empty path does nothing.
bool LoadImageFile24(const std::u16string& path, Picture24& picture);

// Copies the window of width x height pixels whose lower left corner is (x, y) of the
// picture into dest, rows of RowBytes24(width) bytes from the bottom up. With a picture
// given, the window must lie inside it (else false, nothing copied); without one, path is
// loaded for this copy, and a picture smaller than the window gives only what it holds:
// *outHeight rows, each padded with white where the picture is narrower. False for an
// empty path; a file that does not load gives true with *outHeight 0.
bool CopyImageWindow(int width, int height, const std::u16string& path, uint8_t* dest,
                     int* outWidth, int* outHeight, int x = 0, int y = 0,
                     const Picture24* picture = nullptr);

// The banner folder: "movie/" of the process's temporary folder, made when missing; it
// keeps the banner files while the program runs. Empty when it cannot be made.
std::string MovieFolder();
// A banner file of that folder by name ("teskware_FrtImg.jpg"...); empty without the folder.
std::u16string BannerFile(const char* name);
// The JPEG variant of a banner for one output size: stem "teskware_FrtImg_" and 768 give
// the file "teskware_FrtImg_768.jpg".
std::u16string BannerVariantFile(const char* stem, int size);

// "상단지정" (which kTopBanner) and "하단지정" (kBottomBanner): the active document flattened and
// written as the top or bottom banner with its variants for the output heights 680, 768 and 1366,
// bannerHeight rows scaled to each (clamped to 1..H). The maker's own documents close
// silently; another modified one asks to be saved first, and Cancel changes nothing. A file
// that cannot be written stops the command with a message naming it; the document is left open
// when the banner itself was not written.
// False when not every file was written.
bool WriteBannerFromDocument(MovieOutputHost& host, MovieImageKind which,
                             const std::u16string& bannerHeight, bool openedByMaker);
// The blank top banner (bannerHeight rows) and the blank bottom banner (200 rows): a white
// W-wide picture written as "teskware_new_Frnt_image.jpg" or "teskware_new_Rear_image.jpg"
// and handed to the picture chooser. False, with a message naming the file, when it could not
// be written.
bool MakeBlankBanner(MovieOutputHost& host, MovieImageKind which,
                     const std::u16string& bannerHeight);

// The message for a save of document under path that failed: the file's name and the
// library's reason, when it gave one.
std::u16string SaveFailedText(const CVemoDoc& document, const std::u16string& path);

// The banner height edit's text as rows, clamped to 1..frameHeight (no number: 1).
int BannerHeightRows(const std::u16string& text, int frameHeight);
