#pragma once

#include "document/CanvasStroke.h"
#include "document/CanvasTools.h"
#include "document/DocumentFrame.h"
#include "document/ParkedPicture.h"
#include "document/SparePlanes.h"
#include "document/UndoStore.h"
#include "document/WorkHold.h"
#include "image/ImageState.h"
#include "image/LayerOrder.h"
#include "image/LayerStack.h"
#include "image/ZuGrim.h"
#include "platform/Colour.h"
#include "res/CommandIds.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DocumentView;
class LongWork;
struct ChannelPictures;
struct FilterEntry;

// How a caller asks CVemoDoc::OnOpenDocument to open; the defaults are the user's open.
class ProgressSink;

struct OpenOptions {
    // For a caller that skips pictures it cannot open (the movie maker): the open then
    // fails without a message.
    bool quiet = false;
    // For a caller that only resizes and saves its own copy and closes it again (the movie
    // maker): nothing can be undone there, so the open takes no history step.
    bool withoutHistory = false;
    // For a caller that has read the file already (the movie maker reads its next slide
    // while it writes frames): the open takes this picture of DecodePictureFile instead.
    std::unique_ptr<ZuGrim> decoded = nullptr;
};

// One open picture: its work image, its layer stack with the committed snapshot and the
// preview base, its history and the per-document state of the tools and the view. It
// reaches the main frame, the views and the panels only through the roles of its
// DocumentFrame. The canvas view drives the tools through its CanvasTools side.
class CVemoDoc : public CanvasTools {
public:
    // Command ID the frame's current tool takes while the picture for saving is made.
    static constexpr int kToolSaveComposite = Cmd::kSaveComposite;

    explicit CVemoDoc(const DocumentFrame& frame);
    ~CVemoDoc() override;
    CVemoDoc(const CVemoDoc&) = delete;
    CVemoDoc& operator=(const CVemoDoc&) = delete;
    // The roles of the main frame this document reports to, for the dialogs it opens.
    const DocumentFrame& Frame() const { return m_frame; }

    static constexpr int kNotSaved = -2;
    // The restore brush's source: the current layer's colour rows one step back.
    struct BrushSource {
        PlaneBytes rows;
        int32_t width = 0;
        int32_t height = 0;
        int32_t rowBytes = 0;
    };

    // ---- What the windows read
    const ImageState& State() const { return m_state; }
    int CurLayer() const { return m_nCurLayer; }
    int HeadLayer() const { return m_nHeadLayer; }
    bool SelectionActive() const { return m_bSelectionActive != 0; }
    const Rect& Selection() const { return m_rcSelection; }
    ZuGrim* Engine() const { return m_pEngine.get(); }
    double Zoom() const { return m_dZoom; }
    int PanelFirstRow() const { return m_nPanelFirstRow; }
    const std::u16string& DisplayTitle() const { return m_szDisplayTitle; }
    int TransformLayer() const { return m_nTransformLayer; }
    bool Redraw() const { return m_bRedraw != 0; }
    const Rect& Canvas() const { return m_rcCanvas; }
    bool SelectionFilled() const { return m_bSelectionFilled != 0; }
    bool BlinkPaused() const { return m_bBlinkPaused != 0; }
    bool WandAddMode() const { return m_bWandAddMode != 0; }
    bool ToolStart() const { return m_bToolStart != 0; }
    bool FloatingPaste() const { return m_bFloatingPaste != 0; }
    bool PathClosed() const { return m_bPathClosed != 0; }
    int PathPoints() const { return m_nPathPoints; }
    bool SkipFrameResize() const { return m_bSkipFrameResize != 0; }
    bool Busy() const { return m_bBusy != 0; }
    bool SelectionInverted() const { return m_bSelectionInverted != 0; }
    const std::vector<uint8_t>& CompositeBuffer() const { return m_pCompositeBuffer; }
    int SavedPosition() const { return m_nSavedPosition; }
    int CalendarLayer() const { return m_nCalendarLayer; }
    bool HasHistory() const { return m_bHasHistory != 0; }
    const float* DirectionMap() const { return m_pDirectionMap.get(); }
    int64_t DirectionMapSize() const { return m_nDirectionMapSize; }
    bool FilterFailed() const { return m_bFilterFailed != 0; }
    // The scroll position the view showed last: vertical, horizontal.
    const int* CachedScroll() const { return m_cachedScroll; }
    const std::array<Point, 4>& PrevFrameCorners() const { return m_prevFrameCorners; }
    // The layers as the last step left them, and which of them hold no planes of their own.
    const ImageState& Committed() const { return m_committed; }
    // The layers as a dialog's preview started from them.
    const ImageState& PreviewBase() const { return m_previewBase; }
    // The restore brush's source, as its last step took it.
    const BrushSource& BrushSourceRows() const { return m_pBrushSource; }
    const std::array<bool, kMaxLayers>& CommittedIsLive() const { return m_committedIsLive; }

    // ---- What the canvas view sets as it paints, scrolls, takes the focus and runs a tool
    // The compositor's memo of the picture under the outline is to be made anew, or was.
    void SetRedraw(bool redraw) { m_bRedraw = redraw ? 1 : 0; }
    // Every layer, or one, may show differently from what the views composited.
    void MarkStateChanged() { m_state.MarkChanged(); }
    void MarkLayerChanged(int layer) { m_state.MarkLayerChanged(layer); }
    // The view's client rectangle; a stale one (its bottom negated) is measured again by
    // the next paint.
    void SetCanvasRect(const Rect& client) { m_rcCanvas = client; }
    void MarkCanvasRectStale() {
        if (m_rcCanvas.bottom > 0) m_rcCanvas.bottom = -m_rcCanvas.bottom;
    }
    // The scroll position the view shows; a direction the canvas fits in has none.
    void KeepScroll(int vertical, int horizontal) {
        m_cachedScroll[0] = vertical;
        m_cachedScroll[1] = horizontal;
    }
    void ForgetScroll(bool vertical, bool horizontal) {
        if (vertical) m_cachedScroll[0] = 0;
        if (horizontal) m_cachedScroll[1] = 0;
    }
    void SetZoom(double zoom) { m_dZoom = zoom; }
    void SetSelectionActive(bool active) { m_bSelectionActive = active ? 1 : 0; }
    void SetSelectionFilled(bool filled) { m_bSelectionFilled = filled ? 1 : 0; }
    // The outline hidden while the view has no focus, its selection kept.
    void SetBlinkPaused(bool paused) { m_bBlinkPaused = paused ? 1 : 0; }
    void SetWandAddMode(bool add) { m_bWandAddMode = add ? 1 : 0; }
    void SetToolStart(bool start) { m_bToolStart = start ? 1 : 0; }
    void SetPathClosed(bool closed) { m_bPathClosed = closed ? 1 : 0; }
    void SetPathPoints(int count) { m_nPathPoints = count; }
    void SetSkipFrameResize(bool skip) { m_bSkipFrameResize = skip ? 1 : 0; }
    // Cleared when the frame tells that memory ran out, so the document takes commands again.
    void SetBusy(bool busy) { m_bBusy = busy ? 1 : 0; }
    // No selection shown, filled, paused or inverted; unless keepMask, the mask selects all.
    void DropSelection(bool keepMask);
    // The layers composited into the surface as the view paints them.
    void PaintLayers(Surface& surface, const ZuGrim::DrawLayersParams& params) {
        m_pEngine->DrawLayers(m_state, surface, params);
    }

