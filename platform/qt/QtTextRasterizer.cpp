#include "platform/qt/QtTextRasterizer.h"

#include "platform/CheckedSize.h"
#include "platform/qt/QtText.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// A glyph larger than any picture is never needed; such heights come only from files.
constexpr int64_t kMaxPixelSize = kMaxPictureSide;

struct Paragraph {
    QString text;
    QList<QTextLayout::FormatRange> underlined; // characters marked with '&'
};

// '&' underlines the character after it and "&&" stands for one '&'.
Paragraph takePrefixes(const QString& line, bool prefixes) {
    Paragraph p;
    if (!prefixes) {
        p.text = line;
        return p;
    }
    p.text.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != u'&') {
            p.text += line[i];
            continue;
        }
        if (++i >= line.size()) break;
        if (line[i] != u'&') {
            QTextLayout::FormatRange range;
            range.start = int(p.text.size());
            range.length = 1;
            range.format.setFontUnderline(true);
            p.underlined.append(range);
        }
        p.text += line[i];
    }
    return p;
}

// The lines of the text: CR LF, CR and LF each end one, and a break at the very end starts
// no new line. On a single line they are dropped.
std::vector<Paragraph> splitParagraphs(const QString& text, uint32_t format) {
    const bool prefixes = !(format & DT_NOPREFIX);
    std::vector<Paragraph> out;
    if (format & DT_SINGLELINE) {
        QString line = text;
        line.remove(u'\r');
        line.remove(u'\n');
        out.push_back(takePrefixes(line, prefixes));
        return out;
    }
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        out.push_back(takePrefixes(text.mid(start, i - start), prefixes));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size() || out.empty()) out.push_back(takePrefixes(text.mid(start), prefixes));
    return out;
}

// How far a laid-out line's ink reaches, in whole rows from its top, drawn there: a glyph
// of a face that stands in for the font's missing characters (Hangul in a Latin face) may
// rise above the font's ascent or fall below its descent.
struct LineInk {
    int drop = 0;   // rows the line moves down so that the tallest glyph keeps its top
    int height = 0; // rows from the line's top to below its lowest ink
};

LineInk inkOf(const QTextLine& line, int ascent, int cellHeight) {
    // The glyphs' baseline lands on the nearest row, as the painter draws it.
    const int baseline = int(std::lround(line.ascent()));
    int above = ascent, below = cellHeight - ascent;
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        for (const quint32 glyph : glyphs) {
            const QRectF box = font.boundingRect(glyph);
            if (box.isEmpty()) continue;
            above = std::max(above, int(std::ceil(-box.top() - 1e-6)));
            below = std::max(below, int(std::ceil(box.bottom() - 1e-6)));
        }
        // A stand-in face's own cell, in whole rows as the font's cell is measured.
        above = std::max(above, int(std::lround(font.ascent())));
        below = std::max(below, int(std::lround(font.descent())));
    }
    LineInk ink;
    ink.drop = std::max(0, above - baseline);
    ink.height = std::max(cellHeight, baseline + ink.drop + below);
    return ink;
}

} // namespace

QFont QtTextRasterizer::MakeFont(const TextFont& font) {
    QFont f;
    f.setFamily(ToQString(font.face.empty() ? TextFont::kDefaultFace : font.face.c_str()));
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    // Whole-pixel advances and heights, as a screen device context measures them.
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setWeight(QFont::Weight(font.weight <= 0 ? 400 : std::min(font.weight, 1000)));
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikeOut);

    const int64_t height = font.height == 0 ? TextFont::kDefaultHeight : font.height;
    int64_t pixels = -height;
    if (height > 0) {
        // A positive height asks for the cell; find the em size whose cell it is.
        QFont probe = f;
        constexpr int kProbeSize = 256;
        probe.setPixelSize(kProbeSize);
        const qreal cell = QFontMetricsF(probe).height();
        pixels = cell > 0 ? std::llround(double(height) * kProbeSize / cell) : height;
    }
    f.setPixelSize(int(std::clamp<int64_t>(pixels, 1, kMaxPixelSize)));
    return f;
}

