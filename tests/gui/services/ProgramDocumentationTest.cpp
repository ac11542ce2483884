/*
 * Starts the real program with a chosen web server port and talks plain HTTP to it through a
 * socket. The port is found first and written to the settings, the program is launched after that,
 * and the requests begin once its window is there. Nearly the whole test runs over one connection,
 * which exchange() makes possible by reading exactly one response at a time. The last part tries
 * the machine's other addresses, where no connection may succeed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkInterface>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <regex>
#include <string>

#include "tests/gui/services/TestApplication.h"
#include "tests/gui/support/ProgramRun.h"

namespace Ombrix::Test {
namespace {

/// One response read off a connection to another process; empty when none came.
std::string exchange(QTcpSocket& socket, const std::string& path) {
    // Sent exactly as given, so a path with ".." reaches the server unshortened. Nothing asks for
    // the connection to be closed, so it stays open for the next request.
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    socket.write(request.data(), qint64(request.size()));
    std::string reply;
    for (int attempts = 0; attempts < 100; ++attempts) {
        // A wait that times out on a live connection is tried again, up to 100 times 200 ms or
        // about 20 seconds; one that fails on a closed connection ends the reading. What has come
        // so far is returned in both cases.
        if (!socket.waitForReadyRead(200) && socket.state() != QAbstractSocket::ConnectedState) break;
        reply += socket.readAll().toStdString();
        const size_t end = reply.find("\r\n\r\n");
        const size_t length = reply.find("Content-Length: ");
        if (end == std::string::npos || length == std::string::npos) continue;
        // The body starts 4 characters after `end`, past the blank line, and 16 is the length of
        // "Content-Length: ". With the headers ending at 100 and a length of 250, the response is
        // complete at 354 bytes.
        if (reply.size() >= end + 4 + std::stoul(reply.substr(length + 16))) break;
    }
    return reply;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ProgramDocumentation, TheRunningProgramServesItsTreeAndLivePagesOnTheLoopbackAddress) {
    application();
    // A free port below the system's range of ephemeral ports: one handed out by the system could be taken by
    // another test's outgoing connection between this probe and the program's own listen.
    quint16 port = 0;
    // Starting from the process id keeps tests that run side by side apart: process 43210 begins
    // at 23210. The highest port that can be tried is 31998.
    const int first = 20000 + int(QCoreApplication::applicationPid() % 10000);
    for (int candidate = first; !port && candidate < first + 2000; ++candidate) {
        QTcpServer probe;
        // The probe is destroyed at the end of each round, which frees the port again for the
        // program to take.
        if (probe.listen(QHostAddress(QHostAddress::LocalHost), quint16(candidate))) port = probe.serverPort();
    }
    ASSERT_NE(port, 0);
    {
        // The block ends before the program starts, because destroying the QSettings object writes
        // the values out for the other process to read.
        QSettings store("Velka", "Ombrix");
        store.setValue("checkForUpdates", false);
        store.setValue("webserverPort", port);
    }
    ProgramRun run({});
    ASSERT_NE(run.waitForWindow({}), 0u);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    ASSERT_TRUE(socket.waitForConnected(5000));
    const std::string header = "<div id=\"header\">";
    const std::string index = exchange(socket, "/");
    EXPECT_TRUE(contains(index, "HTTP/1.1 200 OK\r\n")) << index.substr(0, 300);
    EXPECT_TRUE(contains(index, "Connection: keep-alive\r\n"));
    EXPECT_TRUE(contains(index, header)) << "the tree beside the program, with the common header";
    EXPECT_TRUE(contains(index, "<a href=\"/_group.html\">Reference Guide</a>")) << "its menu, links made absolute";
    const std::string dot = exchange(socket, "/_plugin.html?id=velkafx.built-in.Dot");
    EXPECT_TRUE(contains(dot, "HTTP/1.1 200 OK\r\n")) << "a second request on the same connection";
    EXPECT_TRUE(contains(dot, header));
    EXPECT_FALSE(contains(dot, "Plugin not found")) << dot.substr(0, 2000);
    const std::string groups = exchange(socket, "/_group.html");
    EXPECT_TRUE(contains(groups, "/_group.html?id=Other"));
    const std::string preferences = exchange(socket, "/_prefsLive.html");
    EXPECT_TRUE(contains(preferences, "HTTP/1.1 200 OK\r\n"));
    // A path that climbs out of the served tree must be refused, yet the connection has to
    // survive, as the requests below use it again.
    EXPECT_TRUE(contains(exchange(socket, "/../../bin/Ombrix"), "HTTP/1.1 404 Not Found\r\n"));

    // Every page is laid out: it links a style sheet, and each one that it links is served.
    const std::regex stylesheet("<link rel=\"stylesheet\" href=\"([^\"]+)\"");
    for (const char* page : {"/", "/_plugin.html?id=velkafx.built-in.Dot", "/_group.html", "/_group.html?id=Other",
                             "/_prefsLive.html", "/missing.html"}) {
        const std::string reply = exchange(socket, page);
        int linked = 0;
        // The iterator points into `reply`, which therefore has to be a named string that lives
        // through the loop.
        for (auto link = std::sregex_iterator(reply.begin(), reply.end(), stylesheet); link != std::sregex_iterator();
             ++link, ++linked) {
            const std::string href = (*link)[1];
            // The pages requested here all lie at the root, so a relative "a.css" becomes
            // "/a.css". The pattern asks for at least one character, so front() has something to
            // read.
            const std::string path = href.front() == '/' ? href : "/" + href;
            const std::string css = Ombrix::Test::exchange(socket, path);  // not std::exchange, which a string argument brings
            EXPECT_TRUE(contains(css, "HTTP/1.1 200 OK\r\n")) << page << " links " << href;
        }
        // A page without any link would skip the loop and pass unnoticed, so the links are
        // counted. This holds for the error page too.
        EXPECT_GT(linked, 0) << page;
    }

    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback()) continue;
        QTcpSocket outside;
        outside.connectToHost(address, port);
        // A refusal and a second without an answer both count as not reachable.
        EXPECT_FALSE(outside.waitForConnected(1000)) << address.toString().toStdString();
    }
}

}  // namespace
}  // namespace Ombrix::Test
