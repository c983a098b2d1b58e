/* A Linux program for the heap guard's test: prints its arguments, the guard's counter of new
 * starts (which it must never see) and WINEDEBUG, then exits with code 3. Where its heap starts
 * is chosen at link time (wine_start_test.sh). */
#include <stdio.h>
#include <stdlib.h>

static const char *value_of(const char *name)
{
    const char *value = getenv(name);
    return value ? value : "(unset)";
}

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) printf("argument %s\n", argv[i]);
    printf("new starts %s\n", value_of("TIRZEL_WINE_HEAP_NEW_STARTS"));
    printf("WINEDEBUG %s\n", value_of("WINEDEBUG"));
    return 3;
}
