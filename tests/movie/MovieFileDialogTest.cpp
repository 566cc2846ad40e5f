/*
 * Opens the movie maker's file dialog on a scratch folder with one subfolder and one clip, and
 * reads the kind and date columns as the user would see them. The dialog call blocks, so the
 * reading is done by a timer callback that runs inside the dialog's own event loop, fills a local
 * record and rejects the dialog; the checks follow once the call has returned.
 */
#include "EventWaits.h"
#include "QtTestApp.h"
#include "TestSupport.h"

#include "movie/MovieMaker.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// The maker's own file dialog lists files as the program's other file dialogs do: Korean
// kinds and digits for dates, not the system's English names.
TEST(MovieFileDialog, TheListNamesKindsInKoreanAndDatesInDigits) {
    TestApplication();
    ScratchDir dir;
    const QString folder = QString::fromStdString(dir.Path());
    ASSERT_TRUE(QDir(folder).mkdir(u"sub"_qs));
    QFile clip(QDir(folder).filePath(u"clip.mpg"_qs));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write("x");
    clip.close();

    struct Seen {
        bool listed = false;
        QString folderKind, clipKind, clipDate;
    } seen;
    // Queued before the dialog opens, since nothing after RunMovieFileDialog runs until it closes.
    // The captured locals outlive the callback for the same reason.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->setDirectory(folder);
        auto* list = dialog->findChild<QTreeView*>(u"treeView"_qs);
        if (list) {
            QAbstractItemModel* model = list->model();
            // The file model fills in the background, so both rows have to be waited for.
            seen.listed = WaitUntil([&] { return model->rowCount(list->rootIndex()) == 2; });
            for (int i = 0; i < model->rowCount(list->rootIndex()); ++i) {
                const QModelIndex at = model->index(i, 0, list->rootIndex());
                if (at.data().toString() == u"sub"_qs)
                    seen.folderKind = at.siblingAtColumn(2).data().toString();
                if (at.data().toString() == u"clip.mpg"_qs) {
                    seen.clipKind = at.siblingAtColumn(2).data().toString();
                    seen.clipDate = at.siblingAtColumn(3).data().toString();
                }
            }
        }
        // Ends the modal loop; without it the dialog call would not return. The request then
        // yields no file.
        dialog->reject();
    });
    MovieFileRequest request;
    request.title = u"열기"_qs;
    request.filters.push_back({u"동영상"_qs, u"*.mpg"_qs});
    EXPECT_FALSE(RunMovieFileDialog(nullptr, request).has_value());

    EXPECT_TRUE(seen.listed);
    EXPECT_EQ(seen.folderKind.toStdString(), "폴더");
    EXPECT_EQ(seen.clipKind.toStdString(), "MPG 파일");
    const QDateTime changed = QFileInfo(QDir(folder).filePath(u"clip.mpg"_qs)).lastModified();
    EXPECT_EQ(seen.clipDate.toStdString(), changed.toString(u"yy-MM-dd HH:mm"_qs).toStdString());
}

} // namespace
