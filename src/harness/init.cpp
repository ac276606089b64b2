/*
 * Both entry points make the hash keys first, then run one shared sequence for the other tables,
 * so they differ only in how keys are obtained and checked.
 */
#include "harness/init.h"

#include "base/fatal.h"
#include "base/settings.h"
#include "eval/evaluation.h"
#include "hash/keeprules.h"
#include "hash/transposition.h"
#include "position/directions.h"
#include "position/keys.h"
#include "position/movelist.h"
#include "position/movetext.h"
#include "position/position.h"
#include "search/ordering.h"

static const char* keepRuleTitle(int number) { return keepRuleAt(number).title; }

static void initialiseTables() {
    // Passes the functions themselves, not a count taken now, so the registry's size is read when
    // asked for.
    keepMethodNames = {keepRuleCount, keepRuleTitle};
    resetPosition();
    clearHistory();
    buildDirectionTables();
    buildPieceLetters();
    buildPieceValues();
    allocatedMoveLists = 0;
    allocatedPathMoves = 0;
    setInitialPosition();
    buildMoveCodeTables();
    scaleCentreTable();
}

void startupInit() {
    // Uniqueness is tested only after the keys initialise; either failure ends the process.
    if (!initKeyTables() || !keysAreUnique()) fatalExit();
    initialiseTables();
}

void startupInitFixedKeys(uint32_t seedTime) {
    generateKeyTables(seedTime);
    initialiseTables();
}
