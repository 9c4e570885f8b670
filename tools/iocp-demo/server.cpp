/*
 * Serves value lines to TCP clients, each with its own line reader, change tracker and clock.
 * Received lines reach handleLine, where a registration starts the client's clock and sends a full
 * set; after that each timer tick asks the source for what happened since the client's lastMs and
 * writes the differences. Socket callbacks hold pointers to elements of clients_, so those
 * elements must keep their addresses and are removed only from the event loop, never while a
 * client is being served. Shutdown says goodbye to the clients, cuts off stragglers and emits
 * stopped once when none is left.
 */
#include "tools/iocp-demo/server.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cmath>

#include "common/event_log.h"

namespace demo {

DemoServer::DemoServer(const ValueSource& source, int linesPerSecond, std::function<void(const std::string&)> log,
                       QObject* parent)
    : QObject(parent), source_(source), log_(std::move(log)), server_(new QTcpServer(this))
{
    server_->setMaxPendingConnections(kMaxClients);
    connect(server_, &QTcpServer::newConnection, this, &DemoServer::onNewConnection);
    // The clamp keeps the divisor above zero; 30 lines per second, for example, gives lround(33.3)
    // = 33 ms.
    const int rate = std::clamp(linesPerSecond, 1, 1000);
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(std::max(1, static_cast<int>(std::lround(1000.0 / rate))));
    connect(&ticker_, &QTimer::timeout, this, &DemoServer::tick);
}

DemoServer::~DemoServer()
{
    for (Client& c : clients_)
        if (c.socket) {
            // Disconnecting first keeps the signals raised by abort() from reaching an object that
            // is being destroyed.
            c.socket->disconnect(this);
            c.socket->abort();
        }
}

bool DemoServer::listen(const QHostAddress& address, quint16 port)
{
    if (!server_->listen(address, port))
        return false;
    ticker_.start();
    return true;
}

QString DemoServer::errorString() const { return server_->errorString(); }

quint16 DemoServer::port() const { return server_->serverPort(); }

// Builds the suffix of the disconnect message, with its leading space: one unknown and two
// overlong lines give " (1 unknown line ignored, 2 overlong lines dropped)". It is empty when both
// counts are zero.
std::string DemoServer::droppedLines(const Client& client)
{
    std::string counts;
    auto add = [&](std::size_t n, const char* one, const char* many) {
        if (n == 0)
            return;
        counts += (counts.empty() ? " (" : ", ") + std::to_string(n) + (n == 1 ? one : many);
    };
    add(client.unknownLines, " unknown line ignored", " unknown lines ignored");
    add(client.reader.dropped(), " overlong line dropped", " overlong lines dropped");
    return counts.empty() ? counts : counts + ")";
}

void DemoServer::onNewConnection()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        const std::string name =
            socket->peerAddress().toString().toStdString() + ":" + std::to_string(socket->peerPort());
        if (shuttingDown_ || clients_.size() >= static_cast<std::size_t>(kMaxClients)) {
            log_("client " + name + " refused (" + (shuttingDown_ ? "stopping" : "too many clients") + ")");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        clients_.emplace_back();
        Client* client = &clients_.back();
        client->socket = socket;
        client->name = name;
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, [this, client] { onReadyRead(client); });
        // Removal is deferred: a socket may report its end from inside a call
        // made while its client is being served.
        auto later = [this, client] { QTimer::singleShot(0, this, [this, client] { onDisconnected(client); }); };
        connect(socket, &QTcpSocket::disconnected, this, later);
        connect(socket, &QTcpSocket::errorOccurred, this, later);
        log_("client " + name + " connected");
        // Bytes that arrived before readyRead was connected may not be announced again, so they
        // are read here.
        if (socket->bytesAvailable() > 0)
            onReadyRead(client);
    }
}

void DemoServer::onReadyRead(Client* client)
{
    QTcpSocket* socket = client->socket;
    if (!socket)
        return;
    char chunk[16384];
    const std::size_t droppedBefore = client->reader.dropped();
    while (socket->bytesAvailable() > 0) {
        const qint64 n = socket->read(chunk, sizeof chunk);
        if (n <= 0)
            break;
        if (client->ending)
            continue;  // the session is over: drain and ignore
        client->reader.feed(std::string_view(chunk, static_cast<std::size_t>(n)),
                            [this, client](std::string_view line) {
                                // One chunk can hold more lines after the one that ended the
                                // session; feed still delivers them, and they are ignored here.
                                if (!client->ending)
                                    handleLine(client, line);
                            });
    }
    // Logged for the first overlong line only; the total appears in the disconnect message.
    if (droppedBefore == 0 && client->reader.dropped() > 0)
        log_("client " + client->name + ": line longer than " + std::to_string(kMaxLineLength) + " bytes dropped");
}

