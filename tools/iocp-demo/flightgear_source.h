// FlightGear as a value source: polls a running FlightGear's property server
// (fgfs --telnet=PORT) and offers the panel's variables converted from what it
// read. Everything runs in the server's event loop on a non-blocking socket:
// a poll writes one batch of requests and returns; the replies are read as
// they arrive, a bounded amount per call. A batch is taken only when its
// replies line up with its requests (flightgear_properties.h); one that does
// not is thrown away whole and the stream is read up to its marker. While
// FlightGear is absent the last values stay and a new connection is tried at
// a paced rate.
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
        int probeAfterMs = 1000;     // a marker this late after the replies is asked again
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
    // Batches taken, and batches thrown away because their replies did not line up.
    std::int64_t completedPolls() const { return completedPolls_; }
    std::int64_t thrownBatches() const { return thrownBatches_; }
    const Readings& readings() const { return keeper_.readings(); }

signals:
    // A poll has completed and its values are in; emitted once per poll.
    void valuesUpdated();

private:
    void tryConnect();
    void onConnected();
    void onReadyRead();
    void onLost(const std::string& reason);
    void poll();
    void probe();
    void handleOutcome(BatchReplies::Outcome outcome);
    void finishPoll();
    void reportOutOfLine();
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

    const std::string markerPath_;
    std::uint32_t serial_ = 0;       // of the last batch asked; wraps
    std::uint32_t probeSerial_ = 0;  // of the last probe asked; wraps
    BatchReplies batch_;
    ReadingsKeeper keeper_;
    QElapsedTimer steadyClock_;  // for the keeper
    Values current_;
    bool connected_ = false;
    bool fed_ = false;  // values came in on the present connection
    bool everFed_ = false;
    bool lostReported_ = false;
    bool pollDue_ = false;      // the poll timer fired while a batch was in flight
    QElapsedTimer batchClock_;  // since the batch was asked
    QTimer probeTimer_;         // started by each line once a batch's replies are in
    std::int64_t completedPolls_ = 0;
    std::int64_t thrownBatches_ = 0;
    // Thrown batches are told at most once per kOutOfLineReportMs, with the
    // number thrown since the last message.
    std::int64_t thrownUntold_ = 0;
    QElapsedTimer outOfLineReportClock_;

    std::unique_ptr<std::ofstream> recording_;
    QElapsedTimer recordClock_;
    std::int64_t lastRecordMs_ = -1;
    Readings recorded_;
};

}  // namespace demo
