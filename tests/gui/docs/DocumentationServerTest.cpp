/*
 * Checks the documentation web server from the outside, by raw HTTP over loopback sockets. A small
 * client sends hand-made requests and cuts the answers out of the byte stream, keeping leftover
 * bytes for the next read, so an answer framed wrongly spoils the one after it. One fixture starts
 * the engine and serves a temporary tree, for tests of pages, redirects, host checks, plug-in
 * listings and search. The other drives the HTTP layer by itself through a replaceable handler,
 * for tests of connection reuse, headers and object lifetimes. Server and client share one thread,
 * so a test that expects something to arrive or be released has to let the event loop run first.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkInterface>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <deque>
#include <set>
#include <vector>
#include <map>
#include <memory>

#include "engine/app/AppManager.h"
#include "engine/app/Version.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/group/NodeGroup.h"
#include "gui/docs/DocumentationManager.h"
#include "gui/docs/HttpServer.h"
#include "tests/gui/support/WaitClock.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

/// A response as an HTTP/1.1 client reads it off the socket.
struct Reply {
    // Stays 0 when no whole answer came in time, and is -1 when the bytes at hand do not start an
    // answer, so a check for a real status fails in both cases.
    int status = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    // The name must be given in lower case, as the keys are stored. An absent header reads as an
    // empty string, which lets the tables below expect "" as the location of a page that does not
    // redirect.
    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

/// A client on its own connection to the loopback address. The server runs on this thread, so waiting spins the
/// event loop.
class Client {
public:
    // Returns once the connection is made or refused, or after 3 seconds. A failure is not
    // reported here: callers ask connected(), and the loopback test relies on that to see a
    // refusal.
    explicit Client(int port, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost)) {
        bool refused = false;
        // Without this flag a refused connection would use up the whole waiting time, since the
        // socket would never reach the connected state.
        QObject::connect(&_socket, &QAbstractSocket::errorOccurred, [&refused] { refused = true; });
        _socket.connectToHost(address, quint16(port));
        waitFor([&] { return refused || _socket.state() == QAbstractSocket::ConnectedState; }, 3000);
        // The slot writes to a local of this constructor. Qt also emits errorOccurred when the
        // peer closes the connection later, so the slot has to go before the local does.
        QObject::disconnect(&_socket, &QAbstractSocket::errorOccurred, nullptr, nullptr);
    }

    bool connected() const { return _socket.state() == QAbstractSocket::ConnectedState; }

    Reply get(const std::string& path, const std::string& version = "HTTP/1.1") {
        return send("GET " + path + " " + version + "\r\nHost: 127.0.0.1\r\n\r\n");
    }

    /// Sends the bytes (in pieces split at "|" when `pieces`), then reads one response.
    Reply send(const std::string& request, bool pieces = false) {
        // A copy, because the loop below eats it from the front, one piece at a time.
        std::string rest = request;
        if (!pieces) {
            _socket.write(rest.data(), qint64(rest.size()));
        } else {
            // Each turn sends what precedes the next bar and erases it with the bar, which is
            // itself never sent. "X-Spl|it: val|ue" goes out as "X-Spl", "it: val" and, after the
            // loop, "ue".
            for (size_t bar; (bar = rest.find('|')) != std::string::npos; rest.erase(0, bar + 1)) {
                _socket.write(rest.data(), qint64(bar));
                _socket.flush();
                // Gives the server, on this same thread, time to read the piece by itself. Without
                // the pause, pieces could join into one read and the split would test nothing.
                spin(60);
            }
            _socket.write(rest.data(), qint64(rest.size()));
        }
        return read();
    }

    // Sends without waiting for an answer, for a request that is left unfinished or whose answer
    // is read in a special way.
    void write(const std::string& bytes) {
        _socket.write(bytes.data(), qint64(bytes.size()));
        _socket.flush();
    }

    // After 5 seconds without a whole answer the reply comes back as it was made, with status 0,
    // so a silent server gives a failed expectation rather than a hang.
    Reply read(bool bodiless = false) {
        Reply reply;
        waitFor([&] { return parse(&reply, bodiless); }, 5000);
        return reply;
    }

    /// A HEAD request: its answer is a head, with no body whatever its length says.
    Reply head(const std::string& path) {
        write("HEAD " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        return read(/*bodiless=*/true);
    }

    /// What came after the responses read so far.
    std::string unread() {
        // Does not run the event loop and does not consume anything. Call it after a wait, such as
        // waitForClose(), so that late bytes have had the chance to arrive.
        _buffer += _socket.readAll().toStdString();
        return _buffer;
    }

    /// Whether the server closed the connection within the time.
    bool waitForClose(int ms = 3000) {
        // Serves both ways: a test that expects a close returns as soon as it happens, while one
        // that expects the connection to stay passes a short time and spends all of it.
        return waitFor([&] { return _socket.state() == QAbstractSocket::UnconnectedState; }, ms);
    }

    // Runs the event loop for the full time, with no condition to end it early.
    static void spin(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    template <typename Done>
    static bool waitFor(Done done, int ms) {
        const WaitClock clock;
        // The condition is tested before the clock, so something that arrives in the last pass
        // still counts. It runs again and again until it is true and then no more, which parse()
        // needs, since its success takes the answer out of the buffer.
        while (!done()) {
            if (clock.elapsedMs() > ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

private:
    // Tries to take one answer off the front of the buffer. False means that bytes are still
    // missing: the buffer then keeps all of them and the next call starts again from the status
    // line. Bytes behind a complete answer stay for the next read, which is how two answers that
    // arrive together are told apart.
    bool parse(Reply* reply, bool bodiless) {
        _buffer += _socket.readAll().toStdString();
        const size_t end = _buffer.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        // This catches a body longer than its announced length, or a body sent after a HEAD. The
        // buffer is left alone, so later reads on this client report -1 as well.
        if (_buffer.compare(0, 5, "HTTP/") != 0) {
            reply->status = -1;  // not the start of an answer: what is left of an earlier one
            reply->body = _buffer;
            return true;
        }
        // Filled apart from the caller's reply, which is assigned only when the answer is whole,
        // so an attempt that breaks off half way leaves no partial status or headers behind.
        Reply parsed;
        const std::string head = _buffer.substr(0, end);
        // "HTTP/1.1 " takes nine characters, so in "HTTP/1.1 404 Not Found" the three from index 9
        // are "404".
        parsed.status = std::stoi(head.substr(9, 3));
        // `at` stands on the line break before a header. The head was cut before its blank line,
        // so the last header has no break after it: `next` is then npos, the line runs to the end
        // of the head and the loop stops.
        for (size_t at = head.find("\r\n"); at != std::string::npos;) {
            const size_t next = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
            const size_t colon = line.find(": ");
            std::string name = line.substr(0, colon);
            for (char& c : name) c = char(std::tolower(c));
            parsed.headers[name] = line.substr(colon + 2);
            at = next;
        }
        const std::string length = parsed.header("content-length");
        const std::string body = _buffer.substr(end + 4);
        if (bodiless) {
            // Whatever follows the head stays in the buffer, although the head may announce a
            // length. A body sent by mistake therefore shows up in unread() or spoils the next
            // read.
            _buffer = body;
        } else if (length.empty()) {
            // Without a length, such an answer is returned only after the server has closed, so
            // receiving it before the timeout already shows that the connection ended.
            if (_socket.state() != QAbstractSocket::UnconnectedState) return false;  // the body ends with the line
            parsed.body = body;
            _buffer.clear();
        } else {
            // With a length of 2 and "okHTTP/1.1 200..." behind the head, "ok" is the body and the
            // rest begins the next answer.
            const size_t size = std::stoul(length);
            if (body.size() < size) return false;
            parsed.body = body.substr(0, size);
            _buffer = body.substr(size);
        }
        *reply = parsed;
        return true;
    }

    QTcpSocket _socket;
    // Bytes received but not yet handed out as an answer. It belongs to the connection and carries
    // over from one read to the next.
    std::string _buffer;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The title is a placeholder that must be gone from the page as served. The link is relative,
// while the test of "/" looks for one that starts at the root.
constexpr char kIndex[] = R"(<html><head><title>OMBRIX_DOCUMENTATION</title></head><body>
<div class="toctree-wrapper compound">
<ul>
<li class="toctree-l1"><a href="_group.html">Reference Guide</a></li>
</ul>
</div>
</body></html>
)";

/// The documentation server of a running engine, serving a tree of the test's own.
class DocumentationServerTest : public EngineTest {
protected:
    // The engine starts first, since tests register plug-ins through it, and the tree is filled
    // before the server opens.
    void SetUp() override {
        EngineTest::SetUp();
        _tree.write("html/index.html", kIndex);
        _tree.write("html/_static/style.css", "#header { color: red; }\n");
        // Empty on purpose: the file exists, yet its address is expected to answer 404 like a
        // missing page. The PDF below is expected to do the same, although it has content.
        _tree.write("html/empty.html", "");
        _tree.write("html/manual.pdf", "%PDF-1.4\n");
        _tree.write("html/sub/page.html", "<html><body>Sub page</body></html>");
        // The space and the percent sign have to be escaped in an address, so this page is found
        // only if the path is decoded: "%20" to a space and "%25" to "%".
        _tree.write("html/sub/two words 100%.html", "<html><body>Two words</body></html>");
        // These lie beside the html folder, one level above the served root, exactly where a path
        // with enough ".." steps would arrive.
        _tree.write("outside.html", "<html><body>Not in the tree</body></html>");
        _tree.write("outside/secret.txt", "Not in the tree either");
        // Links inside the tree that lead out of it, to a file and to a folder.
        QFile::link(QString::fromStdString(_tree.file("outside.html")), root() + "linked.html");
        QFile::link(QString::fromStdString(_tree.file("outside")), root() + "linkedFolder");
        // A link whose target is inside the tree, as a contrast to the two above: this one is
        // expected to be served.
        QFile::link(root() + "sub/page.html", root() + "sub/alias.html");
        _docs = std::make_unique<DocumentationManager>(nullptr, root());
        // Port 0 leaves the choice of a free port to the system, so tests do not collide with a
        // running program. The port has to be read back from the manager.
        _docs->startServer(0);
        ASSERT_NE(_docs->serverPort(), 0);
    }
    void TearDown() override {
        // The manager goes while the engine still runs. Left to the destructor of the fixture, it
        // would outlive the engine it serves pages about.
        _docs.reset();
        EngineTest::TearDown();
    }

    // Ends with a slash, and callers append file names straight to it.
    QString root() const { return QString::fromStdString(_tree.path()) + "/html/"; }
    int port() const { return _docs->serverPort(); }

    TempDir _tree;
    std::unique_ptr<DocumentationManager> _docs;
};

const std::string kTitle = std::string("Ombrix ") + kVersionString + " documentation";
// The opening of the common header, used only to tell whether a body carries it: pages must, and
// the style sheet must not.
const std::string kHeader = "<div id=\"header\"><a href=\"/\"><div id=\"logo\"></div></a>";

TEST_F(DocumentationServerTest, AnswersEachPageWithItsStatusTypeAndTheCommonHeader) {
    struct Case {
        const char* path;
        int status;
        const char* type;
        const char* part;  // a text that the body holds
        bool header;       // the body carries the common header
    };
    const std::string html = "text/html; charset=utf-8";
    // An unknown group is a 404, while an unknown plug-in is a 200 with a message. When an id is
    // given twice, the later one is answered. The paths that leave the tree, by dots, by escaped
    // dots, by a file prefix or through a link, expect the same page as a plain missing file.
    const Case cases[] = {
        {"/", 200, "text/html; charset=utf-8", "href=\"/_group.html\"", true},
        {"/_group.html", 200, "text/html; charset=utf-8", "<a href='/_group.html?id=Image'>Image nodes</a>", true},
        {"/_group.html", 200, "text/html; charset=utf-8", "<a href=\"/_prefs.html\">Ombrix preferences</a>", true},
        {"/_group.html?id=Other", 200, "text/html; charset=utf-8", "/_plugin.html?id=velkafx.built-in.Dot'>", true},
        {"/_groupOther.html", 200, "text/html; charset=utf-8", "/_plugin.html?id=velkafx.built-in.Dot'>", true},
        {"/_group.html?id=NoSuchGroup", 404, "text/html; charset=utf-8", "Page not found", true},
        {"/_plugin.html?id=velkafx.built-in.Dot", 200, "text/html; charset=utf-8", "Dot", true},
        {"/_plugin.html?id=no.such.plugin", 200, "text/html; charset=utf-8", "Plugin not found", true},
        {"/_plugin.html?id=", 200, "text/html; charset=utf-8", "Plugin not found", true},
        {"/_plugin.html?id=no.such&id=velkafx.built-in.Dot", 200, "text/html; charset=utf-8", "Dot", true},
        {"/_prefsLive.html", 200, "text/html; charset=utf-8", "webserverPort", true},
        {"/sub/page.html", 200, "text/html; charset=utf-8", "Sub page", true},
        {"/sub/two%20words%20100%25.html", 200, "text/html; charset=utf-8", "Two words", true},
        {"/_static/style.css", 200, "text/css; charset=utf-8", "#header { color: red; }", false},
        {"/missing.png", 404, "text/html; charset=utf-8", "Page not found", true},
        {"/empty.html", 404, "text/html; charset=utf-8", "Page not found", true},
        {"/manual.pdf", 404, "text/html; charset=utf-8", "Page not found", true},
        {"/../outside.html", 404, "text/html; charset=utf-8", "Page not found", true},
        {"/sub/../../outside.html", 404, "text/html; charset=utf-8", "Page not found", true},
        {"/sub/%2e%2e/%2e%2e/outside.html", 404, "text/html; charset=utf-8", "Page not found", true},
        {"/LOCAL_FILE//etc/hostname.txt", 404, "text/html; charset=utf-8", "Page not found", true},
        {"/linked.html", 404, "text/html; charset=utf-8", "Page not found", true},
        {"/linkedFolder/secret.txt", 404, "text/html; charset=utf-8", "Page not found", true},
        {"/sub/alias.html", 200, "text/html; charset=utf-8", "Sub page", true},
    };
    // One connection serves the whole table, so an answer with a wrong length would also break the
    // row after it.
    Client client(port());
    ASSERT_TRUE(client.connected());
    for (const Case& c : cases) {
        const Reply reply = client.get(c.path);
        EXPECT_EQ(reply.status, c.status) << c.path;
        EXPECT_EQ(reply.header("content-type"), c.type) << c.path;
        // The client has already cut the body to the announced length, so what this adds is that
        // the header is there at all: when it is missing, "" is compared with a number.
        EXPECT_EQ(reply.header("content-length"), std::to_string(reply.body.size())) << c.path;
        EXPECT_EQ(reply.header("connection"), "keep-alive") << c.path;
        EXPECT_TRUE(contains(reply.body, c.part)) << c.path << "\n" << reply.body.substr(0, 2000);
        EXPECT_EQ(contains(reply.body, kHeader), c.header) << c.path;
        EXPECT_FALSE(contains(reply.body, "OMBRIX_DOCUMENTATION")) << c.path;
    }
    const std::string index = client.get("/").body;
    EXPECT_TRUE(contains(index, "<title>" + kTitle + "</title>"));
    // "<div" without its closing bracket counts the tags that have attributes too.
    const auto count = [&index](const std::string& part) {
        int n = 0;
        for (size_t at = index.find(part); at != std::string::npos; at = index.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("<div"), count("</div>")) << "the header and its menu close what they open\n" << index;
    EXPECT_FALSE(client.waitForClose(200)) << "every answer had a length, so the connection stays";
}

TEST_F(DocumentationServerTest, AnswersHeadWithTheHeadOfGetAndNoBody) {
    const struct {
        const char* path;
        int status;
        const char* part;
    } cases[] = {{"/sub/page.html", 200, "Sub page"},
                 {"/_static/style.css", 200, "color: red"},
                 {"/_plugin.html?id=velkafx.built-in.Dot", 200, "Dot"},
                 {"/missing.html", 404, "Page not found"}};
    // A HEAD then a GET of each page on one connection: the GET's answer must come whole after the head.
    Client client(port());
    ASSERT_TRUE(client.connected());
    for (const auto& c : cases) {
        const Reply head = client.head(c.path);
        // If the server sent a body after the HEAD, that body would be at the front of the buffer
        // here, and this reply would get status -1 instead of the page.
        const Reply get = client.get(c.path);
        EXPECT_EQ(head.status, c.status) << c.path;
        EXPECT_EQ(get.status, c.status) << c.path << "\n" << get.body.substr(0, 300);
        EXPECT_TRUE(contains(get.body, c.part)) << c.path;
        EXPECT_EQ(head.header("content-length"), std::to_string(get.body.size())) << c.path;
        EXPECT_EQ(head.header("content-type"), get.header("content-type")) << c.path;
        EXPECT_EQ(head.header("connection"), "keep-alive") << c.path;
    }
    EXPECT_FALSE(client.waitForClose(200));
    // The wait just above let the event loop run for 200 ms, so stray bytes would have reached the
    // socket by now.
    EXPECT_EQ(client.unread(), "");

    // A redirect has no length, so its connection closes: still without the body.
    Client moved(port());
    // Read as a bare head, this returns without waiting for the connection to end. The close and
    // the missing body are then checked one after the other.
    const Reply redirect = moved.head("/_prefs.html");
    EXPECT_EQ(redirect.status, 301);
    EXPECT_EQ(redirect.header("location"), "/_prefsLive.html");
    EXPECT_TRUE(moved.waitForClose());
    EXPECT_EQ(moved.unread(), "");
}

TEST_F(DocumentationServerTest, PairsPrebuiltAndGeneratedPagesByRedirects) {
    // Written while the server is already running: the redirects below hold only if the prebuilt
    // pages are looked up when the request comes, not once at the start.
    _tree.write("html/plugins/velkafx.built-in.Dot.html", "<html><body>Prebuilt Dot</body></html>");
    _tree.write("html/plugins/velkafx.built-in.Read.html", "<html><body>Prebuilt Read</body></html>");
    _tree.write("html/plugins/vendor.50% grey.html", "<html><body>Prebuilt grey</body></html>");
    // Registered but without a prebuilt page, the reverse of "vendor.50% grey", which has a page
    // but is not registered here. Between them they cover both directions of the redirect with an
    // identifier that needs escaping.
    PluginDescription mix;
    mix.id = "vendor.50% mix";
    mix.label = "Half Mix";
    mix.grouping = QStringList{"Merge"};
    mix.buildEffect = &NodeGroup::BuildEffect;
    ASSERT_TRUE(appPTR->registerPlugin(mix));
    struct Case {
        const char* path;
        int status;
        const char* location;
        const char* part;
    };
    // The rule in the rows: a live address moves to the prebuilt page if there is one, and a
    // prebuilt address without a file moves to the live page. Read and Write are the exceptions,
    // the latter ending in a 404 instead of a redirect.
    const Case cases[] = {
        {"/_plugin.html?id=velkafx.built-in.Dot", 301, "/plugins/velkafx.built-in.Dot.html",
         "<A HREF=\"/plugins/velkafx.built-in.Dot.html/\">here</A>"},
        {"/plugins/velkafx.built-in.Dot.html", 200, "", "Prebuilt Dot"},
        {"/plugins/velkafx.built-in.BackDrop.html", 301, "/_plugin.html?id=velkafx.built-in.BackDrop", "301 Moved"},
        {"/_prefs.html", 301, "/_prefsLive.html", "301 Moved"},
        // The Read node's page is always the live one, and its prebuilt form never redirects.
        {"/_plugin.html?id=velkafx.built-in.Read", 200, "", "<div id=\"header\">"},
        {"/plugins/velkafx.built-in.Read.html", 200, "", "Prebuilt Read"},
        {"/plugins/velkafx.built-in.Write.html", 404, "", "Page not found"},
        // An identifier that the address escapes leads to the same identifier on the other side.
        {"/_plugin.html?id=vendor.50%25%20grey", 301, "/plugins/vendor.50%25%20grey.html", "301 Moved"},
        {"/plugins/vendor.50%25%20grey.html", 200, "", "Prebuilt grey"},
        {"/plugins/vendor.50%25%20mix.html", 301, "/_plugin.html?id=vendor.50%25%20mix", "301 Moved"},
    };
    for (const Case& c : cases) {
        // A fresh connection for each row, because a redirect ends the one it came on.
        Client client(port());
        const Reply reply = client.get(c.path);
        EXPECT_EQ(reply.status, c.status) << c.path;
        EXPECT_EQ(reply.header("location"), c.location) << c.path;
        EXPECT_TRUE(contains(reply.body, c.part)) << c.path << "\n" << reply.body.substr(0, 500);
        if (c.status == 301) {
            EXPECT_TRUE(client.waitForClose()) << c.path << ": a redirect has no length";
        }
    }
    EXPECT_FALSE(contains(Client(port()).get("/_plugin.html?id=velkafx.built-in.Read").body, "Prebuilt"));
    // Follows by hand the redirect expected in the last row, to show that the escaped identifier
    // is found again on the live side.
    const Reply generated = Client(port()).get("/_plugin.html?id=vendor.50%25%20mix");
    EXPECT_EQ(generated.status, 200);
    EXPECT_TRUE(contains(generated.body, "Half Mix")) << generated.body.substr(0, 2000);
}

/// A page of another site whose name is made to resolve to this machine must not read the documentation's answers.
TEST_F(DocumentationServerTest, AnswersOnlyRequestsThatNameThisServer) {
    const std::string own = std::to_string(port());
    // Just a number that differs from the server's own port. Nothing connects to it.
    const std::string other = std::to_string(port() + 1);
    const struct {
        std::string host;  // the "Host" line, or none when empty
        int status;
    } cases[] = {
        {"Host: 127.0.0.1:" + own, 200},
        {"Host: localhost:" + own, 200},
        {"Host: LocalHost:" + own, 200},
        {"Host: 127.0.0.1", 200},
        {"", 200},
        {"Host: attacker.example:" + own, 403},
        {"Host: 127.0.0.1.attacker.example:" + own, 403},
        {"Host: localhost.attacker.example", 403},
        {"Host: 127.0.0.1:" + other, 403},
        {"Host: 127.0.0.1@attacker.example:" + own, 403},
        {"Host: ", 403},
    };
    for (const auto& c : cases) {
        Client client(port());
        // An empty entry leaves the line out altogether, while "Host: " sends it with an empty
        // value. The first is served and the second is refused.
        const std::string line = c.host.empty() ? "" : c.host + "\r\n";
        // Written out in full, because get() adds a "Host" line of its own.
        const Reply reply = client.send("GET /_prefsLive.html HTTP/1.1\r\n" + line + "\r\n");
        EXPECT_EQ(reply.status, c.status) << c.host;
        // Checks the body as well as the status, so a refusal that still carried the page would
        // fail.
        EXPECT_EQ(contains(reply.body, "webserverPort"), c.status == 200) << c.host;
    }
    // A target in absolute form is the page it names, on this server only, whatever the "Host" line says.
    const std::string base = "http://127.0.0.1:" + own;
    const struct {
        std::string target;
        int status;
    } targets[] = {
        {base + "/_prefsLive.html", 200},
        {"http://localhost:" + own + "/_prefsLive.html?x=1", 200},
        {"http://attacker.example:" + own + "/_prefsLive.html", 403},
        {"http://127.0.0.1:" + other + "/_prefsLive.html", 403},
        {"http://user@127.0.0.1:" + own + "/_prefsLive.html", 403},
    };
    for (const auto& t : targets) {
        Client client(port());
        // The "Host" line is a valid one in every row, so the outcome depends on the target alone.
        const Reply reply = client.send("GET " + t.target + " HTTP/1.1\r\nHost: 127.0.0.1:" + own + "\r\n\r\n");
        EXPECT_EQ(reply.status, t.status) << t.target;
        EXPECT_EQ(contains(reply.body, "webserverPort"), t.status == 200) << t.target;
    }
    // There is no "Host" line here: the absolute target has to do by itself and give the very page
    // that "/" gives.
    const Reply index = Client(port()).send("GET " + base + "/ HTTP/1.1\r\n\r\n");
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.body, Client(port()).get("/").body);
    // A connection accepted before the server stopped listening is still served under the server's name.
    Client open(port());
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + own + "\r\n\r\n";
    EXPECT_EQ(open.send(request).status, 200);
    // After this the manager reports port 0, yet the "Host" line of the open connection still
    // names the earlier port. Comparing it with the current port would refuse the second request.
    _docs->stopServer();
    EXPECT_EQ(open.send(request).status, 200);
}

/// Labels and groups come from the plug-ins, which any vendor writes: they show as text, and their links lead to
/// their pages whatever characters they hold (a group page is found under its link).
TEST_F(DocumentationServerTest, PlugInTextsShowAsTextAndTheirLinksCarryThemWhole) {
    // The texts hold the characters that matter: an apostrophe and an ampersand in the identifier,
    // and angle brackets and ampersands in the label and the group.
    PluginDescription description;
    description.id = "vendor.keyer'pro&co";
    description.label = "Keyer <b>Pro</b> & Co";
    description.grouping = QStringList{"R&D <Lab>"};
    description.buildEffect = &NodeGroup::BuildEffect;
    ASSERT_TRUE(appPTR->registerPlugin(description));
    const std::string group = "/_group.html?id=R%26D%20%3CLab%3E";
    // "%27" stands for the apostrophe. The links of the lists are written in single quotes, so a
    // bare apostrophe would end the attribute early, and a bare "&" would end the id in the query.
    const std::string plugin = "/_plugin.html?id=vendor.keyer%27pro%26co";
    struct Case {
        const char* path;
        std::string shown;  // the text as the page holds it
        std::string link;   // a link that the page holds
    };
    // The same label is looked for in the group page, the index and the search, since each of them
    // has to escape it.
    const Case cases[] = {
        {"/_group.html", "R&amp;D &lt;Lab&gt; nodes", group},
        {group.c_str(), "<title>R&amp;D &lt;Lab&gt; nodes - ", plugin},
        {group.c_str(), ">Keyer &lt;b&gt;Pro&lt;/b&gt; &amp; Co</a>", plugin},
        {"/genindex.html", ">Keyer &lt;b&gt;Pro&lt;/b&gt; &amp; Co</a>", plugin},
        {"/search.html?q=keyer", ">Keyer &lt;b&gt;Pro&lt;/b&gt; &amp; Co</a>", plugin},
    };
    Client client(port());
    for (const Case& c : cases) {
        const Reply reply = client.get(c.path);
        EXPECT_EQ(reply.status, 200) << c.path;
        EXPECT_TRUE(contains(reply.body, c.shown)) << c.path << "\n" << reply.body;
        EXPECT_TRUE(contains(reply.body, "href='" + c.link + "'")) << c.path << "\n" << reply.body;
        EXPECT_FALSE(contains(reply.body, "<b>Pro</b>")) << c.path;
        EXPECT_FALSE(contains(reply.body, "<Lab>")) << c.path;
    }
    // The plug-in's own page, under its link, leads back to its group's page.
    const Reply page = client.get(plugin);
    EXPECT_EQ(page.status, 200);
    EXPECT_FALSE(contains(page.body, "Plugin not found")) << page.body.substr(0, 2000);
    // On this page the link to the group is relative and in double quotes, unlike the links in the
    // lists, hence the separate check.
    EXPECT_TRUE(contains(page.body, "href=\"_group.html?id=R%26D%20%3CLab%3E\"")) << page.body;
    EXPECT_FALSE(contains(page.body, "<Lab>"));
}

/// A group page lists what a user may make, once under its plain label; the index adds the groups of other
/// vendors after its own.
TEST_F(DocumentationServerTest, GroupPagesListTheNodesAUserMakesOnceEachUnderTheirPlainLabels) {
    // Each row stands for one rule of the lists: deprecated, two labels that become the same plain
    // one, a reader kept for internal use, another internal plug-in, and a group of another vendor
    // with and without a subgroup.
    const struct {
        const char* id;
        const char* label;
        QStringList grouping;
        bool deprecated, internal, reader;
    } plugins[] = {
        {"vendor.oldBlur", "Old Blur", {"Filter"}, true, false, false},
        {"vendor.sharpen.a", "Sharpen", {"Filter"}, false, false, false},
        {"vendor.sharpen.b", "SharpenOFX", {"Filter"}, false, false, false},
        {"vendor.rawReader", "Raw Reader", {"Image"}, false, true, true},
        {"vendor.helper", "Helper", {"Image"}, false, true, false},
        {"vendor.zed", "Zed", {"Zeta", "Sub"}, false, false, false},
        {"vendor.zed2", "Zed Two", {"Zeta"}, false, false, false},
    };
    for (const auto& p : plugins) {
        PluginDescription description;
        description.id = p.id;
        description.label = p.label;
        description.grouping = p.grouping;
        description.isDeprecated = p.deprecated;
        description.isReader = p.reader;
        description.buildEffect = &NodeGroup::BuildEffect;
        Plugin* plugin = appPTR->registerPlugin(description);
        ASSERT_TRUE(plugin) << p.id;
        // Set on the registered plug-in, as it is not part of the description used here.
        if (p.internal) plugin->setForInternalUseOnly(true);
    }
    // The closing quote is part of the text, so the link of "vendor.zed" is not found by mistake
    // inside that of "vendor.zed2".
    const auto link = [](const std::string& id) { return "href='/_plugin.html?id=" + id + "'"; };
    Client client(port());
    const std::string filter = client.get("/_group.html?id=Filter").body;
    EXPECT_FALSE(contains(filter, link("vendor.oldBlur"))) << "deprecated";
    // "SharpenOFX" is expected under the plain label "Sharpen", which it shares with the row
    // before it. One entry is left of the two, the one of "vendor.sharpen.b".
    EXPECT_TRUE(contains(filter, link("vendor.sharpen.b") + ">Sharpen</a>")) << filter;
    EXPECT_FALSE(contains(filter, link("vendor.sharpen.a"))) << "one entry a plain label";
    const std::string image = client.get("/_group.html?id=Image").body;
    EXPECT_TRUE(contains(image, link("vendor.rawReader"))) << "a reader, even for internal use";
    EXPECT_FALSE(contains(image, link("vendor.helper")));
    // Uses the other form of a group address, and expects the plug-in of the subgroup on the page
    // of its top group.
    const std::string zeta = client.get("/_groupZeta.html").body;
    EXPECT_TRUE(contains(zeta, link("vendor.zed")) && contains(zeta, link("vendor.zed2"))) << zeta;

    const std::string index = client.get("/_group.html").body;
    const size_t extra = index.find("href='/_group.html?id=Extra'");
    const size_t other = index.find("href='/_group.html?id=Zeta'");
    // Only this position is asserted. If "Extra" were missing, its npos, the largest value, would
    // fail the comparison below anyway.
    ASSERT_NE(other, std::string::npos) << index;
    EXPECT_LT(extra, other) << "the fixed groups come first";
    EXPECT_EQ(index.find("href='/_group.html?id=Zeta'", other + 1), std::string::npos) << "once";
    // A subgroup gets no entry of its own in the index.
    EXPECT_FALSE(contains(index, "id=Sub'"));
}

/// The search page names the query and the count apart, whatever the query holds.
TEST_F(DocumentationServerTest, ASearchResultShowsAQueryHoldingPlaceholdersAsTyped) {
    PluginDescription description;
    description.id = "vendor.mix";
    description.label = "Mix 100%2";
    description.grouping = QStringList{"Merge"};
    description.buildEffect = &NodeGroup::BuildEffect;
    ASSERT_TRUE(appPTR->registerPlugin(description));
    Client client(port());
    // "%25" decodes to "%", so the query is "100%2". Were the query filled into the text first and
    // the count by a second QString::arg(), the "%2" in the query would be replaced too, and it
    // would show as "1001".
    const Reply reply = client.get("/search.html?q=100%252");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(contains(reply.body, "Pages that match \"100%2\": 1.")) << reply.body.substr(0, 3000);
}

TEST_F(DocumentationServerTest, EveryLinkOfTheShippedPagesLeadsToAPage) {
    // The tree that the program ships, served as the program serves it.
    DocumentationManager shipped(nullptr, QStringLiteral(OMBRIX_SHIPPED_DOCS));
    shipped.startServer(0);
    ASSERT_NE(shipped.serverPort(), 0);
    Client client(shipped.serverPort());
    ASSERT_TRUE(client.connected());
    // Matches non-empty values in either kind of quote, so the first character of a captured link
    // can be read without a check.
    const QRegularExpression link(QStringLiteral("(?:href|src|action)=[\"']([^\"']+)[\"']"));
    std::deque<std::string> queue{"/"};
    // An address is marked when it is queued, not when it is fetched, so a page with many links to
    // it is requested once.
    std::set<std::string> seen{"/"};
    std::vector<std::string> broken;
    // The page where each address was first met, kept for the message about a broken link.
    std::map<std::string, std::string> from;
    // Besides running out of links, the walk stops at 600 known addresses, so pages that kept
    // producing new ones could not make it endless.
    while (!queue.empty() && seen.size() < 600) {
        const std::string path = queue.front();
        queue.pop_front();
        // A new connection for each address, since a redirect closes its own.
        Client one(shipped.serverPort());
        const Reply reply = one.get(path);
        // The target of a redirect is queued like any link, so it must lead to a page too.
        if (reply.status == 301) {
            const std::string target = reply.header("location");
            if (seen.insert(target).second) queue.push_back(target), from[target] = path;
            continue;
        }
        if (reply.status != 200) {
            broken.push_back(path + " (" + std::to_string(reply.status) + ") linked from " + from[path]);
            continue;
        }
        // Style sheets and images only have to exist. Links are gathered from HTML alone.
        if (!contains(reply.header("content-type"), "text/html")) continue;
        // The folder that relative links start from, without the query: "/plugins/a.html?x=1"
        // becomes "/plugins/a.html" and then "/plugins/".
        const std::string base = path.substr(0, path.find('?')).substr(0, path.substr(0, path.find('?')).rfind('/') + 1);
        auto found = link.globalMatch(QString::fromStdString(reply.body));
        while (found.hasNext()) {
            std::string target = found.next().captured(1).toStdString();
            if (target.rfind("http:", 0) == 0 || target.rfind("https:", 0) == 0 || target.rfind("mailto:", 0) == 0 ||
                target[0] == '#')
                continue;
            // Drops the anchor, so "page.html#a" and "page.html#b" count as one page. Something
            // always remains, as links that begin with "#" were skipped.
            target = target.substr(0, target.find('#'));
            if (target[0] != '/') target = base + target;
            if (seen.insert(target).second) queue.push_back(target), from[target] = path;
        }
    }
    EXPECT_GT(seen.size(), 10u) << "the pages of the nodes were reached";
    EXPECT_TRUE(seen.count("/genindex.html") && seen.count("/search.html"));
    std::string list;
    // Gathers the failures into one message, so a single run names every broken link it met.
    for (const std::string& each : broken) list += each + "\n";
    EXPECT_TRUE(broken.empty()) << list;

    // The search finds nodes by the words of their names, and shows the query as text only.
    const Reply dot = client.get("/search.html?q=dot&check_keywords=yes&area=default");
    EXPECT_EQ(dot.status, 200);
    EXPECT_TRUE(contains(dot.body, "/_plugin.html?id=velkafx.built-in.Dot'>")) << dot.body.substr(0, 3000);
    EXPECT_FALSE(contains(dot.body, "/_plugin.html?id=velkafx.built-in.BackDrop'>"));
    const Reply preferences = client.get("/search.html?q=Preferences");
    EXPECT_TRUE(contains(preferences.body, "href=\"/_prefs.html\""));
    // The escapes decode to a script element around alert(1). The page must repeat it as text,
    // with its brackets turned into entities.
    const Reply hostile = client.get("/search.html?q=%3Cscript%3Ealert(1)%3C%2Fscript%3E");
    EXPECT_EQ(hostile.status, 200);
    EXPECT_FALSE(contains(hostile.body, "<script>alert")) << hostile.body.substr(0, 3000);
    EXPECT_TRUE(contains(hostile.body, "No page matches \"&lt;script&gt;alert(1)&lt;/script&gt;\"."));
    const Reply index = client.get("/genindex.html");
    EXPECT_TRUE(contains(index.body, "/_plugin.html?id=velkafx.built-in.Dot'>"));
    EXPECT_TRUE(contains(index.body, "href=\"/_prefs.html\""));
}

TEST_F(DocumentationServerTest, AnswersAMalformedRequestWith400AndClosesTheConnection) {
    // Three ways to be malformed: a first line that is no request, a header line without a colon,
    // and a control character in the target.
    for (const char* request :
         {"NOT HTTP AT ALL\r\n\r\n", "GET / HTTP/1.1\r\nBad Header Line\r\n\r\n", "GET /\x01 HTTP/1.1\r\n\r\n"}) {
        Client client(port());
        const Reply reply = client.send(request);
        EXPECT_EQ(reply.status, 400) << request;
        EXPECT_EQ(reply.header("connection"), "close") << request;
        EXPECT_TRUE(client.waitForClose()) << request;
    }
    // Asked on a new connection, since the ones above were closed.
    EXPECT_EQ(Client(port()).get("/").status, 200) << "the server goes on";
}

TEST_F(DocumentationServerTest, ListensOnTheLoopbackAddressOnly) {
    EXPECT_TRUE(Client(port()).connected());
    EXPECT_FALSE(Client(port(), QHostAddress(QHostAddress::LocalHostIPv6)).connected());
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        // Loopback is covered above and the server uses IPv4, so only the other IPv4 addresses of
        // the machine are tried. On a machine without a network the loop checks nothing.
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol) continue;
        EXPECT_FALSE(Client(port(), address).connected()) << address.toString().toStdString();
    }
    EXPECT_EQ(_docs->urlFor("/_plugin.html?id=a").toStdString(),
              "http://127.0.0.1:" + std::to_string(port()) + "/_plugin.html?id=a");
    _docs->stopServer();
    EXPECT_EQ(_docs->serverPort(), 0);
    EXPECT_TRUE(_docs->urlFor("index.html").isEmpty()) << "callers fall back to the online documentation";
}

/// The HTTP layer alone, with a handler that records what it was given.
class HttpLayerTest : public testing::Test {
protected:
    void SetUp() override {
        int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object in a process, so it is made only when no earlier test
        // left one. The sockets need it for their events.
        if (!QCoreApplication::instance()) _app = std::make_unique<QCoreApplication>(argc, argv);
        QObject::connect(&_server, &HttpServer::newRequest, [this](HttpRequest* request, HttpResponse* response) {
            _requests.push_back(request);
            // Copied at once, because the request is deleted after its response is done, while the
            // tests look at the headers later.
            _headers.push_back(request->headers());
            // Read anew for each request, so a test can put another handler in place between two
            // requests.
            if (answer) answer(request, response);
        });
        ASSERT_TRUE(_server.listen(QHostAddress(QHostAddress::LocalHost), 0));
    }

    std::function<void(HttpRequest*, HttpResponse*)> answer = [](HttpRequest*, HttpResponse* response) {
        // The length lets the connection stay open after the answer. It has to match the two
        // characters of the body.
        response->setHeader("Content-Length", "2");
        response->writeHead(200);
        response->end("ok");
    };
    // Declared before the server, so it is destroyed after it.
    std::unique_ptr<QCoreApplication> _app;
    HttpServer _server;
    // These pointers turn null when a request is deleted, which is how the tests see that it was
    // released.
    std::vector<QPointer<HttpRequest>> _requests;
    std::vector<HeaderHash> _headers;
};

TEST_F(HttpLayerTest, KeepsAnHttp11ConnectionWithALengthAndClosesOtherwise) {
    Client client(_server.serverPort());
    const Reply first = client.send("GET /a HTTP/1.1\r\nX-First: 1\r\n\r\n");
    const Reply second = client.send("GET /b HTTP/1.1\r\nX-Second: 2\r\n\r\n");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.header("connection"), "keep-alive");
    EXPECT_EQ(second.body, "ok");
    ASSERT_EQ(_headers.size(), 2u);
    // The names are stored in lower case. An "x-first" here would mean that headers leak from one
    // request to the next on the same connection.
    EXPECT_EQ(_headers[1].keys(), QStringList{"x-second"}) << "the second request has only its own headers";
    EXPECT_TRUE(contains(second.header("date"), " GMT"));

    Client old(_server.serverPort());
    // The answer has a length here too, so it is the protocol version alone that makes the server
    // close.
    EXPECT_EQ(old.get("/", "HTTP/1.0").header("connection"), "close");
    EXPECT_TRUE(old.waitForClose());

    answer = [](HttpRequest*, HttpResponse* response) {
        response->setHeader("Connection", "keep-alive");
        response->writeHead(200);
        response->end("no length");
    };
    Client unsized(_server.serverPort());
    // The read returns a body only if the server closes, whatever the header promises. Otherwise
    // it would time out and leave the reply empty.
    const Reply reply = unsized.get("/");
    EXPECT_EQ(reply.header("connection"), "keep-alive") << "the caller's header is sent as it is";
    EXPECT_EQ(reply.body, "no length") << "and the body ends with the connection";
}

