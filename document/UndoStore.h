#pragma once

#include "document/HistorySteps.h"
#include "document/SparePlanes.h"
#include "image/ImageState.h"
#include "platform/Colour.h"
#include "platform/DibTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Undo kinds: what the step at a position did to get there.
enum UndoKind : uint8_t {
    kUndoLayerChanged = 0,
    kUndoLayerDeleted = 1,
    kUndoLayerAdded = 2,
    kUndoLayerPasted = 3,
    kUndoTextEdited = 4,
    kUndoTextEntered = 5,
    kUndoOrderChanged = 6,
    kUndoImageResized = 7,
    kUndoFlattened = 8,
    kUndoMerged = 9,
    kUndoCanvasRotated = 10,
};

// Steps of these kinds keep a file of every layer.
constexpr bool IsWholeStackKind(uint8_t kind) {
    return kind == kUndoImageResized || kind == kUndoCanvasRotated;
}

// What a step is to the history as a whole, beside what it did to the layers (its UndoKind):
// an edit follows the steps below it; a start begins the history again at position 0, with
// the initial layer list (the first step of an opened or new picture).
enum class StepKind : uint8_t { Edit, Start };

// One history step: the state after one edit. Store/Load give its 2,928-byte record, each
// field little-endian at a fixed offset (the palette address is written as 0).
struct UndoStep {
    static constexpr int kStoredBytes = 2928;
    static constexpr int kNameUnits = 100;
    static constexpr int kToolPoints = 28;
    static constexpr int kImageInfoBytes = 332;

    struct SlotOrder {
        int16_t prevLayer = kNoLayer;
        int16_t nextLayer = kNoLayer;
        int16_t inUse = 0;
    };

    int32_t toolId = 0;                                  // 0
    char16_t name[kNameUnits] = {};                      // 4
    uint8_t transparency = 0;                            // 204
    int32_t paletteEntries = 0;                          // 208
    int32_t canvasHeight = 0;                            // 212
    int32_t canvasWidth = 0;                             // 216
    int32_t layerWidth = 0;                              // 220
    int32_t layerHeight = 0;                             // 224
    int32_t bitsPerPixel = 24;                           // 228
    int32_t colourBytes = 0;                             // 232
    int32_t rowBytes = 0;                                // 236
    int32_t textLength = 0;                              // 240
    RgbValue textColour = 0;                             // 244
    int32_t textX = 0;                                   // 248
    int32_t textY = 0;                                   // 252
    int32_t imageBytes = 0;                              // 256
    int32_t pixelCount = 0;                              // 260
    std::array<uint8_t, kImageInfoBytes> imageInfo = {}; // 264
    uint8_t layer = 0;                                   // 596
    uint8_t kind = 0;                                    // 597
    uint8_t layerKind = 0;                               // 598
    int32_t posX = 0;                                    // 600
    int32_t posY = 0;                                    // 604
    int32_t originX = 0;                                 // 608
    int32_t originY = 0;                                 // 612
    int16_t prevLayer = kNoLayer;                        // 616
    int16_t nextLayer = kNoLayer;                        // 618
    std::array<int32_t, kToolPoints> toolPoints = {};    // 620
    Rect canvasRect{};                                   // 732, bottom kept as its absolute value
    Rect frameRect{-1, -1, -1, -1};                      // 748
    double zoom = 1.0;                                   // 768
    uint8_t shadowSize = 0;                              // 776
    uint8_t shadowStrength = 0;                          // 777
    RgbValue shadowColour = 0;                           // 780
    uint8_t shadowSoftness = 0;                          // 784
    double shadowAngle = 0;                              // 792
    std::vector<RgbQuad> palette;                        // 800, address stored as 0
    int32_t maskWidth = 0;                               // 804
    int32_t maskHeight = 0;                              // 808
    int32_t maskX = 0;                                   // 812
    int32_t maskY = 0;                                   // 816
    uint8_t selectionActive = 0;                         // 820
    std::array<SlotOrder, kMaxLayers> order;             // 822
    int16_t headLayer = kNoLayer;                        // 1062
    double angle = 0;                                    // 1064
    int32_t newWidth = 0;                                // 1072
    int32_t newHeight = 0;                               // 1076
    std::array<Point, kMaxLayers> positions{};           // 1080
    std::array<int32_t, kMaxLayers> heights{};           // 1400
    std::array<int32_t, kMaxLayers> widths{};            // 1560
    std::array<int32_t, kMaxLayers> alphaSizes{};        // 1720
    std::array<int32_t, kMaxLayers> colourSizes{};       // 1880
    std::array<int32_t, kMaxLayers> rowSizes{};          // 2040
    std::array<uint8_t, kMaxLayers> kinds{};             // 2200
    std::array<int32_t, kMaxLayers> textLengths{};       // 2240
    std::array<RgbValue, kMaxLayers> textColours{};      // 2400
    std::array<Point, kMaxLayers> textPositions{};       // 2560
    std::array<uint8_t, kMaxLayers> transparencies{};    // 2880
                                                         // 2920: 8 reserved bytes

