// Converts PGN games into the engine's game files, one file per game.
//   vornesk-pgn2game [-o DIR] FILE.pgn...
//
// Moves are read in standard algebraic notation and resolved against the
// engine's own legal-move list; comments, variations and annotation glyphs
// are skipped; a FEN start position becomes the three-line position
// section. Every move is written in the coordinate form ("e2e4", "e7e8q",
// "e8g8") and is checked by playing that very text through the engine's
// move reader, the one the game loader uses; the finished file is then
// loaded with the engine's loader and must give the same position. An
// illegal, ambiguous or unreadable move is reported with its game and move
// number, and that game is skipped.
//
// A file of the same name already in the output folder is never replaced:
// that game is reported and skipped.
//
// Exit status: 0 when every game was written, 1 when a game was skipped,
// 2 on a usage or file error: an input that cannot be read (a folder, a
// file with a NUL byte) or holds no game stops the run before anything is
// written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/say.h"
#include "base/text.h"
#include "harness/gamefile.h"
#include "harness/init.h"
#include "position/attacks.h"
#include "position/fen.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "position/movelist.h"
#include "position/moveread.h"
#include "position/movetext.h"
#include "position/position.h"
#include "position/setup.h"

struct PgnTag {
    std::string name;
    std::string value;
};

struct PgnGame {
    std::vector<PgnTag> tags;
    std::vector<std::string> moves;  // SAN tokens, numbers and glyphs removed
    std::string error;               // the first fault found while reading it
    int line = 0;                    // line of the game's first text
};

// The console the engine's routines print to is silenced; the converter's
// own report goes to these two.
static FILE* report = nullptr;
static FILE* quietOut = nullptr;

// ---------------------------------------------------------------------------
// Reading PGN text

