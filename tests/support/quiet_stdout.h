// Standard output sent to /dev/null while a test or a benchmark prints
// console tables it does not look at; restoreStdout puts it back.
#pragma once

struct QuietStdout {
    int saved = -1;
    int devnull = -1;
};
QuietStdout quietStdout();
void restoreStdout(QuietStdout& quiet);
