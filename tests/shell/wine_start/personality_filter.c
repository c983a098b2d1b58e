/* Runs a command under the seccomp rule that Docker's and Podman's default profiles apply to
 * personality(): only the values below pass, and any other (ADDR_NO_RANDOMIZE among them) fails
 * with EPERM. The Wine start tests use it to stand in for such a container.
 * Usage: personality_filter COMMAND [ARGUMENT...] */
#include <errno.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

static const unsigned allowed_personalities[] = {0x0, 0x8, 0x20000, 0x20008, 0xffffffff};
enum { allowed_count = sizeof allowed_personalities / sizeof allowed_personalities[0] };

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: personality_filter COMMAND [ARGUMENT...]\n");
        return 2;
    }
    /* Load the call's number; any other call is allowed. For personality, load its argument and
     * jump to "allow" on a listed value, else fall through to "refuse". */
    struct sock_filter program[4 + allowed_count + 2];
    int n = 0;
    program[n++] = (struct sock_filter)BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr));
    program[n++] = (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_personality, 1, 0);
    program[n++] = (struct sock_filter)BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    program[n++] = (struct sock_filter)BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0]));
    for (int i = 0; i < allowed_count; i++) {
        const unsigned char to_allow = (unsigned char)(allowed_count - i);
        program[n++] = (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, allowed_personalities[i], to_allow, 0);
    }
    program[n++] = (struct sock_filter)BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA));
    program[n++] = (struct sock_filter)BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    const struct sock_fprog filter = {.len = (unsigned short)n, .filter = program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter)) {
        perror("personality_filter: seccomp");
        return 125;
    }
    execvp(argv[1], argv + 1);
    perror("personality_filter: exec");
    return 127;
}
