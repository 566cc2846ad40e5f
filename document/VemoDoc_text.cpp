/*
 * Puts typed text, balloon text and month calendars onto layers and keeps in the layer record what
 * is needed to edit the text again. Control runs from InputText or InputBalloonText into
 * inputText, which fills the dialog, stores its answer in the frame's settings and tools, and
 * hands it to placeText to rebuild the layer and render line by line. DrawCalendar takes a path of
 * its own but shares the measuring and the engine set-up. Both drawing paths check sizes before
 * they insert a layer, and remove the inserted layer if it cannot be initialised.
 */
#include "document/VemoDoc.h"

#include "document/DialogServices.h"
#include "document/DocumentFrame.h"
#include "document/HistorySteps.h"
#include "document/TextSettings.h"
#include "platform/CheckedSize.h"
#include "platform/Prompter.h"
#include "platform/TextRasterizer.h"
#include "res/DialogTexts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The balloon edit dialog's answer that goes to the tail handles; the other answers lead to the
// text step.
constexpr int kBalloonTailChoice = 2;
// Sunday first: the index is the calendar column, so a firstWeekday of 0 puts day 1 under the
// first name.
constexpr const char16_t* kWeekdays[7] = {u"일", u"월", u"화", u"수", u"목", u"금", u"토"};

// std::to_string gives only ASCII digits and a minus sign, so widening char by char is a valid
// UTF-16 conversion.
std::u16string number(int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// trunc(value) within the picture limits' reach; NaN and overflow become `fallback`.
int64_t truncated(double value, int64_t fallback) {
    // The comparison is negated so that NaN, which fails every comparison, also takes the fallback
    // instead of reaching a cast that would be undefined.
    if (!(std::fabs(value) < 1e15)) return fallback;
    return static_cast<int64_t>(value);
}

bool contains(const std::u16string& text, std::u16string_view part) {
    return text.find(part) != std::u16string::npos;
}

// The font the text dialog's answer describes: its height is the character height in pixels.
TextFont dialogFont(const DialogServices::TextInput& in) {
    TextFont font;
    font.face = in.fontFace;
    // Negated as in a Windows LOGFONT, where a negative height means character height and a
    // positive one cell height. An answer of 20 gives -20; one of -5 gives 0.
    font.height = -std::clamp(in.fontHeight, 0, 32767);
    // The style is free text in English or Korean, so it is searched for words: "Bold Italic" sets
    // both the weight and the slant.
    font.weight = contains(in.fontStyle, u"Bold") || contains(in.fontStyle, u"굵게") ? 700 : 400;
    font.italic = contains(in.fontStyle, u"Italic") || contains(in.fontStyle, u"기울임");
    font.underline = in.underline;
    font.strikeOut = in.strikeOut;
    return font;
}

// Returns the box the text would take: DT_CALCRECT makes the call compute the rectangle without
// drawing. A null font means a default TextFont, and format bits outside the known flags are
// masked off first.
Rect measure(TextRasterizer& rasterizer, const TextFont* font, const char16_t* text, size_t length,
             uint32_t format) {
    const TextFont defaultFont;
    Rect rect{0, 0, 0, 0};
    rasterizer.DrawText(font ? *font : defaultFont, text, length, rect,
                        (format & kTextFormatKnownFlags) | DT_CALCRECT, nullptr);
    return rect;
}

} // namespace

// Hands the engine the current rasterizer on each call, so drawing code should get the engine from
// here rather than use m_pEngine directly. Null when the document has no engine.
ZuGrim* CVemoDoc::textEngine() {
    if (!m_pEngine) return nullptr;
    m_pEngine->m_pTextRasterizer = m_frame.resources.GetTextRasterizer();
    return m_pEngine.get();
}

// Turns placeText's -1 into 0, so a caller here cannot tell a refusal from text that has no
// height.
int CVemoDoc::PlaceText(int x, int y, const TextFont* font, const char16_t* text, int count,
                        bool edit, ColorRef colour, int fontHeight, double lineSpacing,
                        int widthPercent, uint32_t format) {
    return std::max(0, placeText(x, y, font, text, count, edit, colour, fontHeight, lineSpacing,
                                 widthPercent, format));
}

