// FlightGear as a value source: polls a running FlightGear's property server
// (fgfs --telnet=PORT) and offers the panel's variables converted from what it
// read. Everything runs in the server's event loop on a non-blocking socket:
// a poll writes one batch of "get" lines and returns; the replies are read as
// they arrive, a bounded amount per call. While FlightGear is absent the last
// values stay and a new connection is tried at a paced rate.
#pragma once

#include "tools/iocp-demo/flightgear_properties.h"
#include "tools/iocp-demo/protocol.h"
#include "tools/iocp-demo/values.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

class QTcpSocket;

namespace demo {

class FlightGearSource : public QObject, public ValueSource {
    Q_OBJECT
public:
    struct Options {
        QString host = "127.0.0.1";
        quint16 port = 5401;
        int pollsPerSecond = 20;
        FlightGearSettings settings;
        std::string recordPath;      // empty: no recording
        int retryIntervalMs = 500;   // pause between two connection attempts
        int stallTimeoutMs = 10000;  // a poll not answered by then ends the connection
    };

    // log receives one line per source event (connected, lost, retrying, fed).
    FlightGearSource(Options options, std::function<void(const std::string&)> log, QObject* parent = nullptr);
    ~FlightGearSource() override;

    // Opens the recording, if any (false with a message in errorString()),
    // and starts trying to connect.
    bool start();
    QString errorString() const { return error_; }

    // The latest converted values, as one full state: the server sends what
    // changed.
    void updates(std::int64_t fromMs, std::int64_t toMs, std::vector<Values>& out) const override;

    bool isFed() const { return fed_; }
    std::int64_t completedPolls() const { return completedPolls_; }
    const Readings& readings() const { return readings_; }

signals:
    // A poll has completed and its values are in; emitted once per poll.
    void valuesUpdated();

private:
    void tryConnect();
    void onConnected();
    void onReadyRead();
    void onLost(const std::string& reason);
    void poll();
    void handleLine(std::string_view line);
    void finishPoll();
    void record();
    // Every message of this source goes out here.
    void report(const std::string& event);

    Options options_;
    std::function<void(const std::string&)> log_;
    std::string name_;
    QTcpSocket* socket_ = nullptr;
    QTimer pollTimer_;
    QTimer retryTimer_;
    LineReader reader_;
    QString error_;

    Readings readings_;
    Values current_;
    bool connected_ = false;
    bool fed_ = false;  // values came in on the present connection
    bool everFed_ = false;
    bool lostReported_ = false;
    bool inFlight_ = false;  // a batch of requests awaits its replies
    bool pollDue_ = false;   // the poll timer fired while a batch was in flight
    int nextReply_ = 0;      // index of the property whose reply comes next
    int validReplies_ = 0;
    QElapsedTimer batchClock_;
    std::int64_t completedPolls_ = 0;

    std::unique_ptr<std::ofstream> recording_;
    QElapsedTimer recordClock_;
    std::int64_t lastRecordMs_ = -1;
    Readings recorded_;
};

}  // namespace demo