    // ---- Life cycle (VemoDoc_file.cpp)
    // A blank picture of the frame's new-image size, depth and mode.
    virtual bool OnNewDocument();
    // Opens by the path's extension; failures give the fixed messages, unless the options
    // ask for silence.
    virtual bool OnOpenDocument(const std::u16string& path, OpenOptions options = {});
    // The picture OnOpenDocument loads from path; null for a type it does not load so.
    // It touches no document, so it may run on any thread.
    static std::unique_ptr<ZuGrim> DecodePictureFile(const std::u16string& path,
                                                     ProgressSink* progress = nullptr);
    // Mode 0 white, 1 transparent, 2 the frame's background colour.
    bool CreateBlankImage(int width, int height, int bitsPerPixel, int mode);
    // The options of the open that makes the picture (a blank or scanned one has none).
    bool InitBackgroundLayer(const std::u16string& path, int type, uint8_t alpha,
                             const OpenOptions& options = {});
    bool FinishOpen(int layer, const OpenOptions& options = {});
    // OnOpenDocument in two steps. The file is read into this document's pictures, which
    // reaches no window, so it may run on a worker while no window shows the document yet;
    // false with what the user is to be told in failure (empty: nothing). The end, on the
    // window's thread once the document has its window, tells the failure or finishes the
    // open.
    bool ReadPictureFile(const std::u16string& path, OpenOptions& options, std::u16string& failure);
    bool EndPictureOpen(bool read, const std::u16string& failure, const OpenOptions& options);
    // EndPictureOpen whose history step and parked picture are written as the frame's long
    // work; then hears whether the picture opened, once the last part has ended.
    void EndPictureOpenAsLongWork(bool read, const std::u16string& failure,
                                  const OpenOptions& options, std::function<void(bool)> then);
    // A picture that comes from no file (a scan, a screen capture, the clipboard) asks to be
    // saved until it is.
    void MarkNotInAnyFile();
    // A change the file keeps but no history step records (a layer's transparency, blend
    // mode, visibility or name, ...): the picture asks to be saved, and until the next step
    // no position of the history shows it, not even after a save.
    void MarkChangedWithoutStep();
    // A scan's or a capture's picture as the work image, before InitBackgroundLayer makes
    // it the document's layer.
    void TakePicture(std::unique_ptr<ZuGrim> picture);
    // The name the title shows for a picture that has no file name of its own.
    void SetDisplayTitle(std::u16string title);
    bool SetCurrentLayer(int layer);
    // No layer current, as before an opened picture's layers are made or after the last
    // one left the order.
    void ForgetCurrentLayer() { m_nCurLayer = kNoLayer; }
    // Writes the picture by the path's extension; the previous file survives a failure.
    // Leaves m_bHasHistory alone (printing and the movie maker write copies through it).
    [[nodiscard]] virtual bool SaveToFile(const std::u16string& path);
    // SaveToFile as the frame's long work: the picture is made and the file written on the
    // worker; then gets whether it was saved, on the window's thread.
    void SaveToFileAsLongWork(const std::u16string& path, std::function<void(bool saved)> then);
    // SaveToFileAsLongWork for a working file that is read back at once (the movie maker's
    // slides): a JPEG is written in one sequential scan, whose samples are the progressive
    // file's.
    void SaveWorkingCopyAsLongWork(const std::u16string& path,
                                   std::function<void(bool saved)> then);
    // Save (replace) and Save a Copy; asks for a name when path is null or empty or the
    // format cannot be written. A picture that HoldsLayers, saved in a flat format under
    // its new name, stays marked unsaved (m_bHasHistory), and the name asked for is offered
    // as a layered file, so closing does not lose the layers without a word.
    virtual bool DoSave(const std::u16string* path, bool replace);
    // DoSave whose writing runs as the frame's long work: the name is asked for and the
    // picture for saving made now, the file written on the worker, and the rest after it;
    // then, when given, hears DoSave's answer at the end. False when no name was chosen
    // (nothing runs).
    bool DoSaveAsLongWork(const std::u16string* path, bool replace,
                          std::function<void(bool saved)> then = {});
    // More than one layer, or a text or balloon layer: what only the layered format keeps.
    bool HoldsLayers();
    // The question before a picture with unsaved changes closes: Yes saves under a name the
    // user chooses, No lets it go as it is. True when it may close: nothing is left unsaved
    // or the user said No.
    bool SaveModified();
    // SaveModified with Yes's save run as DoSaveAsLongWork: kMayClose or kKeepOpen at once,
    // or kSaving, after which saved hears, at the save's end, whether it may close.
    enum class SaveAnswer { kMayClose, kKeepOpen, kSaving };
    SaveAnswer SaveModifiedAsLongWork(std::function<void(bool mayClose)> saved);
    void UpdateTitle(const char16_t* extra = nullptr);
    // The title a command leaves: the current layer's name after the zoom.
    void UpdateLayerTitle();

    const std::u16string& GetTitle() const { return m_strTitle; }
    // Tells the frame when the title really changes, so every window of the document follows.
    void SetTitle(std::u16string title);
    const std::u16string& GetPathName() const { return m_strPathName; }
    void SetPathName(std::u16string path) { m_strPathName = std::move(path); }
    // Why the last SaveToFile failed, for the user; empty after a success.
    const std::u16string& GetSaveError() const { return m_strSaveError; }
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    // The views that show this document.
    void AddView(DocumentView* view);
    void RemoveView(DocumentView* view);
    void UpdateAllViews(int hint);

    // ---- The long work that holds the document (VemoDoc.cpp)
    // Runs body on work (the frame's worker, or at once) as this document's: the document
    // knows that the work holds it, and the work's end reaches this document's own view.
    void RunLongWork(LongWork& work, LongWork::Work body, LongWork::Done done);
    // From a work's start until its last part's end has run: what the window's thread would
    // change in the document, or read of what the worker writes, waits for the work's end.
    bool HeldByWork() const { return m_workHold->Holding(); }

