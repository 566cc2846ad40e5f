#pragma once

#include "shell/SaveNameRules.h"

#include <QFileDialog>
#include <QString>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

// A file's size as the file dialogs' size column shows it, short enough for the column:
// whole kilobytes rounded up below a megabyte ("0 KB", "12 KB"), then megabytes and
// gigabytes with one decimal below ten ("1.2 MB", "12 MB", "3.5 GB").
QString ShortFileSize(qint64 bytes);
// Shows the dialog's file list with Korean kinds, numeric dates and short sizes, as the
// program's own file dialogs do.
void UseKoreanFileColumns(QFileDialog& dialog);

// The save dialog: picking another file type rewrites the typed name's extension to the
// entry's text. Qt's dialog swaps a suffix of its own first, so the rule works on the name
// as it stood before the pick, held through the dialog's public signals and the type
// list's own input.
class CDlg_XoFile : public QFileDialog {
    Q_OBJECT
public:
    CDlg_XoFile(QWidget* parent, const QString& title,
                const std::vector<FileTypeTable::FileFilter>& filters);

    // 0-based position of the chosen entry in the filters given; -1 when none matches.
    int SelectedFilterIndex() const;
    // Shows entry index (0-based); an index out of range leaves the first entry shown.
    void SelectFilterIndex(int index);
    // What the name field holds.
    QString FileNameText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTypePicked(const QString& filterText);

    std::vector<FileTypeTable::FileFilter> m_filters;
    QStringList m_filterTexts;
    QLineEdit* m_nameEdit = nullptr;
    QComboBox* m_typeCombo = nullptr;
    QString m_typedName;
    bool m_bTypeChanging = false;
};

// The application's save prompt: proposes name.vqd, preselects the entry of its extension
// and runs the dialog in lastFolder (startFolder when that is empty). name becomes the
// dialog's name in every case (the field's text on Cancel); on OK type receives the chosen
// entry's type. Returns whether the user pressed Save.
bool PromptSaveFileName(QWidget* parent, std::u16string& name, bool open, int* type,
                        const std::u16string& lastFolder, const std::u16string& startFolder);
