#include "document/VemoDoc.h"

#include "document/VqdFormat.h"

#include "document/DocumentFrame.h"
#include "document/DocumentView.h"
#include "document/FileTypes.h"
#include "document/HistorySteps.h"
#include "document/PlaneRoom.h"
#include "image/FormatTable.h"
#include "image/Quantizer.h"
#include "platform/CheckedSize.h"
#include "platform/Files.h"
#include "platform/PlanePool.h"
#include "platform/Prompter.h"
#include "platform/Utf.h"
#include "res/DocumentTexts.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr std::u16string_view kPathTooLong = u"그림파일명이 너무 깁니다.";
constexpr std::u16string_view kNoSuchFile = u"해당파일이 존재하지 않습니다.";
constexpr std::u16string_view kBackgroundName = u"배경영상";
constexpr std::u16string_view kCannotSave = u"] 파일을 저장할 수 없습니다.";
constexpr std::u16string_view kReplaceQuestion = u"] 파일이 이미 있습니다.\n바꾸시겠습니까?";
constexpr std::u16string_view kNoWriterForType = u"이 확장자의 그림은 저장할 수 없습니다.";
constexpr std::u16string_view kNoComposite = u"저장할 그림을 만들 수 없습니다.";
constexpr std::u16string_view kLayersNotWritten = u"레이어를 기록할 수 없습니다.";
constexpr std::u16string_view kCannotSaveAsType = u" 형식으로는 저장할 수 없습니다.\n[";
constexpr std::u16string_view kSaveUnderName = u"] 파일로 저장하시겠습니까?";
constexpr std::u16string_view kSaveQuestion = u"] 파일을 저장하시겠습니까?";

constexpr int kModeTransparent = 1;
constexpr int kModeBackgroundColour = 2;
constexpr size_t kMaxDirectoryUnits = 99;

void setName(char16_t (&name)[LayerRecord::kNameUnits], std::u16string_view text) {
    std::fill(std::begin(name), std::end(name), u'\0');
    std::copy_n(text.data(), std::min<size_t>(text.size(), LayerRecord::kNameUnits - 1), name);
}

std::u16string_view nameOf(const char16_t* units, size_t capacity) {
    return std::u16string_view(units, std::find(units, units + capacity, u'\0') - units);
}

// Sample index x of a row of 1-, 4- or 8-bit pixels.
uint8_t indexAt(const uint8_t* row, int bits, int x) {
    if (bits == 8) return row[x];
    if (bits == 4) return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Writes the save-a-copy default: the title, unless it holds a character that cannot
// stand in a file name.
std::u16string defaultSaveName(std::u16string_view title, int formatType) {
    std::u16string name(title);
    if (name.find_first_of(u"#%;/\\") != std::u16string::npos) name = u"UntitledImage";
    if (formatType != kFormatJpeg) name += GetSaveExtension(formatType);
    return name;
}

// A reader's or the system's reason is English: under a Korean message it is marked as
// the library's own text.
std::u16string libraryText(std::string_view text) {
    return std::u16string(DocumentText::kLibraryTextMark) + Utf8ToUtf16(text);
}

// An open that failed: the fixed first line, and on the marked second the file and, when
// the system or the reader gave one, why.
std::u16string cannotOpenText(const std::u16string& path, std::string_view why = {}) {
    std::string line = Utf16ToUtf8(path);
    if (!why.empty()) line.append(": ").append(why);
    return std::u16string(DocumentText::kCannotOpen) + u"\n" + libraryText(line);
}

// The same name as a layered file.
std::u16string layeredName(std::u16string_view name) {
    if (name.empty()) return {};
    const int dot = FindExtensionDot(name);
    return std::u16string(dot >= 1 ? name.substr(0, size_t(dot)) : name) +
           GetTypeExtension(kFormatNative);
}

// What a picture of width x height takes as a document: its background layer, and its 24-
// bit work picture unless the picture at hand already is one (heldBits 24).
uint64_t openBytes(int width, int height, int heldBits) {
    const uint64_t rows = uint64_t(std::max(height, 0));
    const uint64_t rgb = uint64_t((int64_t(std::max(width, 0)) * 24 + 31) / 32 * 4) * rows;
    return (heldBits == 24 ? 0 : rgb) + LayerMemoryBytes(width, height, 24);
}

bool fileExists(const std::u16string& path) {
    struct stat st {};
    return stat(Utf16ToUtf8(path).c_str(), &st) == 0;
}

} // namespace

