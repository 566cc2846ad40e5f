#pragma once

#include "image/ImageState.h"
#include "platform/Colour.h"
#include "platform/DibTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class EffectPixels;
class ProgressSink;
struct PixelBuffer;
class Prompter;
class Surface;
class TextRasterizer;
class ZuGrimFile;
struct TextFont;

// Format type codes of the picture object and the codecs.
enum ZuGrimFormat : int {
    kFormatDetect = -1,
    kFormatJpeg = 0,
    kFormatBmp = 1,
    kFormatGif = 2,
    kFormatTiff = 3,
    kFormatPcx = 4,
    kFormatNative = 5,
    kFormatNativeAlt = 6,
};

// What travels with a picture between the image object and the codec objects; always
// copied as one unit.
struct ZuGrimInfo {
    int32_t m_nRowBytes = 0;
    uint8_t m_nFormatType = 0;
    char m_szLastError[256] = {};
    int32_t m_nProgress = 0;
    int32_t m_nBkIndex = 0;     // transparent palette index, -1 for none
    RgbValue m_rgbBkColour = 0; // colour of pixels outside a picture without one
    uint8_t m_nJpegQuality = 0;
    bool m_bJpegSequential = false; // one scan, for a working file that is read back at once
    int32_t m_nFrame = 0;           // GIF frame or TIFF page to load, from 0
    uint32_t m_nFrameDelay = 0;     // hundredths of a second
    int32_t m_nXDpi = 0;
    int32_t m_nYDpi = 0;
    uint32_t m_nFrameLeft = 0;
    uint32_t m_nFrameTop = 0;
};

// One picture: a device-independent bitmap (40-byte header, palette, bottom-up rows padded
// to 4 bytes) in a single block, its information block, and the scratch buffers through
// which the pixel algorithms work on a document's layers. The codec classes ZuGrimBMP,
// ZuGrimJPG, ZuGrimGIF, ZuGrimTIF and ZuGrimPCX are this object made for one format.
class ZuGrim : public ZuGrimInfo {
public:
    // ---- Construction and lifetime
    explicit ZuGrim(int formatType);
    // Rows start at 255.
    ZuGrim(int width, int height, int bpp, int formatType);
    ZuGrim(const ZuGrim& source, bool copyWholeBlock);
    // Loads the file; the caller tells success by HasPicture.
    ZuGrim(const std::u16string& fileName, int formatType);
    virtual ~ZuGrim();
    ZuGrim(const ZuGrim&) = delete;
    ZuGrim& operator=(const ZuGrim&) = delete;

    void InitDefaults(int formatType);
    void Destroy() { FreeBuffers(); }

    // Replaces the picture with a new one of width x height at bpp bits (rounded up to
    // 1, 4, 8, 24 or 32), its palette zeroed and, unless noFill, every row byte 255. Null,
    // with the old picture kept and a text in m_szLastError, for a size that is not
    // positive or beyond the picture limit; null without a picture when memory runs out.
    [[nodiscard]] uint8_t* Create(int width, int height, int bpp, int formatType,
                                  bool noFill = false);
    void Copy(const ZuGrim& source, bool copyWholeBlock);
    void CopyInfoBlock(const ZuGrim& other);
    // Moves the other's picture and information block into this image.
    bool TakeOverFrom(ZuGrim& other);
    void FreeBuffers();
    // Exchanges the picture (header and block) with the other image's, leaving both
    // information blocks and every scratch buffer where they are.
    void SwapPicture(ZuGrim& other);

    // ---- Block geometry
    bool HasPicture() const { return m_pDib != nullptr; }
    int GetWidth() const { return m_head.biWidth; }
    int GetHeight() const { return m_head.biHeight; }
    int GetBpp() const { return m_head.biBitCount; }
    uint8_t* GetDib() const { return m_pDib.get(); }
    uint8_t* GetPixelBits() const;
    int64_t GetBlockSize() const;
    bool IsInside(int x, int y) const;

    // ---- Palette
    RgbQuad* GetPalette() const;
    int GetPaletteSize() const { return m_pDib ? static_cast<int>(m_head.biClrUsed) * 4 : 0; }
    void SetPaletteRGB(uint8_t index, uint8_t red, uint8_t green, uint8_t blue,
                       uint8_t reserved = 0);
    void SetPaletteEntry(uint8_t index, uint32_t entry);
    uint32_t GetPaletteEntry(uint8_t index) const;
    void SetPaletteFromQuads(const RgbQuad* quads, int count);
    void SetGreyRamp();
    bool IsGreyRamp() const;
    uint8_t FindClosestPaletteIndex(RgbValue colour) const;

    // ---- Pixels; y counts stored rows, so 0 is the bottom row
    uint8_t GetPixelIndex(int x, int y) const;
    void SetPixelIndex(int x, int y, uint8_t index);
    RgbValue GetPixelColor(int x, int y) const;
    static uint32_t SwapRedBlue(uint32_t colour);

    // ---- Sizes
    static int CalcRowBytes(int bitsPerPixel, int width);

    // ---- Resolution
    void SetXDpi(int dpi);
    void SetYDpi(int dpi);

    // ---- Output
    // Stretches the whole picture opaquely, nearest neighbour, into the rectangle of the
    // surface (clipped); 0 without a picture.
    int Draw(Surface* surface, int x, int y, int width, int height) const;
    // Makes a 32-bit picture of the surface's pixels; without a surface the picture is
    // freed and false returned.
    [[nodiscard]] bool CreateFromBitmap(const Surface* surface, bool noFill);

