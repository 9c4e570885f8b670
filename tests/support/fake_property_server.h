// A stand-in for FlightGear's property server, answering as FlightGear 2020.3
// was measured to: "get PATH" in prompt mode with "PATH = 'VALUE' (TYPE)"
// followed by the prompt "/> ", after "data" with the value alone (an empty
// line for a property without a value); "set PATH VALUE" stores a text,
// answered only in prompt mode; "prompt" switches back; an unknown command
// gets the help text. It can also answer garbage or nothing, drop its
// connections as a quitting FlightGear does, and let a test rewrite the
// answer to any request.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>

class QTcpServer;
class QTcpSocket;

namespace test_support {

class FakePropertyServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Answer,   // proper replies
        Garbage,  // a line of noise for every request
        Silent,   // reads and answers nothing
    };

    explicit FakePropertyServer(QObject* parent = nullptr);
    ~FakePropertyServer() override;

    bool listen(quint16 port = 0);
    quint16 port() const;
    // Closes the listening socket and every connection.
    void stop();

    void setMode(Mode mode) { mode_ = mode; }
    // The value text of a property (as FlightGear writes it) and its type; a
    // property without a value answers "'' (none)".
    void set(const std::string& path, const std::string& value, const std::string& type = "double");
    void setMissing(const std::string& path);
    // Called for each request before the table is looked at: a value to
    // answer with instead, if it returns one.
    void setProvider(std::function<std::optional<std::string>(const std::string& path)> provider)
    {
        provider_ = std::move(provider);
    }
    // Paths whose replies are replaced by noise, in Answer mode.
    void setGarbled(const std::string& path, bool garbled);
    // Called with each request and the answer about to be sent (line ends and
    // prompt included): returns the answer to send instead. For lines too
    // many or too few, errors and prompts in the stream.
    void setRewriter(std::function<std::string(const std::string& command, std::string answer)> rewriter)
    {
        rewriter_ = std::move(rewriter);
    }
    // Called with each request before it is handled: returns the request to
    // handle instead ("prompt" for "data": a FlightGear that did not switch).
    void setRequestRewriter(std::function<std::string(const std::string& command)> rewriter)
    {
        requestRewriter_ = std::move(rewriter);
    }
    // The value text a set left, or the one the test set.
    std::string valueOf(const std::string& path) const;

    long requests() const { return requests_; }
    int connections() const { return connections_; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    std::string answer(const std::string& command, bool& dataMode);

    QTcpServer* server_;
    std::list<QPointer<QTcpSocket>> sockets_;
    std::map<std::string, std::pair<std::string, std::string>> values_;
    std::map<std::string, bool> garbled_;
    std::function<std::optional<std::string>(const std::string&)> provider_;
    std::function<std::string(const std::string&, std::string)> rewriter_;
    std::function<std::string(const std::string&)> requestRewriter_;
    std::map<QTcpSocket*, std::string> buffers_;
    std::map<QTcpSocket*, bool> dataMode_;
    Mode mode_ = Mode::Answer;
    long requests_ = 0;
    int connections_ = 0;
};

}  // namespace test_support