void DemoServer::handleLine(Client* client, std::string_view line)
{
    switch (classifyClientLine(line)) {
    case ClientLine::Registration: {
        if (shuttingDown_)
            return;
        std::vector<int> vars = parseRegistration(line);
        const std::size_t count = vars.size();
        client->tracker.setRegistered(std::move(vars));
        // A repeated registration changes the variables but not the clock, so the client's
        // timeline runs on instead of starting over.
        if (!client->registered) {
            client->registered = true;
            client->clock.start();
        }
        log_("client " + client->name + " registered " + std::to_string(count) +
             (count == 1 ? " variable" : " variables"));
        // The negative start time asks the source for its whole state so far, which rebuilds
        // current from nothing. Since setRegistered also forgot what was sent, the client gets a
        // full set.
        client->current.clear();
        sendUpdates(client, -1);
        break;
    }
    case ClientLine::End:
        log_("client " + client->name + " ended the session (Arn.Fin:)");
        endClient(client);
        break;
    case ClientLine::KeepAlive:  // nothing to answer
        break;
    case ClientLine::Other:  // not ours: ignored, told the first time
        if (!line.empty() && client->unknownLines++ == 0)
            log_("client " + client->name + ": unknown line ignored: \"" + escapeReceivedBytes(line) + "\"");
        break;
    }
}

// Covers the time after fromMs up to now. Storing now in lastMs makes it the next tick's start:
// with ticks at 990 and 1023, a script step at 1000 falls in the second one only. The early return
// leaves lastMs alone.
void DemoServer::sendUpdates(Client* client, std::int64_t fromMs)
{
    QTcpSocket* socket = client->socket;
    if (!socket || client->ending || socket->state() != QAbstractSocket::ConnectedState)
        return;
    const std::int64_t now = client->clock.elapsed();
    std::vector<Values> updates;
    source_.updates(fromMs, now, updates);
    client->lastMs = now;

    auto send = [&] {
        // diff marks its entries as sent, so it may run only when the write follows. Skipping it
        // while the client is behind is what keeps the changes pending.
        const Entries entries = client->tracker.diff(client->current);
        if (!entries.empty()) {
            const std::string line = formatValueLine(entries);
            socket->write(line.data(), static_cast<qint64>(line.size()));
        }
    };
    // A client that does not keep up is not written to: its updates still
    // land in its current state, and what changed goes out in one line once
    // it has caught up.
    bool behind = socket->bytesToWrite() > kMaxBacklog;
    for (const Values& update : updates) {
        for (const auto& [number, value] : update)
            client->current[number] = value;
        if (!behind) {
            send();
            // Each write adds to the backlog, so a long run of updates can put the client behind
            // halfway; the rest is then only merged into current.
            behind = socket->bytesToWrite() > kMaxBacklog;
        }
    }
    // Sends what piled up during an earlier backlog even if this call brought no updates; with
    // nothing pending, diff is empty and nothing is written.
    if (!behind)
        send();
}

void DemoServer::tick()
{
    for (Client& c : clients_)
        if (c.registered && !c.ending)
            sendUpdates(&c, c.lastMs);
}

void DemoServer::sendChangesNow()
{
    if (!shuttingDown_)
        tick();
}

// Setting ending first stops value lines and line handling at once. The socket is the timer's
// context, so the abort is dropped if the socket is deleted earlier. disconnectFromHost still lets
// pending bytes go out.
void DemoServer::endClient(Client* client)
{
    client->ending = true;
    QTcpSocket* socket = client->socket;
    if (!socket)
        return;
    // A client that stopped reading cannot hold the connection open for long.
    QTimer::singleShot(1000, socket, [socket] { socket->abort(); });
    socket->disconnectFromHost();
}

void DemoServer::onDisconnected(Client* client)
{
    // An error and a disconnect can each queue this call for the same client. The pointer is
    // therefore only compared, not followed, and the second call finds nothing.
    const auto it = std::find_if(clients_.begin(), clients_.end(), [client](const Client& c) { return &c == client; });
    if (it == clients_.end())
        return;
    if (it->socket && it->socket->state() != QAbstractSocket::UnconnectedState)
        return;  // an error that did not end the connection (yet)
    log_("client " + it->name + " disconnected" + droppedLines(*it));
    if (it->socket) {
        it->socket->disconnect(this);
        it->socket->deleteLater();
    }
    clients_.erase(it);
    checkStopped();
}

void DemoServer::shutdown()
{
    if (shuttingDown_)
        return;
    shuttingDown_ = true;
    ticker_.stop();
    server_->close();
    static const char kEnd[] = "Arn.Fin:\r\n";
    for (Client& c : clients_) {
        // Clients already ending are not sent the closing line.
        if (c.socket && c.socket->state() == QAbstractSocket::ConnectedState && !c.ending)
            c.socket->write(kEnd, sizeof kEnd - 1);
        endClient(&c);
    }
    // Whatever is still open after this is cut off.
    QTimer::singleShot(1500, this, [this] {
        for (Client& c : clients_)
            if (c.socket)
                c.socket->abort();
        // The extra turn of the event loop lets removals queued by abort() run as usual; clients
        // that remain are logged and cleared here.
        QTimer::singleShot(0, this, [this] {
            for (Client& c : clients_) {
                log_("client " + c.name + " disconnected" + droppedLines(c));
                if (c.socket) {
                    c.socket->disconnect(this);
                    c.socket->deleteLater();
                }
            }
            clients_.clear();
            checkStopped();
        });
    });
    // Without clients, stopped is emitted before shutdown returns, so listeners have to be
    // connected beforehand.
    checkStopped();
}

void DemoServer::checkStopped()
{
    // Several paths lead here after the last client is gone; the flag keeps the signal to one
    // emission.
    if (shuttingDown_ && clients_.empty() && !stoppedEmitted_) {
        stoppedEmitted_ = true;
        emit stopped();
    }
}

}  // namespace demo
