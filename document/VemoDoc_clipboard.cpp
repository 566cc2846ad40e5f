/*
 * Moves layer pixels between layers, documents and the clipboard: copying, pasting, duplicating,
 * floating a selection and moving a layer. A copy goes out as a DIB block while its soft shape
 * stays in the frame's m_pCopyMask, and PasteRows joins the two again when the block is still this
 * process's own. Pastes and duplicates do their heavy pixel work through RunLongWork and change
 * the layer list outside it, with m_bBusy set from start to end. Lifting a selection is a copy, an
 * erase and a paste in that order; the result floats under m_bFloatingPaste until
 * DropFloatingLayer merges it into its base.
 */
#include "document/VemoDoc.h"

#include "document/DocumentFrame.h"
#include "document/DocumentManager.h"
#include "document/DocumentView.h"
#include "document/FileTypes.h"
#include "document/HistorySteps.h"
#include "document/LayerPanel.h"
#include "document/PlaneRoom.h"
#include "platform/CheckedSize.h"
#include "platform/Clipboard.h"
#include "platform/Prompter.h"
#include "platform/Utf.h"
#include "res/DocumentTexts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// VemoDoc_adjust.cpp restarts the same timer with a constant of its own, also 400. Changing one
// alone would make the outline's pace depend on which command resumed it last.
constexpr int kBlinkMilliseconds = 400;
// Cut to new makes pictures up to this size a side.
constexpr int kCutToNewLimit = 4000;

constexpr std::u16string_view kSelectFirst = u"영역선택 후에 시도하십시요";
constexpr std::u16string_view kUntitled = u"이름없음";

// Clears the whole field before copying, so nothing of a longer earlier name stays behind. At most
// kNameUnits - 1 units are taken, which keeps the last unit zero; a longer name is cut.
void setName(char16_t (&field)[ImageState::kNameUnits], std::u16string_view name) {
    std::fill(std::begin(field), std::end(field), u'\0');
    std::copy_n(name.data(), std::min<size_t>(name.size(), ImageState::kNameUnits - 1), field);
}

// A stored name need not end within its field.
std::u16string_view nameOf(const char16_t (&field)[ImageState::kNameUnits]) {
    // Without a terminator the search ends at the field's end and the view covers the whole field.
    // The view points into the field, so it must not outlive the record or a change of the name.
    const char16_t* end = std::find(std::begin(field), std::end(field), u'\0');
    return std::u16string_view(field, static_cast<size_t>(end - field));
}

// The condition the row copies below rely on: both planes exist and their byte counts cover every
// row. The products are made in 64 bits, since 50000 x 50000 is already more than an int holds.
bool hasPlanes(const LayerRecord& r) {
    return r.width > 0 && r.height > 0 && r.colourRows && r.alphaPlane &&
           int64_t(r.width) * r.height <= r.alphaBytes &&
           int64_t(r.rowBytes) * r.height <= r.colourBytes;
}

// The selection mask redrawn over the layer's own geometry: what lies outside either goes.
bool fitMaskToLayer(ImageState& s, const LayerRecord& r) {
    // A mask that already has the layer's size and position is kept as it is, which is why
    // MoveLayer shifts the mask together with the layer.
    if (s.selectionMask && s.maskWidth == r.width && s.maskHeight == r.height &&
        s.maskX == r.posX && s.maskY == r.posY)
        return true;
    if (r.alphaBytes <= 0) return false;
    auto mask = AllocateBytes(static_cast<size_t>(r.alphaBytes));
    if (!mask) return false;
    std::memset(mask.get(), 0, static_cast<size_t>(r.alphaBytes));
    // A missing mask, or one whose bytes do not cover its stated size, counts as nothing selected:
    // the new mask stays all zero and the call still succeeds.
    const bool usable = s.selectionMask && s.maskWidth > 0 && s.maskHeight > 0 &&
                        int64_t(s.maskWidth) * s.maskHeight <= s.maskBytes;
    if (usable) {
        // Canvas column = mask column + maskX, canvas row = mask row - maskY, as for layers.
        const int64_t dx = int64_t(s.maskX) - r.posX, dy = int64_t(r.posY) - s.maskY;
        // first and last are mask columns, clipped to what lands inside the layer. With maskX 10,
        // posX 4, a mask 20 wide and a layer 15 wide, dx is 6 and last is min(20, 9) = 9: mask
        // columns 0 to 8 go to layer columns 6 to 14.
        const int64_t first = std::max<int64_t>(0, -dx);
        const int64_t last = std::min<int64_t>(s.maskWidth, int64_t(r.width) - dx);
        for (int64_t my = 0; my < s.maskHeight && first < last; ++my) {
            const int64_t ly = my + dy;
            if (ly < 0 || ly >= r.height) continue;
            std::memcpy(mask.get() + ly * r.width + first + dx,
                        s.selectionMask.get() + my * s.maskWidth + first,
                        static_cast<size_t>(last - first));
        }
    }
    // The new mask is handed over last because the copying above still reads the old one. From
    // here on, selection bounds are in the layer's own columns and rows.
    s.AdoptMask(std::move(mask), r);
    return true;
}

