#include "shell/qt/SaveDialog.h"

#include "document/FileTypes.h"
#include "platform/qt/QtText.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

namespace {

QString filterText(const FileTypeTable::FileFilter& filter) {
    QString patterns = ToQString(filter.pattern);
    patterns.replace(u';', u' ');
    return ToQString(filter.name) + u" ("_qs + patterns + u')';
}

// Qt's file list names the kinds of files from the MIME database ("Folder", "unknown"),
// writes dates in the system's locale ("16 Dec") and sizes in binary units ("12.3 KiB",
// clipped by the column): the dialog shows Korean kinds, numeric dates and short sizes.
class KoreanFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    static constexpr int kSizeColumn = 1;
    static constexpr int kTypeColumn = 2;
    static constexpr int kDateColumn = 3;

    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        const bool shown = role == Qt::DisplayRole || role == Qt::ToolTipRole;
        const int column = index.column();
        if (!files || !shown ||
            (column != kSizeColumn && column != kTypeColumn && column != kDateColumn))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (column == kSizeColumn)
            return files->isDir(source) ? QString() : ShortFileSize(files->size(source));
        // Digits only, short enough for the column's width.
        if (index.column() == kDateColumn)
            return files->lastModified(source).toString(u"yy-MM-dd HH:mm"_qs);
        const QFileInfo info = files->fileInfo(source);
        if (info.isDir()) return u"폴더"_qs;
        const QString suffix = ToQString(GetPathExtension(ToU16View(info.fileName())));
        return suffix.isEmpty() ? u"파일"_qs : suffix.toUpper() + u" 파일"_qs;
    }
};

} // namespace

QString ShortFileSize(qint64 bytes) {
    constexpr qint64 kKilo = 1024, kMega = kKilo * kKilo, kGiga = kMega * kKilo;
    if (bytes < kMega)
        return QString::number((std::max<qint64>(bytes, 0) + kKilo - 1) / kKilo) + u" KB"_qs;
    const bool giga = bytes >= kGiga;
    const double amount = double(bytes) / double(giga ? kGiga : kMega);
    const QString unit = giga ? u" GB"_qs : u" MB"_qs;
    // One decimal while one digit stands before its point; whole numbers keep the column short.
    const QString tenths = QString::number(amount, 'f', 1);
    return (tenths.indexOf(u'.') == 1 ? tenths : QString::number(qint64(amount + 0.5))) + unit;
}

void UseKoreanFileColumns(QFileDialog& dialog) {
    dialog.setProxyModel(new KoreanFileColumns(&dialog));
}

CDlg_XoFile::CDlg_XoFile(QWidget* parent, const QString& title,
                         const std::vector<FileTypeTable::FileFilter>& filters)
    : QFileDialog(parent, title), m_filters(filters) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    for (const auto& filter : m_filters)
        m_filterTexts << filterText(filter);
    setNameFilters(m_filterTexts);
    UseKoreanFileColumns(*this);

    m_nameEdit = findChild<QLineEdit*>(u"fileNameEdit"_qs);
    m_typeCombo = findChild<QComboBox*>(u"fileTypeCombo"_qs);
    if (m_nameEdit)
        connect(m_nameEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (!m_bTypeChanging) m_typedName = text;
        });
    // The combo reports a new index before the dialog swaps the suffix, and the chosen
    // filter after it: hold the typed name across that swap. Picking the shown entry again
    // from the open list reports no new index, so the click or key in the list that makes
    // the pick holds it (this filter runs before the list's own).
    if (m_typeCombo) {
        connect(m_typeCombo, &QComboBox::currentIndexChanged, this,
                [this] { m_bTypeChanging = true; });
        m_typeCombo->view()->installEventFilter(this);
        m_typeCombo->view()->viewport()->installEventFilter(this);
    }
    connect(this, &QFileDialog::filterSelected, this, &CDlg_XoFile::onTypePicked);
}

bool CDlg_XoFile::eventFilter(QObject* watched, QEvent* event) {
    const bool inList = m_typeCombo && (watched == m_typeCombo->view() ||
                                        watched == m_typeCombo->view()->viewport());
    if (inList && !m_bTypeChanging) {
        bool pick = event->type() == QEvent::MouseButtonRelease;
        // The list takes Enter as a shortcut override, before any key press.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            pick = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space ||
                   key == Qt::Key_Select;
        }
        if (pick) {
            // A press that picks nothing lets go of the name once it has been handled.
            m_bTypeChanging = true;
            QTimer::singleShot(0, this, [this] { m_bTypeChanging = false; });
        }
    }
    return QFileDialog::eventFilter(watched, event);
}

int CDlg_XoFile::SelectedFilterIndex() const {
    if (m_typeCombo) return m_typeCombo->currentIndex();
    return int(m_filterTexts.indexOf(selectedNameFilter()));
}

void CDlg_XoFile::SelectFilterIndex(int index) {
    if (index < 0 || index >= int(m_filterTexts.size())) return;
    selectNameFilter(m_filterTexts[index]);
    m_bTypeChanging = false;
}

QString CDlg_XoFile::FileNameText() const {
    return m_nameEdit ? m_nameEdit->text() : QString();
}

void CDlg_XoFile::onTypePicked(const QString&) {
    m_bTypeChanging = false;
    const int index = SelectedFilterIndex();
    if (!m_nameEdit || index < 0 || index >= int(m_filters.size())) return;
    const QString swapped = ToQString(
        FileTypeTable::SwapTypedExtension(ToU16String(m_typedName), m_filters[size_t(index)].name));
    m_typedName = swapped;
    if (m_nameEdit->text() != swapped) m_nameEdit->setText(swapped);
}

bool PromptSaveFileName(QWidget* parent, std::u16string& name, bool open, int* type,
                        const std::u16string& lastFolder, const std::u16string& startFolder) {
    const std::u16string proposed = FileTypeTable::ProposeSaveName(name);
    CDlg_XoFile dialog(parent, u"이미지 저장"_qs, FileTypeTable::BuildFilterString(open));
    if (open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    const std::u16string& folder = lastFolder.empty() ? startFolder : lastFolder;
    if (!folder.empty()) dialog.setDirectory(ToQString(folder));
    // The dialog starts on entry 7, which only the open list has; the name's own extension
    // picks the entry when it is in the save list.
    dialog.SelectFilterIndex(FileTypeTable::kAllPicturesType - 1);
    const int named = FileTypeTable::FindFilterIndex(LowerAscii(GetPathExtension(proposed)));
    if (named >= 1) dialog.SelectFilterIndex(named - 1);
    if (!proposed.empty()) dialog.selectFile(ToQString(proposed));

    const bool ok = dialog.exec() == QDialog::Accepted;
    if (!ok) {
        name = ToU16String(dialog.FileNameText());
        return false;
    }
    const QStringList chosen = dialog.selectedFiles();
    name = chosen.isEmpty() ? ToU16String(dialog.FileNameText()) : ToU16String(chosen.front());
    if (type) *type = FileTypeTable::GetTypeOfFilterIndex(dialog.SelectedFilterIndex(), open);
    return true;
}
