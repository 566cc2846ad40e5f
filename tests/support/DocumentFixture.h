#pragma once

#include "document/CanvasTools.h"
#include "document/VemoDoc.h"

#include <array>

// What a test sets up by hand in a document, where no command makes that state: layer
// records and pixels written in place, an engine routine run on the document's layers, a
// selection rectangle or a paste in flight, planes planted among the spare ones, the points
// a gesture would have left. What the test then checks it reads through the document's own
// readers (State(), Selection(), ...), and what it does through the document's commands.
struct DocumentFixture {
    static ImageState& State(CVemoDoc& doc) { return doc.m_state; }
    static LayerRecord& Layer(CVemoDoc& doc, int layer) { return doc.m_state.layers[layer]; }
    static ImageState& PreviewBase(CVemoDoc& doc) { return doc.m_previewBase; }
    static SparePlanes& SpareOnes(CVemoDoc& doc) { return doc.m_sparePlanes; }
    static CVemoDoc::BrushSource& BrushSource(CVemoDoc& doc) { return doc.m_pBrushSource; }
    static Rect& Selection(CVemoDoc& doc) { return doc.m_rcSelection; }
    static uint8_t& FloatingPaste(CVemoDoc& doc) { return doc.m_bFloatingPaste; }
    static Point& PastePoint(CVemoDoc& doc) { return doc.m_ptPaste; }
    static double& LastAngle(CVemoDoc& doc) { return doc.m_dLastAngle; }
    static uint8_t& TrackSelection(CVemoDoc& doc) { return doc.m_bTrackSelection; }

    // The tools' side.
    static int& PolygonSegments(CanvasTools& tools) { return tools.m_nPolygonSegments; }
    static uint8_t& GradientLine(CanvasTools& tools) { return tools.m_bGradientLine; }
    static Point& GradientStart(CanvasTools& tools) { return tools.m_ptGradientStart; }
    static Point& GradientEnd(CanvasTools& tools) { return tools.m_ptGradientEnd; }
    static std::array<Point, 4>& FrameCorners(CanvasTools& tools) { return tools.m_frameCorners; }
    static int& ActiveCorner(CanvasTools& tools) { return tools.m_nActiveCorner; }
    static Point& ZoomCentre(CanvasTools& tools) { return tools.m_ptZoomCentre; }
};
