#include "iocp/line_client.h"

#include <QTcpSocket>

namespace {
// Bytes the socket may hold before it stops reading from the system, so a
// flooding server cannot grow our memory (TCP flow control holds it back).
constexpr qint64 kSocketBufferSize = 64 * 1024;
}  // namespace

LineClient::LineClient() : socket_(std::make_unique<QTcpSocket>()) { socket_->setReadBufferSize(kSocketBufferSize); }

LineClient::LineClient(std::string host, int port) : LineClient()
{
    host_ = std::move(host);
    port_ = port;
}

LineClient::~LineClient() = default;

void LineClient::connectToServer()
{
    if (connected_)
        throw LinkError("Already connected.");
    ++connectAttempts_;
    socket_->abort();
    buffer_.clear();
    if (port_ < 0 || port_ > 65535) {
        lastConnectError_ = "invalid port " + std::to_string(port_);
        throw LinkError("Invalid port " + std::to_string(port_));
    }
    socket_->connectToHost(QString::fromStdString(host_), static_cast<quint16>(port_));
    if (!socket_->waitForConnected(connectTimeoutMs_)) {
        const std::string why = socket_->errorString().toStdString();
        lastConnectError_ = why;
        socket_->abort();
        throw LinkError("Cannot connect to " + host_ + ":" + std::to_string(port_) + ": " + why);
    }
    connected_ = true;
}

void LineClient::writeLine(std::string_view text)
{
    if (!connected_ || socket_->state() != QAbstractSocket::ConnectedState) {
        throw LinkError("Not connected.");
    }
    if (socket_->write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        socket_->write("\r\n", 2) != 2) {
        throw LinkError("Write failed: " + socket_->errorString().toStdString());
    }
    // Hand the whole line to the system now, not at the next event processing.
    while (socket_->bytesToWrite() > 0) {
        if (!socket_->flush() && !socket_->waitForBytesWritten(connectTimeoutMs_)) {
            throw LinkError("Write failed: " + socket_->errorString().toStdString());
        }
    }
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        throw LinkError("Write failed: " + socket_->errorString().toStdString());
    }
}

void LineClient::fail(const std::string& what)
{
    // The link is unusable: what is buffered is lost.
    connected_ = false;
    socket_->abort();
    buffer_.clear();
    throw LinkError(what);
}

bool LineClient::takeLine(std::string& line)
{
    switch (buffer_.next(line)) {
    case LineBuffer::Result::Line:
        return true;
    case LineBuffer::Result::Partial:
        return false;
    case LineBuffer::Result::TooLong:
        break;
    }
    fail("Line too long.");
}

bool LineClient::drainSocket()
{
    const qint64 available = socket_->bytesAvailable();
    if (available <= 0)
        return false;
    char* at = buffer_.prepare(static_cast<std::size_t>(available));
    const qint64 got = socket_->read(at, available);
    buffer_.commit(static_cast<std::size_t>(got > 0 ? got : 0));
    return got > 0;
}

bool LineClient::readLine(std::string& line, int timeoutMs)
{
    line.clear();
    if (!connected_)
        throw LinkError("Not connected.");
    // Lines already received come first, even when the server has closed since.
    for (;;) {
        if (takeLine(line))
            return true;
        if (!drainSocket())
            break;
    }
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        fail("Connection closed gracefully.");
    }
    const bool arrived = socket_->waitForReadyRead(timeoutMs);
    // What arrived (possibly the last bytes before the server closed).
    while (drainSocket()) {
        if (takeLine(line))
            return true;
    }
    if (!arrived && socket_->state() != QAbstractSocket::ConnectedState) {
        fail(socket_->error() == QAbstractSocket::RemoteHostClosedError
                 ? "Connection closed gracefully."
                 : "Socket error: " + socket_->errorString().toStdString());
    }
    return false;
}

void LineClient::disconnectFromServer()
{
    connected_ = false;
    if (socket_->state() == QAbstractSocket::ConnectedState)
        socket_->flush();
    socket_->abort();
    buffer_.clear();
}