static bool isResult(const std::string& t) { return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*"; }

static void setError(PgnGame& g, int line, const std::string& what) {
    if (g.error.empty()) g.error = "line " + std::to_string(line) + ": " + what;
}

// Splits a PGN file into games. A game ends at its result, at a tag that
// follows its moves, or at the end of the file.
static std::vector<PgnGame> readPgn(const std::string& text) {
    std::vector<PgnGame> games;
    PgnGame g;
    bool inMoves = false, any = false;
    int line = 1;
    size_t i = 0, n = text.size();
    auto finish = [&]() {
        if (any) games.push_back(g);
        g = PgnGame();
        inMoves = any = false;
    };
    while (i < n) {
        char c = text[i];
        bool lineStart = i == 0 || text[i - 1] == '\n';
        if (c == '\n') {
            line++;
            i++;
        } else if (isspace((unsigned char)c)) {
            i++;
        } else if (c == '%' && lineStart) {  // escape line
            while (i < n && text[i] != '\n') i++;
        } else if (c == '[') {
            if (inMoves) finish();
            if (!any) g.line = line;
            any = true;
            size_t end = text.find('\n', i);
            std::string tagLine = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
            // [Name "value"], the value with \" and \\ escapes.
            size_t p = 1;
            while (p < tagLine.size() && isspace((unsigned char)tagLine[p])) p++;
            size_t nameStart = p;
            while (p < tagLine.size() && (isalnum((unsigned char)tagLine[p]) || tagLine[p] == '_')) p++;
            PgnTag tag;
            tag.name = tagLine.substr(nameStart, p - nameStart);
            while (p < tagLine.size() && isspace((unsigned char)tagLine[p])) p++;
            bool ok = !tag.name.empty() && p < tagLine.size() && tagLine[p] == '"';
            if (ok) {
                p++;
                while (p < tagLine.size() && tagLine[p] != '"') {
                    if (tagLine[p] == '\\' && p + 1 < tagLine.size()) p++;
                    tag.value += tagLine[p++];
                }
                ok = p < tagLine.size();
                if (ok) {
                    p++;
                    while (p < tagLine.size() && isspace((unsigned char)tagLine[p])) p++;
                    ok = p < tagLine.size() && tagLine[p] == ']';
                }
            }
            if (ok)
                g.tags.push_back(tag);
            else
                setError(g, line, "malformed tag '" + tagLine + "'");
            i += tagLine.size();
        } else if (c == '{') {
            size_t end = text.find('}', i);
            if (end == std::string::npos) {
                if (!any) g.line = line;
                any = true;
                setError(g, line, "comment not closed");
                i = n;
            } else {
                for (size_t k = i; k < end; k++) line += text[k] == '\n';
                i = end + 1;
            }
        } else if (c == ';') {
            while (i < n && text[i] != '\n') i++;
        } else if (c == '(') {
            // A variation, with its own comments and nested variations.
            int depth = 0, startLine = line;
            while (i < n) {
                char d = text[i];
                if (d == '\n') line++;
                if (d == '(') depth++;
                if (d == ')' && --depth == 0) break;
                if (d == '{') {
                    size_t end = text.find('}', i);
                    if (end == std::string::npos) break;
                    for (size_t k = i; k < end; k++) line += text[k] == '\n';
                    i = end;
                } else if (d == ';') {
                    while (i + 1 < n && text[i + 1] != '\n') i++;
                }
                i++;
            }
            if (i >= n) {
                if (!any) g.line = startLine;
                any = true;
                setError(g, startLine, "variation not closed");
            }
            i++;
            inMoves = true;
        } else if (c == ')' || c == '}') {
            if (!any) g.line = line;
            any = true;
            setError(g, line, std::string("'") + c + "' without its '" + (c == ')' ? '(' : '{') + "'");
            i++;
            inMoves = true;  // a tag after it starts the next game
        } else {
            // The branches above take every delimiter, so a token has at
            // least this character (memchr, unlike strchr, finds no NUL in
            // the set; the files are refused for one before this).
            size_t start = i++;
            while (i < n && !isspace((unsigned char)text[i]) && !memchr("{}();[", text[i], 6)) i++;
            std::string token = text.substr(start, i - start);
            if (!any) g.line = line;
            any = true;
            inMoves = true;
            if (token[0] == '$') continue;  // numeric annotation glyph
            if (isResult(token)) {
                finish();
                continue;
            }
            // A move number ("12.", "12...") may be glued to its move.
            size_t k = 0;
            while (k < token.size() && isdigit((unsigned char)token[k])) k++;
            if (k > 0 && k < token.size() && token[k] == '.') {
                while (k < token.size() && token[k] == '.') k++;
                token = token.substr(k);
            } else if (k == token.size()) {
                token.clear();  // a bare number
            }
            if (!token.empty()) g.moves.push_back(token);
        }
    }
    finish();
    return games;
}

static std::string tagValue(const PgnGame& g, const char* name) {
    for (const PgnTag& t : g.tags)
        if (t.name == name) return t.value;
    return "";
}

// ---------------------------------------------------------------------------
// Positions

static Piece pieceOfLetter(char c) {
    switch (toupper((unsigned char)c)) {
        case 'P': return PAWN;
        case 'N': return KNIGHT;
        case 'B': return BISHOP;
        case 'R': return ROOK;
        case 'Q': return QUEEN;
        case 'K': return KING;
        default: return 0;
    }
}

static char letterOfPiece(Piece p) {
    switch (p & TYPE_MASK) {
        case PAWN: return 'P';
        case KNIGHT: return 'N';
        case BISHOP: return 'B';
        case ROOK: return 'R';
        case QUEEN: return 'Q';
        default: return 'K';
    }
}

static std::string squareName(Square s) {
    std::string name;
    name += (char)('a' + fileOf(s) - 1);
    name += (char)('0' + rankOf(s));
    return name;
}

// The start position of a game, as the lines of the file's position section
// (empty for the standard initial position).
struct StartPosition {
    std::string lines[3];
    bool fromFen = false;
    uint8_t side = WHITE;
    int moveNumber = 1;
};

// The last refusal the set-up said, without its "ERROR: ".
static std::string refusal;
static void keepRefusal(const char* text) {
    refusal = text;
    if (refusal.rfind("ERROR: ", 0) == 0) refusal.erase(0, 7);
}

// Sets the FEN position up with the engine's own FEN reader and the rules
// of a game file (what the loader would refuse is refused here, a right the
// board cannot have included), and keeps it as the three position lines.
// Pieces are listed king first, then in FEN order, from rank 8 down.
static bool setUpFenStart(const std::string& fen, StartPosition& sp, std::string& error) {
    std::string lines[3];
    if (!fenToSection(fen, lines, error)) {
        error = "FEN: " + error;
        return false;
    }
    refusal.clear();
    const SayListener before = setSayListener(keepRefusal);
    const bool ok = setUpSection(lines, SetupRules::REFUSE);
    setSayListener(before);
    if (!ok) {
        error = "FEN: " + refusal;
        return false;
    }
    sp.fromFen = true;
    sp.side = sideToMove;
    for (int c = 0; c < 2; c++) {
        std::string king, others;
        for (const std::string& w : wordsOf(lines[c].c_str())) {
            if (w[0] == 'K')
                king = w;
            else
                others += " " + w;
        }
        sp.lines[c] = king + others;
    }
    sp.lines[2] = lines[2];
    const std::vector<std::string> fields = wordsOf(fen.c_str());
    int64_t number = 1;
    if (fields.size() > 5 && readInteger(fields[5], 1, 1 << 30, number)) sp.moveNumber = (int)number;
    return true;
}

// ---------------------------------------------------------------------------
// Moves

static bool givesCheck() { return isSquareAttacked(kingSquare[sideToMove], sideToMove ^ 1); }

// The coordinate form, and the dash form for the few moves whose
// coordinate form the reader takes for something else (a black rook or
// queen going from e8 to g8 or c8 reads as castling).
static std::string coordinateText(const Move& m, bool dash) {
    std::string t = squareName(m.from) + (dash ? "-" : "") + squareName(m.to);
    if (m.kind & MOVE_PROMOTION) t += (char)tolower(letterOfPiece(m.promotion));
    return t;
}

// Resolves one SAN token against the legal moves. Returns 1 with the move,
// 0 with a reason in error.
static bool resolveSan(const std::string& token, Move& found, std::string& error, char& mark) {
    std::string san = token;
    mark = 0;
    // Trailing glyphs: check, mate, "!", "?", and an "e.p." or "ep" remark.
    for (;;) {
        if (san.size() > 4 && san.compare(san.size() - 4, 4, "e.p.") == 0) {
            san.erase(san.size() - 4);
        } else if (san.size() > 2 && san.compare(san.size() - 2, 2, "ep") == 0 &&
                   isdigit((unsigned char)san[san.size() - 3])) {
            san.erase(san.size() - 2);
        } else if (!san.empty() && strchr("+#!?", san.back())) {
            if (san.back() == '#' || (san.back() == '+' && mark != '#')) mark = san.back();
            san.pop_back();
        } else {
            break;
        }
    }
    Move* list = nullptr;
    const uint8_t count = generateLegalMoves(list);
    std::vector<Move> matches;
    bool readable = true;
    if (san == "O-O" || san == "0-0" || san == "O-O-O" || san == "0-0-0") {
        const uint8_t kind = san.size() == 3 ? MOVE_SHORT_CASTLE : MOVE_LONG_CASTLE;
        for (int i = 0; i < count; i++)
            if (list[i].kind & kind) matches.push_back(list[i]);
    } else {
        std::string s = san;
        Piece type = PAWN;
        if (!s.empty() && strchr("KQRBN", s[0])) {
            type = pieceOfLetter(s[0]);
            s.erase(0, 1);
        }
        Piece promotion = 0;
        size_t eq = s.find('=');
        if (eq != std::string::npos) {
            promotion = eq + 2 == s.size() ? pieceOfLetter(s[eq + 1]) : 0;
            if (!promotion || promotion == PAWN || promotion == KING) readable = false;
            s.erase(eq);
        } else if (type == PAWN && !s.empty() && strchr("QRBN", s.back())) {
            promotion = pieceOfLetter(s.back());
            s.pop_back();
        }
        bool capture = false;
        size_t x = s.find('x');
        if (x == std::string::npos) x = s.find(':');
        if (x != std::string::npos) {
            capture = true;
            s.erase(x, 1);
        }
        if (s.size() < 2 || s.size() > 4) readable = false;
        int toFile = 0, toRank = 0, fromFile = 0, fromRank = 0;
        if (readable) {
            toFile = s[s.size() - 2] - 'a' + 1;
            toRank = s[s.size() - 1] - '0';
            for (size_t k = 0; k + 2 < s.size(); k++) {
                if (s[k] >= 'a' && s[k] <= 'h' && !fromFile && !fromRank)
                    fromFile = s[k] - 'a' + 1;
                else if (s[k] >= '1' && s[k] <= '8' && !fromRank)
                    fromRank = s[k] - '0';
                else
                    readable = false;
            }
            if (toFile < 1 || toFile > 8 || toRank < 1 || toRank > 8) readable = false;
            if (type == PAWN && capture && !fromFile) readable = false;
        }
        if (readable) {
            const Square to = makeSquare(toFile, toRank);
            for (int i = 0; i < count; i++) {
                const Move& m = list[i];
                if (m.to != to || (board[m.from] & TYPE_MASK) != type) continue;
                if (m.kind & (MOVE_SHORT_CASTLE | MOVE_LONG_CASTLE)) continue;
                if (fromFile && fileOf(m.from) != fromFile) continue;
                if (fromRank && rankOf(m.from) != fromRank) continue;
                if (((m.kind & MOVE_CAPTURE) != 0) != capture) continue;
                // A promotion that names no piece agrees with all four, and
                // so is reported as ambiguous.
                if ((m.kind & MOVE_PROMOTION) && promotion && (m.promotion & TYPE_MASK) != promotion) continue;
                if (!(m.kind & MOVE_PROMOTION) && promotion) continue;
                matches.push_back(m);
            }
        }
    }
    if (count) freeMoveList(list);
    if (!readable) {
        error = "unreadable move '" + token + "'";
        return false;
    }
    if (matches.empty()) {
        error = "illegal move '" + token + "'";
        return false;
    }
    if (matches.size() > 1) {
        error = "ambiguous move '" + token + "' (";
        for (size_t k = 0; k < matches.size(); k++) error += (k ? ", " : "") + coordinateText(matches[k], false);
        error += ")";
        return false;
    }
    found = matches[0];
    return true;
}

// Plays text through the engine's move reader, as the loader will, and
// keeps it played when it gave exactly the intended move.
static bool playsAs(const std::string& text, const Move& intended) {
    char buffer[8];
    if (text.size() > 7) return false;
    memcpy(buffer, text.c_str(), text.size() + 1);
    const uint16_t before = ply;
    playMoveText(buffer, true);
    if (ply == before + 1 && sameMove(moveRecord[before], intended)) return true;
    if (ply == before + 1) unmakeMove();
    return false;
}

// ---------------------------------------------------------------------------
// Files

static std::string moveLabel(size_t index, const StartPosition& sp) {
    const size_t half = index + (sp.side == BLACK ? 1 : 0);
    const int number = sp.moveNumber + (int)(half / 2);
    return "move " + std::to_string(number) + (half % 2 ? "..." : "");
}

static std::string gameLabel(const PgnGame& g, int index) {
    std::string label = "game " + std::to_string(index);
    std::string white = tagValue(g, "White"), black = tagValue(g, "Black");
    if (!white.empty() || !black.empty()) label += " (" + white + " - " + black + ")";
    return label;
}

static std::string slug(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (isalnum((unsigned char)c))
            out += (char)tolower((unsigned char)c);
        else if (!out.empty() && out.back() != '-')
            out += '-';
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

static std::string surname(const std::string& player) {
    std::string s = player.substr(0, player.find(','));
    size_t space = s.rfind(' ');
    if (player.find(',') == std::string::npos && space != std::string::npos) s = s.substr(space + 1);
    return slug(s);
}

static std::string fileNameFor(const PgnGame& g, const std::string& base, int index, std::vector<std::string>& used) {
    std::string name;
    std::string white = surname(tagValue(g, "White")), black = surname(tagValue(g, "Black"));
    std::string year = tagValue(g, "Date").substr(0, 4);
    if (!white.empty() && !black.empty() && white != "?" && black != "?") {
        name = white + "-" + black;
        if (year.size() == 4 && isdigit((unsigned char)year[0])) name += "-" + year;
    } else {
        name = base + "-" + std::to_string(index);
    }
    if (name.size() > 60) name.resize(60);
    std::string candidate = name + ".game";
    for (int k = 2; std::find(used.begin(), used.end(), candidate) != used.end(); k++)
        candidate = name + "-" + std::to_string(k) + ".game";
    used.push_back(candidate);
    return candidate;
}

// The whole text of a game file: comment lines with the game's tags, the
// position section when the game has its own start, the moves with White's
// move numbers, in lines well below the loader's 255 characters.
static std::string gameFileText(const PgnGame& g, const StartPosition& sp, const std::vector<std::string>& texts) {
    std::string out;
    for (const char* name : {"Event", "Site", "Date", "Round", "White", "Black", "Result"}) {
        // Kept short: the loader reads 255 characters a line, and the rest
        // of a longer comment would arrive as a line of moves.
        std::string v = tagValue(g, name).substr(0, 160);
        if (!v.empty()) out += std::string("% ") + name + ": " + v + "\n";
    }
    if (sp.fromFen) {
        out += "% FEN: " + tagValue(g, "FEN") + "\n";
        for (const std::string& l : sp.lines) out += l + "\n";
    }
    std::string line;
    for (size_t i = 0; i < texts.size(); i++) {
        const size_t half = i + (sp.side == BLACK ? 1 : 0);
        std::string word = texts[i];
        if (half % 2 == 0) word = std::to_string(sp.moveNumber + half / 2) + "." + word;
        if (!line.empty() && line.size() + 1 + word.size() > 72) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) out += line + "\n";
    return out;
}

struct FinalPosition {
    Piece board[BOARD_CELLS];
    uint8_t side;
    uint16_t ply;
    uint8_t castling;
    Square ep;
    HashKey key;
};

static FinalPosition currentPosition() {
    FinalPosition f;
    memcpy(f.board, board, sizeof f.board);
    f.side = sideToMove;
    f.ply = ply;
    f.castling = castleRights[ply];
    f.ep = epSquare[ply];
    f.key = keyStack[ply];
    return f;
}

static bool samePosition(const FinalPosition& a, const FinalPosition& b) {
    return !memcmp(a.board, b.board, sizeof a.board) && a.side == b.side && a.ply == b.ply &&
           a.castling == b.castling && a.ep == b.ep && a.key.word0 == b.key.word0 && a.key.word1 == b.key.word1;
}

// Loads the finished text with the engine's own loader, from a games/
// folder in a scratch directory, and compares the outcome.
static bool loaderAgrees(const std::string& text, const FinalPosition& expected, std::string& error) {
    char dir[] = "/tmp/vornesk-pgn2game-XXXXXX";
    if (!mkdtemp(dir)) {
        error = "no scratch folder for the load check";
        return false;
    }
    std::string games = std::string(dir) + "/games", path = games + "/check.game";
    char cwd[4096];
    bool ok = getcwd(cwd, sizeof cwd) != nullptr && mkdir(games.c_str(), 0700) == 0;
    FILE* f = ok ? fopen(path.c_str(), "w") : nullptr;
    ok = f && fputs(text.c_str(), f) >= 0;
    if (f) fclose(f);
    std::string printed;
    if (ok && chdir(dir) == 0) {
        FILE* capture = tmpfile();
        stdout = capture;
        loadGame("check.game");
        fflush(capture);
        rewind(capture);
        char buf[4096];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, capture)) > 0) printed.append(buf, got);
        fclose(capture);
        stdout = quietOut;
        ok = chdir(cwd) == 0;
    } else {
        ok = false;
    }
    unlink(path.c_str());
    rmdir(games.c_str());
    rmdir(dir);
    if (!ok) {
        error = "the load check could not run";
        return false;
    }
    size_t e = printed.find("ERROR: ");
    if (e != std::string::npos) {
        error = "the engine's loader reports: " + printed.substr(e, printed.find('\n', e) - e);
        return false;
    }
    if (printed.find("Game loaded") == std::string::npos || !samePosition(currentPosition(), expected)) {
        error = "the engine's loader ends in another position";
        return false;
    }
    return true;
}

