#pragma once

#include <QDialog>
#include <QString>
#include <QTextBrowser>

class UrlOpener;

// A text browser that loads only the program's own pages and pictures from the resource
// folder; remote addresses are never fetched.
class LocalPageBrowser : public QTextBrowser {
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl& name) override;
};

// A window over a local start page whose anchors "ButtonOK" and "ButtonCancel" act as
// buttons; the anchor "GoPage" hands m_strUrl to the user's browser.
class WebPageDialog : public QDialog {
    Q_OBJECT
public:
    WebPageDialog(QWidget* parent, UrlOpener& opener, const QString& pageFile, QSize size);

    QString m_strUrl;
    LocalPageBrowser* Browser() const { return m_browser; }
    int exec() override;
    // What a click on an anchor of the page does.
    void OnAnchor(const QString& name);

protected:
    virtual void OnButtonOk() = 0;
    virtual void OnButtonCancel() = 0;
    virtual void OnNavigated() {}

private:
    UrlOpener& m_opener;
    LocalPageBrowser* m_browser;
};

// The maker's home page (Cmd::kGoWebSite): ButtonOK does nothing, ButtonCancel closes; the title is
// m_strCaption once the page is shown.
class CDlg_GoWeb : public WebPageDialog {
    Q_OBJECT
public:
    CDlg_GoWeb(QWidget* parent, UrlOpener& opener);
    QString m_strCaption;

protected:
    void OnButtonOk() override {}
    void OnButtonCancel() override { reject(); }
    void OnNavigated() override { setWindowTitle(m_strCaption); }
};

// The codec installation page (Cmd::kCodecDownload): the two anchors accept and reject.
class CDlg_URL_2 : public WebPageDialog {
    Q_OBJECT
public:
    CDlg_URL_2(QWidget* parent, UrlOpener& opener);

protected:
    void OnButtonOk() override { accept(); }
    void OnButtonCancel() override { reject(); }
};