    // ---- Progress and errors
    void SetProgressSink(ProgressSink* sink) { m_pProgressSink = sink; }
    ProgressSink* GetProgressSink() const { return m_pProgressSink; }
    void ReportProgress(int percent);
    // Keeps text as the last error, cut on a character boundary to fit.
    void SetLastError(const char* text);
    const char* GetLastError() const { return m_szLastError; }

    // ---- Files and streams, by format type code
    [[nodiscard]] bool Encode(ZuGrimFile& file, int formatType);
    [[nodiscard]] bool Decode(ZuGrimFile& file, int formatType);
    [[nodiscard]] bool EncodeStream(FILE* file, int formatType);
    [[nodiscard]] bool DecodeStream(FILE* file, int formatType);
    // The previous file of that name survives a failed save.
    [[nodiscard]] bool Save(const std::u16string& fileName, int formatType);
    [[nodiscard]] bool Load(const std::u16string& fileName, int formatType);

    // ---- Reduced decodes
    // With a cover box set before a load, a reader may decode a smaller picture that still
    // covers the box in both directions (a picture smaller than the box in full): JPEG at
    // a DCT scale of 1/2, 1/4 or 1/8, TIFF from a reduced image the file holds. The file's
    // own size is kept in m_nStoredWidth and m_nStoredHeight either way.
    int32_t m_nCoverWidth = 0;
    int32_t m_nCoverHeight = 0;
    int32_t m_nStoredWidth = 0;
    int32_t m_nStoredHeight = 0;

    // ---- Flips and turns
    // Mirror the picture in place; false without a picture.
    [[nodiscard]] bool FlipHorizontal();
    [[nodiscard]] bool FlipVertical();
    // A quarter turn counter-clockwise (Left) or clockwise (Right). The target, when one is
    // given, takes the turned picture and this one stays as it is; false without a picture.
    [[nodiscard]] bool Rotate90Left(ZuGrim* target = nullptr);
    [[nodiscard]] bool Rotate90Right(ZuGrim* target = nullptr);
    // Stands a picture stored as a TIFF or EXIF orientation (1-8) says upright; other values
    // leave it. False when a quarter turn finds no memory for its turned copy.
    [[nodiscard]] bool TurnUpright(int orientation);

    // ---- Bit fields
    // Widens packed 16- or 32-bit pixels (source rows as the BMP format stores them) into
    // this 24-bit picture; source may be the picture's own rows.
    void ConvertBitfieldsTo24(const uint8_t* source, uint32_t redMask, uint32_t greenMask,
                              uint32_t blueMask, int bits);

    // ---- Layer planes
    // Coordinates are in the layer's own frame, y 0 its bottom row. Outside the layer (or
    // for a slot outside 0..39) reads give 0 or the outside colour and writes do nothing.
    static int GetCanvasRowBytes(const ImageState& state);
    // Allocates nothing.
    static void SetLayerGeometry(LayerRecord& layer, int bitsPerPixel, int width, int height);
    static bool IsInsideLayer(const ImageState& state, int layer, int x, int y);
    static bool IsInsideBuffer(const PixelBufferDesc& buffer, int x, int y);

    static uint8_t GetLayerPixelIndex(const ImageState& state, int layer, int x, int y);
    RgbValue GetLayerPixelColor(const ImageState& state, int layer, int x, int y) const;
    RgbValue GetWorkPixelColor(const ImageState& state, int layer, int x, int y) const;
    RgbValue GetBufferPixelColor(const PixelBufferDesc& buffer, bool indexed, int x, int y) const;
    static uint8_t GetLayerAlpha(const ImageState& state, int layer, int x, int y);
    uint8_t GetWorkAlpha(const ImageState& state, int layer, int x, int y) const {
        return GetWorkAlphaAt(state, layer, x, y);
    }
    static uint8_t GetWorkAlphaAt(const ImageState& state, int layer, int x, int y);
    static uint8_t GetMaskValue(const ImageState& state, int x, int y);

    static void SetWorkPixelIndex(ImageState& state, int layer, int x, int y, uint8_t index);
    static void PutIndexInRows(uint8_t* rows, int bits, int rowBytes, int x, int y, uint8_t index);
    static bool SetWorkAlpha(ImageState& state, int layer, int x, int y, uint8_t value,
                             bool selectionOnly);
    static void SetLayerAlpha(ImageState& state, int layer, int x, int y, uint8_t value);
    static void SetEffectValue(ImageState& state, int layer, int x, int y, uint8_t value);
    static void MarkMaskPoint(ImageState& state, int layer, int x, int y);
    static void MarkMaskCircle(int cx, int cy, int radius, ImageState& state, int layer);
    static void FillWorkAlphaSquare(int x, int y, int value, int size, ImageState& state,
                                    int layer);

    static uint8_t FindCanvasPaletteIndex(const ImageState& state, RgbValue colour);
    static uint8_t FindCanvasPaletteIndexRGB(const ImageState& state, uint8_t red, uint8_t green,
                                             uint8_t blue);

    // The feathered selection value 0..255 at (x, y) over a (2r+1)-square window.
    static uint8_t GetFeatherValue(const ImageState& state, int layer, int x, int y, bool invert,
                                   int radius, bool alphaGate);

    // Parallel lines give p1.
    static void LineIntersection(Point& out, Point p1, Point p2, Point p3, Point p4);

    // One row of canvasWidth BGRA pixels into a canvas row of the given depth.
    static void Convert32ToCanvasRow(const ImageState& state, int bits, uint8_t* outRow,
                                     const uint8_t* canvasRow);
    static void Convert32ToCanvasRows(const ImageState& state, int bits, uint8_t* outRows,
                                      const uint8_t* canvasPixels);
    // Fills m_pViewImage and m_pViewAlpha with the layer's part of the canvas; false with
    // the last error set when memory runs out.
    [[nodiscard]] bool CopyLayerToViewBuffers(const ImageState& state, int layer);
    int64_t m_nViewImageBytes = 0;
    int64_t m_nViewAlphaBytes = 0;

