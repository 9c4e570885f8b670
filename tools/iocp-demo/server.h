// The demo IOCP server: accepts panel clients on TCP, reads their
// registration and sends them value lines at a fixed rate.
#pragma once

#include "tools/iocp-demo/protocol.h"
#include "tools/iocp-demo/values.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

class QTcpServer;
class QTcpSocket;

namespace demo {

class DemoServer : public QObject {
    Q_OBJECT
public:
    // A client whose unsent output exceeds this many bytes gets no new lines
    // until it has read most of it; its changes are then sent together.
    static constexpr qint64 kMaxBacklog = 256 * 1024;
    static constexpr int kMaxClients = 16;

    // source must outlive the server. log receives one line per event.
    DemoServer(const ValueSource& source, int linesPerSecond, std::function<void(const std::string&)> log,
               QObject* parent = nullptr);
    ~DemoServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    QString errorString() const;
    quint16 port() const;

    // Ends every session with "Arn.Fin:", closes the connections and emits
    // stopped() once they are all closed (or after a second at most).
    void shutdown();

    // Sends every registered client what changed, now rather than at the next
    // tick: for a source whose values arrive at times of its own.
    void sendChangesNow();

signals:
    void stopped();

private:
    struct Client {
        QPointer<QTcpSocket> socket;
        std::string name;
        LineReader reader;
        ChangeTracker tracker;
        Values current;
        bool registered = false;
        bool ending = false;
        std::size_t unknownLines = 0;  // told once, counted at the end
        QElapsedTimer clock;           // client time starts at its first registration
        std::int64_t lastMs = -1;
    };

    void onNewConnection();
    void onReadyRead(Client* client);
    void onDisconnected(Client* client);
    void handleLine(Client* client, std::string_view line);
    void sendUpdates(Client* client, std::int64_t fromMs);
    void tick();
    void endClient(Client* client);
    void checkStopped();
    // " (2 unknown lines ignored, 1 overlong line dropped)", or nothing.
    static std::string droppedLines(const Client& client);

    const ValueSource& source_;
    std::function<void(const std::string&)> log_;
    QTcpServer* server_;
    QTimer ticker_;
    std::list<Client> clients_;
    bool shuttingDown_ = false;
    bool stoppedEmitted_ = false;
};

}  // namespace demo
