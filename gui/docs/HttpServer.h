#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <http_parser.h>

class QTcpServer;
class QTcpSocket;

namespace Ombrix {

class HttpConnection;
class HttpRequest;
class HttpResponse;

/// Header names, lower-cased, to their values.
using HeaderHash = QHash<QString, QString>;

/// A small HTTP/1.1 server on Qt's sockets: it parses requests as they arrive and hands each to the application as a
/// request and a response, keeping the connection open while the responses allow. It has no routing, files or
/// timeouts of its own. Everything lives on the thread of the event loop.
class HttpServer : public QObject {
    Q_OBJECT

public:
    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    /// Listens on that address; false (and nothing listening) on failure. Port 0 lets the system choose.
    bool listen(const QHostAddress& address, quint16 port);
    /// 0 when not listening.
    quint16 serverPort() const;
    /// Stops accepting; open connections go on.
    void close();

    /// The reason phrase of a status code; empty for one that is not known.
    static QString reasonPhrase(int statusCode);

Q_SIGNALS:
    /// Once per request, when its headers are complete and before its body is read. Answer through the response,
    /// now or later; the request is released once the response is done.
    void newRequest(HttpRequest* request, HttpResponse* response);
    /// The port actually bound, after `listen`.
    void newPort(int port);

private Q_SLOTS:
    void newConnection();

private:
    QTcpServer* _listener = nullptr;
};

/// One accepted socket and its request parser. Requests follow one another on it; a request that does not parse
/// is answered with 400, unless it was handed out and so has its answer already, and the connection is closed.
class HttpConnection : public QObject {
    Q_OBJECT

public:
    HttpConnection(QTcpSocket* socket, QObject* parent);
    ~HttpConnection() override;

    void write(const QByteArray& data);
    void flush();
    void waitForBytesWritten();

Q_SIGNALS:
    void newRequest(HttpRequest* request, HttpResponse* response);
    /// Every byte written so far has left.
    void allBytesWritten();
    /// The connection is going: the responses still open end.
    void closing();

private Q_SLOTS:
    void parseRequest();
    void responseDone();
    void socketDisconnected();
    void invalidateRequest();
    void updateWriteCount(qint64 count);

private:
    static int onMessageBegin(http_parser* parser);
    static int onUrl(http_parser* parser, const char* at, size_t length);
    static int onHeaderField(http_parser* parser, const char* at, size_t length);
    static int onHeaderValue(http_parser* parser, const char* at, size_t length);
    static int onHeadersComplete(http_parser* parser);
    static int onBody(http_parser* parser, const char* at, size_t length);
    static int onMessageComplete(http_parser* parser);

    void storePendingHeader();
    void releaseUnansweredRequest();
    void rejectMalformedRequest();

    QTcpSocket* _socket;
    http_parser _parser;
    http_parser_settings _settings;
    HttpRequest* _request = nullptr;
    /// Whether `_request` was given to the application with its response.
    bool _requestHandedOut = false;
    /// Whether the message being parsed already has its response in the application's hands: from its headers to
    /// its end.
    bool _messageAnswered = false;
    QByteArray _url;
    HeaderHash _headers;
    QString _pendingField;
    QString _pendingValue;
    bool _fieldPending = false;
    bool _valueSeen = false;
    /// The bytes being parsed, and whether the read before them ended inside a line.
    const char* _chunkBegin = nullptr;
    bool _previousChunkEndedMidLine = false;
    bool _rejected = false;
    qint64 _bytesQueued = 0;
    qint64 _bytesWritten = 0;
};

/// What a client asked. Released by the server once its response is done.
class HttpRequest : public QObject {
    Q_OBJECT
    Q_PROPERTY(HeaderHash headers READ headers)
    Q_PROPERTY(QString remoteAddress READ remoteAddress)
    Q_PROPERTY(quint16 remotePort READ remotePort)
    Q_PROPERTY(QString method READ methodString)
    Q_PROPERTY(QUrl url READ url)
    Q_PROPERTY(QString path READ path)
    Q_PROPERTY(QString httpVersion READ httpVersion)

public:
    /// Numbered as the parser numbers them.
    enum HttpMethod {
        HTTP_DELETE = 0,
        HTTP_GET,
        HTTP_HEAD,
        HTTP_POST,
        HTTP_PUT,
        HTTP_CONNECT,
        HTTP_OPTIONS,
        HTTP_TRACE,
        HTTP_COPY,
        HTTP_LOCK,
        HTTP_MKCOL,
        HTTP_MOVE,
        HTTP_PROPFIND,
        HTTP_PROPPATCH,
        HTTP_SEARCH,
        HTTP_UNLOCK,
        HTTP_REPORT,
        HTTP_MKACTIVITY,
        HTTP_CHECKOUT,
        HTTP_MERGE,
        HTTP_MSEARCH,
        HTTP_NOTIFY,
        HTTP_SUBSCRIBE,
        HTTP_UNSUBSCRIBE,
        HTTP_PATCH,
        HTTP_PURGE,
    };
    Q_ENUM(HttpMethod)

