#pragma once

#include <QObject>
#include <QString>

namespace Ombrix {

class HttpRequest;
class HttpResponse;
class HttpServer;

/// The local documentation server: HTTP on the loopback address only, serving the documentation tree that is
/// installed beside the program ("<program folder>/../Resources/docs/html/") and pages made from the live program
/// (a plug-in's page, the node groups, the preferences). Help buttons open
/// "http://127.0.0.1:<serverPort()>/<path>". Main thread.
class DocumentationManager : public QObject {
    Q_OBJECT

public:
    /// `root` replaces the tree beside the program when it is not empty; it ends with "/".
    explicit DocumentationManager(QObject* parent = nullptr, QString root = {});
    ~DocumentationManager() override;

    /// The folder of the documentation tree, ending with "/".
    QString documentationRoot() const;
    /// "http://127.0.0.1:<port>/" followed by `path` without its leading "/"; empty when the server does not
    /// listen, so that callers fall back to the online documentation.
    QString urlFor(const QString& path) const;

public Q_SLOTS:
    /// Listens on 127.0.0.1 at the preference "webserverPort" (0: any free port), or at `port` when it is not -1.
    void startServer(int port = -1);
    void stopServer();
    /// The page with the common header and menu; `path` is the documentation root.
    QString parser(const QString& html, const QString& path) const;
    /// 0 when it does not listen.
    int serverPort() const;

private Q_SLOTS:
    void handler(HttpRequest* request, HttpResponse* response);

private:
    HttpServer* _server = nullptr;
    QString _root;
};

}  // namespace Ombrix