// Sizes the shared shape buffer and zeroes it. Both sides must be positive, which the callers make
// sure of by testing the selection's bounds or hasPlanes first.
bool sizeCopyMask(FrameResources& resources, int width, int height) {
    try {
        resources.m_pCopyMask.assign(size_t(width) * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        // The stored size goes to zero along with the buffer, so that PasteRows cannot match a
        // picture against a shape that is no longer there.
        resources.m_pCopyMask.clear();
        resources.m_nCopyMaskWidth = resources.m_nCopyMaskHeight = 0;
        return false;
    }
    resources.m_nCopyMaskWidth = width;
    resources.m_nCopyMaskHeight = height;
    return true;
}

// What a paste of a width x height picture makes: the picture (and, while the block is
// still to be taken, the block and the other program's picture it may be made from) and a
// layer as large as the picture, the canvas or the layer it floats over. A size no picture
// can have is left to the picture's own refusal.
bool roomForPaste(const ImageState& s, const LayerRecord& base, int64_t width, int64_t height,
                  bool blockToCome, Prompter& prompter) {
    if (PictureSizeError(width, height)) return true;
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    const int layerWidth = std::max({int(width), s.canvasWidth, base.width});
    const int layerHeight = std::max({int(height), s.canvasHeight, base.height});
    // Four bytes are reckoned for each pixel of each picture held at once. A 1000 x 500 picture
    // whose block is still to come needs 500,000 x 4 x 3 = 6,000,000 bytes besides the layer; with
    // the block already here it is 2,000,000.
    const uint64_t bytes = pixels * 4 * (blockToCome ? 3 : 1) +
                           LayerMemoryBytes(layerWidth, layerHeight, s.bitsPerPixel);
    return RoomForPicture(&prompter, int(width), int(height), bytes);
}

// Marks are only hints: any program can put any block under them. The layers take 24-
// and 32-bit pictures on canvases of those depths.
bool canPastePixels(const ZuGrim& picture, const ImageState& s) {
    const int bits = picture.GetBpp();
    return picture.HasPicture() && (bits == 24 || bits == 32) && s.paletteEntries == 0 &&
           (s.bitsPerPixel == 24 || s.bitsPerPixel == 32);
}

// AddLayer has just built the slot blank at the canvas's size: a layer of that geometry
// keeps its fresh planes, and only the fields a rebuild would change are set. A paste or a
// duplicate then makes its planes once, not twice.
bool keepBlankPlanes(const LayerStack::InitArgs& a, LayerRecord& r) {
    // Compares the geometry the arguments ask for with what the slot has. False leaves the slot
    // untouched, and the caller then has to build the layer with InitLayer or give it up.
    LayerRecord geometry;
    if (IsTextKind(a.kind) || !LayerStack::LayerGeometry(a, geometry)) return false;
    // Every size must agree, row and plane bytes included, because later row copies take their
    // strides from the record. The slot must also lie at the canvas origin, as this path sets no
    // position.
    if (geometry.width != r.width || geometry.height != r.height ||
        geometry.rowBytes != r.rowBytes || geometry.colourBytes != r.colourBytes ||
        geometry.alphaBytes != r.alphaBytes || r.posX != 0 || r.posY != 0)
        return false;
    r.kind = a.kind;
    r.hasPicture = a.hasPicture;
    r.baseLayer = static_cast<int16_t>(a.baseLayer);
    return true;
}

// A duplicated text or balloon layer keeps everything that editing its text reads.
// The messages of a work that runs away from the window, told on its thread at the end.
class HeldMessages final : public Prompter {
public:
    // Stores the text and answers OK at once whatever buttons were asked for, so the work goes on
    // without waiting for anyone.
    Answer ShowMessage(std::u16string_view text, Buttons /*buttons*/) override {
        m_texts.emplace_back(text);
        return kAnswerOk;
    }
    bool Empty() const { return m_texts.empty(); }
    // Shows the messages in the order they came and then forgets them, so a second call tells
    // nothing twice. Call it on the window's thread.
    void TellTo(Prompter& prompter) {
        for (const std::u16string& text : m_texts)
            prompter.ShowMessage(text);
        m_texts.clear();
    }

private:
    std::vector<std::u16string> m_texts;
};

// A picture on the clipboard that its reader refused, with the reader's reason.
std::u16string unreadableClipboardText(std::string_view why) {
    // The general sentence stands alone when the reader gave no reason; otherwise the reason
    // follows on a line of its own, converted from UTF-8.
    std::u16string text(DocumentText::kClipboardUnreadable);
    if (!why.empty())
        text.append(1, u'\n').append(DocumentText::kLibraryTextMark).append(Utf8ToUtf16(why));
    return text;
}

// Copies the text, its look and its box, then the pixels where both layers have planes. The text
// buffer is allocated before anything in the target changes, so a false return leaves the target
// as it was.
bool copyTextLayer(const LayerRecord& from, LayerRecord& to) {
    const int length =
        from.textBuffer ? std::clamp(from.textLength, 0, LayerRecord::kMaxTextLength) : 0;
    std::unique_ptr<char16_t[]> text;
    if (length > 0) {
        // The buffer holds exactly length units with no terminator, so readers must go by
        // textLength.
        text.reset(new (std::nothrow) char16_t[static_cast<size_t>(length)]);
        if (!text) return false;
        std::copy_n(from.textBuffer.get(), length, text.get());
    }
    to.textBuffer = std::move(text);
    to.textLength = length;
    to.textColour = from.textColour;
    to.fontHeight = from.fontHeight;
    to.textX = from.textX;
    to.textY = from.textY;
    std::copy(std::begin(from.fontFace), std::end(from.fontFace), std::begin(to.fontFace));
    to.lineSpacing = from.lineSpacing;
    to.widthPercent = from.widthPercent;
    to.textFormat = from.textFormat;
    to.boxWidth = from.boxWidth;
    to.boxHeight = from.boxHeight;
    to.boxX = from.boxX;
    to.boxY = from.boxY;
    to.tailX = from.tailX;
    to.tailY = from.tailY;
    if (!hasPlanes(from) || !hasPlanes(to)) return true;
    // The two layers may differ in size; the part they share, counted from the first row and
    // column, is copied and the rest of the target keeps what it had.
    const int rows = std::min(from.height, to.height), columns = std::min(from.width, to.width);
    for (int y = 0; y < rows; ++y) {
        std::memcpy(to.alphaPlane.get() + int64_t(y) * to.width,
                    from.alphaPlane.get() + int64_t(y) * from.width, static_cast<size_t>(columns));
        // Colour rows are copied where both layers store one byte per pixel, as text layers do.
        // With any other row size on either side, copying columns bytes would cut pixels short, so
        // the colour is left alone.
        if (from.rowBytes == from.width && to.rowBytes == to.width)
            std::memcpy(to.colourRows.get() + int64_t(y) * to.rowBytes,
                        from.colourRows.get() + int64_t(y) * from.rowBytes,
                        static_cast<size_t>(columns));
    }
    return true;
}

} // namespace

