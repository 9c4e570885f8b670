#include "iocp/line_client.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#ifdef __linux__
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>
#endif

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

LineClient::~LineClient() { releaseWatch(); }

void LineClient::beginConnect()
{
    if (connected_)
        throw LinkError("Already connected.");
    ++connectAttempts_;
    connecting_ = false;
    closeSocket();
    buffer_.clear();
    if (port_ < 0 || port_ > 65535) {
        lastConnectError_ = "invalid port " + std::to_string(port_);
        throw LinkError("Invalid port " + std::to_string(port_));
    }
    connecting_ = true;
    deadline_.start(ConnectDeadline::Clock::now());
    socket_->connectToHost(QString::fromStdString(host_), static_cast<quint16>(port_));
}

void LineClient::failConnect(const std::string& why)
{
    lastConnectError_ = why;
    connecting_ = false;
    closeSocket();
    throw LinkError("Cannot connect to " + host_ + ":" + std::to_string(port_) + ": " + why);
}

bool LineClient::connectFinished()
{
    if (connected_)
        return true;
    if (!connecting_)
        throw LinkError("Not connecting.");
    const QAbstractSocket::SocketState state = socket_->state();
    if (state == QAbstractSocket::ConnectedState) {
        markConnected();
        return true;
    }
    if (state != QAbstractSocket::HostLookupState && state != QAbstractSocket::ConnectingState)
        failConnect(socket_->errorString().toStdString());
    const std::string late = deadline_.overdue(state == QAbstractSocket::HostLookupState, ConnectDeadline::Clock::now(),
                                               connectTimeoutMs_, host_);
    if (!late.empty())
        failConnect(late);
    return false;
}

int LineClient::connectTimeLeft() const
{
    return connecting_ ? deadline_.timeLeft(ConnectDeadline::Clock::now(), connectTimeoutMs_) : 0;
}

void LineClient::connectToServer()
{
    beginConnect();
    // One wait for the look-up (a name's) and the connection: Qt's wait ends
    // the attempt when its time is up.
    const bool name = QHostAddress(QString::fromStdString(host_)).isNull();
    if (!socket_->waitForConnected(connectTimeoutMs_ + (name ? kLookupTimeoutMs : 0))) {
        failConnect(socket_->error() == QAbstractSocket::SocketTimeoutError
                        ? "no answer within " + secondsText(connectTimeoutMs_)
                        : socket_->errorString().toStdString());
    }
    markConnected();
}

void LineClient::markConnected()
{
    connecting_ = false;
    connected_ = true;
    watchForVanishedServer();
}

void LineClient::closeSocket()
{
    socket_->abort();
    releaseWatch();
}

void LineClient::watchForVanishedServer()
{
#ifdef __linux__
    const int fd = static_cast<int>(socket_->socketDescriptor());
    if (fd < 0)
        return;
    const int on = 1;
    const int idle = kProbeAfterSilenceS;
    const int interval = 1;
    // Without TCP_USER_TIMEOUT the probes alone end the connection: the ones
    // that fit in the acknowledgement time.
    const int probes = std::max(1, ackTimeoutMs_ / 1000);
    const unsigned int ackTimeout = static_cast<unsigned int>(std::max(ackTimeoutMs_, 1));
    // Failures leave the system's own (much longer) limits: the link still works.
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &ackTimeout, sizeof ackTimeout);
    // A second handle on the connection: once the socket has given up on it,
    // the system can still tell how it ended (whyClosed).
    releaseWatch();
    watchFd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
#endif
}

void LineClient::releaseWatch()
{
#ifdef __linux__
    if (watchFd_ >= 0)
        ::close(watchFd_);
    watchFd_ = -1;
#endif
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
    closeSocket();
    buffer_.clear();
    throw LinkError(what);
}

std::string LineClient::whyClosed() const
{
#ifdef __linux__
    tcp_info info{};
    socklen_t size = sizeof info;
    if (watchFd_ >= 0 && getsockopt(watchFd_, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
        info.tcpi_state == TCP_CLOSE && info.tcpi_last_ack_recv >= static_cast<unsigned>(ackTimeoutMs_)) {
        // Given up by the link itself: what was sent, or its probes, went
        // unanswered.
        return "No answer from the server for " + secondsText(static_cast<int>(info.tcpi_last_ack_recv / 100 * 100)) +
               ".";
    }
#endif

    // The socket's own word: a server gone silent ends with a time-out, not
    // with the server's goodbye.
    return socket_->error() == QAbstractSocket::RemoteHostClosedError
               ? "Connection closed gracefully."
               : "Socket error: " + socket_->errorString().toStdString();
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
    if (socket_->state() != QAbstractSocket::ConnectedState)
        fail(whyClosed());
    const bool arrived = socket_->waitForReadyRead(timeoutMs);
    // What arrived (possibly the last bytes before the server closed).
    while (drainSocket()) {
        if (takeLine(line))
            return true;
    }
    if (!arrived && socket_->state() != QAbstractSocket::ConnectedState) {
        fail(whyClosed());
    }
    return false;
}

void LineClient::disconnectFromServer()
{
    connected_ = false;
    connecting_ = false;
    if (socket_->state() == QAbstractSocket::ConnectedState)
        socket_->flush();
    closeSocket();
    buffer_.clear();
}

void waitForEvents(int maxMs)
{
    // The timer only bounds the sleep; any earlier event ends it.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(maxMs < 20 ? Qt::PreciseTimer : Qt::CoarseTimer);
    wake.start(std::max(maxMs, 0));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
