/*
 * Shows local HTML pages as dialogs whose links work as buttons. The browser does not follow a
 * clicked link: the click goes to OnAnchor, which calls the subclass's handler or the opener. What
 * the page itself loads passes through loadResource, which is confined to the resource folder.
 */
#include "shell/qt/WebPageDialogs.h"

#include "platform/Locations.h"
#include "shell/qt/UpdateCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString resourceFolder() {
    return QString::fromStdString(Locations::ResourceFolder());
}

} // namespace

QVariant LocalPageBrowser::loadResource(int type, const QUrl& name) {
    // Relative names resolve against the page, which lies in the resource folder.
    if (!name.isLocalFile() && !name.scheme().isEmpty()) return {};
    // Both paths are made canonical, so links and ".." are resolved before they are compared. A
    // path that does not exist comes back empty and is refused below.
    const QString root = QDir(resourceFolder()).canonicalPath();
    const QString path =
        QFileInfo(name.isLocalFile() ? name.toLocalFile() : root + QLatin1Char('/') + name.path())
            .canonicalFilePath();
    // The slash belongs to the comparison: with a root of /app/res, the file /app/res2/a.png would
    // otherwise pass.
    if (root.isEmpty() || path.isEmpty() || !path.startsWith(root + QLatin1Char('/'))) return {};
    return QTextBrowser::loadResource(type, QUrl::fromLocalFile(path));
}

WebPageDialog::WebPageDialog(QWidget* parent, UrlOpener& opener, const QString& pageFile,
                             QSize size)
    : QDialog(parent), m_opener(opener), m_browser(new LocalPageBrowser(this)) {
    resize(size);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    m_browser->setSearchPaths({resourceFolder()});
    connect(m_browser, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { OnAnchor(url.toString()); });
    m_browser->setSource(QUrl(pageFile));
}

int WebPageDialog::exec() {
    // Called here and not in the constructor, where the subclass's override would not be reached
    // and the caller could not yet have set m_strCaption.
    OnNavigated();
    return QDialog::exec();
}

void WebPageDialog::OnAnchor(const QString& name) {
    if (name == QLatin1String("ButtonOK"))
        OnButtonOk();
    else if (name == QLatin1String("ButtonCancel"))
        OnButtonCancel();
    else if (name == QLatin1String("GoPage"))
        m_opener.OpenUrl(m_strUrl);
}

CDlg_GoWeb::CDlg_GoWeb(QWidget* parent, UrlOpener& opener)
    : WebPageDialog(parent, opener, QStringLiteral("web/home.html"), QSize(809, 869)) {}

CDlg_URL_2::CDlg_URL_2(QWidget* parent, UrlOpener& opener)
    : WebPageDialog(parent, opener, QStringLiteral("web/codec.html"), QSize(831, 374)) {
    setWindowTitle(QStringLiteral("코덱 설치를 위한 Quorvel 홈피 연결"));
}