// Returns the block's height in pixels, or -1 when the text was refused. Once InitLayer has
// succeeded there is no way back to the old layer, so a BeginEdit that fails after it gives 0, not
// -1.
int CVemoDoc::placeText(int x, int y, const TextFont* font, const char16_t* text, int count,
                        bool edit, ColorRef colour, int fontHeight, double lineSpacing,
                        int widthPercent, uint32_t format) {
    TextRasterizer* rasterizer = m_frame.resources.GetTextRasterizer();
    ZuGrim* engine = textEngine();
    if (!rasterizer || !engine || !text || count < 0 || !IsLayerInList(m_nCurLayer)) return -1;
    // Rebuilding another kind of layer would throw its pixels away.
    if (edit && !IsTextKind(m_state.layers[m_nCurLayer].kind)) return -1;
    const size_t length = static_cast<size_t>(count);

    const Rect textRect = measure(*rasterizer, font, text, length, format);
    const Rect letterRect = measure(*rasterizer, font, u"A", 1, DT_BOTTOM);
    const int64_t letterHeight = std::max<int64_t>(0, int64_t(letterRect.bottom) - letterRect.top);
    int lines = 0;
    for (size_t i = 0; i < length;) {
        size_t end = i;
        while (end < length && text[end] != u'\n')
            ++end;
        if (end > i) ++lines;
        i = end + 1;
    }
    // Written so that NaN also becomes 0.5, the smallest spacing. With letters 20 pixels high, a
    // spacing of 1.5 gives a line step of 30.
    const double spacing = lineSpacing >= 0.5 ? lineSpacing : 0.5;
    const int64_t lineStep = truncated(spacing * double(letterHeight), INT64_MAX / 4);
    // The step is capped just above the largest picture side: the product cannot overflow, yet a
    // single line with an oversized step still exceeds the limit and is refused below.
    const int64_t blockHeight = lines * std::min<int64_t>(lineStep, kMaxPictureSide + 1);
    const int64_t blockWidth =
        truncated(1.5 * double(std::max(0, textRect.right - textRect.left)), INT64_MAX / 4);
    // Text geometry comes from files as well: a block no layer can hold changes nothing.
    if (blockHeight > kMaxPictureSide || blockWidth > kMaxPictureSide) return -1;

    // Remembered before InsertLayer changes the current layer, so that a refusal can select it
    // again.
    const int before = m_nCurLayer;
    if (!edit && !InsertLayer(m_nCurLayer)) return -1;
    const int slot = m_nCurLayer;
    // Takes back the layer inserted for new text. An edit has inserted nothing, so there its layer
    // must stay.
    auto refuse = [&] {
        if (!edit) {
            DeleteLayer(slot, false);
            SetCurrentLayer(before);
        }
        return -1;
    };

    Point origin;
    if (edit) {
        // An edit ignores x and y: the stored origin is already in layer coordinates, while new
        // text starts from a view point that must be converted.
        origin = {m_state.layers[slot].textX, m_state.layers[slot].textY};
    } else {
        origin = ViewToLayer(Point{x, y});
    }
    const LayerRecord& layer = m_state.layers[slot];
    int64_t originX = origin.x, originY = origin.y;
    // Rows count from the bottom, so this moves a block down when it sticks out of the top. In a
    // layer 600 high, an origin of 580 with a block of 60 becomes 540.
    if (originY + blockHeight > layer.height) originY -= originY + blockHeight - layer.height;
    originX = std::max<int64_t>(originX, 0);
    originY = std::max<int64_t>(originY, 0);
    if (originX > layer.width) originX = layer.posX;
    if (originY > layer.height) originY = layer.posY;
    // The layer covers at least the canvas and widens for the block: canvas width 800, origin 700
    // and block width 300 give 1000.
    const int64_t width = std::max<int64_t>(m_state.canvasWidth, originX + blockWidth);
    const int64_t height = std::max<int64_t>(m_state.canvasHeight, originY + blockHeight);
    if (PictureSizeError(width, height) || !MaterializeCommitted(slot)) return refuse();

    // What is needed from the old record goes into args before InitLayer, because the layer
    // reference names the very record that call rebuilds.
    LayerStack::InitArgs args = LayerStack::InitArgs::ForSlot(m_state, slot);
    args.x = layer.posX;
    args.y = layer.posY;
    args.width = static_cast<int>(width);
    args.height = static_cast<int>(height);
    // An edit keeps the layer's kind, whatever tool is current.
    const int tool = m_frame.tools.m_nCurTool;
    const bool balloonTool = tool == Cmd::kBalloon || tool == Cmd::kBalloonEdit;
    args.kind = edit ? layer.kind : uint8_t(balloonTool ? kLayerBalloon : kLayerText);
    args.baseLayer = kNoLayer;
    args.centre = layer.posX + width < 0;
    // The buffer has twice the text's units, up to the maximum, and its tail is zero: "abc" is
    // stored as six units, three of them zero. textLength therefore counts the buffer, not the
    // letters, and readers must stop at the first zero. Allocating before InitLayer lets a failure
    // leave an edited layer's text in place.
    const size_t textUnits = std::min<size_t>(2 * length, LayerRecord::kMaxTextLength);
    std::unique_ptr<char16_t[]> buffer;
    if (textUnits > 0) {
        buffer.reset(new (std::nothrow) char16_t[textUnits]());
        if (!buffer) return refuse();
        std::copy_n(text, std::min(length, textUnits), buffer.get());
    }
    if (!Layers().InitLayer(args)) return refuse();

    LayerRecord& r = m_state.layers[slot];
    r.textLength = static_cast<int32_t>(textUnits);
    r.textBuffer = std::move(buffer);
    std::fill(std::begin(r.fontFace), std::end(r.fontFace), u'\0');
    // Face and height are recorded from the frame's settings, not from the font and fontHeight
    // arguments. That is why inputText stores the dialog's answer before it calls placeText.
    const std::u16string& face = m_frame.settings.m_strFontFace;
    // One unit fewer than the array holds is copied, so the cleared array always keeps a
    // terminating zero.
    std::copy_n(face.data(), std::min<size_t>(face.size(), LayerRecord::kFontFaceUnits - 1),
                r.fontFace);
    r.textX = static_cast<int32_t>(originX);
    r.textY = static_cast<int32_t>(originY);
    r.fontHeight = m_frame.settings.m_nFontHeight;

    if (!BeginEdit(-1)) return 0;
    r.textColour = SwapRedBlueOrder(colour);
    // Lines go down the picture, which is up the bottom-up rows.
    int64_t lineY = originY;
    // Empty lines draw nothing but still move down a step: "A\n\nB" from row 500 with a step of 30
    // puts A at 500 and B at 440. Lines that would start below row 0 are skipped.
    for (size_t i = 0; i <= length;) {
        size_t end = i;
        while (end < length && text[end] != u'\n')
            ++end;
        if (end > i && lineY >= 0)
            engine->RenderText(rasterizer, m_state, slot, static_cast<int>(originX),
                               static_cast<int>(lineY), text + i, end - i, r.textColour, font,
                               static_cast<int>(blockWidth), static_cast<int>(letterHeight),
                               fontHeight, true, format, widthPercent);
        if (end >= length) break;
        lineY -= lineStep;
        i = end + 1;
    }
    EndEdit(-1, true);
    return static_cast<int>(blockHeight);
}