bool CVemoDoc::OnNewDocument() {
    return CreateBlankImage(m_frame.answers.m_nNewWidth, m_frame.answers.m_nNewHeight,
                            m_frame.answers.m_nNewImageBits, m_frame.answers.m_nNewImageMode);
}

bool CVemoDoc::CreateBlankImage(int width, int height, int bitsPerPixel, int mode) {
    if (width == 0 || height == 0) return false;
    m_parkedWorkImage.Discard();
    // Documents are 24-bit: a blank picture of another depth would be converted at once,
    // and a fresh indexed one would map white onto its zeroed palette.
    (void)bitsPerPixel;
    if (!PictureSizeError(width, height) && !RoomForPicture(&m_frame.resources.GetPrompter(), width,
                                                            height, openBytes(width, height, 0)))
        return false;
    auto engine = std::make_unique<ZuGrim>(width, height, 24, mode);
    if (!engine->HasPicture()) return false;
    m_pEngine = std::move(engine);
    uint8_t alpha = 255;
    if (mode == kModeBackgroundColour)
        FillEngineImage(m_frame.settings.m_crBackground);
    else if (mode == kModeTransparent)
        alpha = 0;
    return InitBackgroundLayer(m_frame.answers.m_strChildTitle, mode, alpha);
}

namespace {

// The reader of a path by its extension; -1 for none.
int openTypeOfPath(const std::u16string& path) {
    const std::u16string extension = LowerAscii(GetPathExtension(path));
    return extension.empty() ? -1 : GetFileTypeFromExtension(extension);
}

} // namespace

std::unique_ptr<ZuGrim> CVemoDoc::DecodePictureFile(const std::u16string& path,
                                                    ProgressSink* progress) {
    const int type = openTypeOfPath(path);
    if (path.empty() || type == -1 || type == kFormatNative || type == kFormatNativeAlt)
        return nullptr;
    auto picture = std::make_unique<ZuGrim>(type);
    picture->SetProgressSink(progress);
    // The caller asks the picture whether the load made one, and reads its error text.
    (void)picture->Load(path, type);
    return picture;
}

bool CVemoDoc::OnOpenDocument(const std::u16string& path, OpenOptions options) {
    std::u16string failure;
    const bool read = ReadPictureFile(path, options, failure);
    return EndPictureOpen(read, failure, options);
}

bool CVemoDoc::EndPictureOpen(bool read, const std::u16string& failure,
                              const OpenOptions& options) {
    if (!read) {
        if (!failure.empty()) tellOpenFailure(options, failure);
        return false;
    }
    if (!FinishOpen(m_nReadLayer, options)) return false;
    // The layer holds the pixels now; the picture they came in waits on disk for a print (a
    // layered file's has none).
    if (m_pEngine) m_parkedWorkImage.Park(*m_pEngine);
    return true;
}

void CVemoDoc::EndPictureOpenAsLongWork(bool read, const std::u16string& failure,
                                        const OpenOptions& options,
                                        std::function<void(bool)> then) {
    if (!read) {
        if (!failure.empty()) tellOpenFailure(options, failure);
        return then(false);
    }
    const int layer = m_nReadLayer;
    beginFinishOpen(layer);
    // The same parts as EndPictureOpen, in its order: the step, then the parked picture.
    const auto park = [this, then](bool) {
        endFinishOpen();
        if (!m_pEngine) return then(true);
        RunLongWork(
            m_frame.work,
            [this](ProgressSink*) {
                (void)m_parkedWorkImage.Park(*m_pEngine);
                return true;
            },
            [then](bool) { then(true); });
    };
    if (options.withoutHistory) return park(true);
    PushUndoAsLongWork(kStepOpening, kUndoLayerChanged, layer, park, StepKind::Start);
}