    // ---- Clipboard pictures
    // Resolution field of the blocks this program makes: 32-bit with the layer alpha in
    // the fourth byte, and every other block. Any other value is a real resolution.
    static constexpr int32_t kDibMarkLayerAlpha = -2;
    static constexpr int32_t kDibMarkPlain = -3;
    // A packed DIB of a layer, or of the rectangle (left, top)-(right, bottom) of stored
    // rows when left is not -1; empty when the layer or rectangle is unusable or memory
    // runs out. On indexed canvases the whole layer's alpha plane goes to alphaOut.
    [[nodiscard]] static std::vector<uint8_t> LayerToClipboard(const ImageState& state, int layer,
                                                               std::vector<uint8_t>* alphaOut,
                                                               int left, int top, int right,
                                                               int bottom);
    [[nodiscard]] static std::vector<uint8_t>
    LayerToClipboardAll(const ImageState& state, int layer, std::vector<uint8_t>* alphaOut) {
        return LayerToClipboard(state, layer, alphaOut, -1, -1, -1, -1);
    }
    // Makes this picture from a packed DIB of the given length; with check set a foreign
    // block that is not 24 or 32 bits is refused with a message through prompter. Any other
    // refusal leaves its reason in the last error.
    [[nodiscard]] bool CreateFromDibHandle(BitmapInfoHeader* outHeader, const uint8_t* block,
                                           size_t length, int32_t* outMark, bool check,
                                           Prompter* prompter = nullptr);
    // Copies rows top..bottom, columns left..right of the layer into consecutive out rows
    // of outRowBytes bytes, padding zeroed; false when the rectangle leaves the layer.
    [[nodiscard]] static bool CopyLayerRect(uint8_t* outRows, const ImageState& state, int layer,
                                            int left, int top, int right, int bottom,
                                            int outRowBytes);
    static void CopySelectionMask(const ImageState& state, int layer, uint8_t* out, int width,
                                  int height, int left, int top, int radius);

    // ---- Compositing
    // Where the compositor reads one layer's colour rows and alpha plane: the record's own
    // planes by default, or a copy (a shadowed one) with the same geometry.
    struct LayerPlanes {
        const uint8_t* colourRows = nullptr;
        const uint8_t* alpha = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        int32_t rowBytes = 0;
        int32_t posX = 0;
        int32_t posY = 0;
        // When set, a row of the planes holds its pixels only once this was called for it.
        std::function<void(int row)> prepareRow;
    };
    using LayerPlaneSource = std::function<LayerPlanes(const ImageState&, int layer)>;
    static LayerPlanes RecordPlanes(const ImageState& state, int layer);

    // A 32-bit premultiplied BGRA buffer covering a region; row 0 is the region's bottom
    // row, and row j lies at bottomRow + j x stride (stride is negative for a top-down
    // buffer).
    struct CompositeTarget {
        uint8_t* bottomRow = nullptr;
        ptrdiff_t stride = 0;
        int32_t width = 0;
        int32_t height = 0;
        uint8_t* RowAt(int j) const { return bottomRow + j * stride; }
    };

    // What one view keeps between paints so that a change of the current layer blends
    // three planes instead of the whole stack: the fold of the visible layers below the
    // current one, and for each pixel what the layers above it do there (nothing, a fixed
    // final pixel because one of them covers it opaquely, or something that has to be
    // blended again). Made for one view rectangle at one zoom; the keys name every record
    // field, plane address and change mark the planes were built from.
    struct CompositeCache {
        enum : uint8_t { kUntouched = 0, kCovered = 1, kMixed = 2 };
        Rect area;
        std::vector<uint64_t> commonKey, belowKey, aboveKey;
        bool belowValid = false, aboveValid = false;
        std::vector<uint8_t> below;   // 4 bytes a pixel, row 0 the area's bottom row
        std::vector<uint8_t> above;   // the final pixel where the class is kCovered
        std::vector<uint8_t> classes; // one of the three above per pixel
        std::vector<int> aboveLayers; // visible layers above the current one, bottom first
        // Forgets everything, as after a failed build.
        void Clear() {
            belowValid = aboveValid = false;
            commonKey.clear();
        }
    };

    // What a paint or a composite request draws (all colours in the user interface's
    // order). layerCount 0 or less means the whole list from startLayer.
    struct DrawLayersParams {
        int startLayer = -1;
        int currentLayer = -1;
        int overlayMode = 0; // 0 none, 1 selection, 2 selection being drawn, 3 save, 6 path
        int antsPhase = 0;
        int layerCount = -1;
        ColorRef gridColour = 0;
        ColorRef pathLineColour = 0;
        ColorRef pathPointColour = 0;
        int gridGap = 0; // grid drawn when above 0
        bool selectionTone = false;
        Rect view;
        double zoomX = 1.0;
        double zoomY = 1.0;
        bool stretchToWindow = false;
        bool drawToScreen = true;
        int requestType = -1; // -1 paint, 1 flatten, 2 merge, 3 picture for saving
        int headLayer = -1;
        bool redrawFlag = false;
        std::vector<uint8_t>* compositeBuffer =
            nullptr; // request 3: canvas W x H x 4, bottom row first
        const LayerPlaneSource* planeSource =
            nullptr;              // null: the records' own planes, shadows from copies
        bool layerEffects = true; // false without a planeSource: no shadows drawn
        // The view point at the surface's top-left: a paint buffer covers only the exposed
        // part of a scrolled view.
        Point surfaceOrigin;
        // The view's cache; null composites every layer. A paint of a part of the view
        // builds it for cacheArea (view coordinates; empty: the painted part) so that the
        // next part finds it.
        CompositeCache* compositeCache = nullptr;
        Rect cacheArea;
    };