void CVemoDoc::InputText(Point p, bool edit) {
    inputText(p, edit, false);
}

// Returns true only when the text was placed and a history step pushed; a cancelled dialog, an
// empty answer and a refused placement all give false.
bool CVemoDoc::inputText(Point p, bool edit, bool balloon) {
    if (!IsLayerInList(m_nCurLayer)) return false;
    LayerRecord& current = m_state.layers[m_nCurLayer];
    // An x of -1 means that no point was given, and the current layer's position is used.
    if (p.x == -1) p = Point{current.posX, current.posY};
    if (edit && !IsTextKind(current.kind)) return false;

    std::u16string editText;
    std::optional<ColorRef> editColour;
    if (edit) {
        const char16_t* stored = current.textBuffer.get();
        // The stored length is clamped before it bounds the search, and the text ends at the first
        // zero because placeText pads the buffer.
        const size_t units = stored ? static_cast<size_t>(std::clamp<int32_t>(
                                          current.textLength, 0, LayerRecord::kMaxTextLength))
                                    : 0;
        if (stored) editText.assign(stored, std::find(stored, stored + units, u'\0'));
        // The layer's own values go into the shared settings and tools because the dialog's seed
        // is built from those. Text and colour are kept aside and set on the seed directly.
        m_frame.settings.m_nFontHeight = current.fontHeight;
        const char16_t* face = current.fontFace;
        m_frame.settings.m_strFontFace.assign(
            face, std::find(face, face + LayerRecord::kFontFaceUnits, u'\0'));
        // The record holds line spacing in tenths: 15 means 1.5. The value is turned back into
        // tenths after placement.
        m_frame.tools.m_dLineSpacing = current.lineSpacing / 10.0;
        m_frame.tools.m_nTextWidthRatio = current.widthPercent;
        m_frame.tools.m_nTextAlign = current.textFormat;
        editColour = SwapRedBlueOrder(current.textColour);
    }
    DialogServices::TextInput seed = TextSeedFromFrame(m_frame.settings, m_frame.tools);
    seed.text = std::move(editText);
    if (editColour) seed.colour = *editColour;

    const std::optional<DialogServices::TextInput> answer =
        m_frame.resources.GetDialogs().RunTextDialog(seed, m_state.canvasWidth,
                                                     m_state.canvasHeight);
    if (!answer || answer->text.empty()) return false;

    StoreTextAnswer(m_frame.settings, m_frame.tools, *answer);

    const TextFont font = dialogFont(*answer);
    const int count =
        static_cast<int>(std::min<size_t>(answer->text.size(), LayerRecord::kMaxTextLength));
    if (placeText(p.x, p.y, &font, answer->text.data(), count, edit, answer->colour,
                  answer->fontHeight, answer->lineSpacing, answer->widthPercent,
                  static_cast<uint32_t>(answer->alignment)) < 0)
        return false;
    // Looked up again, because new text made an inserted layer current and the earlier reference
    // still names the layer below the call's start.
    LayerRecord& r = m_state.layers[m_nCurLayer];
    // A spacing of 1.5 is stored as 15; NaN or a huge value falls back to 10, which is single
    // spacing.
    r.lineSpacing = static_cast<int32_t>(std::clamp<int64_t>(
        truncated(m_frame.tools.m_dLineSpacing * 10, 10), INT32_MIN, INT32_MAX));
    r.widthPercent = m_frame.tools.m_nTextWidthRatio;
    r.textFormat = m_frame.tools.m_nTextAlign;
    // The step holds the balloon's outline too, so that undo and redo give back what was seen.
    if (balloon) LayoutBalloon(edit ? Point{r.tailX, r.tailY} : Point{-1, -1}, true);
    PushUndo(edit ? kStepTextEdited : kStepTextEntered, edit ? kUndoTextEdited : kUndoTextEntered,
             -1);
    OnToolMove();
    return true;
}