bool CVemoDoc::ReadPictureFile(const std::u16string& path, OpenOptions& options,
                               std::u16string& failure) {
    std::unique_ptr<ZuGrim> decoded = std::move(options.decoded);
    if (path.empty()) return false;
    m_parkedWorkImage.Discard();
    // A file of a type no reader knows (a PNG, a name without extension) is one this
    // program cannot read, and the user is told so as for any other.
    const int type = openTypeOfPath(path);
    if (type == -1) {
        failure = cannotOpenText(path);
        return false;
    }
    if (GetDirectoryPart(path).size() > kMaxDirectoryUnits) {
        failure = kPathTooLong;
        return false;
    }
    // A file that cannot be reached (gone, renamed, on a disk that is not mounted) is named
    // with the system's reason.
    errno = 0;
    if (!OpenFileUtf16(path, "rb")) {
        failure = cannotOpenText(path, std::strerror(errno != 0 ? errno : EINVAL));
        return false;
    }
    m_szDisplayTitle = std::u16string(GetFileNamePart(path).substr(0, kMaxDirectoryUnits));

    // The native types have no codec; only their own reader opens them.
    const bool codec = type != kFormatNative && type != kFormatNativeAlt;
    if (codec && decoded) {
        m_pEngine = std::move(decoded);
    } else {
        m_pEngine = std::make_unique<ZuGrim>(type);
        // Whether the load made a picture is asked below, with the reader's reason.
        if (codec) (void)m_pEngine->Load(path, type);
    }
    if (type == kFormatNative) return readNativeFile(path, failure);
    if (m_pEngine->HasPicture()) {
        m_nReadLayer = 0;
        return prepareBackgroundLayer(path, 255, failure);
    }
    // A picture that could never fit is refused for memory, whatever the reader ran into.
    const int storedWidth = m_pEngine->m_nStoredWidth, storedHeight = m_pEngine->m_nStoredHeight;
    if (!PictureSizeError(storedWidth, storedHeight) &&
        refusedForMemory(failure, storedWidth, storedHeight, 0))
        return false;
    // The reader's own reason, when it gave one, goes on the second line with the file.
    const char* why = m_pEngine->GetLastError();
    failure = cannotOpenText(path, why ? why : "");
    m_pEngine.reset();
    return false;
}

bool CVemoDoc::refusedForMemory(std::u16string& failure, int width, int height, int heldBits) {
    const uint64_t bytes = openBytes(width, height, heldBits);
    if (RoomForPicture(nullptr, width, height, bytes)) return false;
    failure = NotEnoughMemoryText(width, height, bytes);
    m_pEngine.reset();
    return true;
}

void CVemoDoc::tellOpenFailure(const OpenOptions& options, std::u16string_view message) {
    if (!options.quiet) m_frame.resources.GetPrompter().ShowMessage(message);
}