int QtTextRasterizer::DrawText(const TextFont& font, const char16_t* text, size_t length,
                               Rect& rect, uint32_t format, const TextBitmap* bitmap) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
    if (!text || length == 0) {
        if (format & DT_CALCRECT) {
            rect.right = rect.left;
            rect.bottom = rect.top;
        }
        return 0;
    }
    format &= kTextFormatKnownFlags;
    if (!(format & DT_SINGLELINE)) format &= ~(DT_VCENTER | DT_BOTTOM);

    const QFont qfont = MakeFont(font);
    const QFontMetrics metrics(qfont);
    const int lineHeight = metrics.height();
    const bool wordBreak = format & DT_WORDBREAK;
    const int64_t boxWidth = int64_t(rect.right) - rect.left;

    QTextOption option;
    option.setWrapMode(wordBreak ? QTextOption::WordWrap : QTextOption::NoWrap);
    if (!wordBreak) option.setFlags(QTextOption::IncludeTrailingSpaces);
    // Tab stops every eight average characters, as DrawText sets them.
    if (format & DT_EXPANDTABS) option.setTabStopDistance(8.0 * metrics.averageCharWidth());

    QString whole = ToQString(std::u16string_view(text, size_t(length)));
    if (!(format & DT_EXPANDTABS)) whole.replace(u'\t', u' ');
    const std::vector<Paragraph> paragraphs = splitParagraphs(whole, format);

    struct LaidLine {
        QTextLayout* layout;
        QTextLine line;
        int width;
        LineInk ink;
    };
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    std::vector<LaidLine> lines;
    int textWidth = 0;
    for (const Paragraph& p : paragraphs) {
        auto layout = std::make_unique<QTextLayout>(p.text, qfont);
        layout->setTextOption(option);
        if (!p.underlined.isEmpty()) layout->setFormats(p.underlined);
        layout->beginLayout();
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid()) break;
            line.setLineWidth(wordBreak ? qreal(std::max<int64_t>(boxWidth, 0)) : 1e9);
            const int width = int(std::ceil(line.naturalTextWidth() - 1e-6));
            textWidth = std::max(textWidth, width);
            lines.push_back({layout.get(), line, width, {}});
        }
        layout->endLayout();
        layouts.push_back(std::move(layout));
    }
    // Lines are a cell apart, or more where the glyphs drawn in them reach beyond it.
    int64_t textHeight = 0;
    for (LaidLine& l : lines) {
        l.ink = inkOf(l.line, metrics.ascent(), lineHeight);
        textHeight += l.ink.height;
    }
    const int firstHeight = lines.empty() ? lineHeight : lines.front().ink.height;

    if (format & DT_CALCRECT) {
        rect.right = int(std::clamp<int64_t>(int64_t(rect.left) + textWidth, INT32_MIN, INT32_MAX));
        rect.bottom =
            int(std::clamp<int64_t>(int64_t(rect.top) + textHeight, INT32_MIN, INT32_MAX));
        return int(std::min<int64_t>(textHeight, INT32_MAX));
    }

    int64_t top = rect.top;
    if (format & DT_VCENTER)
        top = (int64_t(rect.top) + rect.bottom - firstHeight) / 2;
    else if (format & DT_BOTTOM)
        top = int64_t(rect.bottom) - firstHeight;

    if (bitmap && bitmap->pixels && bitmap->width > 0 && bitmap->height > 0 &&
        bitmap->strideBytes >= int64_t(bitmap->width) * 4) {
        QImage image(bitmap->pixels, bitmap->width, bitmap->height, bitmap->strideBytes,
                     QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setClipRect(
            QRect(rect.left, rect.top, int(std::clamp<int64_t>(boxWidth, 0, INT32_MAX)),
                  int(std::clamp<int64_t>(int64_t(rect.bottom) - rect.top, 0, INT32_MAX))));
        painter.setPen(QColor(kInk, kInk, kInk));
        painter.setFont(qfont);
        int64_t lineTop = top;
        for (LaidLine& l : lines) {
            int64_t x = rect.left;
            if (format & DT_CENTER)
                x = (int64_t(rect.left) + rect.right - l.width) / 2;
            else if (format & DT_RIGHT)
                x = int64_t(rect.right) - l.width;
            l.line.setPosition(QPointF(qreal(x), qreal(lineTop + l.ink.drop)));
            lineTop += l.ink.height;
        }
        for (const auto& layout : layouts)
            layout->draw(&painter, QPointF(0, 0));
    }
    return int(std::min<int64_t>(top - rect.top + textHeight, INT32_MAX));
}