// Converts one game; on success fills text, else error (with the move).
static bool convertGame(const PgnGame& g, std::string& text, std::string& error, std::vector<std::string>& warnings) {
    if (!g.error.empty()) {
        error = g.error;
        return false;
    }
    StartPosition sp;
    std::string fen = tagValue(g, "FEN");
    if (!fen.empty()) {
        if (!setUpFenStart(fen, sp, error)) return false;
    } else {
        resetPosition();
        setInitialPosition();
    }
    if (g.moves.empty()) {
        error = "no moves";
        return false;
    }
    // The loader reads moves as the engine does during option parsing.
    engineColor = BLACK;
    std::vector<std::string> texts;
    for (size_t i = 0; i < g.moves.size(); i++) {
        Move m;
        char mark;
        if (!roomForMove()) {
            error = moveLabel(i, sp) + ": the game is longer than the engine's " + std::to_string(MAX_GAME_PLY - 1) +
                    " plies";
            return false;
        }
        if (!resolveSan(g.moves[i], m, error, mark)) {
            error = moveLabel(i, sp) + ": " + error;
            return false;
        }
        std::string t = coordinateText(m, false);
        if (!playsAs(t, m)) {
            t = coordinateText(m, true);
            if (!playsAs(t, m)) {
                error = moveLabel(i, sp) + ": '" + g.moves[i] + "' cannot be written so that the engine reads it";
                return false;
            }
        }
        texts.push_back(t);
        // Check marks are not needed to read a move, but a wrong one hints
        // at a mistyped game.
        Move* list = nullptr;
        const uint8_t replies = generateLegalMoves(list);
        if (replies) freeMoveList(list);
        const char actual = givesCheck() ? (replies ? '+' : '#') : 0;
        if (actual != mark)
            warnings.push_back(moveLabel(i, sp) + ": '" + g.moves[i] + "' " +
                               (actual == '#'   ? "mates"
                                : actual == '+' ? "gives check"
                                                : "gives no check"));
    }
    const FinalPosition expected = currentPosition();
    text = gameFileText(g, sp, texts);
    return loaderAgrees(text, expected, error);
}