    // What a cached region or overlay was made for; another region of the same size is a miss.
    struct RenderKey {
        Rect region;
        int32_t canvasLeft = 0;
        int32_t canvasTop = 0;
        float zoomX = 0;
        float zoomY = 0;
        friend bool operator==(const RenderKey&, const RenderKey&) = default;
    };

    // Blend modes 2..9 of one colour byte: a the layer's value, b the value below.
    static uint8_t BlendByte(int mode, int a, int b);

    // The one entry point of the view: paints the visible layers into the surface's clip
    // box, or serves a composite request (requestType 1..3) without drawing.
    void DrawLayers(ImageState& state, Surface& surface, const DrawLayersParams& params);
    // Composites layerCount layers from startLayer (counting hidden ones; 0 or less: to the
    // end of the list) into the target covering view rectangle (left, top)-(right, bottom),
    // with the canvas's top-left corner at (canvasLeft, canvasTop). Without a plane source
    // shadowed layers are drawn through ShadowPlaneSource, here and in every composite
    // built on this one.
    void CompositeLayerList(const ImageState& state, int startLayer, int layerCount, int canvasLeft,
                            int canvasTop, const Rect& region, const CompositeTarget& target,
                            float zoomX, float zoomY, int headLayer,
                            const LayerPlaneSource* planeSource = nullptr);
    void CompositeLayer(const ImageState& state, int layer, int canvasLeft, int canvasTop,
                        const Rect& region, const CompositeTarget& target, float zoomX, float zoomY,
                        int headLayer, const LayerPlaneSource* planeSource = nullptr);
    // The composite of a paint through the view's cache, byte for byte the one
    // CompositeLayerList makes; false, with nothing promised about the target, when the
    // stack cannot be cached (the caller composites every layer then).
    [[nodiscard]] bool CompositeThroughCache(const ImageState& state, CompositeCache& cache,
                                             int startLayer, int currentLayer, int headLayer,
                                             int canvasLeft, int canvasTop, const Rect& cacheArea,
                                             const Rect& region, const CompositeTarget& target,
                                             float zoomX, float zoomY, bool layerEffects,
                                             const LayerPlaneSource* planeSource);
    // The zoomed selection-mask codes of a layer (mask in place of its alpha), one byte per
    // region pixel, row 0 the bottom row; all 0 when the mask is not the layer's size.
    void CompositeLayerThroughMask(const ImageState& state, int layer, int canvasLeft,
                                   int canvasTop, const Rect& region, float zoomX, float zoomY,
                                   int overlayMode, uint8_t* codes);
    // The flat canvas at zoom 1: canvas width x height x 4 premultiplied bytes, bottom row
    // first; null when it cannot be allocated or the canvas is empty.
    [[nodiscard]] PlaneBytes RenderLayersToDib(const ImageState& state, int startLayer,
                                               int layerCount, int headLayer,
                                               const LayerPlaneSource* planeSource = nullptr);
    // The same flat canvas into out (width x height x 4 bytes), made a band of rows at a
    // time; false, with out unspecified, when the canvas is empty or memory runs out.
    [[nodiscard]] bool CompositeCanvas(const ImageState& state, int startLayer, int layerCount,
                                       int headLayer, uint8_t* out,
                                       const LayerPlaneSource* planeSource = nullptr);
    // Flatten (all layers from the head) and merge (two layers): the layers are composited
    // into startLayer, which becomes a canvas-sized raster layer at (0, 0).
    [[nodiscard]] bool CompositeIntoLayer(ImageState& state, int startLayer, int layerCount,
                                          int headLayer,
                                          const LayerPlaneSource* planeSource = nullptr);
    // The flat picture for saving, as RenderLayersToDib gives it, made in out itself; out is
    // empty after a failure.
    [[nodiscard]] bool RenderSavePicture(const ImageState& state, int startLayer, int layerCount,
                                         int headLayer, std::vector<uint8_t>& out,
                                         const LayerPlaneSource* planeSource = nullptr);
    // The ants, handles and tone of the current layer's selection over the region that
    // key names; canvasArea is the whole scaled canvas.
    void DrawSelectionOverlay(const ImageState& state, const DrawLayersParams& params,
                              const RenderKey& key, const Rect& canvasArea,
                              const CompositeTarget& target);
    // The rows of the selection's dashes repeat every this many rows, counted from the
    // bottom of the painted part: a part painted alone matches the whole view where its
    // bottom lies a multiple of it above the whole view's.
    static constexpr int kAntsRowPeriod = 5;
    // Turns outline codes into ant codes, row by row (stride bytes between rows).
    static void BuildSelectionAnts(int mode, int width, int height, int stride, int period,
                                   int band, const uint8_t* codes, uint8_t* out, int phase);
    // Grid lines of gap pixels over gridArea (the whole scaled canvas, whose corner sets the
    // phase), drawn into the target, which covers the view rectangle region.
    static void DrawGrid(const Rect& gridArea, const Rect& region, const CompositeTarget& target,
                         ColorRef colour, int gap);

    RenderKey m_renderCacheKey;
    RenderKey m_overlayKey;

