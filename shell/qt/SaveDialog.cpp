#include "shell/qt/SaveDialog.h"

#include "document/FileTypes.h"
#include "platform/qt/QtText.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

QString filterText(const FileTypeTable::FileFilter& filter) {
    QString patterns = ToQString(filter.pattern);
    patterns.replace(u';', u' ');
    return ToQString(filter.name) + u" ("_qs + patterns + u')';
}

} // namespace

CDlg_XoFile::CDlg_XoFile(QWidget* parent, const QString& title,
                         const std::vector<FileTypeTable::FileFilter>& filters)
    : QFileDialog(parent, title), m_filters(filters) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    for (const auto& filter : m_filters) m_filterTexts << filterText(filter);
    setNameFilters(m_filterTexts);

    m_nameEdit = findChild<QLineEdit*>(u"fileNameEdit"_qs);
    m_typeCombo = findChild<QComboBox*>(u"fileTypeCombo"_qs);
    if (m_nameEdit)
        connect(m_nameEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (!m_bTypeChanging) m_typedName = text;
        });
    // The combo reports a new index before the dialog swaps the suffix, and the chosen
    // filter after it: hold the typed name across that swap. Picking the shown entry again
    // reports no new index, so where the dialog's own handler can be found it is moved
    // behind ours.
    if (m_typeCombo) {
        const auto holdTypedName = [this] { m_bTypeChanging = true; };
        connect(m_typeCombo, &QComboBox::currentIndexChanged, this, holdTypedName);
        if (disconnect(m_typeCombo, SIGNAL(activated(int)), this, SLOT(_q_useNameFilter(int)))) {
            connect(m_typeCombo, &QComboBox::activated, this, holdTypedName);
            connect(m_typeCombo, SIGNAL(activated(int)), this, SLOT(_q_useNameFilter(int)));
        }
    }
    connect(this, &QFileDialog::filterSelected, this, &CDlg_XoFile::onTypePicked);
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
    const QString swapped =
        ToQString(FileTypeTable::SwapTypedExtension(ToU16String(m_typedName), m_filters[size_t(index)].name));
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