// The whole file; false, with the reason, for one that cannot be read (a
// folder among them) or holds a NUL byte, which no PGN text does.
static bool readFile(const char* path, std::string& text, std::string& why) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        why = strerror(errno);
        return false;
    }
    char buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    const int error = ferror(f) ? errno : 0;
    fclose(f);
    if (error != 0) {
        why = strerror(error);
        return false;
    }
    if (text.find('\0') != std::string::npos) {
        why = "it holds a NUL byte: no PGN text";
        return false;
    }
    return true;
}

// Writes a new file; an existing one is never replaced. False with the
// reason (exists set for a file already there); a write that fails leaves
// no part of the file behind.
static bool writeNewFile(const std::string& path, const std::string& text, bool& exists, std::string& why) {
    exists = false;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        exists = errno == EEXIST;
        why = strerror(errno);
        return false;
    }
    FILE* f = fdopen(fd, "w");
    if (!f) {
        why = strerror(errno);
        close(fd);
        unlink(path.c_str());
        return false;
    }
    const bool ok = fputs(text.c_str(), f) >= 0 && fflush(f) == 0;
    const int error = ok ? 0 : errno;
    if (fclose(f) != 0 || !ok) {
        why = strerror(error != 0 ? error : errno);
        unlink(path.c_str());
        return false;
    }
    return true;
}