    // ---- Edit bracket and snapshots (VemoDoc_edit.cpp)
    // Layer -1 is the current layer.
    bool BeginEdit(int layer);
    bool EndEdit(int layer, bool redraw);
    // The bracket of a tool step that touches only columns left..right-1 and stored rows
    // top..bottom-1 of the layer (clipped to it): only that part is loaded and committed.
    // The rest of the work buffers is left as it was, so the step must neither read nor
    // write outside the area. Work buffers of another size get the whole bracket.
    bool BeginEditArea(int layer, const Rect& area);
    bool EndEditArea(int layer, const Rect& area, bool redraw);
    // The area within reach pixels of the segment a..b (layer coordinates).
    static Rect SegmentArea(Point a, Point b, int reach);
    void RestoreLayerFromSnapshot(bool redraw, int layer, ImageState* snapshot);
    // Tells the user that the named command's engine routine failed, with the engine's text.
    // A bracket around the routine is left unended, so that the layer keeps its pixels.
    void TellRoutineFailure(std::u16string_view command);
    void SaveLayerToSnapshot(ImageState* snapshot, int layer);
    void RestoreCommittedLayer(bool redraw, int layer);
    // EndEdit and RestoreCommittedLayer with a repaint for a preview, which changes nothing
    // but the layer's pixels: only where those changed is repainted (the whole view when
    // more of the layer changed, or the view cannot tell).
    bool EndEditShowingChanges(int layer);
    void RestoreCommittedLayerShowingChanges(int layer);
    // ---- Previews that mark only their layer (VemoDoc_preview.cpp)
    // A dialog's preview, its start image and its cancel change one layer: the views keep
    // what they composited of the other layers and repaint only what that layer showed and
    // shows. EndEdit of a preview step, repainting where the layer's pixels changed.
    bool EndPreviewEdit(int layer);
    // Takes the layer back from a snapshot (m_committed or m_previewBase); the whole
    // document is repainted only when the canvas's header comes back different.
    void RestorePreviewLayer(int layer, ImageState& snapshot);
    // RestorePreviewLayer of the current layer from m_committed, and from m_previewBase.
    void RestorePreviewFromCommitted() { RestorePreviewLayer(m_nCurLayer, m_committed); }
    void RestorePreviewFromCommitted(int layer) { RestorePreviewLayer(layer, m_committed); }
    void RestorePreviewFromBase() { RestorePreviewLayer(m_nCurLayer, m_previewBase); }
    // Marks the layer alone changed and repaints its whole rectangle, shadow included.
    void ShowWholeLayerChange(int layer);
    void RestorePreviewBase(bool redraw, int layer);
    void CommitLayer(int layer);
    // A commit records that the layer's committed copy is the layer itself, and the copy
    // takes planes of its own only here: before anything writes the layer while the copy
    // must still be read. False, with nothing changed, when memory runs out.
    bool MaterializeCommitted(int layer);
    // Where the check is built (BRISCA_CHECK_COMMITTED): notes what the live planes of a
    // layer committed as itself hold, and stops the program when a read of that copy finds
    // the layer written since.
    void NoteCommittedIsLive(int layer);
    void CheckCommittedIsLive(int layer) const;
    // Commits only what the last area bracket of layer changed, for a stroke's drag step
    // whose layer matched its committed state when the step began. False, with nothing
    // done, when the last bracket was not an area bracket of this layer or the committed
    // planes are not of the layer's sizes: the caller commits the whole layer then.
    bool CommitEditArea(int layer);
    // Gives the area the last area bracket of layer wrote back its committed pixels again
    // (in the layer and the work buffers) and repaints it, for a drag step that draws anew
    // from the committed layer and knows that the layer matches it outside that area. False,
    // with nothing done, where CommitEditArea would be: the caller restores the whole layer.
    bool RestoreEditArea(int layer, bool redraw);
    void SavePreviewBase(int layer);
    void CancelToolPreview();

    // ---- Layers (VemoDoc_layers.cpp)
    // A blank layer after `after`, in the first free slot (slot -1) or between prev and
    // next in the given slot (history restores).
    // planes, filled as a blank layer's, are taken in place of fresh ones when given.
    bool AddLayer(int after, int slot = kNoLayer, int prev = kNoLayer, int next = kNoLayer,
                  LayerBuffers* planes = nullptr);
    bool DeleteLayer(int layer, bool record);
    // The picture for saving (command kToolSaveComposite) into m_pCompositeBuffer, made
    // from this document's own layers; the head becomes current.
    bool RunViewComposite(int command);
    // Replaces the work image by the flat picture of the canvas.
    bool BuildFlatImage();

    LayerStack Layers() {
        return LayerStack(m_state, m_nHeadLayer, m_nCurLayer, m_bSelectionActive != 0);
    }
    LayerOrder Order() { return LayerOrder(m_state, m_nHeadLayer); }
    bool IsLayerInList(int layer) { return Layers().IsLayerInList(layer); }
    int GetLayerCount() { return Layers().GetLayerCount(); }
    // Fits the selection mask to the layer's size and position; a mask that no longer
    // fits becomes "no selection" (all 1).
    bool ResizeSelectionMask(int layer);

    // ---- History (VemoDoc_history.cpp)
    // Records the state after an edit of layer (-1: the current layer) as a step named
    // name of the given kind; nothing without a current layer. A start step begins the
    // history again, with the picture as its file holds it.
    bool PushUndo(std::u16string_view name, int kind, int layer,
                  StepKind stepKind = StepKind::Edit);
    // PushUndo with its files and the layers' commits as the frame's long work (the step of
    // a whole picture is a write of the whole picture); then is told whether it was recorded.
    void PushUndoAsLongWork(std::u16string_view name, int kind, int layer,
                            std::function<void(bool recorded)> then,
                            StepKind stepKind = StepKind::Edit);
    // Undo and redo; nothing without an active view.
    bool OnEditUndo();
    bool OnEditRedo();
    // Undo and redo with their layer files read and the layers committed as the frame's long
    // work; a move that re-inserts or removes a layer runs at once, through the layer
    // commands that keep the panel and the title in step.
    void OnEditUndoAsLongWork();
    void OnEditRedoAsLongWork();
    // The update handlers of undo (and the restore brush) and of redo; they also set the
    // layer panel's buttons.
    bool OnUpdateEditUndo();
    bool OnUpdateEditRedo();
    // The restore brush: the current layer as it was one step back, to paint from.
    bool OnRestoreBrush();
    // Files every layer at the current history position, before a change of every layer
    // whose step (kind 7 or 10) is recorded after it.
    void SaveAllLayersToUndoStep();
    // Waits for the step whose files are written behind; when they could not all be
    // written, it is dropped as a step that Push refused, the person is told and the panel
    // lists the steps that stand. Every history command does this first; the window's
    // thread does it as soon as the writer ends, unless a work holds the history then.
    void FinishHistoryWrites();
    const UndoStore& History() const { return m_history; }
    std::u16string StepName(int position) const;
    // The history list's icon of the step at position, kept since its push.
    int StepIcon(int position) const;

    // ---- Native layered files (VemoDoc_native.cpp)
    // Writes the document with m_pCompositeBuffer as its flat picture to a stream whose
    // file the caller commits or drops; imageName goes into the header.
    virtual bool WriteNativeFile(FILE* stream, std::u16string_view imageName);

    // ---- Layer commands (VemoDoc_layercmds.cpp)
    // AddLayer for a command: the blink timer pauses, the document is busy and the cached
    // scroll positions are dropped meanwhile.
    bool InsertLayer(int after);
    virtual void OnLayerAdd();
    void OnLayerDelete();
    void OnLayerDuplicate();
    void OnLayerRename();
    virtual void OnFlattenImage();
    // The menu's command: the composite runs as the frame's long work.
    void OnFlattenImageAsLongWork();
    void OnLayerMergeDown();
    void OnLayerMergeUp();
    void OnLayerRasterize();
    // Every layer of the order composited into the head, which stays alone in the order
    // ("떡이미지", kind 8). The dropped slots stay in use: the undo needs their planes.
    bool FlattenLayers();
    // upper, which must follow lower in the order, composited into lower; upper leaves the
    // order without a step of its own ("레이어병합", kind 9, after "선택영역 위치이동" while
    // a paste floats). Text and balloon layers are refused with a message.
    bool MergeLayers(int lower, int upper);
    // layer and target change places in the order ("레이어 위치 이동", kind 6), the panel's
    // first row following a new head. False, with nothing changed, unless both are distinct
    // layers in the order.
    bool ExchangeLayers(int layer, int target);
    // A text or balloon layer (-1: the current one) becomes a raster layer of its text
    // colour in its text's shape; no step.
    void RasterizeLayer(int layer = kNoLayer);
    // The layer panel's writes of one layer's fields; the views repaint after them. No step
    // is recorded, but the file keeps these fields: a change leaves the picture unsaved. The
    // blend mode goes into the snapshots too: restoring the layer from them must not take it
    // back. A layer not in the order is left alone.
    void SetLayerBlendMode(int layer, int mode);
    void SetLayerTransparency(int layer, int transparency);
    void ToggleLayerVisibility(int layer);
    // The layer whose row the layer panel shows first.
    void SetPanelFirstRow(int layer) { m_nPanelFirstRow = layer; }
    // The shadow fields of the current layer as the layer-effect dialog sets them; a size of
    // 0 removes the shadow. ApplyLayerEffect builds its plane from them.
    void SetLayerShadow(int size, int strength, int softness, int angle, RgbValue colour);
    void RemoveLayerShadow();