bool CVemoDoc::makeEngineRgb() {
    ZuGrim& old = *m_pEngine;
    const int bits = old.GetBpp();
    if (bits == 24) return true;
    const int width = old.GetWidth(), height = old.GetHeight();
    auto rgb = std::make_unique<ZuGrim>(old.m_nFormatType);
    rgb->CopyInfoBlock(old);
    if (!rgb->Create(width, height, 24, old.m_nFormatType, true)) return false;
    const RgbQuad* palette = old.GetPalette();
    const int entries = old.GetPaletteSize() / 4;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = old.GetPixelBits() + int64_t(y) * old.m_nRowBytes;
        uint8_t* out = rgb->GetPixelBits() + int64_t(y) * rgb->m_nRowBytes;
        if (bits == 32) {
            for (int x = 0; x < width; ++x, in += 4, out += 3)
                std::memcpy(out, in, 3);
            continue;
        }
        for (int x = 0; x < width; ++x, out += 3) {
            const uint8_t index = indexAt(in, bits, x);
            const RgbQuad q = index < entries ? palette[index] : RgbQuad{};
            out[0] = q.rgbBlue;
            out[1] = q.rgbGreen;
            out[2] = q.rgbRed;
        }
    }
    rgb->SetXDpi(old.m_nXDpi);
    rgb->SetYDpi(old.m_nYDpi);
    m_pEngine = std::move(rgb);
    return true;
}

bool CVemoDoc::InitBackgroundLayer(const std::u16string& path, int type, uint8_t alpha,
                                   const OpenOptions& options) {
    (void)type;
    std::u16string failure;
    if (!prepareBackgroundLayer(path, alpha, failure)) {
        tellOpenFailure(options, failure);
        return false;
    }
    return FinishOpen(0, options);
}

bool CVemoDoc::prepareBackgroundLayer(const std::u16string& path, uint8_t alpha,
                                      std::u16string& failure) {
    const int backgroundOnly[] = {0};
    Order().SetOrder(backgroundOnly);
    LayerRecord& slot = m_state.layers[0];
    setName(slot.name, kBackgroundName);
    slot.visible = 1;
    slot.inUse = 1;
    slot.transparency = 0;
    if (!m_pEngine || !m_pEngine->HasPicture()) {
        failure = kNoSuchFile;
        m_pEngine.reset();
        return false;
    }
    const int width = m_pEngine->GetWidth(), height = m_pEngine->GetHeight();
    if (refusedForMemory(failure, width, height, m_pEngine->GetBpp())) return false;
    // Every layer of a document is 24-bit, so the picture is made so before it becomes
    // one (a palette picture's history then starts at its RGB form).
    if (!makeEngineRgb()) {
        failure = DocumentText::kCannotOpen;
        m_pEngine.reset();
        return false;
    }
    ZuGrim& engine = *m_pEngine;
    LayerStack::InitArgs args;
    args.imageName = path;
    args.sourceType = engine.m_nFormatType;
    args.bitsPerPixel = engine.GetBpp();
    args.paletteEntries = 0;
    args.alphaFill = 0;
    args.slot = 0;
    args.width = engine.GetWidth();
    args.height = engine.GetHeight();
    args.paletteMode = 0;
    args.hasPicture = 1;
    args.kind = kLayerRaster;
    args.centre = true;
    // The picture's rows and the alpha below cover these planes whole, so they are taken
    // unfilled; the layer is exactly the picture's size.
    LayerBuffers planes;
    LayerRecord geometry;
    ZuGrim::SetLayerGeometry(geometry, args.bitsPerPixel, args.width, args.height);
    if (geometry.rowBytes == engine.m_nRowBytes) {
        planes.colourRows = AllocateBytes(static_cast<size_t>(geometry.colourBytes));
        planes.alphaPlane = AllocateBytes(static_cast<size_t>(geometry.alphaBytes));
        // No shadow yet: its plane of zeros holds no memory until one is drawn.
        planes.effectPlane = AllocateZeroBytes(static_cast<size_t>(geometry.alphaBytes));
        planes.colourBytes = geometry.colourBytes;
        planes.alphaBytes = geometry.alphaBytes;
        args.planes = &planes;
    }
    if (!Layers().InitLayer(args)) {
        failure = DocumentText::kCannotOpen;
        m_pEngine.reset();
        return false;
    }
    m_state.originX = slot.posX;
    m_state.originY = slot.posY;
    const int64_t rowBytes = engine.m_nRowBytes;
    for (int y = 0; y < engine.GetHeight(); ++y)
        std::memcpy(slot.colourRows.get() + y * int64_t(slot.rowBytes),
                    engine.GetPixelBits() + y * rowBytes, static_cast<size_t>(rowBytes));
    std::memset(slot.alphaPlane.get(), alpha, static_cast<size_t>(slot.alphaBytes));
    return true;
}

