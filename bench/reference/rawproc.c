/*
 * rawproc - the floor of one /proc snapshot: what graytop's snapshot does,
 * with nothing but the system calls it needs.
 *
 * usage: rawproc K [N]
 *   Takes K snapshots, then prints the number of processes of the last one
 *   (0 when K is 0, the cost of starting the program alone). Each snapshot
 *   reads the boot time from /proc/stat, lists /proc, and for every process
 *   opens, reads and closes /proc/<pid>/stat once, takes the command (between
 *   the first '(' and the last ')') and the start time (field 22, clock ticks
 *   after boot), works out the age and sorts the processes oldest first.
 *   With N, the N oldest of the last snapshot follow, one a line, to check
 *   the figures by eye; they are not part of the floor.
 *
 * build: cc -O2 -o rawproc rawproc.c
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { command_size = 64 };

struct process {
    long pid;
    double start; /* seconds since the epoch */
    double age;   /* seconds */
    char command[command_size];
};

static struct process *table;
static size_t count, capacity;

/* The "btime" line of /proc/stat; -1 when there is none. Plain reads, until
 * the line is whole: the lines after it are not needed. */
static long long boot_time(void)
{
    static char text[65536];
    int fd = open("/proc/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t length = 0;
    long long btime = -1;
    while (length < sizeof text - 1) {
        ssize_t n = read(fd, text + length, sizeof text - 1 - length);
        if (n <= 0)
            break;
        length += (size_t)n;
        text[length] = '\0';
        const char *line = strstr(text, "\nbtime ");
        if (line && strchr(line + 7, '\n')) {
            btime = strtoll(line + 7, NULL, 10);
            break;
        }
    }
    close(fd);
    return btime;
}

/* Oldest first; the lower PID first among equals. */
static int older_first(const void *a, const void *b)
{
    const struct process *x = a, *y = b;
    if (x->age != y->age)
        return x->age > y->age ? -1 : 1;
    return (x->pid > y->pid) - (x->pid < y->pid);
}

/* Fills in one process from its stat line; 0 when the line is not one. */
static int parse_stat(const char *line, size_t length, struct process *p)
{
    const char *open = memchr(line, '(', length);
    const char *close = memrchr(line, ')', length);
    if (!open || !close || close < open)
        return 0;
    /* ") S ppid ...": the state is field 3, the start time field 22. */
    const char *s = close + 1;
    for (int field = 2; field < 22; s++) {
        if (*s == '\0')
            return 0;
        if (*s == ' ')
            field++;
    }
    char *end;
    unsigned long long ticks = strtoull(s, &end, 10);
    if (end == s)
        return 0;
    size_t n = (size_t)(close - open - 1);
    if (n >= command_size)
        n = command_size - 1;
    memcpy(p->command, open + 1, n);
    p->command[n] = '\0';
    p->start = (double)ticks;
    return 1;
}

static int snapshot(double ticks_per_second)
{
    long long btime = boot_time();
    if (btime < 0) {
        fputs("rawproc: no boot time in /proc/stat\n", stderr);
        return -1;
    }
    DIR *proc = opendir("/proc");
    if (!proc) {
        perror("rawproc: /proc");
        return -1;
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const double seconds = (double)now.tv_sec + now.tv_nsec / 1e9;

    count = 0;
    struct dirent *entry;
    while ((entry = readdir(proc)) != NULL) {
        char *end;
        long pid = strtol(entry->d_name, &end, 10);
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9' || *end != '\0')
            continue;
        char path[64], line[1024];
        snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue; /* it has ended since the listing */
        ssize_t n = read(fd, line, sizeof line - 1);
        close(fd);
        if (n <= 0)
            continue;
        line[n] = '\0';
        if (count == capacity) {
            capacity = capacity ? 2 * capacity : 1024;
            table = realloc(table, capacity * sizeof *table);
            if (!table) {
                perror("rawproc");
                exit(1);
            }
        }
        struct process *p = &table[count];
        if (!parse_stat(line, (size_t)n, p))
            continue;
        p->pid = pid;
        p->start = (double)btime + p->start / ticks_per_second;
        p->age = seconds - p->start;
        count++;
    }
    closedir(proc);
    qsort(table, count, sizeof *table, older_first);
    return (int)count;
}

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        fputs("usage: rawproc K [N]\n", stderr);
        return 2;
    }
    const long k = strtol(argv[1], NULL, 10);
    const long shown = argc == 3 ? strtol(argv[2], NULL, 10) : 0;
    const double ticks_per_second = (double)sysconf(_SC_CLK_TCK);
    int processes = 0;
    for (long i = 0; i < k; i++) {
        processes = snapshot(ticks_per_second);
        if (processes < 0)
            return 1;
    }
    printf("%d\n", processes);
    for (long i = 0; k > 0 && i < shown && (size_t)i < count; i++) {
        const struct process *p = &table[i];
        printf("%7ld  %12.2f s  %s\n", p->pid, p->age, p->command);
    }
    return 0;
}