    // ---- Clipboard and floating paste (VemoDoc_clipboard.cpp)
    // The selected part of the current layer, or all of it, to the clipboard; the frame's
    // copy mask takes the feathered selection.
    void OnEditCopy() override;
    void OnEditCopyImage(); // the whole current layer
    // The clipboard's picture as a new layer ("복사물 붙이기"), or as the floating layer
    // over the current one while m_bFloatingPaste is set.
    void OnEditPaste() override;
    // The same as the menu's command: the decode and the rows run as the frame's long work.
    void OnEditPasteAsLongWork();
    virtual void OnEditCutToNew();
    void OnLayerDuplicateWindow();
    // The current layer as a new layer, as a copy of it pasted back would give it (the
    // selected part when a selection exists; a text layer whole, with its text), without
    // the clipboard or the copy mask. Records "복사물 붙이기"; false when nothing was made.
    // The rows are copied as the frame's long work; after runs at the end, made or not.
    bool DuplicateLayer(std::function<void()> after = nullptr);
    // Writes the picture into the current layer at m_ptPaste or centred, each pixel clipped
    // to the layer. Only 24- and 32-bit pictures; false when nothing could be written.
    bool PasteRows(const ZuGrim& picture, int32_t mark, bool atStoredPosition);
    // The same where the work runs: ownBlock tells that the clipboard holds this process's
    // own copy, whose shape the frame's copy mask keeps.
    bool PasteRows(const ZuGrim& picture, int32_t mark, bool atStoredPosition, bool ownBlock);
    // Lifts the selected pixels of the current layer into a floating layer over it; false,
    // with nothing changed, when no layer can be added.
    bool FloatSelection();
    // Merges the floating layer back into the layer it floats over.
    void DropFloatingLayer() override;
    void MoveLayer(int dx, int dy, bool record) override;

    // ---- Text, balloon and calendar layers (VemoDoc_text.cpp)
    // The text tool's dialog flow; a point with x -1 takes the current layer's position.
    void InputText(Point p, bool edit) override;
    // Creates (edit false) or rebuilds the current text or balloon layer with count
    // characters of text; the height of the text block, 0 when nothing was drawn.
    int PlaceText(int x, int y, const struct TextFont* font, const char16_t* text, int count,
                  bool edit, ColorRef colour, int fontHeight, double lineSpacing, int widthPercent,
                  uint32_t format);
    // The balloon tools' flow: the text, then the outline around it.
    void InputBalloonText(Point p, bool edit) override;
    // Draws a month into a new text layer (edit false) or the current one; false when
    // nothing was drawn.
    bool DrawCalendar(int year, int month, int firstWeekday, int days, int x, int y,
                      const struct TextFont* font, std::u16string_view measuringText, bool edit,
                      ColorRef colour, int size);

private:
    // PlaceText; -1 when the layer could not be made, with nothing changed.
    int placeText(int x, int y, const struct TextFont* font, const char16_t* text, int count,
                  bool edit, ColorRef colour, int fontHeight, double lineSpacing, int widthPercent,
                  uint32_t format);
    // The engine, with the frame's rasterizer for the calls that name none.
    ZuGrim* textEngine();
    // InputText, with a balloon's outline laid out before the step; false when nothing changed.
    bool inputText(Point p, bool edit, bool balloon);

public:
    // ---- Water drop, stretch, photo frame, patterns (VemoDoc_decor.cpp)
    // One step of the water-drop stroke from m_ptAnchor to p, both canvas points.
    void WaterDrop(Point p) override;
    // Stretches or squeezes the box around a canvas point, or with x -1 around the
    // selection lifted into a layer of its own.
    void StretchShrinkAt(Point p) override;
    // The stretch panel's OK: records the warps applied since its start image as one step.
    void RecordStretches();
    void OnPatternLayer();
    void OnInsertPhotoFrame();
    void OnInsertCalendar();
    // The previews of the photo-frame and hatch-pattern dialogs; false when no layer
    // could be made or chosen for them (the dialog then stops asking, so that the limit
    // message comes once).
    bool PaintImageFrameLayer(ColorRef colour1, ColorRef colour2, int kind, int width);
    bool PaintLinePatternLayer(ColorRef colour, int kind, int spacing);
    int FindImageFrameLayer() { return Layers().FindImageFrameLayer(); }
    int FindImageLayer() { return Layers().FindImageLayer(); }
    // The text or balloon layer nearest the current one in list order; -1 for none.
    int FindNearestTextLayer() { return Layers().FindNearestTextLayer(); }
    int FindLinePatternLayer() { return Layers().FindLinePatternLayer(); }
    // The balloon's seven-point outline around its text box with the tail at tail (x -1:
    // the default tail); measure takes the box from the layer's opaque pixels first.
    void LayoutBalloon(Point tail, bool measure) override;
    void DrawBalloonOutline();

private:
    // The current layer's point under a canvas point, as the tools convert it but never
    // growing the layer.
    Point canvasToLayerPoint(Point canvasPoint) const;
    // The photo-frame (frame set) and hatch-pattern commands around their dialogs.
    void runDecorationDialog(bool frame);
    // The named decoration layer made current, inserted when missing; false when the
    // limit of layers refuses it.
    bool selectDecorationLayer(std::u16string_view name, int existing);
    // One preview of a frame (kinds 0..3) or line pattern (4..7) into the named layer.
    bool paintDecorationLayer(std::u16string_view name, int existing, int kind, int n,
                              ColorRef colour1, ColorRef colour2);

public:
    // ---- Zoom, update rules and helpers (VemoDoc_zoom.cpp)
    static constexpr double kMaxZoom = 16.0;
    static constexpr double kMinMenuZoom = 0.125; // the menu's zoom-out stops here
    static constexpr double kMinZoom = 0.0625;    // the zoom tool and keys go one step further
    // One zoom step about the view point p (the zoom tool's click; (0, 0) from the keys).
    void ZoomIn(Point p) override;
    void ZoomOut(Point p);
    void OnZoomInKey();
    void OnZoomOutKey();
    void OnToolZoomIn();
    void OnToolZoomOut();
    void OnViewActualSize();
    // The zoom, window and scroll position a free transform started from, back after its
    // Cancel; nothing when none is kept.
    void RestoreZoomBeforeTransform();
    void OnViewStretch();
    // Also clears the zoom centre and the selection rectangle, and starts the tool afresh.
    void ResetToolPoints() override;
    // Every pixel of the work image in colour.
    void FillEngineImage(ColorRef colour);
    // Enabled states of the update pass.
    bool HasWorkImage() const;
    // The work image with its pixels, brought back from where an open or a save parked
    // them; null without one.
    ZuGrim* WorkImage();
    bool OnUpdateZoomIn() const;
    bool OnUpdateZoomOut() const;
    bool OnUpdateViewActualSize() const;
    // The check marks of the view menu's grid and stretch items.
    bool IsGridShown() const;
    bool IsStretchView() const { return m_bStretchView != 0; }
    bool OnUpdateClearLayerEffect() const;
    bool OnUpdateSelectInvert() const;