bool CVemoDoc::FinishOpen(int layer, const OpenOptions& options) {
    beginFinishOpen(layer);
    if (!options.withoutHistory) PushUndo(kStepOpening, kUndoLayerChanged, layer, StepKind::Start);
    endFinishOpen();
    return true;
}

void CVemoDoc::beginFinishOpen(int layer) {
    m_state.documentSerial = m_frame.windows.NextDocumentSerial();
    SetCurrentLayer(layer);
    // The canvas until a window shows the picture: its views put their own client rectangle
    // in its place, which their paints read.
    m_rcCanvas = Rect{0, 0, m_state.canvasWidth, m_state.canvasHeight};
    UpdateAllViews(DocumentView::kHintCanvasChanged);
    if (LayerStack::IsValidLayer(layer)) m_state.layers[layer].kind = kLayerPicture;
    m_nPanelFirstRow = 0;
}

void CVemoDoc::endFinishOpen() {
    m_frame.program.m_bDocOpened = true;
    if (m_pEngine) m_pEngine->SetProgressSink(m_frame.bar.GetProgressSink());
    m_szDisplayTitle =
        std::u16string(GetFileNamePart(nameOf(m_state.imageName, ImageState::kNameUnits)));
    UpdateTitle(nullptr);
    // What the reading made and dropped (the decoded block, the reader's rows) is not what a
    // step on the picture takes: an open document holds its layers and no more.
    ReleaseKeptPlanes();
}

void CVemoDoc::TakePicture(std::unique_ptr<ZuGrim> picture) {
    m_pEngine = std::move(picture);
}

void CVemoDoc::SetDisplayTitle(std::u16string title) {
    m_szDisplayTitle = std::move(title);
}

bool CVemoDoc::SetCurrentLayer(int layer) {
    if (!LayerStack::IsValidLayer(layer)) return false;
    if ((m_bSelectionActive || m_bBlinkPaused) && IsTextKind(m_state.layers[layer].kind)) {
        m_frame.resources.GetPrompter().ShowMessage(DocumentText::kTextLayerRefused);
        return false;
    }
    const bool changed = layer != m_nCurLayer;
    if (changed) {
        m_nCurLayer = layer;
        hideLayerRows();
    }
    if (!m_frame.windows.HasActiveChildWindow()) return false;
    DocumentView* view = m_frame.windows.GetActiveView();
    if (m_bSelectionActive && view) {
        view->KillTimer(DocumentView::kBlinkTimer);
        view->SetTimer(DocumentView::kBlinkTimer, 100);
    }
    ResizeSelectionMask(layer);
    if (changed) TransformFollowsCurrentLayer();
    return true;
}

struct CVemoDoc::SaveSteps {
    std::u16string path;
    int format = 0;
    // Made ready for writing; false when the picture for saving could not be made.
    bool ready = false;
    std::unique_ptr<SafeFileWriter> writer; // the layered format's
    std::vector<uint8_t> picture;           // the picture for saving, until it is placed
    struct Placement {
        int32_t posX, posY;
        uint8_t transparency;
    };
    std::array<Placement, kMaxLayers> placements{};
    uint8_t selectionActive = 0;
};