// Fills two stores that belong together: the DIB block for the clipboard and the alpha shape in
// m_pCopyMask, both of the same width and height. PasteRows later checks that size before it uses
// the shape.
void CVemoDoc::OnEditCopy() {
    DocumentView* view = activeView();
    if (view) view->KillTimer(DocumentView::kBlinkTimer);
    m_bBusy = 1;
    const int layer = m_nCurLayer;
    std::vector<uint8_t> block;
    if (LayerStack::IsValidLayer(layer) && hasPlanes(m_state.layers[layer])) {
        const LayerRecord& r = m_state.layers[layer];
        if (m_bSelectionActive) {
            Rect bounds{-1, -1, -1, -1};
            // The mask is fitted to the layer first, so the bounds read from it are layer columns
            // and rows. FloatSelection relies on this when it reads the bounds again after the
            // copy.
            if (fitMaskToLayer(m_state, r)) ZuGrim::GetSelectionBounds(bounds, m_state);
            const int width = bounds.right - bounds.left + 1,
                      height = bounds.bottom - bounds.top + 1;
            // Bounds are inclusive: left 10 and right 19 make a width of 10. With nothing selected
            // they stay at -1 and the width still comes out as 1, so the test has to be on
            // bounds.left and not on the size.
            if (bounds.left >= 0 && sizeCopyMask(m_frame.resources, width, height)) {
                ZuGrim::CopySelectionMask(m_state, layer, m_frame.resources.m_pCopyMask.data(),
                                          width, height, bounds.left, bounds.top,
                                          m_frame.tools.m_nToolFeather);
                block = ZuGrim::LayerToClipboard(m_state, layer, nullptr, bounds.left, bounds.top,
                                                 bounds.right, bounds.bottom);
            }
            if (view) view->SetTimer(DocumentView::kBlinkTimer, kBlinkMilliseconds);
        } else if (sizeCopyMask(m_frame.resources, r.width, r.height)) {
            std::copy_n(r.alphaPlane.get(), m_frame.resources.m_pCopyMask.size(),
                        m_frame.resources.m_pCopyMask.begin());
            block = ZuGrim::LayerToClipboardAll(m_state, layer, nullptr);
        }
    }
    // An empty block means that nothing could be copied; the clipboard then keeps what it held.
    if (!block.empty() && m_frame.windows.GetActiveVemoDoc())
        m_frame.resources.GetClipboard().SetDib(block);
    m_bBusy = 0;
}

// Turning the selection off first sends OnEditCopy down its whole-layer branch. The selection is
// not turned on again afterwards.
void CVemoDoc::OnEditCopyImage() {
    m_bSelectionActive = 0;
    OnEditCopy();
}

// Pastes with a work object that lives on this stack frame and that the paste's completion holds
// by reference, so everything has to be over before this returns. FloatSelection and the two
// commands that open a new picture read the result on their next lines and need this form.
void CVemoDoc::OnEditPaste() {
    LongWorkAtOnce atOnce;
    pasteClipboard(atOnce);
}

// Uses the frame's own work, so this may return while the paste is still going on. Callers must
// not expect the new layer yet; m_bBusy stays set until the paste ends.
void CVemoDoc::OnEditPasteAsLongWork() {
    pasteClipboard(m_frame.work);
}

