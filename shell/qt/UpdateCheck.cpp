/*
 * Asks a web server whether a newer program version is announced and, at start-up, lets the user
 * go to the web site instead of starting. StartupUpdateCheck::Run makes a CAutoUpdater, which
 * gathers the reply in readBody and has EvaluateUpdateReply judge it, either when the size limit
 * is reached or when the transfer ends. The answer returns through the Finished signal, so an
 * event loop must run before done can follow a request. m_reply and m_done are shared by both
 * slots and keep a request from reporting twice.
 */
#include "shell/qt/UpdateCheck.h"

#include "platform/Locations.h"
#include "platform/qt/QtText.h"
#include "shell/Settings.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSettings>
#include <QUrl>

#include <sys/stat.h>

namespace {

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const char* const kDefaultRoot = "https://www.quorvel.example/";

} // namespace

bool DesktopUrlOpener::OpenUrl(const QString& url) {
    return QDesktopServices::openUrl(QUrl(url));
}

WebSettings WebSettings::Load() {
    QSettings profile(QStringLiteral("Quorvel Applications"), QStringLiteral("Brisca"));
    WebSettings w;
    w.webRoot = profile.value("Web/UpdateRoot", QString::fromLatin1(kDefaultRoot)).toString();
    w.homePage = profile.value("Web/HomePage", QString::fromLatin1(kDefaultRoot)).toString();
    w.codecPage = profile
                      .value("Web/CodecPage", QString::fromLatin1(kDefaultRoot) +
                                                  QStringLiteral("InstCodec_Simple.html"))
                      .toString();
    bool ok = false;
    const int timeout = profile.value("Web/UpdateTimeoutMs", 3000).toInt(&ok);
    // Text that is no number, zero and negative values all fall back to 3000: "abc" clears ok and
    // -5 fails the range test, while 500 is kept.
    w.timeoutMs = ok && timeout > 0 ? timeout : 3000;
    return w;
}

CAutoUpdater::CAutoUpdater(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)) {}

