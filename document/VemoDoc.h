#pragma once

#include "document/CanvasTools.h"
#include "document/UndoStore.h"
#include "image/ImageState.h"
#include "image/LayerStack.h"
#include "image/ZuGrim.h"
#include "platform/Colour.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DocumentView;
class FrameServices;

// One open picture: its work image, its layer stack with the committed snapshot and the
// preview base, its history and the per-document state of the tools and the view. It
// reaches the main frame, the views and the panels only through FrameServices. The canvas
// view drives the tools through its CanvasTools side.
class CVemoDoc : public CanvasTools {
public:
    // Command ID the frame's current tool takes while the picture for saving is made.
    static constexpr int kToolSaveComposite = 4016;

    explicit CVemoDoc(FrameServices& frame);
    ~CVemoDoc() override;
    CVemoDoc(const CVemoDoc&) = delete;
    CVemoDoc& operator=(const CVemoDoc&) = delete;

    // ---- Life cycle (VemoDoc_file.cpp)
    // A blank picture of the frame's new-image size, depth and mode.
    virtual bool OnNewDocument();
    // Opens by the path's extension; failures give the fixed messages.
    virtual bool OnOpenDocument(const std::u16string& path);
    // Mode 0 white, 1 transparent, 2 the frame's background colour.
    bool CreateBlankImage(int width, int height, int bitsPerPixel, int mode);
    bool InitBackgroundLayer(const std::u16string& path, int type, uint8_t alpha);
    bool FinishOpen(int layer);
    bool SetCurrentLayer(int layer);
    // Writes the picture by the path's extension; the previous file survives a failure.
    // Leaves m_bHasHistory alone (printing and the movie maker write copies through it).
    virtual bool SaveToFile(const std::u16string& path);
    // Save (replace) and Save a Copy; asks for a name when path is null or empty or the
    // format cannot be written.
    virtual bool DoSave(const std::u16string* path, bool replace);
    void UpdateTitle(const char16_t* extra = nullptr);

    const std::u16string& GetTitle() const { return m_strTitle; }
    void SetTitle(std::u16string title) { m_strTitle = std::move(title); }
    const std::u16string& GetPathName() const { return m_strPathName; }
    void SetPathName(std::u16string path) { m_strPathName = std::move(path); }
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    // The views that show this document.
    void AddView(DocumentView* view);
    void RemoveView(DocumentView* view);
    void UpdateAllViews(int hint);

    // ---- Edit bracket and snapshots (VemoDoc_edit.cpp)
    // Layer -1 is the current layer.
    bool BeginEdit(int layer);
    bool EndEdit(int layer, bool redraw);
    void RestoreLayerFromSnapshot(bool redraw, int layer, ImageState* snapshot);
    void SaveLayerToSnapshot(ImageState* snapshot, int layer);
    void RestoreCommittedLayer(bool redraw, int layer);
    void RestorePreviewBase(bool redraw, int layer);
    void CommitLayer(int layer);
    void SavePreviewBase(int layer);
    void CancelToolPreview();
    void OnRestoreStartImage();

    // ---- Layers (VemoDoc_layers.cpp)
    // A blank layer after `after`, in the first free slot (slot -1) or between prev and
    // next in the given slot (history restores).
    bool AddLayer(int after, int slot = kNoLayer, int prev = kNoLayer, int next = kNoLayer);
    bool DeleteLayer(int layer, bool record);
    // The picture for saving (command kToolSaveComposite) into m_pCompositeBuffer, made
    // from this document's own layers; the head becomes current.
    bool RunViewComposite(int command);
    // Replaces the work image by the flat picture of the canvas.
    bool BuildFlatImage();

    LayerStack Layers() { return LayerStack(m_state, m_nHeadLayer, m_nCurLayer, m_bSelectionActive != 0); }
    bool IsLayerInList(int layer) { return Layers().IsLayerInList(layer); }
    int GetLayerCount() { return Layers().GetLayerCount(); }
    // Fits the selection mask to the layer's size and position; a mask that no longer
    // fits becomes "no selection" (all 1).
    bool ResizeSelectionMask(int layer);

    // ---- History (VemoDoc_history.cpp)
    // Records the state after an edit of layer (-1: the current layer) as a step named
    // name of the given kind; nothing without a current layer.
    bool PushUndo(std::u16string_view name, int kind, int layer);
    // Undo (57643) and redo (57644); nothing without an active view.
    bool OnEditUndo();
    bool OnEditRedo();
    // The update handlers of undo (and the restore brush) and of redo; they also set the
    // layer panel's buttons.
    bool OnUpdateEditUndo();
    bool OnUpdateEditRedo();
    // The restore brush (4660): the current layer as it was one step back, to paint from.
    bool OnRestoreBrush();
    // Files every layer at the current history position, before a change of every layer
    // whose step (kind 7 or 10) is recorded after it.
    void SaveAllLayersToUndoStep();
    const UndoStore& History() const { return m_history; }
    std::u16string StepName(int position) const;

    // ---- Native layered files (VemoDoc_native.cpp)
    // Reads a .vqd file into the layer stack and finishes the open; the fixed messages on
    // failure, with the document as it was.
    virtual bool ReadNativeFile(const std::u16string& path);
    // Writes the document with m_pCompositeBuffer as its flat picture to a stream whose
    // file the caller commits or drops; imageName goes into the header.
    virtual bool WriteNativeFile(FILE* stream, std::u16string_view imageName);

    // ---- Layer commands (VemoDoc_layercmds.cpp)
    // (end of VemoDoc_layercmds.cpp)

    // ---- Clipboard and floating paste (VemoDoc_clipboard.cpp)
    // (end of VemoDoc_clipboard.cpp)

