#pragma once

#include "shell/UpdateReply.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

// Opens an address in the user's web browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool OpenUrl(const QString& url) = 0;
};

// The desktop's browser.
class DesktopUrlOpener : public UrlOpener {
public:
    bool OpenUrl(const QString& url) override;
};

// The addresses and the time-out of the update check, kept in the profile. The defaults
// point at a reserved host until the maker has one.
struct WebSettings {
    QString webRoot; // absolute http or https address ending in '/'
    QString homePage;
    QString codecPage; // its path ends in "InstCodec_Simple.html"
    int timeoutMs = 3000;
    static WebSettings Load();
};

// Fetches web root + "quorvel_update.txt" once and reports what it announces. Only the
// first 4,096 bytes are read; then the transfer stops.
class CAutoUpdater : public QObject {
    Q_OBJECT
public:
    explicit CAutoUpdater(QObject* parent = nullptr);
    ~CAutoUpdater() override;

    // Starts the request; Finished follows (at once for an address that is not a web root).
    void CheckForUpdate(const QString& webRoot, int ownVersion, int timeoutMs);

signals:
    void Finished(UpdateResult result, int remoteVersion);

private:
    void readBody();
    void finish();

    QNetworkAccessManager* m_network;
    QNetworkReply* m_reply = nullptr;
    QByteArray m_body;
    int m_ownVersion = 0;
    bool m_done = false;
};

// The check at start-up, before any window: when the update setting is on and the server
// announces a newer version, asks the user; OK opens the web root in the browser and ends
// the program. Every failure starts the program normally, without a message.
class StartupUpdateCheck : public QObject {
    Q_OBJECT
public:
    StartupUpdateCheck(UrlOpener& opener, QObject* parent = nullptr);

    // done(true): go on with the start; done(false): end the program.
    void Run(int ownVersion, bool updateSettingOn, const WebSettings& web,
             std::function<void(bool)> done);

    // The question; tests replace it. Shows the update dialog by default.
    std::function<bool(int ownVersion, int remoteVersion)> askUser;

private:
    UrlOpener& m_opener;
    CAutoUpdater* m_updater = nullptr;
};

// Reads the update setting without touching anything: the settings files in the
// configuration folder, else the shipped default; "FirstShow.ini" wins. Off when none says.
bool ReadUpdateSetting();

// The dialog that says a newer version is there: true on OK.
bool RunUpdateDialog(QWidget* parent, int ownVersion, int remoteVersion);