// Works in two long stages with the layer set up between them: the block is decoded, then the
// completion adds and shapes the layer, then the rows are copied in. Each early return clears
// m_bBusy, and a new one has to do the same or the document stays busy.
void CVemoDoc::pasteClipboard(LongWork& work) {
    m_bBusy = 1;
    const Clipboard& clipboard = m_frame.resources.GetClipboard();
    const int previous = m_nCurLayer;
    if (!clipboard.HasDib() || !IsLayerInList(previous)) {
        m_bBusy = 0;
        return;
    }
    Prompter& prompter = m_frame.resources.GetPrompter();
    const LayerRecord& current = m_state.layers[previous];
    // Asked before GetDib, because fetching the block is itself part of the memory needed. A DIB's
    // height is negative when its rows run from the top down, hence the absolute value, taken in
    // 64 bits so that the smallest int does not overflow.
    if (const auto size = clipboard.GetPictureSize();
        size && !roomForPaste(m_state, current, size->width, std::abs(int64_t(size->height)), true,
                              prompter)) {
        m_bBusy = 0;
        return;
    }
    // Shared by both stages and their completions, so the picture lives on after this function has
    // returned.
    struct Paste {
        std::vector<uint8_t> block;
        ZuGrim picture{kFormatBmp};
        int32_t mark = 0;
        HeldMessages messages;
        bool unreadable = false; // the reader refused the block without a word of its own
    };
    auto paste = std::make_shared<Paste>();
    paste->block = clipboard.GetDib();
    if (paste->block.empty()) {
        prompter.ShowMessage(unreadableClipboardText(clipboard.ReadError()));
        m_bBusy = 0;
        return;
    }
    // The room is checked again from the header of the block really received: the size asked for
    // earlier may have been unknown. The block is in memory by now, so it is not counted a second
    // time.
    if (paste->block.size() >= size_t(BitmapInfoHeader::kBytes)) {
        const BitmapInfoHeader head = BitmapInfoHeader::Load(paste->block.data());
        if (!roomForPaste(m_state, current, head.biWidth, std::abs(int64_t(head.biHeight)), false,
                          prompter)) {
            m_bBusy = 0;
            return;
        }
    }
    // Read together with the block. By the time the rows are pasted another program may have
    // filled the clipboard, and the answer must belong to the block that was taken.
    const bool ownBlock = clipboard.HoldsOwnBlock();
    const auto decode = [paste](ProgressSink*) {
        const bool made =
            paste->picture.CreateFromDibHandle(nullptr, paste->block.data(), paste->block.size(),
                                               &paste->mark, true, &paste->messages);
        paste->unreadable = !made && paste->messages.Empty();
        // Swapping with an empty vector gives the memory back, which clear() need not do; the
        // layer's planes are still to be allocated.
        std::vector<uint8_t>().swap(paste->block);
        return made;
    };
    // Messages held during decoding are told first. The general refusal follows when the reader
    // failed without any message, so a failure is neither silent nor told twice.
    RunLongWork(work, decode, [this, paste, previous, ownBlock, &work](bool decoded) {
        Prompter& prompter = m_frame.resources.GetPrompter();
        paste->messages.TellTo(prompter);
        if (!decoded) {
            if (paste->unreadable)
                prompter.ShowMessage(unreadableClipboardText(paste->picture.GetLastError()));
            m_bBusy = 0;
            return;
        }
        const ZuGrim& picture = paste->picture;
        const bool duplicating = m_frame.tools.m_nCurTool == Cmd::kLayerDuplicate;
        // A text duplicate is copied from its source layer and not from the decoded picture, so
        // the picture's depth does not matter to it.
        const bool textCopy = duplicating && IsTextKind(m_state.layers[previous].kind);
        if (!textCopy && !canPastePixels(picture, m_state)) {
            m_bBusy = 0;
            return;
        }
        // With a floating layer already in place a second one is not made: the paste becomes an
        // ordinary layer, though still placed right after the current one.
        const bool newFloating = m_bFloatingPaste && Layers().FindFloatingLayer() == kNoLayer;
        const int after = m_bFloatingPaste ? previous : Layers().GetLastLayer();
        if (!AddLayer(after)) {
            m_bBusy = 0;
            return;
        }
        const int layer = m_state.layers[after].NextLayer();
        const LayerRecord& base = m_state.layers[previous];
        LayerStack::InitArgs a = LayerStack::InitArgs::ForSlot(m_state, layer);
        a.hasPicture = 1;
        if (newFloating) {
            // The floating layer takes the size of the layer underneath, not of the picture, so
            // that a position in the one can be turned into a position in the other by their
            // offsets alone.
            a.kind = kLayerFloating;
            a.baseLayer = previous;
            a.width = base.width;
            a.height = base.height;
            a.centre = true;
        } else {
            a.width = picture.GetWidth();
            a.height = picture.GetHeight();
        }
        if (duplicating) a.kind = base.kind;
        // If the layer cannot be built, the slot just added is removed and the earlier layer made
        // current again, so the layer list is as it was before the paste.
        if (!keepBlankPlanes(a, m_state.layers[layer]) && !Layers().InitLayer(a)) {
            DeleteLayer(layer, false);
            SetCurrentLayer(previous);
            m_bBusy = 0;
            return;
        }
        // Closes both the text copy and the row copy. A floating layer is committed without a
        // paste step in the history; an ordinary paste records one. m_bBusy is cleared before
        // OnToolMove switches the tool.
        const auto end = [this, layer, newFloating](bool) {
            if (newFloating) CommitLayer(layer);
            m_state.layers[layer].shadowSize = 0;
            if (!newFloating) PushUndo(kStepPaste, kUndoLayerPasted, kNoLayer);
            if (DocumentView* view = activeView()) view->Invalidate(true);
            m_bBusy = 0;
            OnToolMove();
        };
        if (textCopy) {
            copyTextLayer(m_state.layers[previous], m_state.layers[layer]);
            return end(true);
        }
        if (newFloating) {
            // m_ptPaste is a point of the layer underneath; the floating layer may lie
            // elsewhere.
            m_ptPaste.x += base.posX - m_state.layers[layer].posX;
            // Rows run against posY, so the sign is the reverse of the columns'. With base.posY 2
            // and the new layer's posY 6, row 10 of the base is canvas row 8, which is row 14 of
            // the new layer: 10 + 6 - 2.
            m_ptPaste.y += m_state.layers[layer].posY - base.posY;
        }
        RunLongWork(
            work,
            [this, paste, newFloating, ownBlock](ProgressSink*) {
                // PasteRows writes into m_nCurLayer, so the new layer has to be the current one
                // while this runs.
                PasteRows(paste->picture, paste->mark, newFloating, ownBlock);
                return true;
            },
            end);
    });
}

