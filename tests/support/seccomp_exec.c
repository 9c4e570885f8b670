/* Runs a command under a seccomp filter made as systemd makes the filters of
 * a unit's settings, for the kiosk tests (tests/install/unit_sandbox.sh),
 * which have no systemd to apply them:
 *
 *   seccomp_exec [OPTION...] -- COMMAND [ARGUMENT...]
 *     --allow N,N,...           SystemCallFilter= as an allow list: those
 *                               system call numbers; any other call fails with
 *                               --errno's error
 *     --errno N                 SystemCallErrorNumber= (default EPERM)
 *     --families N,N,...        RestrictAddressFamilies=: socket() of another
 *                               family fails with EAFNOSUPPORT
 *     --restrict-namespaces     RestrictNamespaces=yes: unshare and setns fail,
 *                               clone fails with a CLONE_NEW* flag, clone3
 *                               with ENOSYS (its flags are out of reach of a
 *                               filter, and C libraries fall back to clone)
 *     --lock-personality        LockPersonality=yes: personality() only asks
 *                               (0xffffffff) or sets PER_LINUX
 *     --restrict-realtime       RestrictRealtime=yes: sched_setscheduler to
 *                               SCHED_FIFO, SCHED_RR or SCHED_DEADLINE fails
 *     --restrict-suid-sgid      RestrictSUIDSGID=yes, for chmod, fchmod and
 *                               fchmodat: the set-user-ID and set-group-ID
 *                               bits fail (files made with them by open are
 *                               not caught here)
 *     --native                  SystemCallArchitectures=native: calls of
 *                               another ABI (x32, 32-bit) fail
 * As systemd does for a service without CAP_SYS_ADMIN, no new privileges are
 * set first. Blocked calls fail with an error rather than killing, as with
 * SystemCallErrorNumber=; the exit status 127 says the filter could not be set. */
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__)
#define NATIVE_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define NATIVE_ARCH AUDIT_ARCH_AARCH64
#else
#error "seccomp_exec: no audit architecture known for this processor"
#endif
#define X32_SYSCALL_BIT 0x40000000u

enum { kMaxProgram = 4096 };
static struct sock_filter program[kMaxProgram];
static unsigned length;

static void emit(struct sock_filter instruction)
{
    if (length == kMaxProgram) {
        fprintf(stderr, "seccomp_exec: filter too long\n");
        exit(127);
    }
    program[length++] = instruction;
}
static void load_nr(void)
{
    emit((struct sock_filter)BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)));
}
/* The low 32 bits of argument i (little-endian, as on both processors above). */
static void load_arg(int i)
{
    emit((struct sock_filter)BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args) + 8 * i));
}
static void ret(uint32_t action) { emit((struct sock_filter)BPF_STMT(BPF_RET | BPF_K, action)); }
static uint32_t fail_with(int error) { return SECCOMP_RET_ERRNO | (uint32_t)(error & SECCOMP_RET_DATA); }
/* If A == k, go on with the next instruction; otherwise skip `skip` instructions. */
static void if_equal(uint32_t k, unsigned skip)
{
    emit((struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, k, 0, skip));
}

/* For system call nr: fails with error when argument arg (masked with mask
 * when mask is not 0) is one of values[0..count), or always with count 0;
 * then reloads the call's number. Either way the call goes on to the checks
 * after this one. */
static void deny_arg_values(long nr, int arg, uint32_t mask, const uint32_t* values, unsigned count, int error)
{
    /* if nr: load arg; [and mask]; each value: jeq value → ret error; reload nr */
    const unsigned body = 1 + (mask ? 1 : 0) + (count ? 2 * count : 1) + 1;
    if_equal((uint32_t)nr, body);
    load_arg(arg);
    if (mask)
        emit((struct sock_filter)BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask));
    if (count == 0) {
        ret(fail_with(error));
    } else {
        for (unsigned i = 0; i < count; ++i) {
            if_equal(values[i], 1);
            ret(fail_with(error));
        }
    }
    load_nr();
}