TEST_F(HttpLayerTest, StoresEveryHeaderWholeAndReleasesRequestsAndConnections) {
    // Held by pointer so that the test can end the connection in the middle, with reset().
    auto client = std::make_unique<Client>(_server.serverPort());
    const Reply reply =
        client->send("GET / HTTP/1.1\r\nX-Empty:\r\nX-Spl|it: val|ue\r\nhost: here\r\nHost: there\r\n\r\n",
                     /*pieces=*/true);
    EXPECT_EQ(reply.status, 200);
    ASSERT_EQ(_headers.size(), 1u);
    const HeaderHash& headers = _headers[0];
    EXPECT_TRUE(headers.contains("x-empty"));
    EXPECT_EQ(headers.value("x-empty"), "");
    EXPECT_EQ(headers.value("x-split"), "value");
    EXPECT_EQ(headers.value("host"), "there") << "a repeated name keeps its last value";
    // Three names: "x-empty", "x-split" and the two spellings of "host" folded into one.
    EXPECT_EQ(headers.size(), 3);

    // The request does not have to be gone the moment the answer arrives, so the event loop gets
    // time to finish the deletion.
    Client::waitFor([&] { return _requests[0].isNull(); }, 2000);
    EXPECT_TRUE(_requests[0].isNull()) << "a request goes once its response is done";
    // The request is gone but its connection stays, since the answer had a length.
    EXPECT_EQ(_server.findChildren<HttpConnection*>().size(), 1);
    client.reset();
    Client::waitFor([&] { return _server.findChildren<HttpConnection*>().isEmpty(); }, 2000);
    EXPECT_TRUE(_server.findChildren<HttpConnection*>().isEmpty()) << "a closed connection is released";
}