// Copies the current layer, or its selected part, without touching the clipboard. Either the work
// makes finished planes that AddLayer then takes over, or the layer is added first and the work
// writes into it. The given after runs on refusal and failure too, so a caller may hang its
// clean-up on it.
bool CVemoDoc::DuplicateLayer(std::function<void()> after) {
    const auto refuse = [&after] {
        if (after) after();
        return false;
    };
    ImageState& s = m_state;
    const int source = m_nCurLayer;
    if (!IsLayerInList(source) || !hasPlanes(s.layers[source]) || s.paletteEntries != 0 ||
        (s.bitsPerPixel != 24 && s.bitsPerPixel != 32))
        return refuse();
    const LayerRecord& from = s.layers[source];
    const bool text = IsTextKind(from.kind);
    const bool selected = m_bSelectionActive && !text;
    // Inclusive bounds of the whole layer. A text layer keeps them even with a selection, since
    // its text is duplicated whole.
    Rect bounds{0, 0, from.width - 1, from.height - 1};
    if (selected) {
        // What a copy of the selection holds: its rectangle, softened by the feather.
        bounds = Rect{-1, -1, -1, -1};
        if (fitMaskToLayer(s, from)) ZuGrim::GetSelectionBounds(bounds, s);
        if (bounds.left < 0) return refuse();
    }
    const int width = bounds.right - bounds.left + 1, height = bounds.bottom - bounds.top + 1;
    // The blank layer at the canvas's size first, then the duplicate's own when it differs.
    uint64_t bytes = LayerMemoryBytes(s.canvasWidth, s.canvasHeight, s.bitsPerPixel);
    if (width != s.canvasWidth || height != s.canvasHeight)
        bytes += LayerMemoryBytes(width, height, s.bitsPerPixel);
    if (!RoomForPicture(&m_frame.resources.GetPrompter(), width, height, bytes)) return refuse();

    DocumentView* view = activeView();
    if (view) view->KillTimer(DocumentView::kBlinkTimer);
    m_bBusy = 1;
    // Undoes what was set just above: the busy flag and the stopped blink. The caller's after
    // comes last, when the document can be used again.
    const auto finish = [this, after](bool made) {
        m_bBusy = 0;
        if (m_bSelectionActive)
            if (DocumentView* shown = activeView())
                shown->SetTimer(DocumentView::kBlinkTimer, kBlinkMilliseconds);
        if (made) OnToolMove();
        if (after) after();
    };
    const int last = m_bFloatingPaste ? source : Layers().GetLastLayer();
    LayerStack::InitArgs a = LayerStack::InitArgs::ForSlot(s, kNoLayer);
    a.hasPicture = 1;
    a.width = width;
    a.height = height;
    a.kind = from.kind;
    // Where the duplicate has the blank layer's geometry (it mostly has), the work makes
    // its planes as well, so that their first touch leaves the window's thread too.
    LayerRecord blank, geometry;
    const bool planesMade =
        !text && LayerStack::LayerGeometry(LayerStack::InitArgs::ForSlot(s, kNoLayer), blank) &&
        LayerStack::LayerGeometry(a, geometry) && geometry.width == blank.width &&
        geometry.height == blank.height && geometry.rowBytes == blank.rowBytes &&
        geometry.colourBytes == blank.colourBytes && geometry.alphaBytes == blank.alphaBytes;
    // For failures once the layer is in the list: it is taken out and the source made current
    // before finish reports to the caller.
    const auto fail = [this, source, finish](int layer) {
        DeleteLayer(layer, false);
        SetCurrentLayer(source);
        finish(false);
    };
    int layer = kNoLayer;
    // Here the layer must exist before the work starts, because the work is given plain pointers
    // into its planes.
    if (!planesMade) {
        if (!AddLayer(last)) {
            finish(false);
            return false;
        }
        layer = s.layers[last].NextLayer();
        a.slot = layer;
        if (!keepBlankPlanes(a, s.layers[layer]) && !Layers().InitLayer(a)) {
            fail(layer);
            return false;
        }
    }

    // Carries the target from the set-up to the work. colour and alpha do not own anything: they
    // point into planes or into the added layer, whose buffers must stay in place until the work
    // ends.
    struct Copy {
        LayerBuffers planes;
        int32_t colourBytes = 0, alphaBytes = 0;
        // Where the rows go: the planes made here, or the layer AddLayer made.
        uint8_t* colour = nullptr;
        uint8_t* alpha = nullptr;
        int64_t rowBytes = 0, layerWidth = 0, layerHeight = 0;
    };
    auto copy = std::make_shared<Copy>();
    if (planesMade) {
        copy->colourBytes = geometry.colourBytes;
        copy->alphaBytes = geometry.alphaBytes;
        copy->rowBytes = geometry.rowBytes;
        copy->layerWidth = geometry.width;
        copy->layerHeight = geometry.height;
    } else {
        const LayerRecord& r = s.layers[layer];
        copy->colour = r.colourRows.get();
        copy->alpha = r.alphaPlane.get();
        copy->rowBytes = r.rowBytes;
        copy->layerWidth = r.width;
        copy->layerHeight = r.height;
    }
    const int feather = m_frame.tools.m_nToolFeather;
    // Reads the source layer and the selection mask straight from m_state, so neither may change
    // while it runs. The tool's feather is captured as a value beforehand.
    const auto work = [this, copy, planesMade, text, selected, source, bounds, width, height,
                       feather](ProgressSink*) {
        if (planesMade) {
            // As InitBlankLayer fills them: white colour, clear alpha and effect.
            LayerBuffers& b = copy->planes;
            b.colourRows = AllocateBytes(size_t(copy->colourBytes));
            b.alphaPlane = AllocateZeroBytes(size_t(copy->alphaBytes));
            b.effectPlane = AllocateZeroBytes(size_t(copy->alphaBytes));
            if (!b.colourRows || !b.alphaPlane || !b.effectPlane) return false;
            std::memset(b.colourRows.get(), 0xFF, size_t(copy->colourBytes));
            b.width = int32_t(copy->layerWidth);
            b.height = int32_t(copy->layerHeight);
            b.rowBytes = int32_t(copy->rowBytes);
            b.colourBytes = copy->colourBytes;
            b.alphaBytes = copy->alphaBytes;
            copy->colour = b.colourRows.get();
            copy->alpha = b.alphaPlane.get();
        }
        // A text layer gets its contents from copyTextLayer in the completion; there are no pixels
        // to copy here.
        if (text) return true;
        const ImageState& state = m_state;
        PlaneBytes softness;
        // The feathered selection, one byte per pixel of the bounds, becomes the duplicate's alpha
        // in place of the layer's own alpha plane.
        if (selected) {
            softness = AllocateBytes(size_t(width) * size_t(height));
            if (!softness) return false;
            std::memset(softness.get(), 0, size_t(width) * size_t(height));
            ZuGrim::CopySelectionMask(state, source, softness.get(), width, height, bounds.left,
                                      bounds.top, feather);
        }
        const int bytes = state.bitsPerPixel / 8;
        // Centred in the new layer, as a paste places a picture.
        const int64_t x = (copy->layerWidth - width) / 2, y = (copy->layerHeight - height) / 2;
        const size_t rowLength = size_t(width) * size_t(bytes);
        // The whole layer as the canvas shows it, its shadow in its pixels.
        const ZuGrim::LayerPlaneSource shown = ZuGrim::ShadowPlaneSource();
        // A selection is taken from the stored pixels, without the shadow. A whole layer is taken
        // with the shadow already in its pixels, and the completion sets shadowSize to 0 so that
        // it is not drawn a second time.
        const ZuGrim::LayerPlanes planes =
            selected ? ZuGrim::RecordPlanes(state, source) : shown(state, source);
        for (int i = 0; i < height; ++i) {
            const int row = bounds.top + i;
            // When the source has a prepareRow, it must be called before that row is read.
            if (planes.prepareRow) planes.prepareRow(row);
            std::memcpy(copy->colour + (y + i) * copy->rowBytes + x * bytes,
                        planes.colourRows + int64_t(row) * planes.rowBytes +
                            int64_t(bounds.left) * bytes,
                        rowLength);
            const uint8_t* alpha = selected
                                       ? softness.get() + int64_t(i) * width
                                       : planes.alpha + int64_t(row) * planes.width + bounds.left;
            std::memcpy(copy->alpha + (y + i) * copy->layerWidth + x, alpha, size_t(width));
        }
        // The committed copy the step makes is taken from the pool: touched here, not there.
        const size_t colourBytes = size_t(copy->rowBytes * copy->layerHeight);
        const size_t alphaBytes = size_t(copy->layerWidth * copy->layerHeight);
        // Both copies are dropped at once and a failed allocation is passed over: the duplicate
        // itself does not depend on them.
        if (PlaneBytes c = AllocateBytes(colourBytes))
            std::memcpy(c.get(), copy->colour, colourBytes);
        if (PlaneBytes c = AllocateBytes(alphaBytes)) std::memcpy(c.get(), copy->alpha, alphaBytes);
        return true;
    };
    // The answer is known here when the work ran at once; with a worker, the work started.
    auto answer = std::make_shared<std::optional<bool>>();
    // Mutable, because with planes made by the work the new layer's slot is not known until
    // AddLayer has run here.
    RunLongWork(m_frame.work, work,
                [this, copy, a, planesMade, layer, last, source, text, fail, finish,
                 answer](bool made) mutable {
                    ImageState& s = m_state;
                    if (planesMade) {
                        // No layer was added on this path, so there is nothing to take back: the
                        // shortage is told and the list stays as it is.
                        if (!made) {
                            const uint64_t bytes =
                                LayerMemoryBytes(s.canvasWidth, s.canvasHeight, s.bitsPerPixel);
                            m_frame.resources.GetPrompter().ShowMessage(
                                NotEnoughMemoryText(s.canvasWidth, s.canvasHeight, bytes));
                            finish(false);
                            *answer = false;
                            return;
                        }
                        if (!AddLayer(last, kNoLayer, kNoLayer, kNoLayer, &copy->planes)) {
                            finish(false);
                            *answer = false;
                            return;
                        }
                        layer = s.layers[last].NextLayer();
                        a.slot = layer;
                        // InitLayer is no fallback here, as it would build new planes in place of
                        // those the work has just filled. A slot that does not match is therefore
                        // given up.
                        if (!keepBlankPlanes(a, s.layers[layer])) {
                            fail(layer);
                            *answer = false;
                            return;
                        }
                    } else if (!made) {
                        fail(layer);
                        *answer = false;
                        return;
                    }
                    LayerRecord& r = s.layers[layer];
                    if (text) copyTextLayer(s.layers[source], r);
                    r.shadowSize = 0;
                    *answer = true;
                    // The step's copy of the new layer is made on the worker too.
                    PushUndoAsLongWork(kStepPaste, kUndoLayerPasted, kNoLayer,
                                       [this, finish](bool) {
                                           if (DocumentView* shown = activeView())
                                               shown->Invalidate(true);
                                           finish(true);
                                       });
                });
    // An unset answer means the work is still running, which is reported as true: the duplicate
    // has begun, and after tells when it has ended.
    return answer->value_or(true);
}