CAutoUpdater::~CAutoUpdater() {
    if (m_reply) {
        // abort() can emit finished at once, so the slots are disconnected first; otherwise finish
        // would run on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void CAutoUpdater::CheckForUpdate(const QString& webRoot, int ownVersion, int timeoutMs) {
    m_ownVersion = ownVersion;
    m_body.clear();
    m_done = false;
    if (!IsWebRoot(webRoot.toStdString())) {
        // Queued, so that Finished arrives after this call has returned, as it does for a real
        // request. With this as the context object, destroying the updater first drops the
        // emission.
        QMetaObject::invokeMethod(
            this, [this] { emit Finished(UpdateResult::NoTransfer, 0); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(QUrl(webRoot + QString::fromLatin1(kUpdateFileName)));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("AutoUpdateAgent"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(timeoutMs);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &CAutoUpdater::readBody);
    connect(m_reply, &QNetworkReply::finished, this, &CAutoUpdater::finish);
}

void CAutoUpdater::readBody() {
    if (!m_reply || m_done || !m_reply->isOpen()) return;
    // With a limit of 4,096 and 4,000 bytes already held, at most 96 more are read, so m_body
    // cannot grow past the limit.
    const qint64 room = kUpdateReplyLimit - m_body.size();
    if (room > 0) m_body += m_reply->read(room);
    if (m_body.size() >= kUpdateReplyLimit) {
        // Enough for the number: the rest is never looked at.
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // m_done and m_reply are settled before the abort and the signal, so nothing run from
        // either finds the reply still active. The disconnect keeps the abort's own finished
        // signal from reaching finish.
        m_done = true;
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        int remote = 0;
        const UpdateResult result =
            EvaluateUpdateReply(status, std::string_view(m_body.constData(), size_t(m_body.size())),
                                m_ownVersion, &remote);
        emit Finished(result, remote);
    }
}

void CAutoUpdater::finish() {
    if (!m_reply || m_done) return;
    // Bytes may still be waiting when finished arrives. This last read can itself reach the limit
    // and emit Finished, hence the second look at m_done.
    readBody();
    if (m_done) return;
    m_done = true;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // A network or HTTP error counts as no transfer whatever the body holds, and remote stays 0.
    const bool failed = reply->error() != QNetworkReply::NoError;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    int remote = 0;
    const UpdateResult result =
        failed ? UpdateResult::NoTransfer
               : EvaluateUpdateReply(status,
                                     std::string_view(m_body.constData(), size_t(m_body.size())),
                                     m_ownVersion, &remote);
    emit Finished(result, remote);
}

StartupUpdateCheck::StartupUpdateCheck(UrlOpener& opener, QObject* parent)
    : QObject(parent), m_opener(opener) {
    askUser = [](int own, int remote) { return RunUpdateDialog(nullptr, own, remote); };
}

void StartupUpdateCheck::Run(int ownVersion, bool updateSettingOn, const WebSettings& web,
                             std::function<void(bool)> done) {
    // Here done runs inside this call; after a request it runs later from the event loop. Callers
    // must cope with both.
    if (!updateSettingOn || ownVersion < 0) {
        done(true);
        return;
    }
    // Drops a check still under way. Its connection goes with it, so the done of that earlier Run
    // is not called.
    delete m_updater;
    m_updater = new CAutoUpdater(this);
    const QString root = web.webRoot;
    connect(m_updater, &CAutoUpdater::Finished, this,
            [this, ownVersion, root, done](UpdateResult result, int remote) {
                // Deletion is deferred because this runs inside a signal of that very object. The
                // pointer is cleared before askUser, whose dialog runs its own event loop.
                m_updater->deleteLater();
                m_updater = nullptr;
                if (result != UpdateResult::Newer || !askUser(ownVersion, remote)) {
                    done(true);
                    return;
                }
                // The browser always goes to our own root, never to an address from the
                // reply; when it cannot be started the program starts as usual.
                done(!m_opener.OpenUrl(root));
            });
    m_updater->CheckForUpdate(web.webRoot, ownVersion, web.timeoutMs);
}

bool ReadUpdateSetting() {
    AppSettings settings;
    const std::string config = Locations::ConfigFolder();
    std::string path = config + "/" + kSettingsFileName;
    if (!fileExists(path)) path = Locations::ResourceFolder() + "/" + kSettingsFileName;
    ReadSettingsFile(path, settings);
    ReadFirstShowFile(config + "/" + kFirstShowFileName, settings, u"");
    return settings.m_bUpdateCheck != 0;
}

// Blocks in a nested event loop until the user answers; Escape or closing the window counts as a
// refusal. The children are placed by hand for the fixed 428 by 202 size, so changing one position
// or the size means checking the rest.
bool RunUpdateDialog(QWidget* parent, int ownVersion, int remoteVersion) {
    (void)ownVersion;
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("업데이트"));
    dialog.setFixedSize(428, 202);
    QFont font(QStringLiteral("굴림체"));
    font.setPointSize(9);
    dialog.setFont(font);
    auto* group = new QGroupBox(&dialog);
    group->setGeometry(8, 6, 412, 88);
    auto* line1 =
        new QLabel(QStringLiteral("Quorvel의 업데이트 메시지가 도착하였습니다."), &dialog);
    line1->setGeometry(20, 20, 390, 20);
    auto* line2 =
        new QLabel(QStringLiteral("지금 종료 후, Quorvel 설치사이트에 접속하시겠습니까"), &dialog);
    line2->setGeometry(20, 48, 390, 20);
    auto* host = new QLabel(QStringLiteral("www.quorvel.example"), &dialog);
    host->setGeometry(20, 146, 180, 16);
    auto* newLabel = new QLabel(QStringLiteral("신버전"), &dialog);
    newLabel->setGeometry(160, 146, 44, 16);
    auto* version = new QLabel(ToQString(FormatUpdateVersion(remoteVersion)), &dialog);
    version->setObjectName(QStringLiteral("version"));
    version->setGeometry(205, 146, 100, 15);
    QFont gulim(QStringLiteral("굴림"));
    gulim.setPixelSize(12);
    version->setFont(gulim);
    auto* ok = new QPushButton(QStringLiteral("확 인"), &dialog);
    ok->setGeometry(135, 102, 60, 20);
    auto* cancel = new QPushButton(QStringLiteral("취 소"), &dialog);
    cancel->setGeometry(215, 102, 60, 20);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return dialog.exec() == QDialog::Accepted;
}