int main(int argc, char* argv[])
{
    char* allow = NULL;
    int error = EPERM, namespaces = 0, personality = 0, realtime = 0, suid = 0, native = 0;
    uint32_t families[16];
    unsigned family_count = 0;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (strcmp(argv[i], "--allow") == 0 && i + 1 < argc) {
            allow = argv[++i];
        } else if (strcmp(argv[i], "--errno") == 0 && i + 1 < argc) {
            error = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--families") == 0 && i + 1 < argc) {
            for (char* f = strtok(argv[++i], ","); f && family_count < 16; f = strtok(NULL, ","))
                families[family_count++] = (uint32_t)atoi(f);
        } else if (strcmp(argv[i], "--restrict-namespaces") == 0) {
            namespaces = 1;
        } else if (strcmp(argv[i], "--lock-personality") == 0) {
            personality = 1;
        } else if (strcmp(argv[i], "--restrict-realtime") == 0) {
            realtime = 1;
        } else if (strcmp(argv[i], "--restrict-suid-sgid") == 0) {
            suid = 1;
        } else if (strcmp(argv[i], "--native") == 0) {
            native = 1;
        } else {
            fprintf(stderr, "seccomp_exec: unknown option %s\n", argv[i]);
            return 127;
        }
    }
    if (i + 1 >= argc) {
        fprintf(stderr, "usage: seccomp_exec [OPTION...] -- COMMAND [ARGUMENT...]\n");
        return 127;
    }

    /* Another ABI than this program's: refused (native), or let through to
     * the end of the filter, which only judges this ABI's numbers. */
    emit((struct sock_filter)BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)));
    emit((struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NATIVE_ARCH, 1, 0));
    ret(native ? fail_with(error) : SECCOMP_RET_ALLOW);
    load_nr();
#if defined(__x86_64__)
    emit((struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, X32_SYSCALL_BIT, 0, 1));
    ret(native ? fail_with(error) : SECCOMP_RET_ALLOW);
#endif

    if (family_count > 0) {
        /* socket(): allowed families pass on to the allow list, others fail. */
        if_equal(SYS_socket, 2 * family_count + 3);
        load_arg(0);
        for (unsigned f = 0; f < family_count; ++f) {
            if_equal(families[f], 1);
            emit((struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JA, 2 * (family_count - f - 1) + 1, 0, 0));
        }
        ret(fail_with(EAFNOSUPPORT));
        load_nr();
    }
    if (namespaces) {
        const uint32_t flags =
            CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;
        deny_arg_values(SYS_unshare, 0, 0, NULL, 0, EPERM);
        deny_arg_values(SYS_setns, 0, 0, NULL, 0, EPERM);
        /* clone: any CLONE_NEW* flag (masked value not 0) fails. */
        if_equal(SYS_clone, 6);
        load_arg(0);
        emit((struct sock_filter)BPF_STMT(BPF_ALU | BPF_AND | BPF_K, flags));
        if_equal(0, 1);
        emit((struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0));
        ret(fail_with(EPERM));
        load_nr();
#ifdef SYS_clone3
        deny_arg_values(SYS_clone3, 0, 0, NULL, 0, ENOSYS);
#endif
    }
    if (personality) {
        /* Only 0xffffffff (ask) and PER_LINUX (0) pass. */
        if_equal(SYS_personality, 7);
        load_arg(0);
        if_equal(0xffffffffu, 1);
        emit((struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JA, 3, 0, 0));
        if_equal(0, 1);
        emit((struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0));
        ret(fail_with(EPERM));
        load_nr();
    }
    if (realtime) {
        static const uint32_t policies[] = {1 /* SCHED_FIFO */, 2 /* SCHED_RR */, 6 /* SCHED_DEADLINE */};
        deny_arg_values(SYS_sched_setscheduler, 1, 0, policies, 3, EPERM);
    }
    if (suid) {
        static const uint32_t bits[] = {04000, 02000, 06000};
#ifdef SYS_chmod
        deny_arg_values(SYS_chmod, 1, 06000, bits, 3, EPERM);
#endif
        deny_arg_values(SYS_fchmod, 1, 06000, bits, 3, EPERM);
        deny_arg_values(SYS_fchmodat, 2, 06000, bits, 3, EPERM);
    }

    if (!allow) {
        ret(SECCOMP_RET_ALLOW);
    } else {
        for (char* n = strtok(allow, ","); n; n = strtok(NULL, ",")) {
            if_equal((uint32_t)atol(n), 1);
            ret(SECCOMP_RET_ALLOW);
        }
        ret(fail_with(error));
    }

    struct sock_fprog filter = {.len = (unsigned short)length, .filter = program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        fprintf(stderr, "seccomp_exec: cannot set the filter: %s\n", strerror(errno));
        return 127;
    }
    execvp(argv[i + 1], argv + i + 1);
    fprintf(stderr, "seccomp_exec: %s: %s\n", argv[i + 1], strerror(errno));
    return 127;
}