    explicit HttpRequest(HttpConnection* connection);

    HttpMethod method() const { return _method; }
    /// "GET"... without the prefix; empty for a method outside the list.
    QString methodString() const { return MethodToString(_method); }
    static QString MethodToString(HttpMethod method);
    const QUrl& url() const { return _url; }
    QString path() const { return _url.path(); }
    const QString& httpVersion() const { return _version; }
    const HeaderHash& headers() const { return _headers; }
    /// By name in any case; empty when absent.
    QString header(const QString& name) const { return _headers.value(name.toLower()); }
    const QString& remoteAddress() const { return _remoteAddress; }
    quint16 remotePort() const { return _remotePort; }
    /// The port of this server that the request came in on; it stays while the connection is open, also once the
    /// server has stopped listening.
    quint16 localPort() const { return _localPort; }
    /// From now on the body pieces collect in `body()`.
    void storeBody();
    const QByteArray& body() const { return _body; }
    /// The whole message arrived.
    bool successful() const { return _successful; }

Q_SIGNALS:
    /// A piece of the body, in order.
    void data(const QByteArray& data);
    /// The message is complete, or the connection went before it was.
    void end();

private Q_SLOTS:
    void appendBody(const QByteArray& body);

private:
    friend class HttpConnection;

    HttpConnection* _connection;
    HeaderHash _headers;
    HttpMethod _method = HTTP_GET;
    QUrl _url;
    QString _version;
    QString _remoteAddress;
    quint16 _remotePort = 0;
    quint16 _localPort = 0;
    QByteArray _body;
    bool _successful = false;
};

/// The answer to one request. It decides whether the connection stays open: without a length or chunked transfer
/// the body ends with the connection. The answer to a HEAD request sends the head that the application writes, its
/// length included, and drops the body, so that the application answers HEAD as it answers GET. It deletes itself
/// once done.
class HttpResponse : public QObject {
    Q_OBJECT

public:
    enum StatusCode {
        OK = 200,
        MOVED_PERMANENTLY = 301,
        BAD_REQUEST = 400,
        NOT_FOUND = 404,
        INTERNAL_SERVER_ERROR = 500,
    };
    Q_ENUM(StatusCode)

    explicit HttpResponse(HttpConnection* connection);

    /// Sent from the second request on a connection that is kept alive: false for HTTP/1.0.
    void setKeepAlive(bool keepAlive) { _keepAlive = keepAlive; }

public Q_SLOTS:
    /// Under the name exactly as given; a later value replaces the earlier.
    void setHeader(const QString& field, const QString& value);
    /// The status line, the headers and the blank line; once.
    void writeHead(int statusCode);
    void writeHead(StatusCode statusCode) { writeHead(int(statusCode)); }
    /// Only after the head.
    void write(const QByteArray& data);
    void flush();
    /// At most 30 s.
    void waitForBytesWritten();
    void end(const QByteArray& data);
    void end() { end(QByteArray()); }

Q_SIGNALS:
    void allBytesWritten();
    /// Finished, by `end` or because the connection went.
    void done();

private Q_SLOTS:
    void connectionClosed();

private:
    friend class HttpConnection;

    QPointer<HttpConnection> _connection;
    QHash<QString, QString> _headers;
    bool _headerWritten = false;
    bool _sentConnectionHeader = false;
    bool _sentContentLengthHeader = false;
    bool _sentTransferEncodingHeader = false;
    bool _sentDate = false;
    bool _keepAlive = true;
    bool _last = false;
    bool _useChunkedEncoding = false;
    bool _finished = false;
    /// Answers a HEAD request: the body written goes nowhere.
    bool _headOnly = false;
};

}  // namespace Ombrix