    // Not part of the record: the slots that have a layer undo file at this position.
    uint64_t filedSlots = 0;
    // Not part of the record either: each filed slot's font height, which a resize scales.
    std::array<int32_t, kMaxLayers> fontHeights{};
    // Nor each filed slot's balloon box and tail, from which a tail drag redraws its outline.
    struct BalloonShape {
        int32_t boxX = -1, boxY = -1, boxWidth = 0, boxHeight = 0, tailX = -1, tailY = -1;
    };
    std::array<BalloonShape, kMaxLayers> balloons{};
    // Nor these: an image-size step's resolution before and after it (0: not recorded).
    int32_t dpiBefore = 0;
    int32_t dpiAfter = 0;
    // Nor what the step is to the history, and its icon in the history list: both given when
    // it is pushed. A record read back takes its icon from its name.
    StepKind stepKind = StepKind::Edit;
    int icon = kOtherStepIcon;

    bool HasFile(int slot) const {
        return slot >= 0 && slot < kMaxLayers && (filedSlots >> slot) & 1;
    }
    void Store(uint8_t* bytes) const;
    // The palette stays as it is: the record holds only its address.
    void Load(const uint8_t* bytes);
};

// The two layer lists: every layer of the state at position 0, and of the state at
// position 2 while the user undoes below it.
enum class LayerList { Initial, Redo };

// What an undo or redo needs of the document beyond its layer stack: the layer commands
// that re-insert and remove a slot, which keep the panel and the current layer in step.
class UndoLayerEditor {
public:
    virtual ~UndoLayerEditor() = default;
    // Puts slot back into the order between prevLayer and nextLayer as a blank layer.
    virtual bool AddLayer(int slot, int prevLayer, int nextLayer) = 0;
    // Takes slot out of the order and frees it, recording no step.
    virtual bool DeleteLayer(int slot) = 0;
};

// The document's pieces an undo or redo works on.
struct UndoTarget {
    ImageState& state;
    int& headLayer;
    int& currentLayer;
    bool selectionActive;
    UndoLayerEditor& editor;
};

// The history of one document: at most 20 steps and their files. Layer undo files and the
// two layer lists live in the folder given, named by a number that no other store of this
// process has had; the store removes its files when it goes.
//
// A big step's files are written behind: Push copies their bytes, hands them to a writer
// thread and returns, and every call that reads, renames or removes files, the next Push
// and the store's end wait for them first. One step at most is in flight. The writer tells
// its end to the listener the store was given, on the writer's thread.
class UndoStore {
public:
    static constexpr int kMaxSteps = 20;
    // What Push gives when the step's files could not all be written: the step is not
    // recorded, and the steps below it stay as they were.
    static constexpr int kUnwritten = -2;
    // A step of fewer bytes is written at once, quicker than handing it over; one of more
    // than the most is written at once too, since its copy would hold that much memory.
    static constexpr int64_t kLeastWrittenBehind = int64_t(1) << 20;
    static constexpr int64_t kMostWrittenBehind = int64_t(512) << 20;

    explicit UndoStore(std::string folder);
    ~UndoStore();
    UndoStore(const UndoStore&) = delete;
    UndoStore& operator=(const UndoStore&) = delete;