    // ---- Text, balloon and calendar layers (VemoDoc_text.cpp)
    // (end of VemoDoc_text.cpp)

    // ---- Water drop, stretch, photo frame, patterns (VemoDoc_decor.cpp)
    // (end of VemoDoc_decor.cpp)

    // ---- Zoom, update rules and helpers (VemoDoc_zoom.cpp)
    // (end of VemoDoc_zoom.cpp)

    // ---- Rotation, flips, canvas and image size (VemoDoc_geometry.cpp)
    // (end of VemoDoc_geometry.cpp)

    // ---- Selections (VemoDoc_select.cpp)
    // (end of VemoDoc_select.cpp)

    // ---- Painting tools (VemoDoc_paint.cpp)
    // (end of VemoDoc_paint.cpp)

    // ---- Path tool (VemoDoc_path.cpp)
    // The path command (1509): toggles the path panel and starts placing points.
    void OnToolPath();
    // The path panel's tools: place (5615), move (5616), insert (5620), remove (5621).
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
    // (end of VemoDoc_path.cpp)

    // ---- Free transform and free rotation (VemoDoc_transform.cpp)
    // The free-transform tools: size (4250), distort (4251), perspective (4252).
    void OnFreeTransformSize();
    void OnFreeTransformDistort();
    void OnFreeTransformPerspective();
    // Free rotation (1415) through the rotate panel.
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
    void CommitFreeRotate();
    void CommitFreeTransform();
    // (end of VemoDoc_transform.cpp)

    // ---- Filters (VemoDoc_filters.cpp)
    // (end of VemoDoc_filters.cpp)

    // ---- Adjustments and their tool commands (VemoDoc_adjust.cpp)
    // (end of VemoDoc_adjust.cpp)

    // This document's key for its history files: unique in the process, never reused.
    uint64_t GetHistoryKey() const { return static_cast<uint64_t>(m_history.Key()); }

    // ---- State (open, as the tools, the view and the panels read and write it)
    std::unique_ptr<ZuGrim> m_pEngine;
    uint8_t m_bToolStart = 1;
    Rect m_rcSelection{-1, -1, -1, -1};
    uint8_t m_bSelectionActive = 0;
    uint8_t m_bBlinkPaused = 0;
    uint8_t m_bSelectionFilled = 0;
    uint8_t m_bBusy = 0;
    uint8_t m_bPendingEdit = 0;
    ImageState m_state;
    uint8_t m_bRedraw = 0;
    int m_nHeadLayer = kNoLayer;
    ImageState m_committed;
    ImageState m_previewBase;
    int m_nPanelFirstRow = 0;
    std::u16string m_szDisplayTitle;
    int m_nCurLayer = kNoLayer;
    int m_cachedScroll[2] = {0, 0};
    uint8_t m_bSelectionInverted = 0;
    int m_nCompositeStart = kNoLayer;
    int m_nCompositeCount = -1;
    double m_dZoom = 1.0;
    Rect m_rcCanvas{0, 0, 0, -1};
    uint8_t m_bSkipFrameResize = 0;
    uint8_t m_bWandAddMode = 0;
    // The picture for saving: canvas width x height x 4 bytes (B, G, R, A), bottom row first.
    std::vector<uint8_t> m_pCompositeBuffer;
    uint8_t m_bFloatingPaste = 0;
    uint8_t m_bPathClosed = 0;
    int m_nPathPoints = 0;
    // A history step after the opening one has been recorded since the last save.
    uint8_t m_bHasHistory = 0;
    uint8_t m_bStretchView = 0;
    // The restore brush's source: the current layer's colour rows one step back.
    struct BrushSource {
        std::unique_ptr<uint8_t[]> rows;
        int32_t width = 0;
        int32_t height = 0;
        int32_t rowBytes = 0;
    };
    BrushSource m_pBrushSource;

    // Rotation angle of the last canvas rotation, kept in its history step.
    double m_dLastAngle = 0.0;

    // State of VemoDoc_layercmds.cpp
    // (end of VemoDoc_layercmds.cpp state)

    // State of VemoDoc_clipboard.cpp
    // (end of VemoDoc_clipboard.cpp state)

    // State of VemoDoc_text.cpp
    // (end of VemoDoc_text.cpp state)

    // State of VemoDoc_decor.cpp
    // (end of VemoDoc_decor.cpp state)

    // State of VemoDoc_zoom.cpp
    // (end of VemoDoc_zoom.cpp state)

    // State of VemoDoc_geometry.cpp
    // (end of VemoDoc_geometry.cpp state)

    // State of VemoDoc_select.cpp
    // (end of VemoDoc_select.cpp state)

    // State of VemoDoc_paint.cpp
    // (end of VemoDoc_paint.cpp state)

    // State of VemoDoc_path.cpp
    // (end of VemoDoc_path.cpp state)

    // State of VemoDoc_transform.cpp
    // The perspective tool's corners when it started.
    std::array<Point, 4> m_prevFrameCorners{};
    // (end of VemoDoc_transform.cpp state)

    // State of VemoDoc_filters.cpp
    // (end of VemoDoc_filters.cpp state)

    // State of VemoDoc_adjust.cpp
    // (end of VemoDoc_adjust.cpp state)

protected:
    FrameServices& m_frame;

private:
    DocumentView* activeView();
    void hideLayerRows();
    // The loaded or new picture as 24-bit rows; false when memory runs out.
    bool makeEngineRgb();
    bool saveFlatPicture(const std::u16string& path, int format);
    bool saveNativeFile(const std::u16string& path);

    std::vector<DocumentView*> m_views;
    std::u16string m_strTitle;
    std::u16string m_strPathName;
    bool m_bModified = false;
    // Moves one step and brings the view, the snapshot and the panel along.
    bool moveInHistory(bool forward);
    UndoStore m_history;
};
