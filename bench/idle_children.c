/*
 * idle-children - starts the idle processes of a benchmark (bench_children.h).
 *
 * usage: idle-children N   with the release pipe's read end on descriptor 3
 *                          and the report pipe's write end on descriptor 4
 *   Forks N children that block reading descriptor 3 and end when it reaches
 *   end of file, writes each child's pid (a native int) to descriptor 4 and
 *   closes it. Every child closes its copy of descriptor 4 before it blocks,
 *   so end of file there means every child has started. Stops forking at
 *   the first failure (the reader sees fewer pids), then reaps every child
 *   and exits.
 */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

enum { release_fd = 3, report_fd = 4 };

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const int count = atoi(argv[1]);
    for (int i = 0; i < count; i++) {
        const pid_t pid = fork();
        if (pid == 0) {
            char byte;
            close(report_fd);
            while (read(release_fd, &byte, 1) > 0) {
            }
            _exit(0);
        }
        if (pid < 0)
            break;
        const char *p = (const char *)&pid;
        size_t left = sizeof pid;
        while (left > 0) {
            const ssize_t n = write(report_fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            p += n;
            left -= (size_t)n;
        }
    }
    close(report_fd);
    close(release_fd);
    while (wait(NULL) > 0 || errno == EINTR) {
    }
    return 0;
}