// Asks the clipboard now whether the block is this process's own. Where time has passed since the
// block was read, use the form that takes the answer.
bool CVemoDoc::PasteRows(const ZuGrim& picture, int32_t mark, bool atStoredPosition) {
    return PasteRows(picture, mark, atStoredPosition,
                     m_frame.resources.GetClipboard().HoldsOwnBlock());
}

// Writes a picture into the current layer's colour and alpha. False means that nothing was
// written: the layer is text or has no planes, the depths do not fit, or the place lies outside
// the layer.
bool CVemoDoc::PasteRows(const ZuGrim& picture, int32_t mark, bool atStoredPosition,
                         bool ownBlock) {
    if (!LayerStack::IsValidLayer(m_nCurLayer) || !canPastePixels(picture, m_state)) return false;
    LayerRecord& r = m_state.layers[m_nCurLayer];
    if (IsTextKind(r.kind) || !hasPlanes(r)) return false;
    const int width = picture.GetWidth(), height = picture.GetHeight(), bits = picture.GetBpp();
    // The stored point is in the layer's own columns and rows, not the canvas's; otherwise the
    // picture is centred.
    const int64_t x = atStoredPosition ? m_ptPaste.x : (int64_t(r.width) - width) / 2;
    const int64_t y = atStoredPosition ? m_ptPaste.y : (int64_t(r.height) - height) / 2;
    // A picture clearly larger than the layer is refused when centred: 120 in 100 gives -10. One
    // pixel too many still passes, as -1 / 2 is 0, and the last column is clipped below.
    if (x < 0 || y < 0) return false;
    // Every pixel is clipped to the layer: only the overlap is written.
    const int64_t rows = std::min<int64_t>(height, r.height - y);
    const int64_t columns = std::min<int64_t>(width, r.width - x);
    if (rows <= 0 || columns <= 0) return false;
    const uint8_t* source = picture.GetPixelBits();
    const int64_t sourceRowBytes = picture.m_nRowBytes;
    const int layerBytes = m_state.bitsPerPixel / 8;

    // Equal 24-bit pixels can go over a row at a time; any other pairing of depths or marks takes
    // the loop further down.
    if (mark == ZuGrim::kDibMarkPlain && bits == 24 && layerBytes == 3) {
        for (int64_t i = 0; i < rows; ++i)
            std::memcpy(r.colourRows.get() + (y + i) * r.rowBytes + x * 3,
                        source + i * sourceRowBytes, static_cast<size_t>(columns * 3));
        // The copy's shape stays in the process that copied it: another process's block,
        // or one this process no longer holds, has no shape here and pastes opaque.
        const std::vector<uint8_t>& mask = m_frame.resources.m_pCopyMask;
        // The shape must match the picture's full size, because its rows are read with a stride of
        // width even when fewer columns are written.
        const bool ownShape = ownBlock && m_frame.resources.m_nCopyMaskWidth == width &&
                              m_frame.resources.m_nCopyMaskHeight == height &&
                              mask.size() >= size_t(width) * size_t(height);
        for (int64_t i = 0; i < rows; ++i) {
            uint8_t* alpha = r.alphaPlane.get() + (y + i) * r.width + x;
            if (ownShape)
                std::memcpy(alpha, mask.data() + i * width, static_cast<size_t>(columns));
            else
                std::memset(alpha, 255, static_cast<size_t>(columns));
        }
        return true;
    }
    const int step = bits / 8;
    // The fourth byte counts as alpha only under this mark. Any other 32-bit block pastes opaque,
    // whatever that byte holds.
    const bool ownAlpha = mark == ZuGrim::kDibMarkLayerAlpha && bits == 32;
    for (int64_t i = 0; i < rows; ++i) {
        const uint8_t* s = source + i * sourceRowBytes;
        uint8_t* d = r.colourRows.get() + (y + i) * r.rowBytes + x * layerBytes;
        uint8_t* alpha = r.alphaPlane.get() + (y + i) * r.width + x;
        // Source and target step by their own pixel sizes, so 24-bit pictures go into 32-bit
        // layers and the other way round. Three colour bytes are written; a fourth byte in the
        // layer keeps its value.
        for (int64_t j = 0; j < columns; ++j, s += step, d += layerBytes) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            alpha[j] = ownAlpha ? s[3] : 255;
        }
    }
    return true;
}

