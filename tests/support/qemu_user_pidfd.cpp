// Linked into the test programs of a cross-build whose tests run under an
// emulator (qemu-user; tests/CMakeLists.txt), never into the panel or the demo
// server, which start no programs.
//
// Why: Qt 6.4's QProcess starts a program through forkfd, which uses clone(2)
// with CLONE_PIDFD when the system offers process file descriptors. forkfd
// asks by calling waitid(2) with P_PIDFD on a descriptor that is surely closed:
// EBADF means yes, EINVAL no, and there is no other switch. qemu-user 7.2
// (Debian 12) hands that waitid to the kernel, which says yes, but refuses
// CLONE_PIDFD itself with EINVAL, so every QProcess::start in a test failed
// ("Could not fork"). Here the probe gets EINVAL, the answer of a kernel
// without process file descriptors, and forkfd starts programs with fork(2)
// and a SIGCHLD handler instead, as it does on such kernels. syscall() defined
// in the program takes the place of the C library's for Qt's libraries too.
#include <dlfcn.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdarg>

extern "C" long syscall(long number, ...) noexcept
{
    // Every system call takes at most six arguments, passed as long.
    long arguments[6];
    va_list list;
    va_start(list, number);
    for (long& argument : arguments)
        argument = va_arg(list, long);
    va_end(list);

    constexpr long kProcessFileDescriptorIdType = 3;  // P_PIDFD
    if (number == SYS_waitid && arguments[0] == kProcessFileDescriptorIdType) {
        errno = EINVAL;
        return -1;
    }
    using SystemCall = long (*)(long, ...);
    static const auto library = reinterpret_cast<SystemCall>(dlsym(RTLD_NEXT, "syscall"));
    return library(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
}