    // ---- Text into text and balloon layers
    // Where text is laid out and drawn when a call names no rasterizer; with neither,
    // RenderText draws nothing. The engine never owns it.
    TextRasterizer* m_pTextRasterizer = nullptr;
    // Draws one line (format plus DT_BOTTOM; a null font is the default GUI font) into a
    // white width x height bitmap, turns every pixel that is not white into coverage,
    // squeezes it to widthPercent (1..100) and stamps it into the layer's work alpha from
    // (x, y), or from (x, height) when y is negative. Returns the rectangle DrawText left;
    // (-1, -1, -1, -1), with nothing written, when the bitmap cannot be made. textColour
    // is the layer's business and paints nothing here.
    Rect RenderText(TextRasterizer* rasterizer, ImageState& state, int layer, int x, int y,
                    const char16_t* text, size_t length, RgbValue textColour, const TextFont* font,
                    int width, int height, int fontSize, bool coverage, uint32_t format,
                    int widthPercent);
    // RenderText through the engine's rasterizer, arguments in the calendar's order.
    Rect RenderTextAt(ImageState& state, int layer, const char16_t* text, size_t length, int x,
                      int y, const TextFont* font, RgbValue textColour, int width, int height,
                      int fontSize, uint32_t format, int widthPercent, bool coverage = true);
    // Work alpha at (x + k, y + j) becomes the coverage byte (coverage set) or 255 wherever
    // the byte reaches the ink threshold (20, or 8 above size 33), selection-limited. The
    // result is that of the last write tried.
    static bool StampCoverageToWorkAlpha(int fontSize, ImageState& state, int layer,
                                         const uint8_t* coverageBytes, int width, int height, int x,
                                         int y, bool coverage);
    // Sum of the absolute blue, green and red differences between the 32-bit pixel (x, y)
    // of rows bufferWidth pixels long and the colour.
    static int ColorDistanceAt(const uint8_t* pixels, int bufferWidth, int x, int y,
                               RgbValue colour);
    // The layer pixel under a view point: view rows count from the top, and with flip they
    // become the layer's bottom-up rows.
    static Point ViewToImage(bool flip, double zoom, const ImageState& state, int layer, int x,
                             int y);

    // ---- Colour conversions
    // Y in the red byte, U in the green byte, V in the blue byte of the result.
    static uint32_t RGBToYUV(uint32_t* out, RgbValue colour);
    static RgbValue YUVToRGB(uint32_t* out, uint32_t yuv);
    // Paints canvas-sized colour rows (the canvas depth; one byte per pixel for text and
    // balloon layers) and alpha (null: opaque) of a layer scaled into the rectangle
    // (x, y, width, height) of the surface, premultiplied source-over.
    bool DrawChannel(Surface* surface, const uint8_t* colourRows, const uint8_t* alpha,
                     int sourceWidth, int sourceHeight, int width, int height, int x, int y,
                     const ImageState& state, int layer);
    // The layer panel's thumbnail: the layer placed on the canvas, scaled into the rectangle.
    bool DrawLayerThumb(Surface* surface, const ImageState& state, int layer, int x, int y,
                        int width, int height);
    // The same pixels, read straight from the layer's planes for only the pixels drawn,
    // without the canvas-sized copy.
    bool DrawLayerThumbDirect(Surface* surface, const ImageState& state, int layer, int x, int y,
                              int width, int height) const;

    // ---- Filters
    // Effects on one layer of a document: they read the layer's own planes and write the
    // work buffers, rows counted from the bottom. The effect mask (m_pEffectMask) keeps
    // the size of the layer it was built for.
    // Kernel entry (dy + n/2) x n + (dx + n/2) weights (x + dx, y + dy). Divisor 0 means no
    // division; border sums are rescaled to the full weight. With out (width x height
    // 0x00RRGGBB values) the results go there and the layer is not painted.
    bool Convolve(const int* kernel, int n, int divisor, int bias, ImageState& state, int layer,
                  uint32_t* out, bool invert);
    // Slope of the local edge (vertical over horizontal gradient) into map, width x height.
    bool EdgeDetect(const ImageState& state, int layer, float* map);
    // Mark opaque pixels whose R + G + B (of the layer, or of colours) exceeds threshold.
    void BuildBrightnessMask(const ImageState& state, int layer, int threshold);
    void BuildEdgeMask(const uint32_t* colours, const ImageState& state, int layer, int threshold);
    // Window filters; an n window reaches from -(n/2) to n - n/2 - 1.
    bool Blur(int n, int centreWeight, ImageState& state, int layer);
    bool Erode(int n, ImageState& state, int layer);
    bool Dilate(int n, ImageState& state, int layer);
    bool NoiseRemovalA(int n, ImageState& state, int layer);
    bool NoiseRemovalB(ImageState& state, int layer, int size, int strength);
    bool NoiseAbsorbSquares(ImageState& state, int layer, int size, int strength);
    bool NoiseFixPatterns(ImageState& state, int layer);
    bool EdgeEmphasis(int amount, int strength, ImageState& state, int layer);
    static bool CompareLuminance(RgbValue a, RgbValue b);
    static int ColourDistance(RgbValue a, RgbValue b);
    static bool IsSameColour(RgbValue a, RgbValue b) { return ColourDistance(a, b) < 1; }
    static bool IsSimilarColour(RgbValue a, RgbValue b) { return ColourDistance(a, b) <= 50; }
    // The effect mask when it was built for a layer of this size, else null: a mask left by
    // another layer says nothing about this one.
    const uint8_t* EffectMaskOfSize(int width, int height) const {
        return m_pEffectMask && m_nEffectMaskWidth == width && m_nEffectMaskHeight == height
                   ? m_pEffectMask.get()
                   : nullptr;
    }
    int32_t m_nEffectMaskWidth = 0;
    int32_t m_nEffectMaskHeight = 0;

