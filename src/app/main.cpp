#include "Startup.h"

#include "MError.h"

#include <cstdio>

int main(int argc, char **argv)
{
    // The start tells and ends on the failures it meets; one that still throws out of it (a
    // catalog write that failed before the event loop, whose boundary catches the rest) ends the
    // program with its reason rather than an abort.
    try {
        return ourmain(argc, argv);
    } catch (const MError &error) {
        std::fprintf(stderr, "Lumora Pro ended on an error: %s\n", qPrintable(error.errorMessage()));
        return 1;
    }
}
