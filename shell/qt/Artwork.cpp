#include "shell/qt/Artwork.h"

#include "platform/Locations.h"
#include "res/CommandIds.h"
#include "shell/qt/XoMenu.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <vector>

namespace {

// Our pictures are a few kilobytes; anything far larger is not one of them.
constexpr qint64 kMaxPictureBytes = 1 << 20;
constexpr int kMaxArtworkSide = 1024;

// The dialog bar's button commands in the order of its two rows.
constexpr int kBarCommands[] = {
    Cmd::kFileNew,
    Cmd::kFileOpen,
    Cmd::kFileSave,
    Cmd::kAcquire,
    Cmd::kFilePrintPreview,
    Cmd::kEditUndo,
    Cmd::kEditRedo,
    Cmd::kHistoryBrush,
    Cmd::kRectSelection,
    Cmd::kPolygonSelection,
    Cmd::kEllipseSelection,
    Cmd::kMagicWand,
    Cmd::kSelectNone,
    Cmd::kEditCutToNew,
    Cmd::kMove,
    Cmd::kFreeRotation,
    Cmd::kFreeTransformDistort,
    Cmd::kLine,
    Cmd::kBrush,
    Cmd::kFill,
    Cmd::kGradient,
    Cmd::kWaterDrop,
    Cmd::kEraser,
    Cmd::kText,
    Cmd::kZoomIn,
    Cmd::kZoomOut,
    Cmd::kViewActualSize,
    Cmd::kGoWebSite,
    Cmd::kForegroundColour,
    Cmd::kSwapColours,
    Cmd::kBackgroundColour,
    Cmd::kColourPick,
    Cmd::kBrushPanel,
    Cmd::kPath,
    Cmd::kBrightContrast,
    Cmd::kColorAdjust,
    Cmd::kImageResize,
    Cmd::kFreeTransformSize,
    Cmd::kCanvasSize,
    Cmd::kFilterSettings,
    Cmd::kViewLayerPanel,
    Cmd::kFlattenImage,
    Cmd::kSettings,
    Cmd::kMoviePanels,
};

QString resourcePath(const char* folder, const QString& name) {
    return QString::fromStdString(Locations::ResourceFolder()) + u'/' + QLatin1String(folder) +
           u'/' + name;
}

QString picturePath(const char* folder, int number) {
    return resourcePath(folder, QString::number(number) + QStringLiteral(".svg"));
}

// The SVG at path drawn at its own size, or a null pixmap when it is missing, too large,
// not an SVG or draws nothing.
QPixmap renderSvg(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxPictureBytes) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QSvgRenderer renderer(file.readAll());
    if (!renderer.isValid()) return {};
    const QSize size = renderer.defaultSize();
    if (size.isEmpty() || size.width() > kMaxArtworkSide || size.height() > kMaxArtworkSide)
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return QPixmap::fromImage(image);
}

// Paths rather than numbers are the keys, so that a changed resource folder is read anew.
QPixmap cachedPicture(const QString& path) {
    static QHash<QString, QPixmap> pictures;
    auto found = pictures.constFind(path);
    if (found == pictures.constEnd()) found = pictures.insert(path, renderSvg(path));
    return *found;
}

// The hot spots of res/cursors/hotspots.txt: lines "number x y"; '#' starts a comment.
const QHash<int, QPoint>& hotSpots() {
    static QHash<QString, QHash<int, QPoint>> tables;
    const QString path = resourcePath("cursors", QStringLiteral("hotspots.txt"));
    auto found = tables.constFind(path);
    if (found != tables.constEnd()) return *found;
    QHash<int, QPoint> table;
    QFile file(path);
    if (QFileInfo(path).size() <= kMaxPictureBytes &&
        file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!file.atEnd()) {
            const QString text =
                QString::fromUtf8(file.readLine()).section(u'#', 0, 0).simplified();
            const QStringList fields = text.split(u' ', Qt::SkipEmptyParts);
            if (fields.size() != 3) continue;
            bool ok[3];
            const int number = fields[0].toInt(&ok[0]);
            const QPoint spot(fields[1].toInt(&ok[1]), fields[2].toInt(&ok[2]));
            if (ok[0] && ok[1] && ok[2]) table.insert(number, spot);
        }
    }
    return *tables.insert(path, table);
}

} // namespace

QIcon ArtIcon(int number) {
    const QPixmap pixmap = ArtPixmap(number);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

QPixmap ArtPixmap(int number) {
    return cachedPicture(picturePath("icons", number));
}

QCursor ArtCursor(int number) {
    const QPixmap pixmap = cachedPicture(picturePath("cursors", number));
    if (pixmap.isNull()) return QCursor();
    // A cursor without a row, or with a spot outside its picture, points from its middle
    // or from the nearest pixel inside.
    const QPoint spot = hotSpots().value(number, QPoint(pixmap.width() / 2, pixmap.height() / 2));
    return QCursor(pixmap, std::clamp(spot.x(), 0, pixmap.width() - 1),
                   std::clamp(spot.y(), 0, pixmap.height() - 1));
}

bool HasArtCursor(int number) {
    return !cachedPicture(picturePath("cursors", number)).isNull();
}

std::span<const int> ToolBarCommands(int resource) {
    static const std::vector<int> others = XoMenu::OtherMappedCommands(kBarCommands);
    switch (resource) {
    case kBarCommandsResource:
        return kBarCommands;
    case kOtherCommandsResource:
        return others;
    default:
        return {};
    }
}

void ImportMenuPictures(QMenuBar& bar) {
    for (QAction* action : bar.actions()) {
        auto* menu = qobject_cast<XoMenu*>(action->menu());
        if (!menu) continue;
        for (int resource : {kBarCommandsResource, kOtherCommandsResource})
            menu->ImportCommandIcons(ToolBarCommands(resource), ArtIcon);
    }
}