    // ---- Painterly effects
    // Random ones draw from Rand15 and repeat after a reset. A direction map is width x
    // height slopes of the layer (null counts as flat); the effect mask stops the strokes
    // only when it has the layer's size.
    bool Watercolor(ImageState& state, int layer);
    // Mean colour of the fullest of buckets + 1 luminance buckets of the window (lowest
    // bucket on ties).
    void MostFrequentColor(uint8_t out[3], const ImageState& state, int layer, int x, int y,
                           int radius, int buckets) const;
    bool FrostedGlass(int radius, ImageState& state, int layer);
    // Mean colour of a luminance drawn by the window's histogram; out keeps its value when
    // every draw hits an empty luminance.
    void RandomHistogramColor(uint8_t out[3], const ImageState& state, int layer, int x, int y,
                              int radius) const;
    bool RicePaper(ImageState& state, int layer);
    // True when the size x size square from (x, y) does not fit the layer.
    bool DarkenSquare(int x, int y, RgbValue colour, int size, float amount, ImageState& state,
                      int layer);
    bool LineColoring(const float* map, ImageState& state, int layer, int length, int repeats);
    bool OilPaint(const float* map, ImageState& state, int layer, int length);
    bool StampScatter(int length, int colourFactor, ImageState& state, int layer);
    // Repaints every 8-connected area of colours within tolerance of its first pixel (in
    // column order) with that colour; reuses the effect mask as its visited marks.
    bool AreaExpand(ImageState& state, int layer, int tolerance);

    // ---- Levels and colour adjustments
    // Each works on one layer of the state: reads its planes, paints the work buffers
    // selection-limited, and returns true. The base state is not read.
    bool Threshold(uint8_t level, ImageState& state, const ImageState& baseState, int layer);
    bool OrderedDither(uint8_t density, ImageState& state, const ImageState& baseState, int layer);
    // Also writes grey intermediate values into the layer's own colour rows.
    bool FloydSteinbergDither(uint8_t level, ImageState& state, const ImageState& baseState,
                              int layer);
    // Luminance, red, green and blue counts of every pixel of the layer.
    void CalcHistogram(const ImageState& state, int layer, int32_t histogram[4][256]) const;
    // Channel 0 all (judged on luminance), 1 red, 2 green, 3 blue; low -1 picks the 1 %
    // points. False, with nothing changed, when the channel holds a single level.
    bool AutoLevels(ImageState& state, int layer, int channel, int low, int high, int mode);
    // Red in the low byte in, 0x00RRGGBB out.
    static uint32_t RGBToRGBQuad(ColorRef colour);
    bool ColorBalance(int redOffset, int greenOffset, int blueOffset, ImageState& state, int layer);
    bool AdjustSaturation(ImageState& state, int layer, int amount);
    bool BrightnessContrast(ImageState& state, int layer, int brightness, int contrast, int scale);

    // ---- Channels
    // The layer's red, green and blue into three planes of canvas width x height bytes,
    // rows bottom-up as the canvas, read through the layer's position: canvas pixels the
    // layer does not cover read 0. A null plane is skipped. False, with nothing written,
    // for a text or balloon layer or a slot without planes.
    [[nodiscard]] bool SplitRGB(const ImageState& state, int layer, uint8_t* red, uint8_t* green,
                                uint8_t* blue) const;
    // This 24-bit canvas-sized picture from one plane as SplitRGB makes it: the plane's
    // byte in the channel's place (0 red, 1 green, 2 blue), the other two 0. False, with
    // nothing written, when the picture is not 24-bit and canvas-sized.
    [[nodiscard]] bool MakeChannelImage(const ImageState& state, int unused, const uint8_t* plane,
                                        int channel);
    // The rectangle is x0 <= x < x1, y0 <= y < y1; strength 0..1.
    bool RemoveRedEye(ImageState& state, int layer, int x0, int y0, int x1, int y1,
                      double strength);
    bool SoftenB(ImageState& state, int layer);

    // ---- Spots, drops and distortions
    // Random placement draws from Rand15. Dalmatian and Raindrops leave "can't allocate
    // memory" and return false when their occupancy grid does not fit.
    [[nodiscard]] bool Dalmatian(int size, int count, ImageState& state, int layer);
    [[nodiscard]] bool Raindrops(int size, int count, ImageState& state, int layer);
    bool DropletColoring(int size, ImageState& state, int layer);
    // One droplet of colour at (x, y) in m_stamp, sizes above 25 drawn as 25.
    void DropletStamp(ImageState& state, int layer, int x, int y, RgbValue colour, int size);
    void DropletCircle(ImageState& state, int layer, int x, int y, RgbValue colour, int radius);
    // 1 ends the ring.
    int DropletDab(ImageState& state, int layer, int x, int y, RgbValue colour);
    // Rectangle left..right-1 by bottom..top-1; radius 0 is half its diagonal. Type 0 lens,
    // 1 pinch, 2 offset, 3 polar, 4 and above bath glass. False when bottom equals top.
    bool LensEffect(int type, bool fade, float strength, float radius, int left, int right,
                    int bottom, int top, ImageState& state, int layer);
    static RgbValue LightenColour(int amount, RgbValue colour);
    static RgbValue DarkenColour(int amount, RgbValue colour);

