// lumora-plugin-probe LIBRARY: loads a plug-in's library the way the program does (lazily bound,
// local), which runs its initialisers, and ends at once, without unloading it or running its
// finalisers. The program starts it for each bundle before loading the library itself and ends
// it when it takes too long. Exit status 0 when the library loaded, 1 when it did not (the
// loader's reason on standard error), 2 when called wrongly.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: lumora-plugin-probe LIBRARY\n", stderr);
        return 2;
    }
    if (!dlopen(argv[1], RTLD_LAZY | RTLD_LOCAL)) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::fflush(stderr);
        _exit(1);
    }
    _exit(0);
}
