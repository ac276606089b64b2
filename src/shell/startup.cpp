#include "shell/startup.h"

#include <csignal>
#include <cstdio>

#include "base/fatal.h"
#include "harness/init.h"
#include "harness/options.h"
#include "position/movelist.h"
#include "position/position.h"
#include "search/root.h"
#include "shell/input.h"
#include "shell/protocol.h"
#include "shell/uci.h"

void printBanner() {
    printf("\nVornesk chess engine v%s\n", VORNESK_VERSION);
    printf("------------------------------\n");
    printf("\nSearch and transposition-table research engine, the Vornesk developers, 22 December 2026\n");
    printf("WinBoard/xboard protocol support, 22 December 2026\n");
    startupInit();
}

static void ignoreInterrupt(int) { signal(SIGINT, ignoreInterrupt); }

int vorneskMain(int argc, char** argv) {
    engineColor = BLACK;
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stdin, nullptr, _IONBF, 0);
    signal(SIGINT, ignoreInterrupt);
    printBanner();
    searchLimits.protocolMode = 1;
    parseOptions(argc, argv);
    if (searchLimits.protocolMode) {
        // Input is read on its own thread from here on; a search stops once
        // the input has ended and every line of it has been taken.
        startInputReader();
        searchLimits.interrupted = inputEnded;
        int16_t done = 0;
        while (done == 0) {
            printf("\n--------\n");
            printf("\nThis version of Vornesk is Winboard only!.\n");
            printf("\nIt must be loaded into a Winboard compatible\n");
            printf("\nchess gui interface.\n\n");
            printf("Type 'quit' or 'exit' to terminate\n\n");
            printf("\n> ");
            // "uci" as the first line was an unknown command, silently
            // ignored; now it opens the UCI dialogue instead.
            if (firstLineIs("uci")) return uciMain();
            done = protocolLoop();
        }
    }
    printf("Allocated move lists: %d\n", allocatedMoveLists);
    printf("Allocated path moves: %d\n", allocatedPathMoves);
    return 0;
}
