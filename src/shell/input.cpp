#include "shell/input.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct InputQueue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<InputLine> lines;
    bool ended = false;
    bool (*interceptor)(const InputLine&) = nullptr;
};

// Never destroyed: the reader thread may still be taking a line when the
// process ends through exit(), which runs the destructors of static
// objects while the thread goes on.
InputQueue& queue = *new InputQueue;
std::atomic<bool> readerRunning{false};
// Set once the reader has met the end of input.
std::atomic<bool> ended{false};
// Set once the reader has met the end and the loops have taken the last line.
std::atomic<bool> exhausted{false};

// One line of the stream up to '\n' (or the end); false when the stream
// had no byte left.
bool readWholeLine(FILE* in, InputLine& line) {
    line.text.clear();
    line.tooLong = false;
    int ch = getc(in);
    if (ch == EOF) return false;
    for (; ch != EOF && ch != '\n'; ch = getc(in)) {
        if (line.text.size() >= MAX_INPUT_LINE) {
            line.tooLong = true;
            continue;
        }
        line.text += ch == 0 ? ' ' : (char)ch;
    }
    return true;
}

void noteTaken() {
    if (queue.ended && queue.lines.empty()) exhausted = true;
}

void readerMain() {
    for (;;) {
        InputLine line;
        const bool got = readWholeLine(stdin, line);
        std::lock_guard<std::mutex> guard(queue.lock);
        if (!got) {
            queue.ended = true;
            ended = true;
            noteTaken();
            queue.arrived.notify_all();
            return;
        }
        if (queue.interceptor && queue.interceptor(line)) continue;
        queue.lines.push_back(std::move(line));
        queue.arrived.notify_all();
    }
}

bool isBlank(const InputLine& line) { return !line.tooLong && line.text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

void startInputReader() {
    if (readerRunning.exchange(true)) return;
    std::thread(readerMain).detach();
}

bool inputReaderRunning() { return readerRunning; }

bool readInputLine(InputLine& line) {
    if (!readerRunning) return readWholeLine(stdin, line);
    std::unique_lock<std::mutex> guard(queue.lock);
    queue.arrived.wait(guard, [] { return !queue.lines.empty() || queue.ended; });
    if (queue.lines.empty()) return false;
    line = std::move(queue.lines.front());
    queue.lines.pop_front();
    noteTaken();
    return true;
}

bool firstLineIs(const char* word) {
    if (!readerRunning) return false;
    std::unique_lock<std::mutex> guard(queue.lock);
    for (;;) {
        queue.arrived.wait(guard, [] { return !queue.lines.empty() || queue.ended; });
        if (queue.lines.empty()) return false;
        const InputLine& line = queue.lines.front();
        // An empty line is skipped by every loop without a word of output.
        if (line.text.empty() && !line.tooLong) {
            queue.lines.pop_front();
            noteTaken();
            continue;
        }
        if (line.tooLong || isBlank(line)) return false;
        char first[256] = "";
        sscanf(line.text.c_str(), "%255s", first);
        if (strcmp(first, word) != 0) return false;
        queue.lines.pop_front();
        noteTaken();
        return true;
    }
}

bool inputEnded() { return ended; }

bool inputExhausted() { return exhausted; }

void setLineInterceptor(bool (*handler)(const InputLine& line)) {
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.interceptor = handler;
    if (!handler) return;
    for (auto it = queue.lines.begin(); it != queue.lines.end();) it = handler(*it) ? queue.lines.erase(it) : it + 1;
    noteTaken();
}
