/*
 * Runs StartupUpdateCheck against a web server on the loopback interface and checks whether the
 * program is told to go on. runCheck ties a check to a FakeOpener and a recording askUser, hands
 * it a web root taken from a LoopbackServer, and turns the event loop until the completion
 * callback fills Outcome::goOn. The tests then compare the version the user was asked about, the
 * address the opener received and the request bytes the server gathered. The last test needs no
 * server: it reads the setting from files in a scratch BRISCA_HOME.
 */
#include "shell/qt/UpdateCheck.h"

#include "EventWaits.h"
#include "QtTestApp.h"
#include "TestSupport.h"
#include "shell/Settings.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// A web server on the loopback interface that answers every request with one reply, or
// never answers.
class LoopbackServer : public QObject {
public:
    // The application first: a server made before it would never hear of a connection.
    LoopbackServer(int status, QByteArray body, bool answer = true)
        : m_status(status), m_body(std::move(body)), m_answer(answer) {
        TestApplication();
        // Port 0 lets the system pick a free port, so two servers can live in one test and Root()
        // has to ask serverPort() for the number.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                auto serve = [this, socket] {
                    request += socket->readAll();
                    // The request may arrive in pieces, so the reply waits for the blank line that
                    // ends the HTTP headers. The property is kept per socket and stops a second
                    // reply when readyRead fires again.
                    if (!m_answer || !request.contains("\r\n\r\n") ||
                        socket->property("served").toBool())
                        return;
                    socket->setProperty("served", true);
                    socket->write("HTTP/1.1 " + QByteArray::number(m_status) + " Status\r\n" +
                                  "Content-Length: " + QByteArray::number(m_body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + m_body);
                    // Qt closes the socket after the written bytes have gone out, so the reply is
                    // not cut off.
                    socket->disconnectFromHost();
                };
                QObject::connect(socket, &QTcpSocket::readyRead, this, serve);
                serve(); // the request may have come with the connection
            }
        });
    }
    QString Root() const {
        return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
    }
    int connections = 0;
    QByteArray request;

private:
    QTcpServer m_server;
    int m_status;
    QByteArray m_body;
    bool m_answer;
};

// Records the address instead of starting a browser; works = false plays a browser that cannot be
// started.
class FakeOpener : public UrlOpener {
public:
    bool OpenUrl(const QString& url) override {
        opened = url;
        return works;
    }
    bool works = true;
    QString opened;
};

// Both fields start empty, so a callback that did not run differs from one that passed false or 0.
struct Outcome {
    std::optional<bool> goOn;
    std::optional<int> askedVersion;
};

Outcome runCheck(const QString& root, FakeOpener& opener, bool answerOk, bool settingOn = true,
                 int timeoutMs = kHangMilliseconds) {
    TestApplication();
    StartupUpdateCheck check(opener);
    Outcome out;
    check.askUser = [&](int own, int remote) {
        EXPECT_EQ(own, 48000);
        out.askedVersion = remote;
        return answerOk;
    };
    WebSettings web;
    web.webRoot = root;
    web.timeoutMs = timeoutMs;
    check.Run(48000, settingOn, web, [&](bool goOn) { out.goOn = goOn; });
    // The callbacks hold references to locals of this function, so it must not return while the
    // check is still running. EXPECT is used because ASSERT needs a void function; after a timeout
    // goOn stays empty and the callers' comparisons fail too.
    EXPECT_TRUE(WaitUntil([&] { return out.goOn.has_value(); }));
    return out;
}

