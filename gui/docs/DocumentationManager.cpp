/*
 * Serves the HTML documentation over HTTP on the loopback address, partly from a tree of files on
 * disk and partly from pages made per request. startServer() creates the server held in _server
 * and connects its requests to handler(); until then serverPort() gives 0 and urlFor() an empty
 * string. handler() first refuses foreign hosts, then settles by redirect whether the prebuilt or
 * the generated form of a page applies, then makes the page or reads the file, and falls back to a
 * 404 page. The helpers above the class decide which names may reach the disk, and work on paths
 * taken relative to documentationRoot().
 */
#include "gui/docs/DocumentationManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QUrl>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/nodes/io/ReadNode.h"
#include "engine/nodes/io/WriteNode.h"
#include "gui/docs/DocumentationPages.h"
#include "gui/docs/HttpServer.h"

namespace Ombrix {

namespace {

constexpr char kHtmlType[] = "text/html; charset=utf-8";

/// Whether the plug-in's page is always made from the live plug-in, never taken from the tree.
bool alwaysGenerated(const QString& pluginId) {
    // The comparisons are exact on the id's characters, so the caller must pass the id with its
    // escapes already decoded.
    const std::string id = pluginId.toStdString();
    return ReadNode::isBundledReader(id, false) || WriteNode::isBundledWriter(id, false) ||
           pluginId.startsWith(QLatin1String("velkafx.openfx.OCIO")) ||
           pluginId == QLatin1String("velkafx.built-in.Read") || pluginId == QLatin1String("velkafx.built-in.Write");
}

bool climbs(const QString& path) {
    // Backslashes count as separators, so "a\..\b" is caught like "a/../b". Only a whole ".."
    // segment matches: a name such as "a..b" passes.
    const QStringList segments = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return segments.contains(QStringLiteral(".."));
}

/// The file name that a page of the request names: the escapes that its display form keeps ("%25", "%3F" and the
/// like) read as their characters.
QString fileName(const QString& page) {
    return QUrl::fromPercentEncoding(page.toUtf8());
}

/// The file of the tree that `page` names, or empty when it lies outside the tree or is no file.
QString fileInTree(const QString& root, const QString& page) {
    // Decoding comes before the check for "..", so that a separator or dot which arrived escaped
    // is seen as well.
    const QString name = fileName(page);
    if (climbs(name)) return {};
    // The name is appended as it is, so the root must end in a slash.
    const QFileInfo file(root + name);
    // Canonical paths have symbolic links resolved, so a link inside the tree that leads outside
    // fails the prefix test below. Qt gives an empty canonical path for something that does not
    // exist.
    const QString canonicalRoot = QDir(root).canonicalPath();
    const QString canonicalFile = file.canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonicalFile.isEmpty() || !file.isFile()) return {};
    // The added slash keeps a sibling directory out: with the root "/docs/html", the file
    // "/docs/html-old/a.css" would otherwise match.
    if (!canonicalFile.startsWith(canonicalRoot + QLatin1Char('/'))) return {};
    return canonicalFile;
}

// Icons may lie anywhere on disk, so the tree check cannot apply to them; instead the path must
// equal the icon path of some loaded plug-in version. Plug-in paths are compared with forward
// slashes, so the request has to use these too.
bool isPluginIcon(const QString& path) {
    if (!appPTR || path.isEmpty()) return false;
    for (const auto& [id, versions] : appPTR->getPluginsList()) {
        for (const Plugin* plugin : versions) {
            if (QString(plugin->getIconFilePath()).replace(QLatin1Char('\\'), QLatin1Char('/')) == path) return true;
        }
    }
    return false;
}

// Covers the same extensions as isServedFile(). One added only there would be sent without a
// Content-Type, since an empty result leaves the header out.
QString contentType(const QString& page) {
    if (page.endsWith(QLatin1String(".png"))) return QStringLiteral("image/png");
    if (page.endsWith(QLatin1String(".jpg"))) return QStringLiteral("image/jpeg");
    if (page.endsWith(QLatin1String(".html")) || page.endsWith(QLatin1String(".htm"))) {
        return QLatin1String(kHtmlType);
    }
    if (page.endsWith(QLatin1String(".css"))) return QStringLiteral("text/css; charset=utf-8");
    if (page.endsWith(QLatin1String(".js"))) return QStringLiteral("application/javascript; charset=utf-8");
    if (page.endsWith(QLatin1String(".txt"))) return QStringLiteral("text/plain; charset=utf-8");
    return {};
}

// Matching is case-sensitive: "a.PNG" is not read from disk and ends as a 404, even if such a file
// exists.
bool isServedFile(const QString& page) {
    for (const char* extension : {".html", ".htm", ".css", ".js", ".txt", ".png", ".jpg"}) {
        if (page.endsWith(QLatin1String(extension))) return true;
    }
    return false;
}

/// Whether `host`, a request's "Host" header, names this server: the loopback address or localhost, at `port` when it
/// gives one. A page of any other site that has its name resolve to this machine is refused, so that it cannot read
/// the answers.
bool isOwnHost(const QString& host, int port) {
    // Putting the header behind a scheme lets QUrl split it. Whatever is more than a host and
    // port, such as "user@localhost" or "localhost/x", is refused.
    const QUrl url(QStringLiteral("http://") + host, QUrl::StrictMode);
    if (!url.isValid() || !url.userInfo().isEmpty() || !url.path().isEmpty() || url.hasQuery() || url.hasFragment()) {
        return false;
    }
    const QString name = url.host().toLower();
    if (name != QLatin1String("127.0.0.1") && name != QLatin1String("localhost")) return false;
    // QUrl::port() returns its argument when no port is given, so with the server on 8080
    // "localhost" and "localhost:8080" pass while "localhost:81" does not.
    return url.port(port) == port;
}

void forbidden(HttpResponse* response) {
    const QByteArray body = "<html><body><h1>403 Forbidden</h1></body></html>";
    response->setHeader(QStringLiteral("Content-Length"), QString::number(body.size()));
    response->setHeader(QStringLiteral("Content-Type"), QLatin1String(kHtmlType));
    response->writeHead(403);
    response->end(body);
}

void redirect(HttpResponse* response, const QString& page) {
    // The target as the request names it: what its display form shows decoded goes out escaped again.
    const QString target = QString::fromLatin1(QUrl(page, QUrl::TolerantMode).toEncoded());
    response->setHeader(QStringLiteral("Location"), target);
    response->setHeader(QStringLiteral("Connection"), QStringLiteral("keep-alive"));
    response->setHeader(QStringLiteral("Content-Type"), QLatin1String(kHtmlType));
    response->writeHead(301);
    // The target stems from the request, so it is escaped before it goes into the markup.
    response->end(QStringLiteral("<HTML><HEAD><meta http-equiv=\"content-type\" content=\"text/html;charset=utf-8\">\n"
                                 "<TITLE>301 Moved</TITLE></HEAD><BODY>\n<H1>301 Moved</H1>\nThe document has "
                                 "moved\n<A HREF=\"%1/\">here</A>.\r\n</BODY></HTML>")
                      .arg(target.toHtmlEscaped())
                      .toUtf8());
}

}  // namespace

