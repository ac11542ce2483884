/*
 * Serves HTTP on Qt sockets, with http_parser reading the requests. The server wraps each accepted
 * socket in a connection, which feeds the bytes to the parser; the parser's callbacks collect the
 * URL and headers and, once the headers are complete, hand out a request together with its
 * response through newRequest. The body follows as signals of the request. A response is used in
 * the order setHeader(), writeHead(), write(), end(), and its done() releases the request and may
 * close the socket. Requests and responses have no parent, so their lifetime hangs on these
 * signals and on deleteLater().
 */
#include "gui/docs/HttpServer.h"

#include <QDateTime>
#include <QLocale>
#include <QMetaEnum>
#include <QTcpServer>
#include <QTcpSocket>

namespace Ombrix {

namespace {

struct Reason {
    int code;
    const char* phrase;
};

constexpr Reason kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Moved Temporarily"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Time-out"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Large"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I\"m a teapot"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Unordered Collection"},
    {426, "Upgrade Required"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Time-out"},
    {505, "HTTP Version not supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {509, "Bandwidth Limit Exceeded"},
    {510, "Not Extended"},
};

// http_parser calls plain functions, so the connection travels in the parser's `data` pointer,
// which the constructor sets.
HttpConnection* connectionOf(http_parser* parser) {
    return static_cast<HttpConnection*>(parser->data);
}

// The parser gives each part as an offset and a length into the original bytes, valid only when
// its bit is set. For "/a.html?x=1" the path is at 0 with length 7 and the query at 8 with length
// 3.
QString part(const QByteArray& url, const http_parser_url& fields, http_parser_url_fields field) {
    if (!(fields.field_set & (1 << field))) return {};
    return QString::fromLatin1(url.constData() + fields.field_data[field].off, fields.field_data[field].len);
}

// `connect` tells the parser that the target is "host:port", the form that a CONNECT request uses,
// and not a path or a full URL. Bytes that do not parse give an empty URL.
QUrl createUrl(const QByteArray& bytes, bool connect) {
    http_parser_url fields;
    http_parser_url_init(&fields);
    QUrl url;
    if (http_parser_parse_url(bytes.constData(), bytes.size(), connect ? 1 : 0, &fields) != 0) return url;
    url.setScheme(part(bytes, fields, UF_SCHEMA));
    url.setHost(part(bytes, fields, UF_HOST));
    // An escape of the path stays an escape: read as a literal "%", it would be escaped once more.
    url.setPath(part(bytes, fields, UF_PATH), QUrl::TolerantMode);
    url.setFragment(part(bytes, fields, UF_FRAGMENT));
    if (fields.field_set & (1 << UF_QUERY)) url.setQuery(part(bytes, fields, UF_QUERY), QUrl::TolerantMode);
    url.setUserInfo(part(bytes, fields, UF_USERINFO));
    // Without the test, a URL that names no port would get port 0 instead of QUrl's "no port", -1.
    if (fields.field_set & (1 << UF_PORT)) url.setPort(fields.port);
    return url;
}

}  // namespace

// Server.

HttpServer::HttpServer(QObject* parent) : QObject(parent) {}

HttpServer::~HttpServer() = default;

// A code outside the table gives an empty phrase, and the status line then ends after the code and
// a space.
QString HttpServer::reasonPhrase(int statusCode) {
    for (const Reason& reason : kReasons) {
        if (reason.code == statusCode) return QString::fromLatin1(reason.phrase);
    }
    return {};
}

// Listening again replaces the earlier listener. Accepted connections are children of the server
// and own their sockets, so they outlive it. After a failure there is no listener, and
// serverPort() gives 0.
bool HttpServer::listen(const QHostAddress& address, quint16 port) {
    delete _listener;
    _listener = new QTcpServer(this);
    if (!_listener->listen(address, port)) {
        delete _listener;
        _listener = nullptr;
        return false;
    }
    connect(_listener, &QTcpServer::newConnection, this, &HttpServer::newConnection);
    // Read back from the listener, because a requested port of 0 lets the system choose one.
    Q_EMIT newPort(_listener->serverPort());
    return true;
}

quint16 HttpServer::serverPort() const {
    return _listener && _listener->isListening() ? _listener->serverPort() : 0;
}

// Stops accepting only: connections already open go on, and the listener object stays until the
// next listen() or the server's end.
void HttpServer::close() {
    if (_listener) _listener->close();
}

void HttpServer::newConnection() {
    // One signal may stand for several waiting clients, so the queue is emptied. Nothing keeps the
    // new connection but its parent; it deletes itself when its socket disconnects.
    while (_listener && _listener->hasPendingConnections()) {
        QTcpSocket* socket = _listener->nextPendingConnection();
        auto* connection = new HttpConnection(socket, this);
        connect(connection, &HttpConnection::newRequest, this, &HttpServer::newRequest);
    }
}

// Connection.

HttpConnection::HttpConnection(QTcpSocket* socket, QObject* parent) : QObject(parent), _socket(socket) {
    // The listener hands the socket out as its own child; it goes with its connection instead.
    _socket->setParent(this);
    http_parser_init(&_parser, HTTP_REQUEST);
    _parser.data = this;
    http_parser_settings_init(&_settings);
    // The callbacks all return 0. http_parser takes another value as an error or, from
    // on_headers_complete, as a statement about the body.
    _settings.on_message_begin = &HttpConnection::onMessageBegin;
    _settings.on_url = &HttpConnection::onUrl;
    _settings.on_header_field = &HttpConnection::onHeaderField;
    _settings.on_header_value = &HttpConnection::onHeaderValue;
    _settings.on_headers_complete = &HttpConnection::onHeadersComplete;
    _settings.on_body = &HttpConnection::onBody;
    _settings.on_message_complete = &HttpConnection::onMessageComplete;
    connect(_socket, &QTcpSocket::readyRead, this, &HttpConnection::parseRequest);
    connect(_socket, &QTcpSocket::disconnected, this, &HttpConnection::socketDisconnected);
    connect(_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::updateWriteCount);
}

HttpConnection::~HttpConnection() {
    // The responses still open end here, while this is still a connection: their done() comes back to
    // responseDone(), which QObject's own `destroyed` would call on what is left of it. The socket goes with the
    // connection and tells it nothing more.
    _socket->disconnect(this);
    Q_EMIT closing();
}

void HttpConnection::write(const QByteArray& data) {
    // Data for a socket that is closing or closed is dropped and not counted, since
    // updateWriteCount() would wait for bytes that are never written.
    if (!_socket || _socket->state() != QAbstractSocket::ConnectedState) return;
    _socket->write(data);
    _bytesQueued += data.size();
}

void HttpConnection::flush() {
    if (_socket) _socket->flush();
}

void HttpConnection::waitForBytesWritten() {
    // Blocks the calling thread for up to 30 seconds.
    if (_socket) _socket->waitForBytesWritten(30000);
}

void HttpConnection::parseRequest() {
    while (_socket && _socket->bytesAvailable() > 0) {
        const QByteArray bytes = _socket->readAll();
        if (_rejected) continue;  // nothing more is parsed on a connection whose request did not parse
        // Lets onHeaderField() tell whether a piece starts exactly at the beginning of this read.
        // The pointer is good only as long as `bytes`, so it is cleared after the parse.
        _chunkBegin = bytes.constData();
        const char* rest = bytes.constData();
        std::size_t left = std::size_t(bytes.size());
        while (left > 0) {
            // The callbacks run inside this call, and with them the receivers of newRequest
            // connected directly. If 300 bytes hold an upgrade request of 200, the call returns
            // 200 and the remaining 100 go round again. The tests on `parsed` end the loop when
            // there is no progress or nothing is left.
            const std::size_t parsed = http_parser_execute(&_parser, &_settings, rest, left);
            // The parser stops after a request that asks for another protocol, leaving what follows to it. This
            // server never switches: that request was answered in HTTP, and what follows is the client's next one.
            if (!_parser.upgrade || HTTP_PARSER_ERRNO(&_parser) != HPE_OK || parsed == 0 || parsed >= left) break;
            _parser.upgrade = 0;
            rest += parsed;
            left -= parsed;
        }
        _chunkBegin = nullptr;
        // Set after the parse, so that the callbacks still see how the previous read ended.
        _previousChunkEndedMidLine = !bytes.endsWith('\n');
        if (HTTP_PARSER_ERRNO(&_parser) != HPE_OK) rejectMalformedRequest();
    }
}

void HttpConnection::rejectMalformedRequest() {
    _rejected = true;
    // A request whose body went wrong already has its answer, from the application: a second one would be read as
    // the answer to the client's next request.
    if (!_messageAnswered) {
        const QByteArray body = "<html><body><h1>400 Bad Request</h1></body></html>";
        write("HTTP/1.1 400 Bad Request\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
    // A receiver that waits for the rest of the body learns that nothing more comes; `_successful`
    // is still false then, which tells this end from a complete one.
    if (_request && !_request->_successful) Q_EMIT _request->end();
    releaseUnansweredRequest();
    // Qt closes the socket only after the waiting bytes are written, so the answer above still
    // goes out.
    if (_socket) _socket->disconnectFromHost();
}

void HttpConnection::releaseUnansweredRequest() {
    // A request whose headers never completed was never handed out, so no response will release it.
    if (_request && !_requestHandedOut) _request->deleteLater();
}

void HttpConnection::responseDone() {
    auto* response = qobject_cast<HttpResponse*>(sender());
    // `_last` marks a response after which the connection cannot go on. Otherwise the socket stays
    // open for the client's next request.
    if (response && response->_last && _socket) _socket->disconnectFromHost();
}

void HttpConnection::socketDisconnected() {
    // Deferred because this runs inside a signal of the socket, which is a child of the
    // connection. The destructor later emits closing(), which finishes the responses still open.
    deleteLater();
    if (_request && !_request->_successful) Q_EMIT _request->end();
    releaseUnansweredRequest();
    _request = nullptr;
}

void HttpConnection::invalidateRequest() {
    // An earlier request can be destroyed after the next one has begun, since its deletion is
    // deferred. Only the current request may clear the pointer.
    if (_request == sender()) _request = nullptr;
}

void HttpConnection::updateWriteCount(qint64 count) {
    _bytesWritten += count;
    // The counts cover the connection, not one response. With 1200 bytes queued, a report of 700
    // emits nothing; another 500 reaches the total, resets both counts and emits the signal.
    if (_bytesWritten >= _bytesQueued) {
        _bytesWritten = _bytesQueued = 0;
        Q_EMIT allBytesWritten();
    }
}

void HttpConnection::storePendingHeader() {
    if (!_fieldPending) return;
    // Names are stored in lower case, as HTTP ignores their case. A repeated header replaces the
    // earlier value: "Accept: a" then "accept: b" leaves "b".
    _headers[_pendingField.toLower()] = _pendingValue;
    _pendingField.clear();
    _pendingValue.clear();
    _fieldPending = false;
}

int HttpConnection::onMessageBegin(http_parser* parser) {
    HttpConnection* self = connectionOf(parser);
    // A connection can carry several requests one after another, so everything collected for the
    // last one is cleared first.
    self->_headers.clear();
    self->_pendingField.clear();
    self->_pendingValue.clear();
    self->_fieldPending = false;
    self->_valueSeen = false;
    self->_url.clear();
    self->_url.reserve(128);
    // Has no parent: it is deleted once its response is done or, if it was never handed out, by
    // releaseUnansweredRequest().
    self->_request = new HttpRequest(self);
    self->_requestHandedOut = false;
    self->_messageAnswered = false;
    connect(self->_request, &QObject::destroyed, self, &HttpConnection::invalidateRequest);
    return 0;
}

int HttpConnection::onUrl(http_parser* parser, const char* at, size_t length) {
    // The URL may come in several pieces when it spans reads, so it is parsed only once the
    // headers are complete.
    connectionOf(parser)->_url.append(at, int(length));
    return 0;
}

// If one read ends with "Acc" and the next starts with "ept: x", the second piece starts at the
// chunk's beginning after an unfinished line, and the name becomes "Accept". If the earlier read
// ended with a line break, the piece is a new name and the pending header is stored first.
int HttpConnection::onHeaderField(http_parser* parser, const char* at, size_t length) {
    HttpConnection* self = connectionOf(parser);
    // A name goes on in this call only when the previous read ended inside it. Any other name starts a new header
    // and ends the pending one, whose value may be empty.
    const bool continued =
        self->_fieldPending && !self->_valueSeen && at == self->_chunkBegin && self->_previousChunkEndedMidLine;
    if (!continued) self->storePendingHeader();
    self->_valueSeen = false;
    self->_pendingField += QString::fromLatin1(at, int(length));
    self->_fieldPending = true;
    return 0;
}

int HttpConnection::onHeaderValue(http_parser* parser, const char* at, size_t length) {
    HttpConnection* self = connectionOf(parser);
    // Appended, since a long value can also arrive in pieces.
    self->_pendingValue += QString::fromLatin1(at, int(length));
    self->_valueSeen = true;
    return 0;
}

int HttpConnection::onHeadersComplete(http_parser* parser) {
    HttpConnection* self = connectionOf(parser);
    HttpRequest* request = self->_request;
    if (!request) return 0;
    // A plain cast, so the values of HttpMethod must stay equal to the method numbers of
    // http_parser.
    request->_method = HttpRequest::HttpMethod(parser->method);
    request->_version = QStringLiteral("%1.%2").arg(parser->http_major).arg(parser->http_minor);
    request->_url = createUrl(self->_url, parser->method == HTTP_CONNECT);
    // A header is otherwise stored when the next name begins, and none follows the last one.
    // Copying the headers before this call would lose it.
    self->storePendingHeader();
    request->_headers = self->_headers;
    // The addresses are copied now, so the request can still give them after the socket has gone.
    request->_remoteAddress = self->_socket->peerAddress().toString();
    request->_remotePort = self->_socket->peerPort();
    request->_localPort = self->_socket->localPort();

    // Without a parent, too: it schedules its own deletion in end() or in connectionClosed(),
    // whichever comes first.
    auto* response = new HttpResponse(self);
    response->_headOnly = parser->method == HTTP_HEAD;
    // Any version with a minor number of 0, such as HTTP/1.0, is answered without keep-alive even
    // if the client asks for it. For 1.1 it depends on the client's Connection header.
    if (parser->http_major == 0 || parser->http_minor == 0 || !http_should_keep_alive(parser)) {
        response->setKeepAlive(false);
    }
    connect(self, &HttpConnection::closing, response, &HttpResponse::connectionClosed);
    connect(response, &HttpResponse::done, self, &HttpConnection::responseDone);
    // The request is the receiver's until its answer is done; then it goes.
    connect(response, &HttpResponse::done, request, &QObject::deleteLater);
    // Both flags are set before the signal, because a receiver may answer and finish during the
    // emission.
    self->_requestHandedOut = true;
    self->_messageAnswered = true;
    // The body has not been parsed yet and may follow within the same read. A receiver that wants
    // it must connect to data() or call storeBody() while handling this signal.
    Q_EMIT self->newRequest(request, response);
    return 0;
}

int HttpConnection::onBody(http_parser* parser, const char* at, size_t length) {
    HttpConnection* self = connectionOf(parser);
    // The bytes are copied, as `at` points into the read buffer. If the request is already gone
    // because its answer was finished early, the rest of the body is dropped.
    if (self->_request) Q_EMIT self->_request->data(QByteArray(at, int(length)));
    return 0;
}

int HttpConnection::onMessageComplete(http_parser* parser) {
    HttpConnection* self = connectionOf(parser);
    // An error from here on belongs to the client's next request, which has no answer yet and
    // therefore gets the 400 page.
    self->_messageAnswered = false;
    if (HttpRequest* request = self->_request) {
        // Set before end(), so that a receiver can tell a complete request from one that was cut
        // off.
        request->_successful = true;
        Q_EMIT request->end();
    }
    return 0;
}

// Request.

HttpRequest::HttpRequest(HttpConnection* connection)
    : _connection(connection), _url(QStringLiteral("http://localhost/")) {}

QString HttpRequest::MethodToString(HttpMethod method) {
    const QMetaEnum methods = QMetaEnum::fromType<HttpMethod>();
    const char* key = methods.valueToKey(method);
    // A number that is not in the enumeration gives an empty string. Otherwise "HTTP_GET" becomes
    // "GET".
    if (!key) return {};
    return QString::fromLatin1(key).mid(5);  // without "HTTP_"
}

void HttpRequest::storeBody() {
    // The unique connection keeps a second call from appending each piece of the body twice.
    connect(this, &HttpRequest::data, this, &HttpRequest::appendBody, Qt::UniqueConnection);
}

void HttpRequest::appendBody(const QByteArray& body) {
    _body.append(body);
}

// Response.

HttpResponse::HttpResponse(HttpConnection* connection) : QObject(nullptr), _connection(connection) {
    connect(connection, &HttpConnection::allBytesWritten, this, &HttpResponse::allBytesWritten);
}

void HttpResponse::setHeader(const QString& field, const QString& value) {
    if (!_finished) _headers[field] = value;
}

void HttpResponse::writeHead(int statusCode) {
    // The head goes out once. Later calls do nothing, and neither does a header set afterwards, as
    // the headers are read only here.
    if (_finished || _headerWritten || !_connection) return;
    QByteArray head =
        QStringLiteral("HTTP/1.1 %1 %2\r\n").arg(statusCode).arg(HttpServer::reasonPhrase(statusCode)).toLatin1();
    for (auto header = _headers.cbegin(); header != _headers.cend(); ++header) {
        const QString name = header.key().toLower();
        const QString& value = header.value();
        // The headers that the caller set are noted while they are written, so that the defaults
        // below fill in only what is absent. Any Connection value other than "close" counts as
        // keep-alive.
        if (name == QLatin1String("connection")) {
            _sentConnectionHeader = true;
            if (value.compare(QLatin1String("close"), Qt::CaseInsensitive) == 0) {
                _last = true;
            } else {
                _keepAlive = true;
            }
        } else if (name == QLatin1String("transfer-encoding")) {
            _sentTransferEncodingHeader = true;
            if (value.compare(QLatin1String("chunked"), Qt::CaseInsensitive) == 0) _useChunkedEncoding = true;
        } else if (name == QLatin1String("content-length")) {
            _sentContentLengthHeader = true;
        } else if (name == QLatin1String("date")) {
            _sentDate = true;
        }
        head += header.key().toLatin1() + ": " + value.toUtf8() + "\r\n";
    }
    if (!_sentConnectionHeader) {
        // A connection can stay open only if the client can tell where the body ends, by its
        // length or by chunks. Otherwise closing the connection is what marks the end.
        if (_keepAlive && (_sentContentLengthHeader || _useChunkedEncoding)) {
            head += "Connection: keep-alive\r\n";
        } else {
            _last = true;
            head += "Connection: close\r\n";
        }
    }
    // Also covers a caller that set "Connection: keep-alive" itself but gave neither a length nor
    // a transfer encoding: the socket is still closed after the answer.
    if (!_sentContentLengthHeader && !_sentTransferEncodingHeader) _last = true;
    if (!_sentDate) {
        // HTTP wants English day and month names and GMT, hence the C locale and the UTC time
        // whatever the user's language and time zone.
        head += "Date: " +
                QLocale::c()
                    .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
                    .toLatin1() +
                " GMT\r\n";
    }
    head += "\r\n";
    _connection->write(head);
    _headerWritten = true;
}

void HttpResponse::write(const QByteArray& data) {
    // Body data before writeHead() is dropped, as it would stand in front of the status line. For
    // a HEAD request the body is withheld while the headers go out as usual.
    if (_finished || !_headerWritten || !_connection || _headOnly) return;
    _connection->write(data);
}

void HttpResponse::flush() {
    if (_connection) _connection->flush();
}

void HttpResponse::waitForBytesWritten() {
    if (_connection) _connection->waitForBytesWritten();
}

void HttpResponse::end(const QByteArray& data) {
    if (_finished) return;
    // The data must be queued before done(): that signal can start closing the socket, after which
    // the connection's write() drops everything.
    if (!data.isEmpty() && _headerWritten && _connection && !_headOnly) _connection->write(data);
    _finished = true;
    Q_EMIT done();
    deleteLater();
}

void HttpResponse::connectionClosed() {
    // Cleared first, so that later calls from the application find no connection and do nothing.
    // done() is still emitted for an unfinished response, because the request's deletion depends
    // on it.
    _connection = nullptr;
    if (_finished) return;
    _finished = true;
    Q_EMIT done();
    deleteLater();
}

}  // namespace Ombrix
