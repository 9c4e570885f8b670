// A part of a test run as an ordinary user. Root may write into any folder and
// read any file, so what a user may not do cannot be seen as root: such a part
// runs in a child process that has become the user "nobody" when the test runs
// as root, and as the test's own user otherwise. The child gives its results
// back as lines of text; the test checks them, and the files, in the parent.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct OrdinaryUser {
    uid_t uid = 0;
    gid_t gid = 0;
};

// The user the child runs as: nobody when this process is root, this process's
// own user otherwise; none when root and the system has no nobody.
inline std::optional<OrdinaryUser> ordinaryUser()
{
    if (::geteuid() != 0)
        return OrdinaryUser{::geteuid(), ::getegid()};
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || nobody->pw_uid == 0)
        return std::nullopt;
    return OrdinaryUser{nobody->pw_uid, nobody->pw_gid};
}

// Makes path the ordinary user's (as root; a user's own files are theirs).
inline bool giveToOrdinaryUser(const std::string& path, const OrdinaryUser& user)
{
    return ::geteuid() != 0 || ::chown(path.c_str(), user.uid, user.gid) == 0;
}

// Runs body in a child process as the ordinary user and returns the lines it
// gave (none of them may hold a line break); nullopt when the child could not
// become the user, or failed.
inline std::optional<std::vector<std::string>> runAsOrdinaryUser(const OrdinaryUser& user,
                                                                 const std::function<std::vector<std::string>()>& body)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return std::nullopt;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0))
            ::_exit(2);
        if (::geteuid() != user.uid)
            ::_exit(2);
        std::string text;
        try {
            for (const std::string& line : body())
                text += line + '\n';
        } catch (const std::exception&) {
            ::_exit(3);
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(pipeEnds[1], text.data() + done, text.size() - done);
            if (n <= 0)
                ::_exit(4);
            done += std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

}  // namespace testsupport
