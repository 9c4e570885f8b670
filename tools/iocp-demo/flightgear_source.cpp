#include "tools/iocp-demo/flightgear_source.h"

#include <QRandomGenerator>
#include <QTcpSocket>

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

// Bytes read from FlightGear per call of the reader; the rest waits for the
// next pass of the event loop, so a flood cannot hold up the IOCP clients.
constexpr qint64 kReadChunk = 64 * 1024;
// Longest reply line kept; a longer one is dropped and counts as unparsable.
constexpr std::size_t kMaxReplyLength = 4096;
// At most this many recorded polls per second.
constexpr std::int64_t kRecordIntervalMs = 200;
// Batches thrown away are told at most this often.
constexpr std::int64_t kOutOfLineReportMs = 30000;

}  // namespace

FlightGearSource::FlightGearSource(Options options, std::function<void(const std::string&)> log, QObject* parent)
    : QObject(parent), options_(std::move(options)), log_(std::move(log)), reader_(kMaxReplyLength),
      // A marker property of this source's own: another client of the same
      // FlightGear sets its own.
      markerPath_(markerPath(QRandomGenerator::global()->generate()))
{
    name_ = "FlightGear " + options_.host.toStdString() + ":" + std::to_string(options_.port);
    const int rate = std::clamp(options_.pollsPerSecond, 1, 1000);
    pollTimer_.setTimerType(Qt::PreciseTimer);
    pollTimer_.setInterval(std::max(1, static_cast<int>(std::lround(1000.0 / rate))));
    connect(&pollTimer_, &QTimer::timeout, this, &FlightGearSource::poll);
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(std::max(1, options_.retryIntervalMs));
    connect(&retryTimer_, &QTimer::timeout, this, &FlightGearSource::tryConnect);
    probeTimer_.setSingleShot(true);
    probeTimer_.setInterval(std::max(1, options_.probeAfterMs));
    connect(&probeTimer_, &QTimer::timeout, this, &FlightGearSource::probe);
    steadyClock_.start();
}

FlightGearSource::~FlightGearSource()
{
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

bool FlightGearSource::start()
{
    if (!options_.recordPath.empty()) {
        recording_ = std::make_unique<std::ofstream>(options_.recordPath, std::ios::out | std::ios::trunc);
        if (!*recording_) {
            error_ = QString("cannot write %1").arg(QString::fromStdString(options_.recordPath));
            recording_.reset();
            return false;
        }
        *recording_ << recordingHeader();
        recording_->flush();
    }
    report("trying to connect");
    pollTimer_.start();
    tryConnect();
    return true;
}

void FlightGearSource::updates(std::int64_t fromMs, std::int64_t toMs, std::vector<Values>& out) const
{
    (void)fromMs;
    (void)toMs;
    if (!current_.empty())
        out.push_back(current_);
}

void FlightGearSource::tryConnect()
{
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    socket_ = new QTcpSocket(this);
    socket_->setReadBufferSize(kReadChunk);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket_, &QTcpSocket::connected, this, &FlightGearSource::onConnected);
    connect(socket_, &QTcpSocket::readyRead, this, &FlightGearSource::onReadyRead);
    QTcpSocket* socket = socket_;
    // Ends are handled in the next pass of the event loop: a socket may report
    // them from inside a write of ours.
    auto lost = [this, socket] {
        QTimer::singleShot(0, this, [this, socket] {
            if (socket == socket_)
                onLost(socket->errorString().toStdString());
        });
    };
    connect(socket_, &QTcpSocket::disconnected, this, lost);
    connect(socket_, &QTcpSocket::errorOccurred, this, lost);
    // A connection attempt that hangs (a host that drops packets) is given up
    // after the stall time.
    QTimer::singleShot(options_.stallTimeoutMs, socket_, [this, socket] {
        if (socket == socket_ && !connected_)
            onLost("no answer to the connection request");
    });
    socket_->connectToHost(options_.host, options_.port);
}

void FlightGearSource::onConnected()
{
    connected_ = true;
    lostReported_ = false;
    fed_ = false;
    batch_ = BatchReplies();
    keeper_.forgetNotices();
    reader_ = LineReader(kMaxReplyLength);
    report("connected");
    poll();
}

void FlightGearSource::onLost(const std::string& reason)
{
    if (!socket_)
        return;
    const bool wasConnected = connected_;
    connected_ = false;
    fed_ = false;
    batch_ = BatchReplies();
    probeTimer_.stop();
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
    if (wasConnected)
        report("lost (" + reason + "); the clients keep the last values");
    if (!lostReported_) {
        lostReported_ = true;
        report("retrying every " + std::to_string(retryTimer_.interval()) + " ms" +
               (wasConnected ? "" : " (" + reason + ")"));
    }
    retryTimer_.start();
}