    // ---- Painting primitives
    // Writers paint the work buffers that the edit bracket loaded from the layer; readers
    // take the layer's own planes. PaintDab takes 0x00RRGGBB, the others COLORREF. The
    // EffectPixels forms run on planes already checked, for loops that paint many dabs.
    void PaintDab(int x, int y, RgbValue colour, uint8_t size, ImageState& state, int layer,
                  uint8_t selectionOnly, int featherRadius) const;
    void PaintDab(EffectPixels& px, int x, int y, RgbValue colour, int size, bool selectionOnly,
                  int featherRadius) const;
    void PaintDabColor(int x, int y, ColorRef colour, uint8_t size, ImageState& state, int layer,
                       uint8_t selectionOnly, int featherRadius) const;
    // On 24-bit canvases straight into the layer's own planes.
    void PaintLayerPixel(int x, int y, ColorRef colour, ImageState& state, int layer) const;
    void FeatherSelection(ImageState& state, int layer, int radius) const;
    // Alpha mode erases, else paints; radii above 25 paint as 25.
    void SoftBrushDab(uint8_t alphaMode, int x, int y, ColorRef colour, int radius,
                      ImageState& state, int layer, bool soft) const;
    void SoftBrushDab(EffectPixels& px, uint8_t alphaMode, int x, int y, ColorRef colour,
                      int radius, bool soft) const;
    // Draws from Rand15; marks its rings in m_stamp and replaces the effect mask.
    void Spray(int x, int y, ColorRef colour, int radius, ImageState& state, int layer);
    // False when a dab of the ring fell outside the layer.
    bool SprayCircle(int x, int y, int ringRadius, float sprayRadius, ColorRef colour,
                     ImageState& state, int layer);
    // 1 when the dab's far corner is outside the layer, else 0.
    int SprayDab(int x, int y, ColorRef colour, int size, float strength, ImageState& state,
                 int layer);
    // Kind 0 stamps the soft brush, 1 marks the selection outline, 2 also marks end handles.
    // False only for width 0 with clip set.
    bool DrawLine(uint8_t alphaMode, int kind, int x1, int y1, int x2, int y2, ColorRef colour,
                  int width, ImageState& state, int layer, bool clip, bool soft, double scale);
    void DrawCircle(int cx, int cy, int radius, ColorRef colour, int brushRadius, ImageState& state,
                    int layer) const;
    bool MarkSelectionLine(int x1, int y1, int x2, int y2, ImageState& state, int layer);

    // ---- Drop shadow
    // The shadow's shape lives in the layer's effect plane; painting it goes into copies,
    // never into the layer. Softness is taken as 0..255 whatever the record holds.
    static float ShadowStrengthFactor(const LayerRecord& layer);
    static float ShadowSoftnessDivisor(const LayerRecord& layer, int size);
    // Pixels of alpha at most 180 get SampleShadow's value; the others keep theirs. Size
    // below 1 changes nothing.
    [[nodiscard]] bool BuildLayerEffectMask(ImageState& state, int layer, int size, double angle);
    // The value for one pixel, with the direct window sum.
    static int SampleShadow(const ImageState& state, int layer, int x, int y, int mode, int size,
                            float strength, float softness, double angle);
    static void FillEffectSquare(int x, int y, int value, int size, ImageState& state, int layer);
    static bool ClearLayerEffectMask(ImageState& state, int layer);
    // Paints the shadow of rows y0..y1-1 into copies of the layer's colour rows (colourBytes)
    // and alpha plane (alphaBytes) that the caller made, reading the layer's own alpha and
    // effect plane; false, with nothing written, when the layer has no shadow or its planes
    // do not fit.
    [[nodiscard]] static bool ApplyLayerEffectMaskRows(const ImageState& state, int layer,
                                                       uint8_t* colourCopy, uint8_t* alphaCopy,
                                                       int y0, int y1);
    // The compositor's plane source that draws each visible shadowed layer from a copy with
    // its shadow painted in; the copies belong to the source, and the planes it gives stay
    // valid until its next call. Rows are copied and shadowed as the compositor asks for
    // them, so a paint of part of the view pays for its rows only.
    static LayerPlaneSource ShadowPlaneSource();
    // ---- Fills and selections by colour
    // Colour distance is the sum of the blue, green and red differences. Planes are read
    // from the layer; the bucket paints the work buffers, the others write mask bytes (1).
    // Paint bucket: the 8-connected area of pixels below full alpha or closer than
    // tolerance to the seed's colour; spread 0 or less makes the area opaque in the layer
    // too, above 0 feathers by the selection. False with the last error when the fill's
    // planes cannot be allocated.
    [[nodiscard]] bool FloodFill(int x, int y, ColorRef colour, ImageState& state, int layer,
                                 int tolerance, int spread);
    // outMask holds maskWidth x maskHeight bytes; nothing happens unless that is the
    // layer's size. Its non-zero bytes stop the growth. False only when memory runs out.
    [[nodiscard]] bool MagicWand(int x, int y, ImageState& state, int layer, uint8_t* outMask,
                                 int tolerance);
    // Fills the inside of the outline (mask bytes 2) drawn by a free selection; nothing
    // when the mask is not the layer's size. False, with the mask as it was, only when
    // memory runs out.
    [[nodiscard]] bool FillSelectionOutline(ImageState& state, int layer);
    // The first point between two outline bytes more than 3 apart in a row; true when its
    // column has outline at or below and at or above it. Out is (-1, -1) without any, also
    // when the search runs out of memory, which outOfMemory (when given) then tells.
    static bool FindOutlineSeed(const ImageState& state, int layer, Point& out, const uint8_t* mask,
                                bool* outOfMemory = nullptr);
    // Marks every pixel of non-zero alpha within tolerance (inclusive) of colour; the
    // number marked, 0 when the mask is not the layer's size.
    int SelectColorRange(RgbValue colour, int tolerance, ImageState& state, int layer);
    // Inclusive column and row bounds (top the lowest row) of the non-zero mask bytes or
    // of the layer's non-zero alpha; all -1 when there is none.
    static Rect GetSelectionBounds(Rect& out, const ImageState& state);
    static Rect GetLayerAlphaBounds(Rect& out, const ImageState& state, int layer);