static const char* const USAGE =
    "usage: vornesk-pgn2game [-o DIR] FILE.pgn...\n"
    "Writes one engine game file per PGN game into DIR (default: the current folder),\n"
    "named after the players and the year. A file of that name already in DIR is\n"
    "never replaced: its game is reported and skipped. Exit status: 0 when every\n"
    "game was written, 1 when a game was skipped, 2 when an input holds no game or\n"
    "cannot be read, or on a usage or write error.\n";

struct PgnInput {
    const char* path;
    std::string base;  // the file's name without folder and extension, as a slug
    std::vector<PgnGame> games;
};

// Every input read and split before anything is written: a file that
// cannot be read or holds no game stops the run with nothing written.
static bool readInputs(const std::vector<const char*>& paths, std::vector<PgnInput>& inputs) {
    for (const char* path : paths) {
        std::string text, why;
        if (!readFile(path, text, why)) {
            fprintf(report, "vornesk-pgn2game: cannot read '%s' (%s)\n", path, why.c_str());
            return false;
        }
        PgnInput in;
        in.path = path;
        std::string base = path;
        base = base.substr(base.rfind('/') == std::string::npos ? 0 : base.rfind('/') + 1);
        in.base = slug(base.substr(0, base.rfind('.')));
        in.games = readPgn(text);
        if (in.games.empty()) {
            fprintf(report, "vornesk-pgn2game: '%s' holds no game\n", path);
            return false;
        }
        inputs.push_back(in);
    }
    return true;
}