// The leading number of the reply times 100 is compared with the own version 48000: 490 gives
// 49000 and a question, 480 gives 48000 and none. The user declines here, so each row goes on.
TEST(UpdateCheck, AnswersAsTheServerSays) {
    struct Case {
        int status;
        QByteArray body;
        std::optional<int> asked;
    };
    // The row with status 500 has a body that would read as 50000, above 48000, so it passes only
    // if the status is looked at. The 5000 nines fit no int.
    const Case cases[] = {
        {200, "490", 49000},
        {200, "480", std::nullopt},
        {200, "1005 notes", 100500},
        {200, "abc", std::nullopt},
        {200, "", std::nullopt},
        {500, "500 Internal Server Error", std::nullopt},
        {200, QByteArray(5000, '9'), std::nullopt},
    };
    for (const Case& c : cases) {
        LoopbackServer server(c.status, c.body);
        FakeOpener opener;
        const Outcome out = runCheck(server.Root(), opener, false);
        EXPECT_EQ(out.askedVersion, c.asked) << c.body.left(30).constData();
        EXPECT_EQ(out.goOn, true);
        EXPECT_TRUE(opener.opened.isEmpty());
        EXPECT_TRUE(server.request.startsWith("GET /quorvel_update.txt "));
        EXPECT_TRUE(server.request.contains("User-Agent: AutoUpdateAgent"));
    }
}

TEST(UpdateCheck, OkOpensOurWebRootAndEndsTheProgram) {
    LoopbackServer server(200, "490 see https://elsewhere.example/");
    FakeOpener opener;
    const Outcome out = runCheck(server.Root(), opener, true);
    EXPECT_EQ(out.goOn, false);
    // The opened address is the root given to the check, not the link in the server's text.
    EXPECT_EQ(opener.opened, server.Root());

    // A browser that cannot be started lets the program start.
    LoopbackServer again(200, "490");
    FakeOpener broken;
    broken.works = false;
    EXPECT_EQ(runCheck(again.Root(), broken, true).goOn, true);
}

TEST(UpdateCheck, StartsNormallyWithoutAnAnswer) {
    LoopbackServer silent(200, "490", false);
    FakeOpener opener;
    // The server takes the request but stays silent, so the check has to end by its own timeout,
    // here 200 ms.
    Outcome out = runCheck(silent.Root(), opener, true, true, 200);
    EXPECT_EQ(out.goOn, true);
    EXPECT_FALSE(out.askedVersion);

    // The inner block destroys the server and keeps its address, which leaves a port where nobody
    // listens.
    QString closedRoot;
    {
        LoopbackServer gone(200, "490");
        closedRoot = gone.Root();
    }
    out = runCheck(closedRoot, opener, true);
    EXPECT_EQ(out.goOn, true);
    EXPECT_FALSE(out.askedVersion);

    // Not a web root: no request at all.
    out = runCheck(QStringLiteral("file:///etc/"), opener, true);
    EXPECT_EQ(out.goOn, true);
}

TEST(UpdateCheck, TheSettingOffMakesNoRequest) {
    LoopbackServer server(200, "490");
    FakeOpener opener;
    const Outcome out = runCheck(server.Root(), opener, true, false);
    EXPECT_EQ(out.goOn, true);
    EXPECT_FALSE(out.askedVersion);
    // A check with the setting on, made after it, is the server's first and only request.
    const Outcome on = runCheck(server.Root(), opener, false);
    EXPECT_EQ(on.askedVersion, 49000);
    // The second check shows that the server could be reached, so a count of 1 means the first
    // check did not connect.
    EXPECT_EQ(server.connections, 1);
    EXPECT_EQ(server.request.count("GET "), 1);
}

TEST(UpdateCheck, TheSettingComesFromTheSettingsFiles) {
    ScratchDir home;
    setenv("BRISCA_HOME", home.Path().c_str(), 1);
    AppSettings s;
    s.m_nFontHeight = 12;
    s.m_nBrushWidth = 3;
    s.m_bUpdateCheck = 1;
    ASSERT_TRUE(WriteSettingsFile(home.Path() + "/" + kSettingsFileName, s));
    EXPECT_TRUE(ReadUpdateSetting());
    s.m_bUpdateCheck = 0; // "FirstShow.ini" wins
    ASSERT_TRUE(WriteFirstShowFile(home.Path() + "/" + kFirstShowFileName, s));
    EXPECT_FALSE(ReadUpdateSetting());
    // The environment belongs to the whole process; later tests must not see the scratch folder.
    unsetenv("BRISCA_HOME");
}

} // namespace
