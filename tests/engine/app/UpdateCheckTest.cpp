/*
 * Tests the check for newer versions in two layers. updateNotice is fed version files directly to
 * see which ones are announced. checkForUpdates is run against a small local server whose reply,
 * pace and length are set by each test, and what it prints is captured. The server shares the
 * test's thread, so it can answer only because the check handles events while it waits.
 */
#include "engine/app/update/UpdateCheck.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "tests/support/EngineTest.h"

namespace Ombrix::Test {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;
using testing::HasSubstr;
using testing::StartsWith;

// The first line is a comment that names version 9. A parser that took it for the real entry would
// announce an update in the cases that expect none.
QByteArray versionFile(const QByteArray& version, const QByteArray& status = "Release", const QByteArray& build = "0") {
    return "# Software version: 9\r\nFile version: 1\r\nSoftware version: " + version +
           "\r\nDevelopment status: " + status + "\r\nBuild number: " + build + "\r\n";
}

TEST(UpdateNotice, AnnouncesOnlyNewerVersions) {
    const std::pair<QByteArray, bool> cases[] = {
        {versionFile("2.3.15"), true},
        {versionFile("3.0.0 is out", "Devel"), true},
        {versionFile("2.3.14", "Release", "1"), true},
        {versionFile("2.3.14"), false},
        {versionFile("2.3.14", "RC", "5"), false},
        {versionFile("2.3.14", "Snapshot", "5"), false},
        {versionFile("2.3.13", "Release", "5"), false},
        {versionFile("2.3.15-beta"), false},
        {versionFile("2.4"), false},
        {versionFile("2.3.15.1"), false},
        {versionFile("3.0.0").replace("File version: 1", "File version: 0"), false},
        {versionFile("3.0.0").replace("\nSoftware", "\n Software"), false},
    };
    for (const auto& [file, isNewer] : cases) EXPECT_EQ(updateNotice(file, "page").has_value(), isNewer) << file.data();
}

class UpdateCheck : public EngineTest {
protected:
    /// What the check prints against a server that sends `response` and then, every 10 ms, `drip`.
    std::string checkAgainst(const QByteArray& response, const std::optional<QByteArray>& drip,
                             const DownloadLimits& limits = {}) {
        QTcpServer server;
        // No port is given, so the system picks a free one, which is passed on to the check below.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [&, socket] {
                request = socket->readAll().toStdString();
                socket->write(response);
                // Without a drip the server hangs up, which marks the end of a reply that states
                // no length. With one the connection stays open, and an empty drip means plain
                // silence.
                if (!drip) return socket->disconnectFromHost();
                // Belongs to the socket, so it stops when the socket is destroyed.
                auto* timer = new QTimer(socket);
                timer->callOnTimeout([&, socket] { socket->write(*drip); });
                timer->start(10ms);
            });
        });
        testing::internal::CaptureStdout();
        checkForUpdates(QString("127.0.0.1:%1").arg(server.serverPort()), "http://example.org", limits);
        return testing::internal::GetCapturedStdout();
    }

    std::string request;
};

TEST_F(UpdateCheck, ShowsTheEscapedTextsOfTheServersFile) {
    // The version and the status come from the server and end up in markup, so their angle
    // brackets must arrive escaped.
    EXPECT_THAT(checkAgainst("HTTP/1.0 200 OK\r\n\r\n" + versionFile("3.0.<i>", "<b>"), {}),
                AllOf(StartsWith("INFO: New version:<p>Updates for Ombrix are now available for download.</p>"),
                      HasSubstr("<p>The latest version of Ombrix is version 3.0.&lt;i&gt; - &lt;b&gt;.</p>"),
                      HasSubstr("<a href=\"http://example.org\">")));
    EXPECT_THAT(request, StartsWith("GET /LATEST_VERSION.txt "));
}

TEST_F(UpdateCheck, EndsQuietlyOnAnErrorASilenceATrickleOrAFlood) {
    const QByteArray newer = "HTTP/1.0 200 OK\r\n\r\n" + versionFile("3.0.0");
    // The body offers a newer version, but the error status rules it out.
    EXPECT_EQ(checkAgainst("HTTP/1.0 404 Gone\r\n\r\n" + versionFile("3.0.0"), {}), "");
    // The first limit bounds a silence and the second the whole download. Nothing follows the
    // reply here, so 100 ms of silence end it.
    EXPECT_EQ(checkAgainst(newer, "", {100ms, 1h}), "");
    // A byte every 10 ms keeps the silence short, so the overall limit of 200 ms has to stop it.
    EXPECT_EQ(checkAgainst(newer, "#", {1h, 200ms}), "");
    // With both limits at an hour, it is the amount of data received that must end the download.
    EXPECT_EQ(checkAgainst(newer, QByteArray(50000, '#'), {1h, 1h}), "");
}

}  // namespace
}  // namespace Ombrix::Test