    int Key() const { return m_nKey; }
    const std::string& Folder() const { return m_folder; }
    // -1 before the first step, else the position of the current state.
    int Position() const { return m_nUndoPos; }
    int Top() const { return m_nUndoTop; }
    bool CanUndo() const { return m_nUndoPos > 0; }
    bool CanRedo() const { return m_nUndoPos >= 0 && m_nUndoPos < m_nUndoTop; }
    const UndoStep& Step(int position) const;
    UndoStep& Step(int position);

    std::string LayerUndoFileName(int position, int slot) const;
    std::string LayerListFileName(LayerList list) const;

    // Records the state after an edit of layer (kind 1: the layer deleted, whose buffers
    // are released once written) under name, with the icon of that name. A start step
    // begins the history again and writes the initial list. Fills the step's layer,
    // canvas, order, mask and palette fields; the caller fills toolId, imageInfo,
    // toolPoints, canvasRect, frameRect, zoom, selectionActive, angle and
    // newWidth/newHeight. The position; -1 when layer is not a slot; kUnwritten when a
    // file of the step could not be written or the full history could not be moved down
    // (the history above the last whole step is then dropped), for a whole-stack step
    // after a failed SaveAllLayers, and for an edit while no start stands below it (the
    // start's own files failed): no step may hold an edited picture as the one opened.
    // A step written behind counts as recorded until FinishWriting learns otherwise.
    int Push(ImageState& state, int headLayer, std::u16string_view name, uint8_t kind, int layer,
             StepKind stepKind = StepKind::Edit);
    // Whether a step written behind has an outcome that FinishWriting has not given yet.
    bool WritePending() const { return m_pending != nullptr || m_bDroppedUnheard; }
    // Waits for the step written behind; false when its files could not all be written: it
    // is then dropped and the history ends below it, as when Push gives kUnwritten. A drop
    // that another call met first is given once here all the same.
    bool FinishWriting();
    // Whether the writer of a step written behind may still be at work: it has not been
    // waited for. WaitForWriter waits for it, from any thread, while nothing else calls the
    // store; its outcome is given by the next call, as ever.
    bool WriterAtWork() const;
    // Whether that writer has ended, so that waiting for it costs nothing.
    bool WriterEnded() const;
    void WaitForWriter() const { waitForWrite(); }
    // Called on the writer's thread as each step written behind ends, written or not: it may
    // only pass the news on (to the thread that calls the store), never call the store.
    void SetWriterEnded(std::function<void()> ended) { m_writerEnded = std::move(ended); }
    // Files every layer of the order at the current position (before a whole-stack edit);
    // false when a file could not be written, and then the next step is not recorded if it
    // is a whole-stack step, since its undo could not bring every layer back.
    bool SaveAllLayers(const ImageState& state, int headLayer);

    // One step back or forward with every layer the step touched rebuilt; false when
    // there is nothing to undo or redo, a file it needs cannot be read (FilesUnreadable),
    // or a re-insert or removal failed.
    bool Undo(UndoTarget& target);
    bool Redo(UndoTarget& target);
    // The next Undo (forward false) or Redo may re-insert or remove a layer through the
    // target's editor.
    bool MoveMayEditLayers(bool forward) const;
    // The last Undo or Redo was refused because a file it needs is missing or damaged;
    // the picture and the position are then as they were.
    bool FilesUnreadable() const { return m_bFilesUnreadable; }
    // Of those, the move was refused because the planes to read a file into could not be
    // had: the files are there.
    bool MoveRanOutOfMemory() const { return m_bFilesUnreadable && m_bOutOfMemory; }
    // The step whose file held the layer last rebuilt by Undo or Redo; -1 when the last
    // Undo or Redo rebuilt it from a list or rebuilt none (a redone deletion).
    int LastSourceStep() const { return m_nLastSource; }

    // The newest position <= position with a file of slot, or -1 for the initial list.
    int SourceStepFor(int slot, int position) const;
    // Rebuilds slot as it was at position from that source; false leaves it as it was.
    bool RestoreLayerAt(ImageState& state, int headLayer, int slot, int position,
                        bool selectionActive);
    bool RestoreLayerFromStep(ImageState& state, int headLayer, int slot, int step,
                              bool selectionActive);
    void RestoreAllLayersFromStep(ImageState& state, int position, bool selectionActive);
    void SaveLayerOrder(int position, const ImageState& state, int headLayer);
    // Returns the slots (bit per slot) that were outside the order and are in it now.
    uint64_t RestoreLayerOrder(int position, ImageState& state, int& headLayer) const;

