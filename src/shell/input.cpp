#include "shell/input.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

// fgets pieces of the loop's buffer size: a queued line is one piece.
constexpr int PIECE_BYTES = 256;

struct LinePiece {
    char bytes[PIECE_BYTES];
    bool startsLine;  // the piece before it ended its line
};

struct InputQueue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<LinePiece> lines;
    bool ended = false;
    bool (*interceptor)(const char*) = nullptr;
};

// Never destroyed: the reader thread may still be taking a line when the
// process ends through exit(), which runs the destructors of static
// objects while the thread goes on.
InputQueue& queue = *new InputQueue;
std::atomic<bool> readerRunning{false};
// Set once the reader has met the end and the loops have taken the last line.
std::atomic<bool> exhausted{false};

void readerMain() {
    bool lineStart = true;
    for (;;) {
        LinePiece piece;
        // The bytes after a NUL of the piece stay as fgets left them, as
        // the loops never look past it.
        memset(piece.bytes, 0, sizeof piece.bytes);
        const bool got = fgets(piece.bytes, PIECE_BYTES, stdin) != nullptr;
        std::lock_guard<std::mutex> guard(queue.lock);
        if (!got) {
            queue.ended = true;
            if (queue.lines.empty()) exhausted = true;
            queue.arrived.notify_all();
            return;
        }
        piece.startsLine = lineStart;
        lineStart = strchr(piece.bytes, '\n') != nullptr;
        // Only a command's first piece can be a command word.
        // A command behind one still waiting in the queue waits its turn.
        if (piece.startsLine && queue.lines.empty() && queue.interceptor && queue.interceptor(piece.bytes)) continue;
        queue.lines.push_back(piece);
        queue.arrived.notify_all();
    }
}

}  // namespace

void startInputReader() {
    if (readerRunning.exchange(true)) return;
    std::thread(readerMain).detach();
}

bool inputReaderRunning() { return readerRunning; }

bool readInputLine(char* buffer, int size) {
    if (!readerRunning) return fgets(buffer, size, stdin) != nullptr;
    std::unique_lock<std::mutex> guard(queue.lock);
    queue.arrived.wait(guard, [] { return !queue.lines.empty() || queue.ended; });
    if (queue.lines.empty()) return false;
    // The loops read with the piece size; a smaller buffer gets the start.
    const int n = size < PIECE_BYTES ? size : PIECE_BYTES;
    memcpy(buffer, queue.lines.front().bytes, n);
    buffer[n - 1] = 0;
    queue.lines.pop_front();
    if (queue.ended && queue.lines.empty()) exhausted = true;
    return true;
}

bool firstLineIs(const char* word) {
    if (!readerRunning) return false;
    std::unique_lock<std::mutex> guard(queue.lock);
    for (;;) {
        queue.arrived.wait(guard, [] { return !queue.lines.empty() || queue.ended; });
        if (queue.lines.empty()) return false;
        const char* line = queue.lines.front().bytes;
        // A blank line is skipped by every loop without a word of output.
        if (line[0] == '\n') {
            queue.lines.pop_front();
            if (queue.ended && queue.lines.empty()) exhausted = true;
            continue;
        }
        char first[PIECE_BYTES] = "";
        sscanf(line, "%255s", first);
        if (strcmp(first, word) != 0) return false;
        queue.lines.pop_front();
        if (queue.ended && queue.lines.empty()) exhausted = true;
        return true;
    }
}

bool inputExhausted() { return exhausted; }

void setLineInterceptor(bool (*handler)(const char* line)) {
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.interceptor = handler;
    if (!handler) return;
    while (!queue.lines.empty() && queue.lines.front().startsLine && handler(queue.lines.front().bytes))
        queue.lines.pop_front();
    if (queue.ended && queue.lines.empty()) exhausted = true;
}