// New balloons go straight to the text step; an edit first asks whether text or tail is meant, and
// a dismissed dialog changes nothing here.
void CVemoDoc::InputBalloonText(Point p, bool edit) {
    bool textStep = true;
    if (edit) {
        const std::optional<int> choice =
            m_frame.resources.GetDialogs().RunBalloonEditDialog(*this);
        if (!choice) return;
        textStep = *choice != kBalloonTailChoice;
    }
    m_nPathPoints = 0;
    if (!textStep) {
        // Moving the tail only needs the tool: no layer is touched and no history step is pushed
        // at this point.
        m_frame.tools.m_nCurTool = Cmd::kBalloonEdit;
        return;
    }
    // Cancel leaves the balloon as it was: measuring it again would take its outline for text.
    if (!inputText(p, edit, true)) return;
    // The tail handles follow a balloon's text, not the move tool that the text step chose.
    m_frame.tools.m_nCurTool = Cmd::kBalloonEdit;
    m_frame.tools.SelectTool(Cmd::kBalloonEdit);
}

// Draws the title at row y, the weekday names one cell lower and the days from two cells lower,
// wrapping after the seventh column. The measuring text only sets how large the layer must be. It
// pushes no history step itself.
bool CVemoDoc::DrawCalendar(int year, int month, int firstWeekday, int days, int x, int y,
                            const TextFont* font, std::u16string_view measuringText, bool edit,
                            ColorRef colour, int size) {
    TextRasterizer* rasterizer = m_frame.resources.GetTextRasterizer();
    ZuGrim* engine = textEngine();
    if (!rasterizer || !engine || !IsLayerInList(m_nCurLayer)) return false;
    if (edit && !IsTextKind(m_state.layers[m_nCurLayer].kind)) return false;
    const Rect measured =
        measure(*rasterizer, font, measuringText.data(), measuringText.size(), DT_LEFT);
    const int64_t width = std::max<int64_t>(
        m_state.canvasWidth, int64_t(x) + std::max(0, measured.right - measured.left));
    const int64_t height = std::max<int64_t>(
        m_state.canvasHeight, int64_t(y) + std::max(0, measured.bottom - measured.top));
    // Checked before a layer is inserted, so this exit has nothing to take back.
    if (PictureSizeError(width, height)) {
        m_frame.resources.GetPrompter().ShowMessage(DialogText::kImageTooLarge);
        return false;
    }

    const int before = m_nCurLayer;
    if (edit && !MaterializeCommitted(m_nCurLayer)) return false;
    if (!edit && !InsertLayer(m_nCurLayer)) return false;
    const int slot = m_nCurLayer;
    LayerStack::InitArgs args = LayerStack::InitArgs::ForSlot(m_state, slot);
    args.width = static_cast<int>(width);
    args.height = static_cast<int>(height);
    args.kind = kLayerText;
    args.centre = true;
    if (!Layers().InitLayer(args)) {
        if (!edit) {
            DeleteLayer(slot, false);
            SetCurrentLayer(before);
        }
        return false;
    }
    if (!edit) m_nCalendarLayer = slot;

    LayerRecord& r = m_state.layers[slot];
    std::u16string name = u" [달력]";
    // A one-digit month gets a space in front so that it takes as many characters as 10 to 12.
    if (month >= 0 && month < 10) name += u' ';
    name += number(month) + u"월";
    std::fill(std::begin(r.name), std::end(r.name), u'\0');
    std::copy_n(name.data(), std::min<size_t>(name.size(), LayerRecord::kNameUnits - 1), r.name);
    // The window's title names the current layer: the new name, not the inserted one's.
    UpdateTitle(r.name);
    if (!BeginEdit(-1)) return false;
    r.textColour = SwapRedBlueOrder(colour);

    // A cell is the text size plus a quarter: size 20 gives 25. In 64 bits, sums with x and y
    // cannot overflow.
    const int64_t cell = int64_t(size) + size / 4;
    auto draw = [&](const std::u16string& text, int64_t left, int64_t bottom) {
        // Rows below the layer are cut off; the library would move a negative row up.
        if (bottom < 0 || bottom >= height || left >= width || left < -width) return;
        const Rect box = measure(*rasterizer, font, text.data(), text.size(), DT_CENTER);
        const int boxWidth = box.right - box.left, boxHeight = box.bottom - box.top;
        if (PictureSizeError(boxWidth, boxHeight)) return;
        engine->RenderTextAt(m_state, slot, text.data(), text.size(), static_cast<int>(left),
                             static_cast<int>(bottom), font, r.textColour, boxWidth, boxHeight,
                             size, DT_CENTER, 100);
    };
    draw(number(year) + u"년 " + number(month) + u"월", x, y);
    for (int k = 0; k < 7; ++k)
        draw(kWeekdays[k], x + k * cell, y - cell);
    // The clamp keeps a weekday outside 0 to 6 from placing day 1 off the grid.
    int column = std::clamp(firstWeekday, 0, 6);
    int64_t row = int64_t(y) - 2 * cell;
    for (int day = 1; day <= std::min(days, 31); ++day) {
        // One-digit days move right by a quarter cell to sit nearer the middle of two-digit ones.
        // With cells of 25 and firstWeekday 3, day 1 lands at x + 81, and day 5 opens the next
        // row.
        draw(number(day), x + column * cell + (day < 10 ? cell / 4 : 0), row);
        if (++column > 6) {
            column = 0;
            row -= cell;
        }
    }
    EndEdit(-1, true);
    return true;
}
