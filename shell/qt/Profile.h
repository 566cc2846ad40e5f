#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <memory>
#include <vector>

// The program's profile under "Quorvel Applications": the recent-file list and the bar
// state. With BRISCA_HOME set it is a file in that folder.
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

private:
    void writeRecent();
    std::unique_ptr<QSettings> m_settings;
    std::vector<QString> m_recent;
};