TEST_F(HttpLayerTest, ARequestThatAsksForAnotherProtocolIsAnsweredInHttpAndTheNextRequestToo) {
    // The server never switches protocols: what follows such a request, in the same read or a later one, is the
    // client's next request.
    for (const char* upgrade : {"Upgrade: websocket\r\nConnection: Upgrade\r\n",
                                "Upgrade: h2c\r\nConnection: Upgrade, HTTP2-Settings\r\nHTTP2-Settings: AAMAAABk\r\n"}) {
        Client client(_server.serverPort());
        // Two requests go out in one write. Only the first answer is taken here, and the second
        // waits in the buffer or on the socket for the next read.
        const Reply first = client.send(std::string("GET /a HTTP/1.1\r\n") + upgrade + "\r\nGET /b HTTP/1.1\r\n\r\n");
        const Reply second = client.read();
        EXPECT_EQ(first.status, 200) << upgrade;
        EXPECT_EQ(second.status, 200) << upgrade;
        EXPECT_EQ(second.body, "ok") << upgrade;
        EXPECT_EQ(client.send("GET /c HTTP/1.1\r\n\r\n").status, 200) << upgrade;
    }
    // Three requests for each of the two protocols: none was lost or handed over twice.
    ASSERT_EQ(_requests.size(), 6u);
}