    // ---- Gradients, patterns and the water drop
    // Colours in the user interface's order. One line of the gradient tool: the position
    // of the line's crossing with the baseline across the selection (left..right, view
    // coordinates at zoom) picks the colour; mode 1 linear, any other mirrored.
    void DrawGradientLine(int selLeft, int selTop, int selRight, int selBottom, int x1, int y1,
                          int x2, int y2, Point p, Point a, Point b, ColorRef colour1,
                          ColorRef colour2, ImageState& state, int layer, int brushWidth,
                          double zoom, int intercept, double slope, int mode, int fade);
    // Kinds 0..3 frames n pixels wide, 4..7 horizontal, vertical, diagonal and
    // anti-diagonal lines n apart over the canvas; other kinds paint nothing.
    void DrawPattern(int kind, int n, ColorRef colour1, ColorRef colour2, ImageState& state,
                     int layer);
    // Smears the end point's colour over a square around it; (x1, y1) is not used.
    void WaterDrop(int x1, int y1, int x2, int y2, int size, ImageState& state, int layer);

    // ---- Layer geometry, free transform and resampling
    // Layer operations read the source state's layer and write the target state's work
    // buffers: colour as a size-1 dab without selection limit, alpha selection-limited.
    bool FlipLayerHorizontal(ImageState& state, int layer);
    bool FlipLayerVertical(ImageState& state, int layer);
    // Nearest sample over the box of CalcRotation; the caller sizes the target layer to it.
    bool RotateLayer(const ImageState& source, ImageState& target, int layer, float degrees);
    // Inverts by the canvas depth: 24-bit work colour bytes (and the background colour),
    // indices of a grey-ramp canvas, or else the canvas palette.
    bool InvertColors(ImageState& state, int layer);
    // Rotated corners truncated toward zero; positive degrees turn clockwise on screen.
    static void CalcRotation(bool keepOrigin, int width, int height, float degrees,
                             Point corners[4], int& outWidth, int& outHeight);
    static void NormalizeRect(int x1, int y1, int x2, int y2, Point& topLeft, Point& bottomRight);
    // The entry as blue, green, red, reserved from the low byte up; 0 (and out zeroed)
    // without such an entry.
    static uint32_t GetCanvasPaletteColor(RgbQuad& out, const ImageState& state, int index);

    // Corners in frame order; moved by (-minX, -minY).
    static void FreeTransformBounds(Point corners[4], int& minX, int& minY, int& boxWidth,
                                    int& boxHeight);
    // Maps the source layer onto the quadrilateral: each cell spreads over its bounding box
    // (fast) or by covered area (exact). False, with nothing painted, for a degenerate
    // quadrilateral, a box beyond the picture limit or memory that runs out.
    // keptGrid, when given, holds the node grid between calls, so that a preview after
    // another of the same layer builds it in memory already touched.
    [[nodiscard]] bool FreeTransform(int offsetX, int offsetY, int boxWidth, int boxHeight,
                                     const Point corners[4], const ImageState& source,
                                     ImageState& target, int layer, bool exact,
                                     std::vector<Point>* keptGrid = nullptr);
    // (width + 1) x (height + 1) nodes, rows from the top; false for parallel grid lines or
    // a node that is not a finite int.
    [[nodiscard]] static bool BuildQuadGrid(int width, int height, const Point corners[4],
                                            std::vector<Point>& grid);
    [[nodiscard]] bool WarpCells(int offsetX, int offsetY, int boxWidth, int boxHeight,
                                 const std::vector<Point>& grid, const ImageState& source,
                                 ImageState& target, int layer, bool exact);
    // 4 x the area the cell (corners relative to the pixel) covers of the unit square.
    static int QuadPixelOverlap(const Point cell[4]);
    static bool PointInQuad(const Point quad[4], int x, int y);
    // Points after the first ordered by angle around it and kept relative to it.
    static void SortPolygonPoints(Point* points, int& count);
    static int PolygonArea(const Point* points, int count);
    int32_t m_nBoxWidth = 0;
    int32_t m_nBoxHeight = 0;

    // Area-weighted mean of the source rectangle w x h centred on (cx, cy), bilinear for
    // rectangles of at most one pixel; pixel centres lie on whole coordinates. The bilinear
    // sample is white where floor(x) or floor(y) lies beyond -1 .. size - 1; taps outside
    // the buffer take the nearest edge pixel.
    RgbValue GetAreaColor(RgbValue& out, float cx, float cy, float w, float h,
                          const ImageState& state, const PixelBuffer& source) const;
    static void AccumulateColour(RgbValue colour, float weight, float& red, float& green,
                                 float& blue);

    // ---- The picture
    BitmapInfoHeader m_head;
    uint8_t* m_pBits = nullptr;

    // ---- Scratch buffers of the pixel algorithms
    PlaneBytes m_pRenderCache;
    int32_t m_nRenderCacheWidth = 0;
    int32_t m_nRenderCacheHeight = 0;
    PlaneBytes m_pOverlay;
    int32_t m_nOverlayWidth = -1;
    int32_t m_nOverlayHeight = -1;
    uint8_t m_stamp[50][50] = {};
    int32_t m_nStampX = 0;
    int32_t m_nStampY = 0;
    uint8_t m_bUseEffectMask = 0;
    PlaneBytes m_pEffectMask;
    PlaneBytes m_pViewImage;
    PlaneBytes m_pViewAlpha;

private:
    // Stores the header copy at the start of the block and points m_pBits past the palette.
    void syncBlockHeader();

    PlaneBytes m_pDib;
    ProgressSink* m_pProgressSink = nullptr;
};

// Allocates n bytes from the plane pool, or null when memory runs out (never throws).
PlaneBytes AllocateBytes(size_t n);
// AllocateBytes, zeroed as ZeroBytes (platform/PlanePool.h) does.
PlaneBytes AllocateZeroBytes(size_t n);