std::shared_ptr<CVemoDoc::SaveSteps> CVemoDoc::beginSave(const std::u16string& path) {
    auto steps = std::make_shared<SaveSteps>();
    steps->path = path;
    for (int i = 0; i < kMaxLayers; ++i)
        steps->placements[i] = {m_state.layers[i].posX, m_state.layers[i].posY,
                                m_state.layers[i].transparency};
    steps->selectionActive = m_bSelectionActive;
    m_strSaveError.clear();
    steps->format = GetFileTypeOfPath(path);
    if (steps->format == kFormatNative) {
        steps->writer = std::make_unique<SafeFileWriter>(Utf16ToUtf8(path));
        if (!steps->writer->Open()) {
            m_strSaveError = libraryText(steps->writer->ErrorText());
            return steps;
        }
        m_frame.tools.m_nCurTool = kToolSaveComposite;
    } else {
        // "zlq", read-only types and anything else: nothing is written.
        const FormatRow* row = FindFormat(steps->format);
        if (!row || !row->saved || !row->encode) {
            m_strSaveError = kNoWriterForType;
            return steps;
        }
    }
    steps->ready = true;
    return steps;
}

bool CVemoDoc::renderSave(SaveSteps& steps) {
    return steps.ready && renderSavePicture(steps.picture);
}

void CVemoDoc::placeSave(SaveSteps& steps, bool placed) {
    if (!steps.ready) return;
    if (!placed || (steps.format != kFormatNative && !BuildFlatImage())) {
        m_strSaveError = kNoComposite;
        steps.ready = false;
    }
}

bool CVemoDoc::writeSave(SaveSteps& steps) {
    if (!steps.ready) return false;
    if (steps.format == kFormatNative) {
        SafeFileWriter& writer = *steps.writer;
        if (!WriteNativeFile(writer.Stream(), VqdImageName(steps.path))) {
            m_strSaveError = kLayersNotWritten;
            return false;
        }
        if (writer.Commit()) return true;
        m_strSaveError = libraryText(writer.ErrorText());
        return false;
    }
    // The reduction works on the flat picture alone, so the document's own depth, palette
    // count and palette never change for a GIF, whether the save succeeds or not.
    if (steps.format == kFormatGif && !ReduceTo256Colours(*m_pEngine, *m_pEngine)) {
        m_strSaveError = kNoComposite;
        return false;
    }
    m_pEngine->SetLastError("");
    m_pEngine->m_bJpegSequential = m_bSavingWorkingCopy;
    const bool saved = m_pEngine->Save(steps.path, steps.format);
    // The flat picture stays the work image, but only a print reads it again.
    m_parkedWorkImage.Park(*m_pEngine);
    if (!saved) {
        std::string reason = m_pEngine->GetLastError();
        // A file that could not even be made leaves no text: the folder says why.
        if (reason.empty()) {
            SafeFileWriter probe(Utf16ToUtf8(steps.path));
            if (!probe.Open()) reason = probe.ErrorText();
        }
        if (!reason.empty()) m_strSaveError = libraryText(reason);
    }
    return saved;
}

void CVemoDoc::endSave(SaveSteps& steps) {
    // A layered file not committed is removed with its writer.
    steps.writer.reset();
    if (steps.format != kFormatNative && steps.ready) {
        m_pEngine->m_bJpegSequential = false;
        m_frame.windows.RefreshImageSizeStatus();
    }
    for (int i = 0; i < kMaxLayers; ++i) {
        m_state.layers[i].posX = steps.placements[i].posX;
        m_state.layers[i].posY = steps.placements[i].posY;
        m_state.layers[i].transparency = steps.placements[i].transparency;
    }
    m_bSelectionActive = steps.selectionActive;
    // The composite is only needed while the file is written.
    std::vector<uint8_t>().swap(m_pCompositeBuffer);
}

bool CVemoDoc::SaveToFile(const std::u16string& path) {
    const std::shared_ptr<SaveSteps> steps = beginSave(path);
    placeSave(*steps, steps->ready && RunViewComposite(kToolSaveComposite));
    const bool saved = writeSave(*steps);
    endSave(*steps);
    return saved;
}

void CVemoDoc::SaveWorkingCopyAsLongWork(const std::u16string& path,
                                         std::function<void(bool)> then) {
    m_bSavingWorkingCopy = true;
    SaveToFileAsLongWork(path, [this, then = std::move(then)](bool saved) {
        m_bSavingWorkingCopy = false;
        then(saved);
    });
}