    // ---- Rotation, flips, canvas and image size (VemoDoc_geometry.cpp)
    void OnCanvasFlipHorizontal();
    void OnCanvasFlipVertical();
    void OnLayerFlipHorizontal();
    void OnLayerFlipVertical();
    void OnCanvasRotateRight();
    void OnCanvasRotateLeft();
    void OnCanvasRotate180();
    void OnLayerRotateRight();
    void OnLayerRotateLeft();
    void OnLayerRotate180();
    void OnCanvasSize();
    void OnGrayscale();
    void OnInvertColors();
    void OnStretchShrinkPanel();
    // Mirrors every layer of the list within itself; positions stay.
    void FlipAllLayers(bool horizontal);
    // The image-size command's work: the resolution, then every layer resampled with one
    // history step. Without an active child window only the resolution changes. The
    // resampling runs as the frame's long work: with a worker the answer is true once it has
    // started, and the step is recorded when it ends.
    bool ApplyImageSize(int dpi, int width, int height);
    // The resolution alone, both ways, as the print preview prints at; no step.
    void SetResolution(int dpi);
    // Every layer resampled to a canvas of width x height; false, with nothing changed,
    // for the same size or a size beyond the picture limit.
    bool ResizeImage(int width, int height);
    // ResizeImage with its resampling as the frame's long work; then gets its answer on the
    // window's thread once the picture has its new size.
    void ResizeImageAsLongWork(int width, int height, std::function<void(bool resized)> then);
    // The canvas made width x height with the old one kept at the anchor (0..8, a 3 x 3
    // grid in reading order); false, with nothing changed, as ResizeImage.
    bool ResizeCanvas(int width, int height, int anchor);
    // degrees clockwise on screen: the whole canvas with every layer, or the current layer
    // inside the canvas. RotateCommand records the step when RotateLayers succeeds.
    bool RotateCommand(std::u16string_view stepName, double degrees, bool wholeCanvas);
    bool RotateLayers(double degrees, bool wholeCanvas);
    // Paints the layer's work buffers at width x height from the source planes, each
    // pixel the area mean of xStep x yStep source pixels.
    void ResampleRows(int width, int height, double xStep, double yStep, int layer,
                      const LayerBuffers& source);
    // kNoLayer: the current layer. Grey in its planes, its committed copy kept; false when
    // it could not be.
    bool GrayscaleLayer(int layer);
    // False, every layer as it was and the person told, when one of them could not turn.
    bool GrayscaleAllLayers();
    // Paints a rebuilt layer's work buffers with its old planes moved by (column, row).
    void PlaceOldPlanes(int layer, const LayerBuffers& old, int column, int row);
    // The whole-picture commands' common steps: the selection dropped (the mask selects
    // all), no tool current, and the frame and the views told of the new canvas.
    void dropSelectionForGeometry();
    void endGeometryTool();
    void finishCanvasChange();

private:
    // Rebuilds the layer with blank planes at a new size and place, handing its old planes
    // to old; false, with the layer as it was, when that fails. oldIsCommitted: old's planes
    // are the committed copy's, handed back with keepOldAsCommitted once they were read.
    bool rebuildLayerHandingOldPlanes(int layer, int width, int height, int x, int y,
                                      int canvasWidth, int canvasHeight, LayerBuffers& old,
                                      bool& oldIsCommitted);
    void keepOldAsCommitted(int layer, LayerBuffers& old);

public:
    // ---- Selections (VemoDoc_select.cpp)
    // The dialog bar's option rows; a row switched off keeps its value.
    void SetToolOption1(bool enable, std::u16string_view label, int value, int minimum,
                        int maximum);
    void SetToolOption2(bool enable, std::u16string_view label, int value);
    void OnSelectRect();
    void OnSelectEllipse();
    void OnSelectFree();
    void OnSelectMagicWand();
    void OnSelectPolygon();
    void OnSelectColorRange();
    void OnSelectInvert();
    void OnSelectNone();
    void OnEditCut();
    Point ViewToLayer(Point canvasPoint, bool flip = true, bool commit = true) override;
    void TrackSelectionOutline() override;
    void FillRectSelection() override;
    void SelectCircle(Point press, Point p) override;
    void DrawFreeSelection(Point from, Point to) override;
    void DrawSelectionLine(Point from, Point to) override;
    // False, with the selection as it was and the failure told, when memory runs out.
    bool MagicWandAt(Point p) override;
    // x -1: again with the sample colour kept.
    void SelectColorRange(Point p) override;
    // The colour-range panel's reset, also the start of a replacing run: the committed
    // layer back, no selection and no tool, the mask cleared.
    void ResetColourRange();
    // The colour-range panel's Cancel: the picture, the selection and the tool as they were
    // when the panel opened (the committed layer, no selection, no tool).
    void CancelColourRange();
    void ResetSelection() override;
    void OnSelectionBlink(int unused, int mayFill, int closed) override;
    // Every provisional mask byte (2) becomes selected.
    void CommitProvisionalSelection();
    // Makes the selected pixels of the current layer transparent, feathered.
    void EraseSelection() override;
    // True, after the message, when the current layer is a text or balloon layer.
    bool RefuseTextLayer();
    // Grows the current layer to hold a layer point dx, dy beyond its edges (negative:
    // left of it, below it), 15 pixels more on that side, keeping its content on the canvas.
    // False, with the layer as it was, beyond the picture size limit.
    bool GrowCurrentLayer(int64_t dx, int64_t dy, bool commit);
    // Columns and rows a growth adds, and how far it moves the content right and up.
    struct LayerGrowth {
        int64_t addX = 0, addY = 0, shiftX = 0, shiftY = 0;
    };
    // The growth GrowCurrentLayer makes for a point dx, dy beyond the edges.
    static LayerGrowth GrowthToHold(int64_t dx, int64_t dy);
    // Several growths in one copy of the layer: the content moves by the shifts and the
    // layer gains the columns and rows added (each at least its shift).
    bool GrowCurrentLayerBy(const LayerGrowth& growth, bool commit);

    // ---- Painting tools (VemoDoc_paint.cpp)
    void OnToolBrush();
    void OnToolLine();
    void OnToolPolyline();
    void OnToolCircle();
    void OnToolSpray();
    void OnToolEraser();
    void OnToolWaterDrop();
    void OnToolPickColor();
    void OnToolText();
    void OnToolMove() override;
    void OnToolGradient();
    void OnToolFill();
    void OnToolBalloon();
    bool DrawStroke(int alphaMode, Point from, Point to, bool inLayer = false) override;
    void Spray(Point p) override;
    void DrawCircle(Point press, Point p, bool commit) override;
    // False, with the layer as it was and the failure told, when the fill cannot be made.
    bool FloodFill(Point p) override;
    void PickColor(Point p) override;
    void ApplyGradient() override;
    // The gradient's painting inside its edit bracket, without the commit and the step;
    // false when nothing was painted.
    bool PaintGradient();
    // The one record of a canvas tool's step: the open stroke's step, of the current layer
    // as PushUndo records it. The stroke is closed after; false, with nothing recorded, for
    // a closed stroke or a step the history did not take.
    bool RecordStroke(CanvasStroke& stroke);

