/*
 * Drives the web page dialogs against a scratch copy of the page resources and checks what their
 * anchors do, which URLs reach the opener and which resources the page browser loads. The fixture
 * points BRISCA_HOME at the copy before each test body, so a test can rewrite a page there before
 * it builds its dialog. Where a dialog runs modally, a zero timer queued before exec() plays the
 * user from inside the dialog's own event loop.
 */
#include "shell/qt/WebPageDialogs.h"

#include "EventWaits.h"
#include "QtTestApp.h"
#include "TestSupport.h"
#include "shell/qt/UpdateCheck.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

class FakePageOpener : public UrlOpener {
public:
    bool OpenUrl(const QString& url) override {
        opened << url;
        return true;
    }
    QStringList opened;
};

// The program's resources with one more page that asks for a remote picture.
class WebPageDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        // With no options given, copy takes the directory's own files but not its subdirectories.
        std::filesystem::copy(std::string(BRISCA_SOURCE_DIR) + "/res/web", m_home.Path() + "/web");
        setenv("BRISCA_HOME", m_home.Path().c_str(), 1);
    }
    void TearDown() override { unsetenv("BRISCA_HOME"); }
    ScratchDir m_home;
};

TEST_F(WebPageDialogsTest, TheHomePageAnchorsActAsItsButtons) {
    FakePageOpener opener;
    CDlg_GoWeb dialog(nullptr, opener);
    dialog.m_strUrl = QStringLiteral("https://www.quorvel.example/");
    dialog.m_strCaption = QStringLiteral("Quorvel");
    EXPECT_TRUE(dialog.Browser()->toPlainText().contains(QStringLiteral("Quorvel")));
    // exec() blocks until the dialog closes, so the steps are queued first; without the final
    // ButtonCancel the test would hang.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quorvel"));
        dialog.OnAnchor(QStringLiteral("ButtonOK")); // does nothing
        EXPECT_TRUE(dialog.isVisible());
        dialog.OnAnchor(QStringLiteral("GoPage"));
        dialog.OnAnchor(QStringLiteral("ButtonCancel"));
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // Comparing the whole list also shows that neither button anchor opened a URL.
    EXPECT_EQ(opener.opened, QStringList{QStringLiteral("https://www.quorvel.example/")});
}

TEST_F(WebPageDialogsTest, TheCodecPageAcceptsAndRejects) {
    FakePageOpener opener;
    for (const char* anchor : {"ButtonOK", "ButtonCancel"}) {
        CDlg_URL_2 dialog(nullptr, opener);
        dialog.m_strUrl = QStringLiteral("https://www.quorvel.example/InstCodec_Simple.html");
        QTimer::singleShot(0, &dialog, [&] {
            dialog.OnAnchor(QStringLiteral("GoPage"));
            dialog.OnAnchor(QString::fromLatin1(anchor));
        });
        // Index 6 is the first letter after "Button": 'O' for ButtonOK, 'C' for ButtonCancel.
        EXPECT_EQ(dialog.exec(), anchor[6] == 'O' ? QDialog::Accepted : QDialog::Rejected);
    }
    EXPECT_EQ(opener.opened.size(), 2);
    EXPECT_TRUE(opener.opened.front().endsWith(QStringLiteral("InstCodec_Simple.html")));
}

TEST_F(WebPageDialogsTest, APageNeverFetchesARemotePicture) {
    QTcpServer server;
    // Port 0 lets the system pick a free port, which the page below then names.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { ++connections; });
    // The temporary stream closes at the end of this statement, so the page is complete on disk
    // before the dialog is built.
    std::ofstream(m_home.Path() + "/web/home.html")
        << "<html><body><img src=\"http://127.0.0.1:" << server.serverPort()
        << "/logo.png\"><img src=\"../../etc/passwd\"><a href=\"ButtonOK\">OK</a></body></html>";
    FakePageOpener opener;
    CDlg_GoWeb dialog(nullptr, opener);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // A connection of the test's own, made once the page is up, is the server's first.
    QTcpSocket own;
    own.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(WaitUntil([&] { return connections > 0; }));
    // One connection is the test's own; a fetch by the page would make it two.
    EXPECT_EQ(connections, 1);
    EXPECT_FALSE(
        dialog.Browser()
            ->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("../../etc/passwd")))
            .isValid());
    EXPECT_FALSE(
        dialog.Browser()
            ->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/passwd")))
            .isValid());
    // The counterpart to the refusals: a page of the resources still loads.
    EXPECT_TRUE(
        dialog.Browser()
            ->loadResource(QTextDocument::HtmlResource, QUrl(QStringLiteral("web/codec.html")))
            .isValid());
}

} // namespace