void FlightGearSource::poll()
{
    if (!connected_ || !socket_)
        return;
    if (batch_.busy()) {
        if (batchClock_.elapsed() > options_.stallTimeoutMs) {
            onLost("no reply for " + std::to_string(options_.stallTimeoutMs) + " ms, " +
                   std::to_string(batch_.lines()) + " of " + std::to_string(kPropertyCount) + " replies in");
            return;
        }
        pollDue_ = true;
        return;
    }
    // One write holds the whole batch; the replies come back in order. Data
    // mode answers with the bare values: a third of the bytes of prompt mode,
    // which FlightGear sends out in fewer frames.
    ++serial_;  // wraps: a marker only has to differ from the last few
    const std::string marker = batchMarker(serial_);
    const std::string request = batchRequest(markerPath_, marker);
    batch_.begin(marker);
    pollDue_ = false;
    batchClock_.start();
    socket_->write(request.data(), static_cast<qint64>(request.size()));
}

// The batch's replies are in but its marker is late: asks for a second
// marker. FlightGear answers in order, so its line follows the batch's marker,
// or stands in for it if that was lost. Asked again while nothing ends the
// batch, each time with a new text.
void FlightGearSource::probe()
{
    if (!connected_ || !socket_ || !batch_.collecting() || batch_.lines() < kPropertyCount)
        return;
    const std::string probeText = probeMarker(++probeSerial_);
    const std::string request = probeRequest(markerPath_, probeText);
    batch_.addProbe(probeText);
    socket_->write(request.data(), static_cast<qint64>(request.size()));
}

void FlightGearSource::onReadyRead()
{
    if (!socket_)
        return;
    char chunk[16384];
    qint64 budget = kReadChunk;
    QTcpSocket* socket = socket_;
    const auto onLine = [this, socket](std::string_view line) {
        if (socket == socket_)
            handleOutcome(batch_.take(line));
    };
    const auto onDropped = [this, socket] {
        if (socket == socket_)
            handleOutcome(batch_.takeOverlong());
    };
    while (budget > 0 && socket == socket_ && socket->bytesAvailable() > 0) {
        const qint64 n = socket->read(chunk, std::min<qint64>(budget, sizeof chunk));
        if (n <= 0)
            break;
        budget -= n;
        reader_.feed(std::string_view(chunk, static_cast<std::size_t>(n)), onLine, onDropped);
    }
    // What is left is read in the next pass of the event loop.
    if (socket == socket_ && socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, [this, socket] {
            if (socket == socket_)
                onReadyRead();
        });
}

void FlightGearSource::handleOutcome(BatchReplies::Outcome outcome)
{
    switch (outcome) {
    case BatchReplies::Outcome::Pending:
        if (batch_.collecting() && batch_.lines() >= kPropertyCount)
            probeTimer_.start();  // restarted by every line: counts from the last one
        break;
    case BatchReplies::Outcome::LinedUp:
        probeTimer_.stop();
        finishPoll();
        break;
    case BatchReplies::Outcome::OutOfLine:
        probeTimer_.stop();
        ++thrownBatches_;
        reportOutOfLine();
        break;
    }
    // The next batch goes out once nothing of ours is awaited any more.
    if (pollDue_ && !batch_.busy())
        poll();
}

void FlightGearSource::finishPoll()
{
    // Only a batch that lined up reaches the readings.
    const auto notices = keeper_.apply(batch_.replies(), steadyClock_.elapsed());
    for (Property p : notices)
        report(std::string(propertyPaths()[static_cast<std::size_t>(p)]) + " answers \"" +
               batch_.replies()[static_cast<std::size_t>(p)].text + "\", not a number: its last value stays for " +
               std::to_string(ReadingsKeeper::kNotANumberGraceMs / 1000) + " s, then it counts as missing");
    current_ = encodeReadings(keeper_.readings(), options_.settings);
    ++completedPolls_;
    if (!fed_) {
        fed_ = true;
        report(everFed_ ? "feeding the clients again" : "feeding the clients");
        everFed_ = true;
    }
    record();
    emit valuesUpdated();
}

void FlightGearSource::reportOutOfLine()
{
    ++thrownUntold_;
    if (outOfLineReportClock_.isValid() && outOfLineReportClock_.elapsed() < kOutOfLineReportMs)
        return;
    std::string message = "replies out of line (" + batch_.problem() + "): batch thrown away";
    if (thrownUntold_ > 1)
        message += "; " + std::to_string(thrownUntold_) + " batches thrown away since the last such message";
    report(message);
    thrownUntold_ = 0;
    outOfLineReportClock_.start();
}

void FlightGearSource::record()
{
    if (!recording_)
        return;
    if (!recordClock_.isValid())
        recordClock_.start();
    const std::int64_t now = recordClock_.elapsed();
    if (lastRecordMs_ >= 0 && now - lastRecordMs_ < kRecordIntervalMs)
        return;
    *recording_ << recordingLine(now, recorded_, keeper_.readings());
    recording_->flush();
    recorded_ = keeper_.readings();
    lastRecordMs_ = now;
}

void FlightGearSource::report(const std::string& event) { log_(name_ + ": " + event); }

}  // namespace demo