DocumentationManager::DocumentationManager(QObject* parent, QString root) : QObject(parent), _root(std::move(root)) {}

DocumentationManager::~DocumentationManager() = default;

// A root given to the constructor is used unchanged and, like the default one, must end in a
// slash, because page names are appended directly.
QString DocumentationManager::documentationRoot() const {
    if (!_root.isEmpty()) return _root;
    const QString program = appPTR ? appPTR->getApplicationBinaryPath() : QCoreApplication::applicationDirPath();
    return program + QStringLiteral("/../Resources/docs/html/");
}

// The port is asked of the server, not of the settings, as startServer() may have been given
// another one. Leading slashes are dropped so that "/index.html" and "index.html" give the same
// address.
QString DocumentationManager::urlFor(const QString& path) const {
    const int port = serverPort();
    if (port == 0) return {};
    QString rest = path;
    while (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
    return QStringLiteral("http://127.0.0.1:%1/").arg(port) + rest;
}

// A negative port means the one from the settings, or 0 when there are none. Any earlier server is
// deleted first, so a second call replaces it.
void DocumentationManager::startServer(int port) {
    delete _server;
    _server = new HttpServer(this);
    connect(_server, &HttpServer::newRequest, this, &DocumentationManager::handler);
    if (port < 0) {
        const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
        port = settings ? settings->getServerPort() : 0;
    }
    // Only this machine may read the documentation: never any other address.
    _server->listen(QHostAddress(QHostAddress::LocalHost), quint16(port));
}

// The server object stays in place after closing; the next startServer() deletes it.
void DocumentationManager::stopServer() {
    if (_server) _server->close();
}

QString DocumentationManager::parser(const QString& html, const QString& path) const {
    return DocumentationPages::process(html, path);
}

int DocumentationManager::serverPort() const {
    return _server ? _server->serverPort() : 0;
}

void DocumentationManager::handler(HttpRequest* request, HttpResponse* response) {
    // Only a browser can be made to send a foreign name, and every browser sends one: a request without it comes
    // from a program on this machine, which may read the pages anyway.
    if (request->headers().contains(QStringLiteral("host")) &&
        !isOwnHost(request->header(QStringLiteral("host")).trimmed(), request->localPort())) {
        return forbidden(response);
    }
    // A target in absolute form names the server itself, which then counts over the "Host" line; the page is its
    // path and query, as the usual form gives them.
    QUrl target = request->url();
    if (!target.host().isEmpty()) {
        // QUrl::port() is -1 when the target names no port. User info is not part of the rebuilt
        // text, so the next line tests it separately.
        const QString named = target.port() < 0 ? target.host() : target.host() + ':' + QString::number(target.port());
        if (!isOwnHost(named, request->localPort()) || !target.userInfo().isEmpty()) return forbidden(response);
        target = target.adjusted(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    }
    const QString root = documentationRoot();
    // This is the display form, in which "%20" is already a space but "%25" is still escaped. A
    // name therefore goes through fileName() before it is looked up on disk.
    QString page = target.toString();
    QString staticPath;
    QString generatedTarget;
    QString pluginId;
    bool staticRequested = false;

    // A plug-in's or the preferences' page may be prebuilt in the tree or made here; either form leads to the other.
    if (page.startsWith(QLatin1String("/plugins/"))) {
        // For "/plugins/foo.html" the id is "foo", the static path is the page itself and the
        // generated target is "/_plugin.html?id=foo". The next block does the reverse.
        pluginId = QString(page).remove(QLatin1String(".html")).remove(QLatin1String("/plugins/"));
        staticPath = page;
        generatedTarget = QString(page)
                              .remove(QLatin1String(".html"))
                              .replace(QLatin1String("/plugins/"), QLatin1String("/_plugin.html?id="));
        staticRequested = true;
    }
    if (page.startsWith(QLatin1String("/_plugin.html?id="))) {
        pluginId = QString(page).remove(QLatin1String("/_plugin.html?id="));
        staticPath = QString(page).replace(QLatin1String("/_plugin.html?id="), QLatin1String("/plugins/")) + ".html";
        generatedTarget = page;
        staticRequested = false;
    }
    if (page == QLatin1String("/_prefs.html") || page == QLatin1String("/_prefsLive.html")) {
        staticPath = QStringLiteral("/_prefs.html");
        generatedTarget = QStringLiteral("/_prefsLive.html");
        staticRequested = page == QLatin1String("/_prefs.html");
    }
    // An empty static path switches off both redirects below, so the generated form of such a
    // plug-in is answered directly even when a prebuilt file exists.
    if ((!pluginId.isEmpty() && alwaysGenerated(fileName(pluginId))) || climbs(fileName(staticPath))) {
        staticPath.clear();
    }
    if (!staticPath.isEmpty()) {
        // Both directions test the same file, so one request can redirect to the other form but
        // that form does not redirect back.
        const bool exists = QFileInfo(root + fileName(staticPath)).isFile();
        if (staticRequested && !exists) return redirect(response, generatedTarget);
        if (!staticRequested && exists) return redirect(response, staticPath);
    }

    if (page.startsWith(QLatin1String("/_group")) && !page.contains(QLatin1String("_group.html"))) {
        // "/_groupX.html" becomes "/_group.html?id=X", which the split below turns into the page
        // "/_group.html" and the option "id=X".
        page.remove(QLatin1String(".html"));
        page.replace(QLatin1String("_group"), QLatin1String("_group.html?id="));
    }
    QStringList options;
    if (page.contains(QLatin1Char('?'))) {
        const QStringList pieces = page.split(QLatin1Char('?'), Qt::SkipEmptyParts);
        page = pieces.isEmpty() ? QString() : pieces.front();
        if (pieces.size() > 1) options = pieces.back().split(QLatin1Char('&'), Qt::SkipEmptyParts);
    }
    if (page == QLatin1String("/") || page.isEmpty()) page = QStringLiteral("index.html");
    // The names compared below, and those appended to the root, have no leading slash.
    if (page.startsWith(QLatin1Char('/'))) page.remove(0, 1);
    if (page.endsWith(QLatin1Char('/'))) page.chop(1);

    QByteArray body;
    if (page == QLatin1String("_plugin.html")) {
        body = DocumentationPages::pluginPage(options, root).toUtf8();
    } else if (page == QLatin1String("_prefsLive.html")) {
        body = DocumentationPages::preferencesPage(root).toUtf8();
    } else if (page == QLatin1String("_group.html")) {
        body = DocumentationPages::groupPage(options, root).toUtf8();
    } else if (page == QLatin1String("genindex.html")) {
        body = DocumentationPages::indexPage(root).toUtf8();
    } else if (page == QLatin1String("search.html")) {
        body = DocumentationPages::searchPage(options, root).toUtf8();
    }

    // A generated page that came back empty also gets here, so a file of the same name in the tree
    // can stand in for it.
    if (body.isEmpty() && isServedFile(page)) {
        QString path;
        if (page.startsWith(QLatin1String("LOCAL_FILE/"))) {
            // An escaped space may arrive escaped twice: "LOCAL_FILE//icons/My%2520Icon.png" gives
            // "/icons/My Icon.png".
            QString local = QString(page)
                                .remove(QLatin1String("LOCAL_FILE/"))
                                .replace(QLatin1String("%2520"), QLatin1String(" "))
                                .replace(QLatin1String("%20"), QLatin1String(" "));
            if (isPluginIcon(local)) path = local;
        } else {
            path = fileInTree(root, page);
        }
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            const bool html = page.endsWith(QLatin1String(".html")) || page.endsWith(QLatin1String(".htm"));
            if (html && !bytes.isEmpty()) {
                // Only HTML goes through the page processing; images, styles and scripts must keep
                // their exact bytes.
                body = DocumentationPages::process(QString::fromUtf8(bytes), root).toUtf8();
            } else {
                body = bytes;
            }
        }
    }

    int status = 200;
    QString type = contentType(page);
    // An empty body stands for every failure above: unknown page, refused path or unreadable file.
    // An empty file therefore also gives a 404.
    if (body.isEmpty()) {
        body = DocumentationPages::notFoundPage(root).toUtf8();
        status = 404;
        type = QLatin1String(kHtmlType);
    }
    // The body is already UTF-8, so its size is the length in bytes that the header requires, not
    // a count of characters.
    response->setHeader(QStringLiteral("Content-Length"), QString::number(body.size()));
    if (!type.isEmpty()) response->setHeader(QStringLiteral("Content-Type"), type);
    response->writeHead(status);
    response->end(body);
}

}  // namespace Ombrix