int main(int argc, char** argv) {
    report = stderr;
    FILE* realOut = stdout;
    std::string outDir = ".";
    std::vector<const char*> paths;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-o") && i + 1 < argc)
            outDir = argv[++i];
        else if (argv[i][0] == '-' && argv[i][1] != 0) {
            fputs(USAGE, stderr);
            return 2;
        } else
            paths.push_back(argv[i]);
    }
    if (paths.empty()) {
        fputs(USAGE, stderr);
        return 2;
    }
    struct stat st;
    if (stat(outDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(report, "vornesk-pgn2game: '%s' is no folder to write into\n", outDir.c_str());
        return 2;
    }
    std::vector<PgnInput> inputs;
    if (!readInputs(paths, inputs)) return 2;
    // The engine's routines talk on standard output; they are silenced, and
    // the converter's report lines go to standard error.
    quietOut = fopen("/dev/null", "w");
    stdout = quietOut;
    startupInitFixedKeys(1);
    int written = 0, skipped = 0;
    std::vector<std::string> used;
    for (const PgnInput& in : inputs) {
        for (size_t k = 0; k < in.games.size(); k++) {
            const PgnGame& g = in.games[k];
            const int index = (int)k + 1;
            std::string fileText, error;
            std::vector<std::string> warnings;
            if (!convertGame(g, fileText, error, warnings)) {
                fprintf(report, "%s: %s (line %d): %s; game skipped\n", in.path, gameLabel(g, index).c_str(), g.line,
                        error.c_str());
                skipped++;
                continue;
            }
            for (const std::string& w : warnings)
                fprintf(report, "%s: %s: warning: %s\n", in.path, gameLabel(g, index).c_str(), w.c_str());
            std::string name = fileNameFor(g, in.base, index, used);
            std::string path = outDir + "/" + name;
            bool exists = false;
            std::string why;
            if (!writeNewFile(path, fileText, exists, why)) {
                if (!exists) {
                    fprintf(report, "vornesk-pgn2game: cannot write '%s' (%s)\n", path.c_str(), why.c_str());
                    return 2;
                }
                fprintf(report, "%s: %s: '%s' exists already and is not replaced; game skipped\n", in.path,
                        gameLabel(g, index).c_str(), path.c_str());
                skipped++;
                continue;
            }
            fprintf(realOut, "%s: %s -> %s (%zu plies)\n", in.path, gameLabel(g, index).c_str(), path.c_str(),
                    g.moves.size());
            written++;
        }
    }
    fprintf(report, "vornesk-pgn2game: %d game(s) written, %d skipped\n", written, skipped);
    return skipped ? 1 : 0;
}
