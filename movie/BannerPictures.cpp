/*
 * Turns the active document, or a fresh blank one, into banner JPEGs in a movie folder under the
 * temp folder, and supplies pictures to the movie code as 24-bit rows over white. Writing from a
 * document saves the banner first, then resizes that same document for each variant height, so the
 * document is used up and closed afterwards. File names come back empty when the folder cannot be
 * made, and the writers treat an empty name as a failed save. The host holds the shared state:
 * banner paths, notes and the image lists.
 */
#include "movie/BannerPictures.h"

#include "document/DocumentFrame.h"
#include "document/FileTypes.h"
#include "document/VemoDoc.h"
#include "image/ZuGrim.h"
#include "movie/MovieOutputJob.h"
#include "platform/IntegerText.h"
#include "platform/Locations.h"
#include "platform/Prompter.h"
#include "platform/Utf.h"
#include "platform/media/AviWriter.h"
#include "res/MovieMakerTexts.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The variants the slide show and the compositing writer pick by output size.
constexpr int kVariantHeights[] = {680, 768, 1366};
// Height of a blank bottom banner; the height typed by the user counts only for the top one.
constexpr int kBlankBottomRows = 200;

// Blends one channel over white by alpha 0..255.
inline uint8_t overWhite(int value, int alpha) {
    // Adding 127 rounds the division to nearest: value 100 at alpha 51 gives (5100 + 52020 + 127)
    // / 255 = 224. Alpha 255 returns the value itself and alpha 0 returns 255.
    return uint8_t((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

} // namespace

// The picture is emptied first, so a false return leaves it with zero size; CopyImageWindow relies
// on this when it ignores the result.
bool LoadImageFile24(const std::u16string& path, Picture24& picture) {
    picture = {};
    if (path.empty()) return false;
    ZuGrim image(-1);
    if (!image.Load(path, -1) || !image.HasPicture()) return false;
    const int w = image.GetWidth(), h = image.GetHeight();
    if (w <= 0 || h <= 0) return false;
    const int64_t row = RowBytes24(w);
    // Filling with 0xFF makes the row padding white and lets transparent palette pixels simply be
    // skipped below.
    picture.bits.assign(size_t(row * h), 0xFF);
    picture.width = w;
    picture.height = h;
    const int bpp = image.GetBpp();
    const bool indexed = image.GetPaletteSize() > 0;
    // Without a palette there are no indices to compare, so -1 switches the transparency test off.
    const int transparent = indexed ? image.m_nBkIndex : -1;
    const uint8_t* source = image.GetPixelBits();
    const int64_t sourceRow = ZuGrim::CalcRowBytes(bpp, w);
    for (int y = 0; y < h; ++y) {
        uint8_t* out = picture.bits.data() + y * row;
        const uint8_t* in = source + y * sourceRow;
        if (bpp == 24) {
            std::memcpy(out, in, size_t(w) * 3);
        } else if (bpp == 32) {
            for (int x = 0; x < w; ++x, in += 4, out += 3) {
                out[0] = overWhite(in[0], in[3]);
                out[1] = overWhite(in[1], in[3]);
                out[2] = overWhite(in[2], in[3]);
            }
        } else {
            for (int x = 0; x < w; ++x, out += 3) {
                if (indexed && transparent >= 0 && image.GetPixelIndex(x, y) == transparent)
                    continue; // stays white
                // The bytes are stored blue, green, red, the order the 24-bit copy above passes
                // through unchanged.
                const RgbValue c = image.GetPixelColor(x, y);
                out[0] = uint8_t(RgbBlue(c));
                out[1] = uint8_t(RgbGreen(c));
                out[2] = uint8_t(RgbRed(c));
            }
        }
    }
    return true;
}

// A picture handed in must contain the whole window, otherwise the call fails; one loaded from
// path is clipped instead. With 100 rows, y 60 and height 50, the first case returns false and the
// second copies 40 rows.
bool CopyImageWindow(int width, int height, const std::u16string& path, uint8_t* dest,
                     int* outWidth, int* outHeight, int x, int y, const Picture24* picture) {
    if (path.empty() && !picture) return false;
    Picture24 loaded;
    if (!picture) {
        // A failed load leaves a picture of zero size: no rows are copied, dest stays untouched,
        // and the call still returns true with outHeight 0.
        LoadImageFile24(path, loaded);
        picture = &loaded;
    } else if (x < 0 || y < 0 || int64_t(picture->height) - y < height ||
               int64_t(picture->width) - x < width) {
        return false;
    }
    if (width <= 0 || height <= 0) return false;
    const int64_t destRow = RowBytes24(width);
    const int64_t sourceRow = RowBytes24(picture->width);
    // Rows past the bottom of the picture are not written, so the caller must go by outHeight;
    // outWidth is the requested width even where columns are padded.
    const int rows = std::max(0, std::min(height, picture->height - std::max(0, y)));
    // A loaded picture narrower than the window fills only its own columns.
    const int pixels = std::max(0, std::min(width, picture->width - std::max(0, x)));
    for (int i = 0; i < rows; ++i) {
        uint8_t* out = dest + i * destRow;
        const uint8_t* in = picture->bits.data() + (int64_t(y) + i) * sourceRow + 3 * int64_t(x);
        std::memcpy(out, in, size_t(pixels) * 3);
        // Whitens the columns the picture lacks together with the padding at the end of the row.
        std::memset(out + pixels * 3, 0xFF, size_t(destRow - pixels * 3));
    }
    *outWidth = width;
    *outHeight = rows;
    return true;
}

std::string MovieFolder() {
    const std::string temp = Locations::TempFolder();
    if (temp.empty()) return {};
    std::string folder = temp;
    folder.append("/movie");
    std::error_code error;
    // A folder that already exists is no error here, so repeated calls are fine.
    std::filesystem::create_directories(folder, error);
    if (error) return {};
    return folder;
}

std::u16string BannerFile(const char* name) {
    std::string folder = MovieFolder();
    if (folder.empty()) return {};
    folder.append("/").append(name);
    return Utf8ToUtf16(folder);
}

std::u16string BannerVariantFile(const char* stem, int size) {
    const std::string name =
        stem + std::to_string(size) + Utf16ToUtf8(GetTypeExtension(kFormatJpeg));
    return BannerFile(name.c_str());
}

int BannerHeightRows(const std::u16string& text, int frameHeight) {
    // The inner max keeps the upper bound at 1 or more, since std::clamp needs ordered bounds. A
    // typed 900 in a 768-row frame gives 768, and 0 gives 1.
    return std::clamp(ParseEditInt(text), 1, std::max(1, frameHeight));
}

bool WriteBannerFromDocument(MovieOutputHost& host, MovieImageKind which,
                             const std::u16string& bannerHeight, bool openedByMaker) {
    CVemoDoc* doc = host.ActiveDocument();
    if (!doc) return false;
    // The document closes at the end: a user's unsaved picture is asked for first.
    if (!openedByMaker && doc->IsModified() && !host.SaveModified(doc)) return false;
    const bool top = which == MovieImageKind::kTopBanner;
    // The text is asked for before the layers are flattened and committed. An empty one leaves the
    // host's earlier note in place.
    const std::u16string note = host.NearestLayerText(doc);
    if (!note.empty()) host.SetBannerNote(which, note);
    doc->OnFlattenImage();
    doc->CommitLayer(doc->CurLayer());

    const DocumentFrame& frame = host.Frame();
    const int W = frame.program.m_nMovieWidth, H = frame.program.m_nMovieHeight;
    const int h = BannerHeightRows(bannerHeight, H);
    // A banner that cannot be written stops the command with the document still open: the
    // maker's own banner closes without a question, and its placed text would go with it.
    // Once the banner is written a variant's failure still closes the document, which by then
    // stands at a variant's size under the banner's name.
    auto saved = [&](const std::u16string& name) {
        // An empty name skips the save and goes straight to the message.
        if (!name.empty() && doc->SaveToFile(name)) return true;
        host.GetPrompter().ShowMessage(SaveFailedText(*doc, name));
        return false;
    };
    const std::u16string name = BannerFile(top ? "teskware_FrtImg.jpg" : "teskware_RearImg.jpg");
    if (!saved(name)) return false;
    if (top) doc->SetPathName(name);
    // Set only once the banner is on disk, and it stays set even if a variant then fails.
    host.SetBannerPath(which, name);
    const char* stem = top ? "teskware_FrtImg_" : "teskware_RearImg_";
    bool written = true;
    for (int T : kVariantHeights) {
        // Scales the banner height with the frame while the width stays W: 100 rows in a 768-row
        // frame become 88 at 680 and 177 at 1366. The cast drops the fraction, and max keeps at
        // least one row.
        const int rows = std::max(1, int(double(h) * T / H));
        doc->ResizeImage(W, rows); // refuses only the size it already has
        written = saved(BannerVariantFile(stem, T));
        if (!written) break;
    }
    host.CloseDocument(doc);
    return written;
}

bool MakeBlankBanner(MovieOutputHost& host, MovieImageKind which,
                     const std::u16string& bannerHeight) {
    const DocumentFrame& frame = host.Frame();
    const bool top = which == MovieImageKind::kTopBanner;
    // The answers must be filled in before OpenNewDocument, which takes no arguments of its own.
    frame.answers.m_nNewWidth = frame.program.m_nMovieWidth;
    frame.answers.m_nNewHeight =
        top ? BannerHeightRows(bannerHeight, frame.program.m_nMovieHeight) : kBlankBottomRows;
    frame.answers.m_nNewImageMode = -1;
    frame.answers.m_nNewImageBits = 32;
    CVemoDoc* doc = host.OpenNewDocument();
    if (!doc) return false;
    const std::u16string name =
        BannerFile(top ? "teskware_new_Frnt_image.jpg" : "teskware_new_Rear_image.jpg");
    const bool saved = !name.empty() && doc->SaveToFile(name);
    // The blank picture holds nothing of the user's: it goes either way.
    if (!saved) host.GetPrompter().ShowMessage(SaveFailedText(*doc, name));
    host.CloseDocument(doc);
    if (!saved) return false;
    // The edit names the file once it is there, not a stale one of an earlier command.
    if (!top) host.SetBannerPath(MovieImageKind::kBottomBanner, name);
    // Reached only after a successful save, so a failed one adds nothing to the host.
    host.AddImages(which, name);
    return true;
}

std::u16string SaveFailedText(const CVemoDoc& document, const std::u16string& path) {
    std::u16string text(MovieMakerText::kCannotSaveFile);
    // Only the first %1 is replaced; a text without the mark is kept as it is, and the document's
    // own save error follows on a new line if there is one.
    const size_t at = text.find(u"%1");
    if (at != std::u16string::npos) text.replace(at, 2, path);
    if (!document.GetSaveError().empty()) text += u"\n" + document.GetSaveError();
    return text;
}