TEST_F(HttpLayerTest, GivesAnUnansweredRequestItsEndWhenThePeerGoesMidBody) {
    bool ended = false;
    bool successful = true;
    QByteArray body;
    // Nothing is written to the response, so only the loss of the connection can finish it.
    answer = [&](HttpRequest* request, HttpResponse*) {
        // Asks the request to keep its body, which is read back through body() when it ends.
        request->storeBody();
        QObject::connect(request, &HttpRequest::end, [&, request] {
            ended = true;
            successful = request->successful();
            body = request->body();
        });
    };
    {
        Client client(_server.serverPort());
        client.write("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
        // Lets the server read the head and call the handler before the client goes out of scope
        // and closes, with 3 of the 10 announced bytes sent.
        Client::spin(100);
    }
    Client::waitFor([&] { return ended; }, 2000);
    EXPECT_TRUE(ended);
    // The end is signalled for a cut body as well. This flag is what tells it from a complete one,
    // and the bytes that did come are kept.
    EXPECT_FALSE(successful);
    EXPECT_EQ(body, "abc");
    Client::waitFor([&] { return _requests[0].isNull(); }, 2000);
    EXPECT_TRUE(_requests[0].isNull()) << "its response finished with the connection, and the request went with it";
}

TEST_F(HttpLayerTest, ARequestWhoseBodyDoesNotParseKeepsItsOneAnswerAndTheConnectionCloses) {
    // The body breaks off in the same read as the headers, and in a later one.
    for (const bool later : {false, true}) {
        Client client(_server.serverPort());
        // When `later` is set, the bar splits the request after the headers and the bad chunk
        // follows in a second write. Otherwise there is no bar and everything goes out together.
        const Reply reply = client.send(std::string("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") +
                                            (later ? "|" : "") + "not a chunk size\r\n",
                                        /*pieces=*/later);
        // The handler answers as soon as it has the headers, so the client gets its 200 although
        // the body turns out to be bad.
        EXPECT_EQ(reply.status, 200) << later;
        EXPECT_TRUE(client.waitForClose()) << later;
        EXPECT_EQ(client.unread(), "") << "no second answer to the same request";
    }
    Client client(_server.serverPort());
    client.get("/");
    // The contrast to the loop: here the bad request has had no answer of its own yet, so it gets
    // a 400 even though the connection has already served a page.
    EXPECT_EQ(client.send("GET / HTTP/1.1\r\nBad Header Line\r\n\r\n").status, 400)
        << "a next request that does not parse is still told";
}

TEST_F(HttpLayerTest, BeforeTheFirstProjectAPluginPageIsNotFoundRatherThanACrash) {
    // A precondition, not a result: the test means something only while no engine exists in the
    // process, so it depends on the order in which the tests run.
    ASSERT_EQ(appPTR, nullptr) << "runs after the engine tests, with no manager and no project";
    TempDir tree;
    tree.write("index.html", kIndex);
    DocumentationManager docs(nullptr, QString::fromStdString(tree.path()) + "/");
    docs.startServer(0);
    Client client(docs.serverPort());
    const Reply plugin = client.get("/_plugin.html?id=velkafx.built-in.Dot");
    EXPECT_EQ(plugin.status, 200);
    EXPECT_TRUE(contains(plugin.body, "Plugin not found"));
    // The index of groups and the start page must also work without an engine to ask for plug-ins.
    EXPECT_EQ(client.get("/_group.html").status, 200);
    EXPECT_EQ(client.get("/").status, 200);
}

}  // namespace
}  // namespace Ombrix::Test
