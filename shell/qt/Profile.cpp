/*
 * Keeps the recent-file list and the bar state in QSettings. The constructor opens the store,
 * swaps a damaged one for a fresh one and loads the list. Each change to the list then runs sync,
 * read, edit and write in that order, so m_recent is only a copy of what the store held last.
 */
#include "shell/qt/Profile.h"

#include "shell/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kCompany = "Quorvel Applications";
constexpr const char* kProduct = "Brisca";
constexpr const char* kRecentSection = "Recent File List";

// Keys count from 1: i = 0 gives "Recent File List/File1".
QString entryKey(int i) {
    return QString::fromLatin1(kRecentSection) + u"/File"_qs + QString::number(i + 1);
}

// The profile is a text file that the settings class writes; a control byte in it means
// something else wrote over it, and reading on would lose the whole of it at the next write.
bool looksDamaged(const QString& path) {
    QFile file(path);
    // A file that can't be opened, such as one that does not exist yet, counts as sound.
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.read(1 << 20);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 text is not taken for damage.
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return true;
    }
    return false;
}

} // namespace

Profile::Profile() {
    open();
    if (looksDamaged(m_settings->fileName()) || m_settings->status() == QSettings::FormatError) {
        const QString path = m_settings->fileName();
        // QSettings writes pending changes when it is destroyed, so it has to go before the file
        // is put aside and a new one opened.
        m_settings.reset();
        m_keptAside = QString::fromStdString(KeepDamagedFileAside(path.toStdString()));
        open();
    }
    readRecent();
}

void Profile::open() {
    const char* home = std::getenv("BRISCA_HOME");
    // An empty BRISCA_HOME counts as unset.
    if (home && *home)
        m_settings = std::make_unique<QSettings>(
            QDir(QString::fromLocal8Bit(home)).filePath(QString::fromLatin1(kCompany) + u".ini"_qs),
            QSettings::IniFormat);
    else
        m_settings = std::make_unique<QSettings>(QString::fromLatin1(kCompany),
                                                 QString::fromLatin1(kProduct));
}

void Profile::readRecent() {
    m_recent.clear();
    for (int i = 0; i < kRecentFiles; ++i) {
        const QString path = m_settings->value(entryKey(i)).toString();
        if (!path.isEmpty()) m_recent.push_back(path);
    }
}

void Profile::AddRecentFile(const QString& path) {
    m_settings->sync();
    readRecent();
    const QString full = QFileInfo(path).absoluteFilePath();
    // Erasing before inserting moves a known path to the front instead of listing it twice.
    m_recent.erase(std::remove(m_recent.begin(), m_recent.end(), full), m_recent.end());
    m_recent.insert(m_recent.begin(), full);
    if (m_recent.size() > size_t(kRecentFiles)) m_recent.resize(kRecentFiles);
    writeRecent();
}

void Profile::RemoveRecentFile(const QString& path) {
    m_settings->sync();
    readRecent();
    // The match is on the exact text, so path must be in the absolute form that AddRecentFile
    // stores.
    m_recent.erase(std::remove(m_recent.begin(), m_recent.end(), path), m_recent.end());
    writeRecent();
}

void Profile::writeRecent() {
    for (int i = 0; i < kRecentFiles; ++i) {
        if (size_t(i) < m_recent.size())
            m_settings->setValue(entryKey(i), m_recent[size_t(i)]);
        else
            m_settings->remove(entryKey(i));
    }
    m_settings->sync();
}

void Profile::SaveBarState(const QString& section, const QByteArray& state) {
    m_settings->setValue(section + u"/BarState"_qs, state);
    m_settings->sync();
}