// Lifts the selected pixels of the current layer into a floating layer above it. True leaves the
// floating layer current, m_bFloatingPaste set and the selection off.
bool CVemoDoc::FloatSelection() {
    const int base = m_nCurLayer;
    if (!LayerStack::IsValidLayer(base)) return false;
    // The selection is erased only once the floating layer is sure of a slot.
    if (std::none_of(m_state.layers.begin(), m_state.layers.end(),
                     [](const LayerRecord& l) { return l.inUse == 0; })) {
        m_frame.resources.GetPrompter().ShowMessage(DocumentText::kTooManyLayers);
        m_bFloatingPaste = 0;
        return false;
    }
    // Set before the paste, since pasteClipboard reads this flag to decide whether the new layer
    // floats and where it goes. The failure returns below clear it again.
    m_bFloatingPaste = 1;
    OnEditCopy();
    Rect bounds{-1, -1, -1, -1};
    ZuGrim::GetSelectionBounds(bounds, m_state);
    if (bounds.left < 0) {
        m_bFloatingPaste = 0;
        return false;
    }
    // Must follow the copy, which needs the pixels still in place, and the check of the bounds, so
    // that an empty selection erases nothing.
    EraseSelection();
    // The bounds are in the base layer's columns and rows; pasteClipboard shifts the point when
    // the floating layer lies elsewhere.
    m_ptPaste = Point{bounds.left, bounds.top};
    OnEditPaste();
    const int floating = Layers().FindFloatingLayer();
    if (floating == kNoLayer) {
        // The erased pixels come back from the committed layer.
        m_bFloatingPaste = 0;
        RestoreCommittedLayer(true, base);
        return false;
    }
    // Fits the mask to the layer that is current now, the floating one, so that mask and layer go
    // on moving together.
    ResizeSelectionMask(m_nCurLayer);
    m_bSelectionActive = 0;
    return true;
}

