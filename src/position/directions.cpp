/*
 * Fills the lookup tables in directionTables in two stages. The bit masks, ray lengths and
 * squareOfBit come from file and rank arithmetic alone and are set by a static object's
 * constructor at program start. The square lists come later from buildDirectionTables, where
 * knight, ray and pawn capture targets are found by stepping over the bordered board and taking a
 * non-empty cell as the edge. A piece on the board at that moment would cut rays short and drop
 * targets for the rest of the run.
 */
#include "position/directions.h"

#include <cstring>

#include "position/position.h"

// Same values in the same order as KNIGHT_STEPS, DIAGONAL_STEPS and ORTHOGONAL_STEPS, so ray d of
// a list runs along step d there.
const int16_t knightOffsets[8] = {33, 31, -31, -33, 18, -14, 14, -18};
const int16_t diagonalOffsets[4] = {17, 15, -15, -17};
const int16_t orthogonalOffsets[4] = {16, -16, 1, -1};
// Indexed by colour: black comes first and steps down, because white is the colour bit set.
const int16_t pawnCaptureOffsets[2][2] = {{-15, -17}, {17, 15}};

DirectionTables directionTables;

// Reads nothing from the board, so it can run before the position is set up. Initialisers of
// statics in other source files cannot count on its tables being filled.
static struct RayMaskBuilder {
    RayMaskBuilder() {
        for (int file = 1; file <= 8; file++)
            for (int rank = 1; rank <= 8; rank++) {
                const Square s = makeSquare(file, rank);
                const int b = bitIndex(s);
                squareOfBit[b] = s;
                knightBits[b] = kingBits[b] = 0;
                for (int k = 0; k < 8; k++) {
                    // A step of 16 * dr + df with |df| <= 2, as a file and a rank step.
                    const int df = ((KNIGHT_STEPS[k] + 136) & 15) - 8, dr = (KNIGHT_STEPS[k] + 136) / 16 - 8;
                    // Adding 136 (8 * 16 + 8) keeps both parts positive: step 14 gives 150, so df
                    // = 6 - 8 = -2 and dr = 9 - 8 = 1.
                    if (file + df >= 1 && file + df <= 8 && rank + dr >= 1 && rank + dr <= 8)
                        knightBits[b] |= squareBit(makeSquare(file + df, rank + dr));
                }
                for (int d = 0; d < 8; d++) {
                    const int df = RAY_STEPS[d] == 17 || RAY_STEPS[d] == -15 || RAY_STEPS[d] == 1    ? 1
                                   : RAY_STEPS[d] == 15 || RAY_STEPS[d] == -17 || RAY_STEPS[d] == -1 ? -1
                                                                                                     : 0;
                    const int dr = RAY_STEPS[d] >= 15 ? 1 : RAY_STEPS[d] <= -15 ? -1 : 0;
                    uint64_t bits = 0;
                    int n = 0;
                    for (int f = file + df, r = rank + dr; f >= 1 && f <= 8 && r >= 1 && r <= 8; f += df, r += dr) {
                        bits |= squareBit(makeSquare(f, r));
                        n++;
                    }
                    rayBits[d][b] = bits;
                    // The first square of each ray is a king step; with n == 0 that step would
                    // leave the board.
                    if (n > 0) kingBits[b] |= squareBit((Square)(s + RAY_STEPS[d]));
                    rayLength[d][b] = (uint8_t)n;
                }
            }
    }
} rayMaskBuilder;

// Takes an int so that a sum below zero is rejected before board is read.
static bool emptyCell(int s) { return s >= 0 && s < BOARD_CELLS && board[s] == EMPTY; }

static void buildKnightTargets() {
    memset(knightTargets, 0, sizeof knightTargets);
    for (int file = 1; file <= 8; file++)
        for (int rank = 1; rank <= 8; rank++) {
            Square s = makeSquare(file, rank);
            int n = 0;
            // Targets are packed without gaps. A centre square such as d4 fills all eight slots
            // and leaves no closing zero.
            for (int k = 0; k < 8; k++)
                if (emptyCell(s + knightOffsets[k])) knightTargets[s][n++] = (Square)(s + knightOffsets[k]);
        }
}

template <int SLOTS>
static void buildRays(Square (*rays)[4][SLOTS], const int16_t* offsets) {
    // The size is spelled out because rays is a pointer here, so sizeof would not give the table's
    // size.
    memset(rays, 0, sizeof(Square) * SQUARE_TABLE_SIZE * 4 * SLOTS);
    for (int file = 1; file <= 8; file++)
        for (int rank = 1; rank <= 8; rank++) {
            Square s = makeSquare(file, rank);
            for (int d = 0; d < 4; d++) {
                int n = 0;
                for (int t = s + offsets[d]; emptyCell(t); t += offsets[d]) rays[s][d][n++] = (Square)t;
            }
        }
}

static void buildPawnPushTargets() {
    memset(pawnPushTargets, 0, sizeof pawnPushTargets);
    for (int file = 1; file <= 8; file++) {
        // The rank limits alone keep pushes on the board, so no cell is tested; a white pawn
        // square on rank 8 keeps zeros.
        for (int rank = 1; rank <= 7; rank++) {
            Square s = makeSquare(file, rank);
            pawnPushTargets[WHITE][s][0] = (Square)(s + 16);
            if (rank == 2) pawnPushTargets[WHITE][s][1] = (Square)(s + 32);
        }
        for (int rank = 2; rank <= 8; rank++) {
            Square s = makeSquare(file, rank);
            pawnPushTargets[BLACK][s][0] = (Square)(s - 16);
            if (rank == 7) pawnPushTargets[BLACK][s][1] = (Square)(s - 32);
        }
    }
}

static void buildPawnCaptureTargets(uint8_t c, int firstRank, int lastRank) {
    memset(pawnCaptureTargets[c], 0, sizeof pawnCaptureTargets[c]);
    for (int file = 1; file <= 8; file++)
        for (int rank = firstRank; rank <= lastRank; rank++) {
            Square s = makeSquare(file, rank);
            for (int k = 0; k < 2; k++) {
                int t = s + pawnCaptureOffsets[c][k];
                // Each capture direction keeps its own slot, so the pair is not packed: white on
                // h2 gives {0, g3}, on a2 {b3, 0}.
                pawnCaptureTargets[c][s][k] = emptyCell(t) ? (Square)t : 0;
            }
        }
}

void buildDirectionTables() {
    buildKnightTargets();
    buildRays<13>(diagonalRays, diagonalOffsets);
    buildRays<14>(orthogonalRays, orthogonalOffsets);
    buildPawnPushTargets();
    buildPawnCaptureTargets(WHITE, 1, 7);
    buildPawnCaptureTargets(BLACK, 2, 8);
}
