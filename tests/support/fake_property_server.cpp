/*
 * Answers a line-based property protocol on a loopback TCP port from a table that a test fills.
 * Bytes collect per socket until a line is complete; the line then passes through the request
 * rewriter, answer() and the reply rewriter. The table and the rewriters are shared by all
 * connections, while the unfinished line and the prompt or data mode belong to one socket. Qt's
 * signals drive the work, so the server's thread must process events for replies to come.
 */
#include "tests/support/fake_property_server.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace test_support {

FakePropertyServer::FakePropertyServer(QObject* parent) : QObject(parent), server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &FakePropertyServer::onNewConnection);
}

FakePropertyServer::~FakePropertyServer() { stop(); }

// Port 0 lets the system pick a free port, which port() then reports.
bool FakePropertyServer::listen(quint16 port) { return server_->listen(QHostAddress::LocalHost, port); }

quint16 FakePropertyServer::port() const { return server_->serverPort(); }

// Property values, garbled paths and the counters survive a stop.
void FakePropertyServer::stop()
{
    server_->close();
    for (auto& s : sockets_)
        if (s) {
            // abort() can emit disconnected at once; cutting the connection first keeps that
            // handler from running during this loop.
            s->disconnect(this);
            s->abort();
            s->deleteLater();
        }
    sockets_.clear();
    buffers_.clear();
    dataMode_.clear();
}

void FakePropertyServer::set(const std::string& path, const std::string& value, const std::string& type)
{
    values_[path] = {value, type};
}

void FakePropertyServer::setMissing(const std::string& path) { values_[path] = {"", "none"}; }

void FakePropertyServer::setGarbled(const std::string& path, bool garbled) { garbled_[path] = garbled; }

std::string FakePropertyServer::valueOf(const std::string& path) const
{
    const auto it = values_.find(path);
    return it == values_.end() ? std::string() : it->second.first;
}

void FakePropertyServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        ++connections_;
        socket->setParent(this);
        sockets_.emplace_back(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.erase(socket);
            dataMode_.erase(socket);
            // Deletion is deferred because the socket is still emitting this signal; its QPointer
            // in the list turns null later.
            socket->deleteLater();
        });
    }
}

void FakePropertyServer::onReadyRead(QTcpSocket* socket)
{
    std::string& buffer = buffers_[socket];
    buffer += socket->readAll().toStdString();
    std::string out;
    // With "get /a\r\nget /b" in the buffer, the first request is answered and "get /b" waits for
    // its line end.
    for (;;) {
        const std::size_t end = buffer.find('\n');
        if (end == std::string::npos)
            break;
        std::string command = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        if (!command.empty() && command.back() == '\r')
            command.pop_back();
        ++requests_;
        if (requestRewriter_)
            command = requestRewriter_(command);
        // A socket's first lookup creates false, so a connection starts in prompt mode.
        std::string reply = answer(command, dataMode_[socket]);
        if (rewriter_)
            reply = rewriter_(command, std::move(reply));
        out += reply;
    }
    if (!out.empty())
        socket->write(out.data(), static_cast<qint64>(out.size()));
}

std::string FakePropertyServer::answer(const std::string& command, bool& dataMode)
{
    // The request has already been counted, and a reply rewriter still runs on this empty answer.
    if (mode_ == Mode::Silent)
        return {};
    const std::string prompt = dataMode ? "" : "/> ";
    static const char kNoise[] = "\x01\xff garbage ' = '' ((( \xfe\x7f 12";
    if (mode_ == Mode::Garbage)
        return std::string(kNoise) + "\r\n" + prompt;
    if (command == "data") {
        dataMode = true;
        return {};
    }
    if (command == "prompt") {
        dataMode = false;
        return prompt;
    }
    if (command.rfind("set ", 0) == 0) {
        // "set PATH VALUE": the words after the path, joined by one space.
        const std::size_t pathEnd = command.find(' ', 4);
        // For "set /a 1 2" the space is at 6, giving the path "/a" and the value "1 2"; without a
        // second space the value is empty.
        const std::string path = command.substr(4, pathEnd == std::string::npos ? std::string::npos : pathEnd - 4);
        std::string value = pathEnd == std::string::npos ? std::string() : command.substr(pathEnd + 1);
        values_[path] = {value, "string"};
        return dataMode ? std::string() : path + " = '" + value + "' (string)\r\n" + prompt;
    }
    if (command.rfind("get ", 0) != 0) {
        if (command.empty())
            return prompt;
        // Unknown: the help text, in either mode (shortened here).
        return "\r\nValid commands are:\r\n\r\ncd <dir>           cd to a directory, '..' to move back\r\n"
               "get <var>          show the value of a parameter\r\n" +
               prompt;
    }
    const std::string path = command.substr(4);
    if (garbled_[path])
        return (dataMode ? "" : path + " = '") + kNoise + "\r\n" + prompt;
    std::string value, type;
    if (provider_)
        if (const auto v = provider_(path)) {
            value = *v;
            // The type is never left empty here, so even an empty provided value keeps the table
            // from being consulted.
            type = value.empty() ? "none" : (value == "true" || value == "false") ? "bool" : "double";
        }
    if (type.empty()) {
        const auto it = values_.find(path);
        if (it == values_.end())
            type = "none";
        else
            std::tie(value, type) = it->second;
    }
    if (dataMode)
        return value + "\r\n";
    return path + " = '" + value + "' (" + type + ")\r\n/> ";
}

}  // namespace test_support
