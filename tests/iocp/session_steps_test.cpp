// The session's steps over a scripted link, with no socket, no toolkit and no
// clock: what it writes, when it asks the link, and what it does on each of
// the link's answers. Runs wherever the session builds.
#include "iocp/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

// One connection attempt as the link will answer it: refused, given up after
// a number of polls without an answer, or connected after some polls.
struct Attempt {
    enum Outcome { Refused, NoAnswer, Connects } outcome;
    // 5 means five polls that return false and a sixth that gives the outcome; 0 gives it on the
    // first poll.
    int pendingPolls = 0;  // answers "under way" before the outcome
};

// Answers from its lists instead of a network. It throws LinkError when reading or writing without
// a connection, polling without an attempt, or connecting twice, so a wrong order of calls is not
// silently accepted.
class ScriptedLink : public Link {
public:
    // Each beginConnect takes one from the front. Once the list is empty every further attempt is
    // refused, so a test must still bring the session to an end.
    std::deque<Attempt> attempts;
    std::deque<std::string> lines;  // delivered one per read while connected
    bool dropWhenLinesRunOut = false;
    std::vector<std::string> written;
    int attemptsBegun = 0;
    int disconnects = 0;
    int polls = 0;

    std::string address() const override { return "scripted:1"; }
    int connectTimeout() const override { return 2000; }
    void beginConnect() override
    {
        if (connected_)
            throw LinkError("Already connected.");
        ++attemptsBegun;
        // Copied into current_ because the polls count its pendingPolls down after the entry has
        // left the list.
        current_ = attempts.empty() ? Attempt{Attempt::Refused} : attempts.front();
        if (!attempts.empty())
            attempts.pop_front();
        connecting_ = true;
    }
    bool connectFinished() override
    {
        if (!connecting_)
            throw LinkError("Not connecting.");
        ++polls;
        // Compares before it decrements, so a value of 0 goes straight on to the outcome.
        if (current_.pendingPolls-- > 0)
            return false;
        // Cleared before the outcome is given, whether that returns or throws: another poll
        // without a new beginConnect fails with "Not connecting."
        connecting_ = false;
        switch (current_.outcome) {
        case Attempt::Refused:
            // Kept as well as thrown, so that lastConnectError() gives the same text as the
            // exception.
            error_ = "Connection refused";
            throw LinkError(error_);
        case Attempt::NoAnswer:
            error_ = "no answer within 2 s";
            throw LinkError(error_);
        case Attempt::Connects:
            connected_ = true;
            return true;
        }
        return false;
    }
    // A fixed value that does not run down: an attempt here ends by its number of polls, not by
    // time.
    int connectTimeLeft() const override { return connecting_ ? 50 : 0; }
    const std::string& lastConnectError() const override { return error_; }
    bool isConnected() const override { return connected_; }
    void writeLine(std::string_view text) override
    {
        if (!connected_)
            throw LinkError("Not connected.");
        written.emplace_back(text);
    }
    bool readLine(std::string& line, int) override
    {
        // Cleared first, so the caller's text is empty after a false return or an exception and no
        // earlier line is taken twice.
        line.clear();
        if (!connected_)
            throw LinkError("Not connected.");
        if (lines.empty()) {
            if (dropWhenLinesRunOut) {
                // Works once: without the reset, the next connection would also drop as soon as it
                // had no lines.
                dropWhenLinesRunOut = false;
                connected_ = false;
                throw LinkError("Connection closed gracefully.");
            }
            return false;
        }
        line = lines.front();
        lines.pop_front();
        // True even for an empty scripted line, which differs from false, "no line yet".
        return true;
    }
    void disconnectFromServer() override
    {
        ++disconnects;
        connected_ = false;
        connecting_ = false;
    }
    bool connecting() const { return connecting_; }

private:
    Attempt current_{Attempt::Refused};
    bool connected_ = false;
    bool connecting_ = false;
    std::string error_;
};

// The session with hooks that count and let a test act at a given pump.
struct Steps {
    ScriptedLink link;
    PanelState state;
    int pumps = 0;
    int waits = 0;
    int enables = 0;
    std::function<void(int pump)> atPump;
    // Declared after link, state and the counters, which its constructor or hooks use. The wait
    // hook ignores its time and returns at once, so waiting costs no real time.
    Session session{link, state,
                    Session::Hooks{[this] {
                                       // Counted before atPump is called, so a test sees the first
                                       // pump as 1.
                                       ++pumps;
                                       if (atPump)
                                           atPump(pumps);
                                   },
                                   [this] { ++enables; },
                                   "Arn.Inicio:59:2:",
                                   {},
                                   [this](int) { ++waits; }}};
    // With no pause between attempts, a failed one is followed by the next without needing a
    // clock.
    Steps() { session.setRetryInterval(0); }
};

TEST(SessionSteps, AttemptsUntilOneConnectsThenRegistersAndReads)
{
    Steps s;
    s.link.attempts = {{Attempt::Refused}, {Attempt::NoAnswer, 5}, {Attempt::Connects, 3}};
    // The tab in "\tx:59=1:" is character 9, below the space's 32; if that line were not skipped,
    // FAirspeed would end as 1 instead of 12000.
    s.link.lines = {"x:59=12000:", "", " ", "\tx:59=1:", "x:2=7:", "Arn.Fin:", "x:59=5:"};
    s.session.run();
    EXPECT_EQ(s.link.attemptsBegun, 3);
    // Each attempt takes its pending polls and one more for the outcome: 0 + 1, 5 + 1 and 3 + 1.
    EXPECT_EQ(s.link.polls, 1 + 6 + 4) << "every attempt asked until it answered";
    // Eight polls answer "under way", five and three. It is a lower bound because the session may
    // wait at other times too.
    EXPECT_GE(s.waits, 5 + 3) << "the session waits for events between the polls of an attempt";
    EXPECT_EQ(s.link.written, std::vector<std::string>{"Arn.Inicio:59:2:"});
    EXPECT_EQ(s.enables, 1);
    EXPECT_EQ(s.state.FAirspeed, 12000) << "lines beginning below a space are skipped";
    EXPECT_EQ(s.state.FHours, 7);
    EXPECT_EQ(s.link.lines, std::deque<std::string>{"x:59=5:"}) << "nothing is read after the end line";
    EXPECT_FALSE(s.link.isConnected());
}