std::optional<std::u16string> CVemoDoc::chooseSaveName(const std::u16string* path, bool replace) {
    std::u16string name = path ? *path : std::u16string();
    const int formatType = m_pEngine ? int(m_pEngine->m_nFormatType) : int(kFormatJpeg);
    if (!name.empty() && CanSaveType(formatType)) return name;
    std::u16string suggested = m_strPathName;
    if (replace && suggested.empty()) suggested = defaultSaveName(GetTitle(), formatType);
    if (HoldsLayers() && GetFileTypeOfPath(suggested) != kFormatNative)
        suggested = layeredName(suggested);
    auto choice = m_frame.resources.PromptSaveFileName(suggested, formatType, replace);
    if (!choice) return std::nullopt;
    name = choice->path;
    const std::u16string_view tail =
        std::u16string_view(name).substr(name.size() - std::min<size_t>(name.size(), 5));
    const std::u16string extension = LowerAscii(GetPathExtension(name));
    const std::u16string chosen = GetSaveExtension(choice->formatType);
    if (tail.find(u'.') == std::u16string_view::npos || extension.empty()) {
        if (!name.empty() && name.back() == u'.') name.pop_back();
        name += chosen;
    } else if (!CanSaveType(GetFileTypeFromExtension(extension)) && !chosen.empty()) {
        // An extension no writer knows takes the chosen type's, as the save dialog does
        // when the type is picked; the user sees the new name and may refuse it, since
        // it is not the name typed and may be another file of the user's.
        name = name.substr(0, name.size() - extension.size() - 1) + std::u16string(chosen);
        if (m_frame.resources.GetPrompter().ShowMessage(
                extension + std::u16string(kCannotSaveAsType) +
                    std::u16string(GetFileNamePart(name)) + std::u16string(kSaveUnderName),
                Prompter::kButtonsYesNo) != Prompter::kAnswerYes)
            return std::nullopt;
        if (fileExists(name) &&
            m_frame.resources.GetPrompter().ShowMessage(
                u"[" + std::u16string(GetFileNamePart(name)) + std::u16string(kReplaceQuestion),
                Prompter::kButtonsYesNo) != Prompter::kAnswerYes)
            return std::nullopt;
    }
    return name;
}

bool CVemoDoc::DoSave(const std::u16string* path, bool replace) {
    const bool modified = IsModified();
    const std::optional<std::u16string> name = chooseSaveName(path, replace);
    if (!name) return false;
    const bool layersLost = GetFileTypeOfPath(*name) != kFormatNative && HoldsLayers();
    bool saved;
    {
        WaitCursor wait(activeView());
        saved = SaveToFile(*name);
    }
    return finishSave(*name, replace, modified, layersLost, saved);
}

bool CVemoDoc::DoSaveAsLongWork(const std::u16string* path, bool replace,
                                std::function<void(bool saved)> then) {
    const bool modified = IsModified();
    const std::optional<std::u16string> name = chooseSaveName(path, replace);
    if (!name) return false;
    const bool layersLost = GetFileTypeOfPath(*name) != kFormatNative && HoldsLayers();
    SaveToFileAsLongWork(*name, [this, name = *name, replace, modified, layersLost,
                                 then = std::move(then)](bool saved) {
        const bool finished = finishSave(name, replace, modified, layersLost, saved);
        if (then) then(finished);
    });
    return true;
}

void CVemoDoc::SaveToFileAsLongWork(const std::u16string& path,
                                    std::function<void(bool saved)> then) {
    const std::shared_ptr<SaveSteps> steps = beginSave(path);
    const auto end = [this, steps, then = std::move(then)](bool saved) {
        endSave(*steps);
        then(saved);
    };
    // The picture is made, placed on the window's thread, and then written.
    RunLongWork(
        m_frame.work, [this, steps](ProgressSink*) { return renderSave(*steps); },
        [this, steps, end](bool rendered) {
            if (rendered) placeSavePicture(std::move(steps->picture));
            placeSave(*steps, rendered);
            if (!steps->ready) return end(false);
            RunLongWork(
                m_frame.work, [this, steps](ProgressSink*) { return writeSave(*steps); }, end);
        });
}

