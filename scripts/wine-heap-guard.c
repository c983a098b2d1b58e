/* Preloaded (LD_PRELOAD) into every Wine process that scripts/wine-run.sh starts where address
 * randomization cannot be turned off, as in a container whose seccomp profile refuses
 * personality(ADDR_NO_RANDOMIZE). Built by scripts/wine-layout.sh.
 *
 * Debian's Wine has no preloader: its loader, linked at 0x7d000000, reserves Wine's fixed range
 * 0x7ff00000-0x7fff0000 (the shared user data page at 0x7ffe0000 in it) only once it runs, after
 * the kernel has put the C library's heap at a random place in the gigabyte above the loader. A
 * heap that starts in that range or just below it takes what Wine needs, and the start dies
 * before the program runs ("failed to map the shared user data"). So before the loader runs any
 * code of its own, this looks where the heap starts and, if it is in the way, executes the same
 * program again, with the same arguments, environment and descriptors, for a new place. Wine's
 * child processes inherit LD_PRELOAD, so the starts that Windows code makes are covered too.
 * Any other process has its heap far from this range and is left alone. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>

extern char **environ;

static const uintptr_t wine_range_start = 0x7ff00000;
static const uintptr_t wine_range_end = 0x7fff0000;
/* The loader's heap is 132 KB when Wine reserves its range; 8 MB leaves ample room for growth. */
static const uintptr_t heap_growth_allowance = 8u << 20;
/* With a random gigabyte for the heap, about 1 start in 110 is in the way; 8 in a row, never. */
enum { most_new_starts = 8 };

static const char new_starts_variable[] = "TIRZEL_WINE_HEAP_NEW_STARTS";
static const char log_variable[] = "TIRZEL_WINE_HEAP_LOG";

/* Field 47 of /proc/self/stat, after the command name, which may hold spaces and parentheses. */
static uintptr_t heap_start(void)
{
    char stat[1024];
    const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    const ssize_t length = fd < 0 ? -1 : read(fd, stat, sizeof stat - 1);
    if (fd >= 0) close(fd);
    if (length <= 0) return (uintptr_t)sbrk(0); /* the heap's end so far: close enough */
    stat[length] = '\0';
    const char *field = strrchr(stat, ')');
    for (int number = 2; field && number < 47; number++) field = strchr(field + 1, ' ');
    return field ? (uintptr_t)strtoull(field + 1, NULL, 10) : (uintptr_t)sbrk(0);
}

static int is_in_the_way(uintptr_t heap)
{
    return heap < wine_range_end && heap + heap_growth_allowance > wine_range_start;
}

/* Who started this process: Windows code through Wine (which hands the child its server
 * socket), the loader re-executing itself, or a script. */
static const char *origin(void)
{
    if (getenv("WINESERVERSOCKET")) return "windows";
    return getenv("WINELOADERNOEXEC") ? "loader" : "script";
}

/* One line per decision, for scripts/test.sh's summary; a single append is never interleaved.
 * The program comes last: a path may hold spaces. */
static void note(const char *verdict, uintptr_t heap, const char *program)
{
    const char *log = getenv(log_variable);
    if (!log || !*log) return;
    char line[512];
    int length = snprintf(line, sizeof line, "%s 0x%llx %s %d %s\n", verdict, (unsigned long long)heap,
                          origin(), (int)getpid(), program ? program : "?");
    if (length < 0) return;
    if ((size_t)length >= sizeof line) {
        length = sizeof line - 1;
        line[length - 1] = '\n';
    }
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, line, (size_t)length) < 0) { /* the log is only a count */ }
    close(fd);
}

static int new_starts_so_far(void)
{
    const char *value = getenv(new_starts_variable);
    return value ? atoi(value) : 0;
}

static void start_again(char **argv, int new_starts)
{
    char count[16];
    snprintf(count, sizeof count, "%d", new_starts);
    setenv(new_starts_variable, count, 1);
    execve("/proc/self/exe", argv, environ);
    const char *path = (const char *)getauxval(AT_EXECFN);
    if (path) execve(path, argv, environ);
    unsetenv(new_starts_variable); /* could not: go on where we are */
}

/* Wine's own message names the fault if it strikes; WINEDEBUG=-all would hide it. */
static void show_wine_memory_errors(void)
{
    const char *debug = getenv("WINEDEBUG");
    if (!debug || !*debug) return; /* Wine shows errors by default */
    char widened[1024];
    if (snprintf(widened, sizeof widened, "%s,err+virtual", debug) < (int)sizeof widened)
        setenv("WINEDEBUG", widened, 1);
}

__attribute__((constructor)) static void keep_heap_clear_of_wine(int argc, char **argv, char **envp)
{
    (void)argc;
    (void)envp;
    const uintptr_t heap = heap_start();
    const int new_starts = new_starts_so_far();
    unsetenv(new_starts_variable); /* neither the program nor its children see it */
    if (!is_in_the_way(heap)) {
        note("clear", heap, argv[0]);
        return;
    }
    if (new_starts < most_new_starts) {
        note("started-again", heap, argv[0]);
        start_again(argv, new_starts + 1);
    }
    note("in-the-way", heap, argv[0]);
    fprintf(stderr, "wine-heap-guard: the heap still starts at 0x%llx, in the way of Wine's range "
                    "0x%llx-0x%llx, after %d new starts\n",
            (unsigned long long)heap, (unsigned long long)wine_range_start,
            (unsigned long long)wine_range_end, new_starts);
    show_wine_memory_errors();
}