    bool WriteLayerList(LayerList list, const ImageState& state, int headLayer) const;
    // Replaces the whole stack by the list; false, with nothing changed, when the file is
    // missing or fails any check.
    bool ReadLayerList(LayerList list, ImageState& state, int& headLayer,
                       bool selectionActive) const;
    // Rebuilds only slot from the list.
    bool ReadLayerFromList(LayerList list, ImageState& state, int slot) const;

    bool WriteLayerUndoFile(int position, const ImageState& state, int slot);
    // The planes of slot filed at position, checked against the sizes expected; false
    // with buffers untouched for a missing, short or mismatched file. The mask is read
    // into mask (and its size into maskWidth/maskHeight) only when mask is given.
    struct FiledPlanes {
        LayerBuffers planes;
        PlaneBytes mask;
        int32_t maskWidth = 0;
        int32_t maskHeight = 0;
    };
    bool ReadLayerUndoFile(int position, int slot, int32_t colourBytes, int32_t alphaBytes,
                           bool withMask, FiledPlanes& out) const;
    // The planes the restore brush paints from: slot as it was one step back, from the
    // same source an undo would take; false when there is none of these sizes.
    bool ReadBrushSource(int slot, int32_t colourBytes, int32_t alphaBytes,
                         LayerBuffers& out) const;

private:
    struct PendingWrite;

    bool writeBehind(const ImageState& state, int headLayer, uint8_t kind, int layer);
    void waitForWrite() const;
    void settleWrite();
    void deletePositionFiles(int position);
    bool dropStepTwo();
    // keepEqualFiles leaves a big file the position has that already holds the layer's
    // bytes (a layer unchanged since its step): reading it costs far less than writing it.
    bool fileAllLayers(const ImageState& state, int headLayer, bool keepEqualFiles);
    bool undoFileHolds(const std::string& path, const ImageState& state, int slot) const;
    bool undoFileReadable(int position, int slot) const;
    bool layerSourceReadable(int slot, int position) const;
    bool undoFilesReadable(const UndoTarget& target, int position) const;
    bool redoFilesReadable(int position) const;
    void fillStep(UndoStep& step, const ImageState& state, int layer) const;
    void fillSlotTables(UndoStep& step, const ImageState& state, int slot) const;
    bool restoreSlots(UndoTarget& target, int position, uint64_t slots);
    // The part Undo and Redo share: a check that the move can be made whole, then the move of
    // the position; false, with nothing changed, when it cannot.
    bool beginMove(UndoTarget& target, bool forward);
    // What crossing the step does to the layer stack at the new position: the layer it took
    // out or put in, the order, or every layer; false when the editor refused. The order
    // restored gives the slots that came back into it.
    bool moveStack(UndoTarget& target, const UndoStep& crossed, bool forward, uint64_t& returned);
    bool takeSparePlanes(LayerBuffers& b, int32_t colourBytes, int32_t alphaBytes) const;
    void keepSparePlanes(LayerBuffers& replaced) const;

    std::string m_folder;
    int m_nKey;
    int m_nUndoPos = -1;
    int m_nUndoTop = -1;
    int m_nLastSource = -1;
    bool m_bFilesUnreadable = false;
    mutable bool m_bOutOfMemory = false; // set by the reads, which are const
    // The position whose SaveAllLayers failed, -1 for none.
    int m_nUnfiledPosition = -1;
    std::array<UndoStep, kMaxSteps> m_steps;
    // Memory kept for the next read, no part of the history.
    mutable SparePlanes m_sparePlanes;
    // The step whose files are being written behind, until its outcome is taken.
    mutable std::unique_ptr<PendingWrite> m_pending;
    bool m_bDroppedUnheard = false;
    // A start step was dropped and no start has been recorded since.
    bool m_bStartDropped = false;
    std::function<void()> m_writerEnded;
};