    // ---- Path tool (VemoDoc_path.cpp)
    // The path command: toggles the path panel and starts placing points.
    void OnToolPath();
    // The path panel's tools: place, move, insert, remove.
    void OnToolPathCreate();
    void OnToolPathEditPoint();
    void OnToolPathAddPoint();
    void OnToolPathRemovePoint();
    // Into the selection mask: the segments as outline, with marks the point handles.
    void DrawPath(bool withMarks) override;
    // Points farther than the search's start (9,999,999 squared) are never found.
    int FindNearestPathPoint(Point layerPoint, int count, int& distanceSquared) override;
    // The point whose half-segments pass nearest: side 1 towards the next point, 2
    // towards the previous one; -1 when no half-segment has a sample nearer than the start.
    int FindNearestPathHalfSegment(Point layerPoint, int& side, double& distanceSquared) const;
    // Whether the lines of two segments come within 3 pixels vertically over the first's
    // columns; a vertical segment is never near.
    static bool SegmentsNear(Point a1, Point a2, Point b1, Point b2);
    void MovePathPoint(Point layerPoint) override;
    void InsertPathPoint(Point layerPoint) override;
    void DeletePathPoint(Point layerPoint) override;
    // The closed path as a polygon selection.
    bool PathToSelection();
    // Strokes the path with the brush up to m_nToolOption1 percent of its length.
    void StrokePath();

    // ---- Free transform and free rotation (VemoDoc_transform.cpp)
    // The free-transform tools: size, distort, perspective.
    void OnFreeTransformSize();
    void OnFreeTransformDistort();
    void OnFreeTransformPerspective();
    // Free rotation through the rotate panel.
    void OnFreeRotate();
    // Frame points are canvas points at zoom 1, y downwards.
    int HitTestTransformFrame(Point p) override;
    void DragTransformFrameSize(Point p) override;
    void DragTransformFrameCorner(Point p) override;
    void DragTransformFramePerspective(Point p) override;
    // Without commit a preview from the committed layer; with commit the result for good.
    // Neither records a history step: the panel's OK does.
    void ApplyFreeTransformScale(bool commit) override;
    void ApplyFreeTransformDistort(bool commit) override;
    void ApplyFreeTransformPerspective(bool commit) override;
    // Scales the layer's opaque content to width x height and puts the layer at x, with
    // its bottom row one above canvas row yTop.
    bool ResizeLayerToRect(int layer, int width, int height, int x, int yTop);
    // Degrees 0..360 (the panel adds 360 to negative angles); beyond +-359 nothing.
    void PreviewRotation(double angle);
    void ApplyFreeRotate(bool commit);
    // One frame line between canvas points (layer points when inLayer), growing the layer
    // to hold both ends and the guide point (x -1: none); drawn only when draw is set and
    // both ends lie inside the layer.
    bool DrawGuideLine(bool inLayer, Point from, Point to, Point guide, bool draw);
    // The rotated frame centred on the canvas; nothing when an edge is horizontal.
    void DrawRotationFrame(int width, int height, const std::array<Point, 4>& corners);
    // The OK of the rotate panel and of the free-transform panel: one history step each.
    // The warp runs as the frame's long work; the step is recorded when it ends.
    void CommitFreeRotate();
    // False when the frame cannot be drawn: said, nothing recorded, the transform goes on.
    bool CommitFreeTransform();
    // Throws this document's pending transform or rotation away: its layer as committed, the
    // zoom it started from back. The frame hides the panel.
    void CancelFreeTransform();
    // After a change of the current layer: a pending free transform starts again on the new
    // layer, a rotation ends as its Cancel does; the layer left keeps no preview.
    void TransformFollowsCurrentLayer();
    // No transform or rotation pending here any more, with nothing put back: the frame
    // hides their panels.
    void ForgetPendingTransform() { m_nTransformLayer = kNoLayer; }

private:
    // The layer a free transform or rotation of this document started on, until it ends;
    // kNoLayer when none is pending here.
    int m_nTransformLayer = kNoLayer;
    // What the view showed when a free transform started at 1:1; zoom 0: nothing kept.
    struct ZoomBeforeTransform {
        double zoom = 0;
        int scrollX = 0;
        int scrollY = 0;
        Rect frameRect{}; // the child frame's, on the screen; empty: none
    };
    ZoomBeforeTransform m_zoomBeforeTransform;
    // A transform that starts afresh (not from another of the three tools) keeps what the
    // view showed, for its Cancel to put back.
    void keepZoomForCancel(int toolBefore);

private:
    // The distort and perspective tools' start: the frame on the canvas's corners.
    void startCornerTool(int tool, std::u16string_view caption);
    // The committed copy of a layer set aside while the frame's conversions grow the layer.
    class KeepCommittedLayer;
    // Grows the layer to hold the frame, committing nothing.
    void growToFrame(const std::array<Point, 4>& corners);
    // Distort and perspective: the committed layer warped onto the frame. False when the
    // frame cannot be drawn (or the warp ran out of memory), with the committed layer showing.
    bool applyCornerTransform(bool commit, ZuGrim& engine, DocumentView* view, Prompter& prompter);

public:
    // ---- Filters (VemoDoc_filters.cpp)
    // The filter settings command (the filter list's entry) and the two-level command (the
    // threshold): the effect strip for the filter's row, one step on OK; on Cancel the strip
    // has taken back what it showed.
    void OnFilterDialog();
    void OnBinaryImage();
    // The filter row's routine with the strip's slider values (the threshold: level and mode
    // index), on the layer as it is now; false for a row without a routine.
    bool ApplyFilter(const FilterEntry& filter, int value1, int value2, int value3);
    // The filter routines: each runs on the current layer from its present state.
    void ApplyBlur(int n);
    void ApplySoften(int n);
    void ApplySharpen(int bias);
    void ApplyOutline(int divisor, int bias);
    void ApplyEmboss(int strength, int divisor);
    void ApplyErode(int n);
    void ApplyDilate(int n);
    void ApplyNoiseRemovalA(int n);
    void ApplyNoiseRemovalB(int size, int strength);
    void ApplyEdgeEmphasis(int amount, int strength);
    void ApplyWatercolor(int a, int b);
    void ApplyRicePaper(int a, int b);
    void ApplyRaindrops(int size, int frequency);
    void ApplyFrostedGlass(int radius);
    void ApplySoftenB();
    void ApplyDalmatian(int size, int count);
    void ApplyBathGlass(int a, int b);
    void ApplyLensEffect();
    void ApplyLineColoring(int length, int repeats);
    void ApplyStamp(int outline, int length, int colour);
    void ApplyConfetti(int outline, int length, int colour);
    void ApplyDropletColoring(int size);
    void ApplyOilPaint(int length, int detail);
    void ApplyAreaExpand(int tolerance);
    // Mode 0 error diffusion, 1 ordered dither, 2 absolute threshold, on every raster layer
    // of the list, each from its committed state.
    void ApplyThreshold(int level, int mode);
    // Every layer of the list back to its committed state: the threshold's Cancel and start
    // image.
    void RestoreCommittedLayers(bool redraw);

private:
    // One pass of a filter on the current layer inside the edit bracket, with the filter's
    // command as the frame's current tool; restoreFirst starts it from the committed layer.
    template <typename Pass> void runFilter(int commandId, bool restoreFirst, Pass pass);
    // The edge slopes of the current layer into m_pDirectionMap, made anew at the layer's
    // size; false (with no map) when it cannot be made.
    bool buildDirectionMap();
    // The maps a filter's pass reads, made as the frame's long work; then runs after them.
    template <typename Make, typename Then> void makeMapsThen(Make make, Then then);

public:
    // ---- Adjustments and their tool commands (VemoDoc_adjust.cpp)
    void OnHistogram();
    void OnAutoColor();
    void OnRedEyeTool();
    void OnLayerShadow();
    void OnClearLayerEffect();
    void OnViewGrid();
    // The entry points of the colour, brightness, levels, shadow and red-eye dialogs. The
    // saturation and brightness ones leave text and balloon layers alone.
    void ApplySaturation(int amount);
    void ApplyBrightnessContrast(int brightness, int contrast);
    void ApplyColorBalance(int red, int green, int blue);
    // A dialog's preview of a per-pixel map from the committed layer: the same bytes as
    // RestorePreviewLayer from m_committed followed by the Apply or PreviewAutoLevels of
    // the same values and SavePreviewBase, without first putting the committed pixels back
    // into the layer or reading the layer a second time for the preview base.
    void PreviewColorBalance(int red, int green, int blue);
    void PreviewBrightnessContrast(int brightness, int contrast);
    void PreviewSaturation(int amount);
    void PreviewLevelsFromCommitted(int channel, int low, int high);
    void ApplyAutoColor(int channel, int low, int high);
    void ApplyRedEyeRemoval(int level);
    // Rebuilds the current layer's drop-shadow plane from its shadow fields; false, with
    // the plane as it was and the failure told, when it cannot be built.
    bool ApplyLayerEffect();
    bool RefreshLayerEffect() { return ApplyLayerEffect(); }
    // The OK steps of the application's brightness-contrast and colour commands; false for a
    // text or balloon layer. Mode 0 balances the colours, any other changes the saturation.
    bool DoBrightnessContrast(int brightness, int contrast);
    bool DoColorAdjust(int mode, int red, int green, int blue, int contrast);
    // The histogram dialog's stretch of the current layer from its present state, without
    // a step (the dialog restores the committed layer first and records nothing).
    void PreviewAutoLevels(int channel, int low, int high);
    // The channel viewer: the current layer split into its colours and the work image, a
    // step "채널별 보기" for slot 0 when a row was put there. Text and balloon layers are
    // refused; running out of memory says so and changes nothing.
    void OnSplitRgb();
    // Makes the pictures OnSplitRgb shows; false when memory runs out.
    bool MakeChannelPictures(ChannelPictures& pictures);
    // Row 0..3 of the viewer into the work image (its resolution kept) and into layer slot
    // 0 through the slot's position, opaque and visible; canvas pixels the slot does not
    // cover are not written, and a text or balloon slot 0 is left alone.
    void PutChannelPicture(ChannelPictures& pictures, int row);

