#include "harness/gamefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "position/moveread.h"
#include "position/position.h"
#include "position/setup.h"
#include "search/ordering.h"

// The original platform separates folders with a backslash; here the
// prefix is written with the local separator.
const char* const gamesFolder = "games/";

int readGameLine(FILE* file, char* buffer) {
    for (;;) {
        // The whole line is read, whatever its length: a comment is skipped
        // to its end, and a line the buffer cannot hold is refused instead
        // of being read on as a second line.
        size_t n = 0;
        bool any = false, notText = false;
        char first = 0;  // first character other than a blank
        int ch;
        while ((ch = getc(file)) != EOF) {
            any = true;
            if (ch == '\n') break;
            if (first == 0 && ch != ' ') first = (char)ch;
            if (ch == 0 || ch == 127 || (ch < 32 && ch != '\t' && ch != '\r')) notText = true;
            if (n < GAME_LINE_CHARS + 1) buffer[n] = (char)ch;
            n++;
        }
        if (!any) return ferror(file) ? GAME_LINE_UNREADABLE : GAME_LINE_END;
        if (first == '%') continue;
        // Line ends of CR LF files go; the count keeps the characters that
        // did not fit, so a long line with a CR at its end is still long.
        while (n > 0 && n <= GAME_LINE_CHARS + 1 && buffer[n - 1] == '\r') n--;
        if (notText) return GAME_LINE_NOT_TEXT;
        if (n > GAME_LINE_CHARS) return GAME_LINE_TOO_LONG;
        buffer[n] = 0;
        return GAME_LINE_READ;
    }
}

static void reportLineProblem(int r) {
    if (r == GAME_LINE_TOO_LONG)
        printf("ERROR: a line of the file is longer than %d characters\n", GAME_LINE_CHARS);
    else if (r == GAME_LINE_NOT_TEXT)
        printf("ERROR: the file holds bytes that are not text\n");
    else
        printf("ERROR: the file cannot be read\n");
}

// The next line into `line`; false, with the reason printed, at the end of
// the file or when the line cannot be used.
static bool nextLine(FILE* f, char* line) {
    const int r = readGameLine(f, line);
    if (r == GAME_LINE_READ) return true;
    if (r == GAME_LINE_END)
        printf("ERROR: file too small\n");
    else
        reportLineProblem(r);
    return false;
}

// Game files separate words by spaces and tabs only.
static std::vector<std::string> gameWords(const char* line) { return wordsOf(line, " \t"); }

// Anything wrong in the section refuses it, as everything else wrong in a
// game file refuses the file.
static bool readPositionSection(FILE* f, char* line) {
    beginPlacement();
    bool placed = true;
    for (int colour = 0; colour < 2; colour++) {
        placed = placeColourLine(line, colour == 0 ? WHITE : BLACK) && placed;
        if (!nextLine(f, line)) return false;
    }
    return finishPosition(placed, line, SetupRules::REFUSE);
}

// Plays one word of the moves section; false when it names no legal move
// (the move reader, or this function, has said why).
static bool playMoveWord(const std::string& word) {
    size_t dot = word.find('.');
    std::string move = dot == std::string::npos ? word : word.substr(dot + 1);
    if (dot != std::string::npos && move.empty()) return true;  // a bare move number
    if (move.size() > 7) {
        printf("ERROR: illegal move '%s'\n", move.c_str());
        return false;
    }
    char text[8];
    snprintf(text, sizeof text, "%s", move.c_str());
    const int before = ply;
    playMoveText(text, true);
    return ply == before + 1;
}

// Opens a game file for reading only when it is a regular file: a folder
// reads as an empty file and a FIFO would block the start until someone
// writes to it.
static FILE* openGameFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        printf("ERROR: cannot open file '%s'\n", path.c_str());
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        printf("ERROR: cannot open file '%s': not a regular file\n", path.c_str());
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "r");
    if (!f) {
        printf("ERROR: cannot open file '%s'\n", path.c_str());
        close(fd);
    }
    return f;
}

bool loadGame(const char* name) {
    char line[GAME_LINE_CHARS + 1];
    FILE* f = nullptr;
    bool loaded = false;
    if (name[0] == 0) {
        printf("ERROR: filename required\n");
    } else if (strlen(name) > MAX_GAME_NAME) {
        printf("ERROR: file name longer than %d characters\n", MAX_GAME_NAME);
    } else {
        f = openGameFile(std::string(gamesFolder) + name);
    }
    if (f) {
        resetPosition();
        clearHistory();
        bool ok = nextLine(f, line);
        if (ok) {
            std::vector<std::string> first = gameWords(line);
            const std::string w = first.empty() ? "" : first[0];
            if (w.size() > 3 || w.find('.') != std::string::npos) {
                setInitialPosition();
            } else {
                ok = readPositionSection(f, line);
                line[0] = 0;  // the moves start on the next line
            }
        }
        // Every move must be played: after a refused one the rest of the
        // game would be read against another position than its own.
        while (ok) {
            for (const std::string& word : gameWords(line))
                if (!(ok = playMoveWord(word))) break;
            if (!ok) break;
            const int r = readGameLine(f, line);
            if (r == GAME_LINE_END) break;
            if (r != GAME_LINE_READ) {
                reportLineProblem(r);
                ok = false;
            }
        }
        if (ok) {
            printf("Game loaded\n");
            loaded = true;
        }
        fclose(f);
    }
    if (!loaded) {
        printf("Game not loaded\n");
        resetPosition();
        clearHistory();
        setInitialPosition();
    }
    return loaded;
}