TEST(SessionSteps, ReconnectionRegistersAgainAndKeepsTheState)
{
    Steps s;
    s.link.attempts = {{Attempt::Connects}, {Attempt::NoAnswer, 2}, {Attempt::Connects, 1}};
    s.link.lines = {"x:59=300:"};
    // The first connection delivers its one line and then drops, which makes the session try the
    // second attempt and the third.
    s.link.dropWhenLinesRunOut = true;
    s.atPump = [&s](int) {
        // Once reconnected, the server ends the session.
        if (s.link.attemptsBegun == 3 && s.link.isConnected() && s.link.lines.empty() && s.link.written.size() == 2)
            s.link.lines = {"Arn.Fin:"};
    };
    s.session.run();
    EXPECT_EQ(s.link.attemptsBegun, 3);
    EXPECT_EQ(s.link.written, (std::vector<std::string>{"Arn.Inicio:59:2:", "Arn.Inicio:59:2:"}));
    // The second connection sends no value for 59, so 300 can only remain from before the drop.
    EXPECT_EQ(s.state.FAirspeed, 300);
    EXPECT_EQ(s.enables, 1) << "the render timer is enabled once per session";
}

TEST(SessionSteps, CloseDuringAnAttemptEndsItAndSendsNothing)
{
    Steps s;
    // Far more polls than the test allows: unless close() ends the attempt, the limit of 15 polls
    // below is exceeded.
    s.link.attempts = {{Attempt::NoAnswer, 1000}};
    s.atPump = [&s](int pump) {
        if (pump == 10)
            s.session.close();
    };
    s.session.run();
    EXPECT_TRUE(s.session.closing());
    EXPECT_FALSE(s.link.connecting()) << "the attempt under way is ended";
    EXPECT_LT(s.link.polls, 15);
    EXPECT_TRUE(s.link.written.empty());
    EXPECT_EQ(s.enables, 0);
}

TEST(SessionSteps, CloseWhileConnectedSendsTheEndLine)
{
    Steps s;
    s.link.attempts = {{Attempt::Connects}};
    s.atPump = [&s](int pump) {
        // By pump 20 the session has connected and registered; with no lines scripted it is
        // reading without result when it is closed.
        if (pump == 20)
            s.session.close();
    };
    s.session.run();
    EXPECT_EQ(s.link.written, (std::vector<std::string>{"Arn.Inicio:59:2:", "Arn.Fin:"}));
    EXPECT_FALSE(s.link.isConnected());
    s.session.keepAlive();
    EXPECT_EQ(s.link.written.size(), 2u) << "no keep-alive once closed";
}

}  // namespace

// An attempt's time: the look-up's limit from its start, then the connection
// timeout from the first poll that sees the request out.
TEST(ConnectDeadline, LookUpThenAnswer)
{
    using ms = std::chrono::milliseconds;
    const ConnectDeadline::Clock::time_point t0{};
    struct Poll {
        int atMs;
        bool lookingUp;
        const char* overdue;  // "" while the attempt may go on
        int timeLeftMs;
    };
    // The third row starts the connection timeout at 3000, so it ends at 3000 + 2000 = 5000, not
    // at 2000 from the start. The row before it has a later time: a poll during the look-up must
    // leave nothing behind that changes the later rows.
    const Poll polls[] = {
        {0, true, "", kLookupTimeoutMs},
        {kLookupTimeoutMs - 1, true, "", 1},
        {3000, false, "", 2000},  // the request seen out at 3 s
        {4999, false, "", 1},
        {5000, false, "no answer within 2 s", 0},
    };
    ConnectDeadline d;
    d.start(t0);
    for (const Poll& p : polls) {
        // Comes before timeLeft because this call takes note that the request is out; timeLeft
        // then counts from that moment.
        EXPECT_EQ(d.overdue(p.lookingUp, t0 + ms(p.atMs), 2000, "sim.local"), p.overdue) << p.atMs;
        EXPECT_EQ(d.timeLeft(t0 + ms(p.atMs), 2000), p.timeLeftMs) << p.atMs;
    }
    ConnectDeadline slow;
    slow.start(t0);
    // The limit itself is already too late, while one millisecond earlier, in the table above, 1
    // ms is left.
    EXPECT_EQ(slow.overdue(true, t0 + ms(kLookupTimeoutMs), 2000, "sim.local"), "no address for sim.local within 10 s");
    ConnectDeadline again;
    again.start(t0 + ms(100000));
    // The first poll that sees the request out comes 500 ms after the start, so the 500 ms for an
    // answer run from 100500 to 101000.
    EXPECT_EQ(again.overdue(false, t0 + ms(100500), 500, "h"), "");
    EXPECT_EQ(again.overdue(false, t0 + ms(101000), 500, "h"), "no answer within 0.5 s")
        << "a new start forgets the last request";
}