    // This document's key for its history files: unique in the process, never reused.
    uint64_t GetHistoryKey() const { return static_cast<uint64_t>(m_history.Key()); }

private:
    // The tests' hand-made states (tests/support/DocumentFixture.h): layer records and
    // pixels written in place, a paste in flight, which no command makes. No product code
    // names it (tools/check-test-only.py).
    friend struct DocumentFixture;

    // ---- State the document's own code keeps
    // Declared first: when the document closes, the planes it drops and those kept before go
    // back to the system.
    ReleaseKeptPlanesLast m_releasePlanesOnClose;
    Rect m_rcSelection{-1, -1, -1, -1};
    uint8_t m_bPendingEdit = 0;
    ImageState m_state;
    // In its place among the layer states: their planes go back in the same order on close.
    ImageState m_committed;
    // Layers whose committed copy holds no planes because it equals the live layer.
    std::array<bool, kMaxLayers> m_committedIsLive{};
    // What the live planes of such a layer hashed to at its commit, where the check is built.
    std::array<uint64_t, kMaxLayers> m_committedHash{};
    ImageState m_previewBase;
    // Planes a restore or a growth replaced, for the next one of their size; a commit drops them.
    SparePlanes m_sparePlanes;
    uint8_t m_bFloatingPaste = 0;
    BrushSource m_pBrushSource;

    // Rotation angle of the last canvas rotation, kept in its history step.
    double m_dLastAngle = 0.0;

    // Where a floating paste goes inside its layer.
    Point m_ptPaste{0, 0};

    // Cleared while the layer panel drags a row: the outline is then left alone.
    uint8_t m_bTrackSelection = 1;

    DocumentFrame m_frame;

    // ---- State the windows read through the readers above and change through the commands
    uint8_t m_bSelectionActive = 0;
    int m_nHeadLayer = kNoLayer;
    int m_nCurLayer = kNoLayer;
    double m_dZoom = 1.0;
    std::unique_ptr<ZuGrim> m_pEngine;
    uint8_t m_bToolStart = 1;
    uint8_t m_bBlinkPaused = 0;
    uint8_t m_bSelectionFilled = 0;
    uint8_t m_bBusy = 0;
    uint8_t m_bRedraw = 0;
    Rect m_rcCanvas{0, 0, 0, -1};
    uint8_t m_bSkipFrameResize = 0;
    uint8_t m_bWandAddMode = 0;
    uint8_t m_bPathClosed = 0;
    int m_nPathPoints = 0;
    // The area the last area bracket wrote back, in the layer's coordinates; a whole-layer
    // bracket forgets it.
    int m_nEditAreaLayer = kNoLayer;
    Rect m_rcEditArea;
    // The warp's node grid between previews of one transform; a commit drops it.
    std::vector<Point> m_warpGrid;
    uint8_t m_bSelectionInverted = 0;
    int m_nCompositeStart = kNoLayer;
    int m_nCompositeCount = -1;
    uint8_t m_bStretchView = 0;
    // The decoration layer the previews of the running dialog inserted, -1 for none.
    int m_nDecorationLayerMade = kNoLayer;
    // Where the restore brush's source lay on the canvas (posX, posY) when it was taken;
    // the layer may grow under the brush afterwards.
    const uint8_t* m_pBrushSourceSeen = nullptr;
    Point m_ptBrushSourceOrigin{0, 0};
    // The last brightness and contrast applied.
    int m_nLastBrightness = 0;
    int m_nLastContrast = 0;
    // The picture for saving: canvas width x height x 4 bytes (B, G, R, A), bottom row first.
    std::vector<uint8_t> m_pCompositeBuffer;
    // The history position whose state the last save wrote, or kNotSaved when none holds it.
    int m_nSavedPosition = 0;
    // The picture is not what its file holds: a step was recorded since the last save, an
    // undo or redo left the saved state, or the picture was never saved (a scan, a capture).
    uint8_t m_bHasHistory = 0;
    // The picture holds a change that no step recorded (MarkChangedWithoutStep).
    uint8_t m_bChangedWithoutStep = 0;
    // The layer the last DrawCalendar inserted, -1 for none.
    int m_nCalendarLayer = kNoLayer;
    // Edge slopes of the current layer (width x height) for line colouring and oil paint.
    std::unique_ptr<float[]> m_pDirectionMap;
    int64_t m_nDirectionMapSize = 0;
    // The last filter run failed, leaving the committed layer: the dialog's OK records nothing.
    uint8_t m_bFilterFailed = 0;
    int m_cachedScroll[2] = {0, 0};
    // The perspective tool's corners when it started.
    std::array<Point, 4> m_prevFrameCorners{};