// Merges the floating layer into the layer it was lifted from and ends the floating state. Without
// a floating layer the flags stay untouched.
void CVemoDoc::DropFloatingLayer() {
    const int floating = Layers().FindFloatingLayer();
    if (floating == kNoLayer) return;
    MergeLayers(m_state.layers[floating].baseLayer, floating);
    m_bSelectionActive = 0;
    m_bFloatingPaste = 0;
}

// Shifts the current layer by changing its position; no pixels are copied. Since canvas row =
// layer row - posY, a positive dy takes the layer towards lower canvas rows.
void CVemoDoc::MoveLayer(int dx, int dy, bool record) {
    if (!IsLayerInList(m_nCurLayer)) return;
    const LayerRecord& before = m_state.layers[m_nCurLayer];
    const int64_t x = int64_t(before.posX) + dx, y = int64_t(before.posY) + dy;
    // The position may reach one layer size either way. A layer 300 wide at posX 290 refuses a dx
    // of 20, and the whole move is dropped, dy included.
    if (x < -int64_t(before.width) || x > before.width || y < -int64_t(before.height) ||
        y > before.height)
        return;
    if (m_bSelectionActive) {
        // The first move lifts the selection; the floating layer moves from the next on.
        if (!m_bFloatingPaste) {
            FloatSelection();
            return;
        }
        m_bSelectionActive = 0;
    }
    LayerRecord& r = m_state.layers[m_nCurLayer];
    r.posX += dx;
    r.posY += dy;
    // The mask goes along, which keeps its place over the layer and spares fitMaskToLayer a
    // rebuild.
    m_state.maskX += dx;
    m_state.maskY += dy;
    // A recorded move makes no history step of its own: it updates the committed position and the
    // position kept in the current step, if there is one. Without record, the committed layer
    // still holds the old place.
    if (record) {
        m_committed.layers[m_nCurLayer].posX = r.posX;
        m_committed.layers[m_nCurLayer].posY = r.posY;
        if (m_history.Position() >= 0)
            m_history.Step(m_history.Position()).positions[m_nCurLayer] = Point{r.posX, r.posY};
    }
    m_bRedraw = 1;
}

// Opens the selected part as a new one-layer picture by way of the clipboard. The pixels of this
// document are not erased.
void CVemoDoc::OnEditCutToNew() {
    DocumentView* view = activeView();
    if (!view) return;
    if (!m_bSelectionActive) {
        m_frame.resources.GetPrompter().ShowMessage(kSelectFirst);
        return;
    }
    OnEditCopy();
    const std::vector<uint8_t> block = m_frame.resources.GetClipboard().GetDib();
    if (block.size() < size_t(BitmapInfoHeader::kBytes)) return;
    const BitmapInfoHeader head = BitmapInfoHeader::Load(block.data());
    // The new picture is one row shorter than the copy, as it always was.
    const int64_t width = head.biWidth, height = int64_t(head.biHeight) - 1;
    // With the row taken off, a copy 50 rows high makes a picture of 49, and one of a single row
    // makes none. A block with a negative height ends here as well.
    if (width < 1 || height < 1 || width > kCutToNewLimit || height > kCutToNewLimit) return;
    // The size and depth reach the new document through the frame's answers, so they have to be
    // set before OpenNewDocument.
    m_frame.answers.m_nNewWidth = static_cast<int>(width);
    m_frame.answers.m_nNewHeight = static_cast<int>(height);
    m_frame.answers.m_nNewImageBits = m_state.bitsPerPixel;
    CVemoDoc* doc = m_frame.windows.GetDocumentManager().OpenNewDocument();
    if (!doc) {
        view->ReleaseSelection();
        view->SetFocus();
        return;
    }
    setName(doc->m_state.imageName, kUntitled);
    doc->m_szDisplayTitle = std::u16string(kUntitled);
    // The paste is complete on return, so the new document can be flattened straight away and its
    // bottom layer marked as the picture.
    doc->OnEditPaste();
    doc->OnFlattenImage();
    doc->m_state.layers[0].kind = kLayerPicture;
    doc->MarkNotInAnyFile();
    doc->UpdateTitle(std::u16string(kUntitled).c_str());
    doc->UpdateAllViews(DocumentView::kHintCanvasChanged);
}

// Copies the current layer, or its selection when one is active, into a new picture of the same
// canvas size and depth, then flattens it there. The clipboard's earlier contents are replaced on
// the way.
void CVemoDoc::OnLayerDuplicateWindow() {
    m_frame.answers.m_nNewWidth = m_state.canvasWidth;
    m_frame.answers.m_nNewHeight = m_state.canvasHeight;
    m_frame.answers.m_nNewImageBits = m_state.bitsPerPixel;
    DocumentManager& documents = m_frame.windows.GetDocumentManager();
    CVemoDoc* doc = documents.OpenNewDocument();
    if (!doc) return;
    OnEditCopy();
    doc->SetCurrentLayer(0);
    doc->OnEditPaste();
    doc->OnFlattenImage();
    // The number is taken after the new document has opened, so a failed opening uses none up.
    const std::string number = std::to_string(documents.TakeImageNumber());
    // The picture's name holds the whole path of its file: the copy takes the file's name.
    std::u16string name = u"복사" + std::u16string(number.begin(), number.end()) + u"_" +
                          std::u16string(GetFileNamePart(nameOf(m_state.imageName)));
    // Cut here to what the stored field can hold, so that the display title and imageName carry
    // the same text.
    name.resize(std::min<size_t>(name.size(), ImageState::kNameUnits - 1));
    setName(doc->m_state.imageName, name);
    doc->m_szDisplayTitle = name;
    doc->MarkNotInAnyFile();
    doc->UpdateTitle();
    doc->UpdateAllViews(DocumentView::kHintCanvasChanged);
}
