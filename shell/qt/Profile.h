#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <memory>
#include <vector>

// The program's profile under "Quorvel Applications": the recent-file list and the bar
// state. With BRISCA_HOME set it is a file in that folder. A profile that is no text file
// is put aside at the start instead of being written over; the recent list is read again
// before each change, so a second program's files stay in it.
class Profile {
public:
    static constexpr int kRecentFiles = 9;

    Profile();

    // Most recent first, at most kRecentFiles.
    std::vector<QString> RecentFiles() const { return m_recent; }
    // Puts path first (once) and writes the list.
    void AddRecentFile(const QString& path);
    void RemoveRecentFile(const QString& path);
    void SaveBarState(const QString& section, const QByteArray& state);
    // Where a damaged profile was put aside at the start; empty when it was sound.
    QString KeptAside() const { return m_keptAside; }

private:
    void open();
    void readRecent();
    void writeRecent();
    std::unique_ptr<QSettings> m_settings;
    std::vector<QString> m_recent;
    QString m_keptAside;
};