    DocumentView* activeView();
    void hideLayerRows();
    // The loaded or new picture as 24-bit rows; false when memory runs out.
    bool makeEngineRgb();
    // ApplyFreeRotate in three steps: up to the edit bracket (false when it ends there), the
    // warp of the committed layer (which reaches no window), and the bracket's end.
    struct RotationWarp;
    bool beginFreeRotate(RotationWarp& warp);
    bool warpFreeRotate(RotationWarp& warp, bool commit);
    // False when the turn was not made: the layer is the committed one again.
    bool endFreeRotate(const RotationWarp& warp, bool warped, bool commit);
    // ResizeImage in three steps: the checks, the resampling of the layers (which reaches no
    // window and may run on a worker), and the end that repaints.
    std::optional<std::vector<int>> beginResize(int width, int height);
    // False when a layer could not be rebuilt: those before it are resized already.
    bool resizeLayers(const std::vector<int>& layers, int width, int height);
    void endResize();
    // A save in steps: the checks, the picture for saving made and placed, the file written
    // (the making and the writing touch only this document's pictures and no window, so
    // they run where the frame's long work runs), and the end that puts the layers back.
    struct SaveSteps;
    std::shared_ptr<SaveSteps> beginSave(const std::u16string& path);
    // The picture for saving made from the layers (off the window's thread), then, once it
    // is placed, made flat for a flat file on the window's thread.
    bool renderSave(SaveSteps& steps);
    void placeSave(SaveSteps& steps, bool placed);
    // RunViewComposite's two halves: the picture made from this document's layers, which
    // reaches no window, and the picture placed with the head layer made current.
    bool renderSavePicture(std::vector<uint8_t>& picture);
    void placeSavePicture(std::vector<uint8_t> picture);
    bool writeSave(SaveSteps& steps);
    void endSave(SaveSteps& steps);
    // OnEditPaste with its decode and rows run where work runs.
    void pasteClipboard(LongWork& work);
    // The layer-stack commands with their composite run where work runs; the rest follows
    // in the work's end.
    bool flattenLayers(LongWork& work, std::function<void(bool)> then);
    bool mergeLayers(int lower, int upper, LongWork& work, std::function<void(bool)> then);
    // DoSave's name: the one given, or the one the user chooses (nothing on Cancel).
    std::optional<std::u16string> chooseSaveName(const std::u16string* path, bool replace);
    // SaveModified's question: the user's answer.
    int askSaveQuestion();
    // DoSave's end, after the file was written or not.
    bool finishSave(const std::u16string& name, bool replace, bool modified, bool layersLost,
                    bool saved);
    bool m_bSavingWorkingCopy = false;
    // The last area bracket was of layer, and its committed planes have the layer's sizes.
    bool editAreaMatchesCommitted(int layer) const;
    // The layer and its committed state differ in their planes' bytes at most.
    bool differsFromCommittedInPlanesOnly(int layer);
    // The map run on the current layer's committed planes into the work buffers, and the
    // layer and its preview base brought to what it made, repainting where it changed;
    // false, with nothing done, where the layer is not of the committed one's kind and sizes.
    bool mapFromCommitted(const std::function<void()>& map);

    std::vector<DocumentView*> m_views;
    std::shared_ptr<WorkHold> m_workHold = std::make_shared<WorkHold>();
    // The view of the command that runs as a work: its end reaches this one.
    DocumentView* m_workView = nullptr;
    std::u16string m_strTitle;
    std::u16string m_strPathName;
    std::u16string m_strSaveError;
    bool m_bModified = false;
    // The layer whose row the layer panel shows first.
    int m_nPanelFirstRow = 0;
    // The title's name for the picture, before its zoom and layer.
    std::u16string m_szDisplayTitle;
    // Moves one step and brings the view, the snapshot and the panel along.
    bool moveInHistory(bool forward);
    void moveInHistoryAsLongWork(bool forward);
    // moveInHistory's parts: the checks before (the active view, or null when there is
    // nothing to move), and the end after the store's move, which commits the layers unless
    // they were committed with the move.
    DocumentView* beginMove(bool forward);
    bool endMove(bool forward, bool moved, bool committed);
    // Says why an open failed, unless the opener asked for silence.
    void tellOpenFailure(const OpenOptions& options, std::u16string_view message);
    // True, with the refusal in failure and the picture dropped, when a picture of width x
    // height (held now at heldBits) cannot fit in memory as a document.
    bool refusedForMemory(std::u16string& failure, int width, int height, int heldBits);
    // An adjustment's OK from the committed layer: run starts the pass with the end to call
    // after it, false when none started; the end records step (of stepLayer) and ends the
    // tool. Whether the step was recorded, or true while the pass runs on the worker.
    bool okAdjustment(std::u16string_view step, int stepLayer,
                      const std::function<bool(std::function<void(bool)>)>& run);
    // InitBackgroundLayer before the open is finished, and the read of a .vqd file into the
    // layer stack: the picture made the document's layers, or false with what the user is
    // to be told in failure (a .vqd's fixed message) and the document as it was.
    bool prepareBackgroundLayer(const std::u16string& path, uint8_t alpha, std::u16string& failure);
    bool readNativeFile(const std::u16string& path, std::u16string& failure);
    // FinishOpen before its history step, and after it.
    void beginFinishOpen(int layer);
    void endFinishOpen();
    // The layer that a read picture's open makes current.
    int m_nReadLayer = 0;
    // The view state a step recorded: canvas, zoom, tool points, selection, and on the
    // view the child frame's rectangle and the scroll state.
    void restoreViewFromStep(DocumentView& view, const UndoStep& step);
    // Keeps the saved position and the unsaved mark through a step recorded or not.
    void markAfterPush(int before, int position);
    // Tells the person, once while steps keep failing, that a step is not recorded.
    void tellHistoryUnwritten();
    // The writer of a step written behind tells its end to the window's thread, which takes
    // its outcome there (after a work that holds the history).
    void listenToHistoryWriter();
    // Runs hearHistoryWriter on this document, if it still exists.
    std::function<void()> historyWriterHeard();
    void hearHistoryWriter();
    // Whether the step still written behind, if any, is the history's start.
    bool pendingStepIsStart() const;
    // What a step written behind left: nothing more when written; else the saved mark as
    // after a refused push, the person told, the panel refreshed. Whether it was written.
    bool takeHistoryWriteOutcome(bool written, bool start);
    // PushUndo's parts around the store's own: the saved mark and the view state of the step
    // pushed at position; the commit of every listed layer; the end.
    bool recordPushedStep(StepKind stepKind, int kind, int before, int position);
    void commitListedLayers();
    void endPush();
    UndoStore m_history;
    // What the history's writer holds to reach this document on the window's thread: gone
    // with it, so that an end told after the document went finds nothing.
    std::shared_ptr<CVemoDoc*> m_historyListener = std::make_shared<CVemoDoc*>(this);
    // The person heard that steps are not being recorded; a recorded step clears it.
    bool m_bToldHistoryUnwritten = false;
    // The work image's pixels while only a print or the channel viewer would read them.
    ParkedPicture m_parkedWorkImage;
};