bool CVemoDoc::finishSave(const std::u16string& name, bool replace, bool modified, bool layersLost,
                          bool saved) {
    // A failed save leaves the user's file as it was (the writer only ever removes its own
    // temporary file) and the document still asking to be saved; the user learns why.
    if (!saved) {
        std::u16string message =
            u"[" + std::u16string(GetFileNamePart(name)) + std::u16string(kCannotSave);
        if (!m_strSaveError.empty()) message += u"\n" + m_strSaveError;
        m_frame.resources.GetPrompter().ShowMessage(message);
        return false;
    }
    if (replace) {
        SetPathName(name);
        // The window and the close question name the file the picture now is.
        std::fill(std::begin(m_state.imageName), std::end(m_state.imageName), u'\0');
        std::copy_n(name.data(), std::min<size_t>(name.size(), ImageState::kNameUnits - 1),
                    m_state.imageName);
        const std::u16string_view shown = GetFileNamePart(name);
        m_szDisplayTitle = std::u16string(shown.substr(0, std::min<size_t>(shown.size(), 99)));
        UpdateLayerTitle();
    } else {
        SetModifiedFlag(modified);
    }
    // A flat file keeps none of the layers: a picture that now bears its name still asks to
    // be saved, and a flat copy leaves the question as it was.
    if (!layersLost) {
        m_bHasHistory = 0;
        // A change without a step is in the file but in no position an undo or redo reaches.
        m_nSavedPosition = m_bChangedWithoutStep ? kNotSaved : m_history.Position();
    } else if (replace) {
        m_bHasHistory = 1;
        m_nSavedPosition = kNotSaved;
    }
    return true;
}

bool CVemoDoc::HoldsLayers() {
    LayerStack layers = Layers();
    if (layers.GetLayerCount() > 1) return true;
    const int head = layers.GetLayerAt(0);
    return head != kNoLayer && IsTextKind(m_state.layers[head].kind);
}

int CVemoDoc::askSaveQuestion() {
    std::u16string question(1, u'[');
    question.append(nameOf(m_state.imageName, ImageState::kNameUnits)).append(kSaveQuestion);
    return m_frame.resources.GetPrompter().ShowMessage(question, Prompter::kButtonsYesNoCancel);
}

bool CVemoDoc::SaveModified() {
    if (!m_bHasHistory) return true;
    switch (askSaveQuestion()) {
    case Prompter::kAnswerYes: {
        // The save dialog always asks for a name, even for a document with a path. A flat
        // type chosen for a picture of layers leaves it unsaved, so it stays open.
        const std::u16string noPath;
        return DoSave(&noPath, true) && !m_bHasHistory;
    }
    case Prompter::kAnswerNo:
        return true;
    default:
        return false;
    }
}

CVemoDoc::SaveAnswer CVemoDoc::SaveModifiedAsLongWork(std::function<void(bool mayClose)> saved) {
    if (!m_bHasHistory) return SaveAnswer::kMayClose;
    switch (askSaveQuestion()) {
    case Prompter::kAnswerYes: {
        // As SaveModified: the name is always asked for, here on the window's thread.
        const std::u16string noPath;
        const bool started =
            DoSaveAsLongWork(&noPath, true, [this, saved = std::move(saved)](bool done) {
                if (saved) saved(done && !m_bHasHistory);
            });
        return started ? SaveAnswer::kSaving : SaveAnswer::kKeepOpen;
    }
    case Prompter::kAnswerNo:
        return SaveAnswer::kMayClose;
    default:
        return SaveAnswer::kKeepOpen;
    }
}
