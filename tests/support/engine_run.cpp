/*
 * Runs the engine as a child process in a temporary folder of its own and checks what it printed.
 * A run goes from preparing the folder, through a fork and a poll loop that feeds input and
 * gathers output, to collecting the files left behind and masking times and node rates. The result
 * then goes to the checks, which report through GoogleTest and return a bool so that a test can go
 * on or stop. The fixed key file is made once per process and shared by the runs that ask for it.
 * Timed input steps are matched against the raw output, transcripts against the masked one.
 */
#include "engine_run.h"

#include "position/keys.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

#ifndef VORNESK_BINARY_DIR
#error "VORNESK_BINARY_DIR must name the build folder that holds the engine"
#endif

std::string defaultEngineBinary() { return VORNESK_BINARY_DIR "/vornesk"; }

bool engineBinaryAvailable() { return access(defaultEngineBinary().c_str(), X_OK) == 0; }

// The error_code overload keeps a bad temporary folder setting from throwing; an error or an empty
// path falls back to "/tmp".
static std::string tempRoot() {
    std::error_code ec;
    fs::path p = fs::temp_directory_path(ec);
    if (ec || p.empty()) return "/tmp";
    return p.string();
}

static bool writeWholeFile(const fs::path& path, const std::string& bytes, std::string& error) {
    std::error_code ec;
    // The result in ec is not looked at: if the folder is missing, the fopen below fails and its
    // errno gives the message.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose flushes the buffer, so a full disk may show up only here. It stands first in the
    // condition so that the file is closed after a short write too.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) error = "cannot write " + path.string();
    return ok;
}

// On false, bytes keeps its old content, since it is cleared only once the file is open.
static bool readWholeFile(const fs::path& path, std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return true;
}

// mkstemp fills in the X's and creates the file, which reserves the name; callers reopen it by
// name and must unlink it. An empty string means failure.
static std::string makeTempFile(const char* stem) {
    std::string path = tempRoot() + "/" + stem + "-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0) return "";
    close(fd);
    return path;
}

std::string makeFixedKeyFile() {
    std::string bytes;
    // Generating overwrites the library's global key tables; keep a copy of
    // them and put it back, so in-process tests see no change.
    std::string saved = makeTempFile("vornesk-keys-saved");
    std::string fixed = makeTempFile("vornesk-keys-fixed");
    // The current tables are saved as the last of these tests, so if anything fails here nothing
    // has been generated and there is nothing to restore.
    if (saved.empty() || fixed.empty() || !writeKeyFile(saved.c_str())) {
        ADD_FAILURE() << "cannot make temporary key files in " << tempRoot();
    } else {
        generateKeyTables(FIXED_KEY_SEED);
        // A failure leaves bytes empty rather than partial, and the restore on the next line runs
        // either way.
        if (!writeKeyFile(fixed.c_str()) || !readWholeFile(fixed, bytes)) bytes.clear();
        if (!readKeyFile(saved.c_str())) ADD_FAILURE() << "cannot restore the key tables from " << saved;
    }
    if (!saved.empty()) unlink(saved.c_str());
    if (!fixed.empty()) unlink(fixed.c_str());
    return bytes;
}

// The static local is initialised on the first call only, so the global key tables are swapped out
// at most once per process. An empty result from a failure is kept as well; prepareWorkDir catches
// it by its size.
const std::string& fixedKeyFile() {
    static const std::string bytes = makeFixedKeyFile();
    return bytes;
}

// ---------------------------------------------------------------- masking

// Each line form is matched whole, so text that merely contains a number
// next to an 's' or an "n/s" is never touched.
static const std::regex separatorForm(R"(^(={20}\[ )\d+\.\d{2}( \]={20})$)");
// "%2d" depth, score field (" Mate%02d ", "-Mate%02d " or "%7.3f "),
// " %8.2fs ", " %lu ", then the printed line (possibly empty).
static const std::regex thinkingForm(
    R"(^( \d|[1-9]\d)( Mate(?:\d{2,}|-\d+) |-Mate(?:\d{2,}|-\d+) |( *)(-?\d+\.\d{3}) ) ( *)(\d+\.\d{2})(s  \d+ .*)$)");
// Only the rate is left out of the groups: "1234 nodes (int:1000, leaf:200, quies:34), 56789 n/s"
// ends up with "N n/s", while the node counts stay and must match exactly.
static const std::regex statisticsForm(R"(^(\d+ nodes \(int:\d+, leaf:\d+, quies:\d+\), )\d+( n/s)$)");
// After "xboard": "ply score time nodes pv" with the time in centiseconds
// and the line in coordinate moves, and the analysis mode's progress line
// "stat01: time nodes ply mvleft mvtot mvname".
static const std::regex clientThinkingForm(R"(^(\d+ -?\d+ )\d+( \d+(?: [a-h][1-8][a-h][1-8][qrbn]?)*)$)");
// "stat01: 120 5000 7 12 30 e2e4" becomes "stat01: T 5000 7 12 30 e2e4". The move may be absent,
// but the blank before it may not.
static const std::regex stat01Form(R"(^(stat01: )\d+( \d+ \d+ \d+ \d+ (?:[a-h][1-8][a-h][1-8][qrbn]?)?)$)");

// A printf field of minimum width w: blanks only when the text is shorter.
static bool fillsWidth(const std::string& pad, const std::string& digits, size_t w) {
    // For w = 7, "0.250" has 5 characters and needs exactly 2 blanks; "-12.345" fills the field
    // and may have none.
    if (digits.size() >= w) return pad.empty();
    return pad.size() + digits.size() == w;
}

// Takes one line without its line end. Cheap tests on the first character, the length or the
// ending pick the candidate form before a regex is run, and a line that fits no form comes back
// unchanged.
static std::string maskPiece(const std::string& piece) {
    std::smatch m;
    // The same report lines as comments for a protocol client.
    if (piece.compare(0, 2, "# ") == 0) return "# " + maskPiece(piece.substr(2));
    // "5 23 104 8000 e2e4 e7e5" becomes "5 23 T 8000 e2e4 e7e5". A thinking line with a two-digit
    // depth also starts with a digit; it fails this form and falls through to the tests below.
    if (!piece.empty() && piece[0] >= '0' && piece[0] <= '9' && std::regex_match(piece, m, clientThinkingForm))
        return m.str(1) + "T" + m.str(2);
    if (piece.compare(0, 8, "stat01: ") == 0 && std::regex_match(piece, m, stat01Form))
        return m.str(1) + "T" + m.str(2);
    // The shortest separator has 48 characters (22 + 4 + 22), so the length test turns away no
    // real one.
    if (piece.size() >= 45 && piece[0] == '=') {
        if (std::regex_match(piece, m, separatorForm)) return m.str(1) + "T" + m.str(2);
        return piece;
    }
    if (piece.size() > 4 && piece.compare(piece.size() - 4, 4, " n/s") == 0) {
        if (std::regex_match(piece, m, statisticsForm)) return m.str(1) + "N" + m.str(2);
        return piece;
    }
    // With both fields at full width the shortest thinking line has 24 characters, so the length
    // test loses none.
    if (piece.size() >= 23 && piece.find("s  ") != std::string::npos && std::regex_match(piece, m, thinkingForm)) {
        // Group 4 is set only for a numeric score; a mate score has no padding to check. A line
        // with wrong padding is returned unmasked, so a changed column width shows up as a
        // mismatch.
        if (m[4].matched && !fillsWidth(m.str(3), m.str(4), 7)) return piece;
        if (!fillsWidth(m.str(5), m.str(6), 8)) return piece;
        // The time keeps its 8 columns as seven blanks and a T, so "    1.23" and "  123.45" give
        // the same text.
        return m.str(1) + m.str(2) + " " + "       T" + m.str(7);
    }
    return piece;
}

// Splits at either '\r' or '\n' and copies that character, so a line overwritten by means of '\r'
// is masked piece by piece. "\r\n" yields an empty piece in between, which passes through
// unchanged.
std::string maskVarying(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            out += maskPiece(text.substr(start));
            break;
        }
        out += maskPiece(text.substr(start, end - start));
        out += text[end];
        start = end + 1;
    }
    return out;
}

// ---------------------------------------------------------------- running

static void collectFiles(const std::string& root, std::map<std::string, std::string>& files) {
    // Errors end the walk or skip a file instead of throwing. The keys are paths relative to root
    // with forward slashes, such as "games/a.txt".
    std::error_code ec;
    fs::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        if (!it->is_regular_file(fec)) continue;
        std::string bytes;
        if (readWholeFile(it->path(), bytes)) files[fs::relative(it->path(), root, fec).generic_string()] = bytes;
    }
}

// The order matters when names collide: run.files is written last and replaces a random.tab or a
// game file of the same name.
static bool prepareWorkDir(const EngineRun& run, const std::string& dir, std::string& error) {
    if (run.fixedKeys) {
        const std::string& keys = fixedKeyFile();
        if (keys.size() != KEY_FILE_SIZE) {
            error = "fixed random.tab could not be made (" + std::to_string(keys.size()) + " bytes from writeKeyFile)";
            return false;
        }
        if (!writeWholeFile(fs::path(dir) / "random.tab", keys, error)) return false;
    }
    for (const auto& [name, text] : run.gameFiles)
        if (!writeWholeFile(fs::path(dir) / "games" / name, text, error)) return false;
    for (const auto& [name, bytes] : run.files)
        if (!writeWholeFile(fs::path(dir) / name, bytes, error)) return false;
    return true;
}

static void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Setting fd to -1 makes a second call harmless, and lets the loops below read fd >= 0 as "still
// open".
static void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Reads what is available; closes fd at end of file or on error.
static void drain(int& fd, std::string& into) {
    // fd must be non-blocking: the loop ends when read reports EAGAIN, and on a blocking pipe it
    // would hang there until the engine wrote more.
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        closeFd(fd);
        return;
    }
}

// Needs r.workDir to exist and SIGPIPE to be ignored by the caller. When the engine cannot be
// started, r.started stays false and r.error says why.
static void runProcess(const std::string& binary, const EngineRun& run, EngineResult& r) {
    int inPipe[2], outPipe[2], errPipe[2], execPipe[2];
    // Close-on-exec rids the engine of its copies of all pipe ends; with its own copy of inPipe[1]
    // it would never see the end of its input. The descriptors made by dup2 do not inherit the
    // flag.
    if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 ||
        pipe2(execPipe, O_CLOEXEC) != 0) {
        r.error = std::string("pipe: ") + std::strerror(errno);
        return;
    }

    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are allowed.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const char* dir = r.workDir.c_str();

    pid_t pid = fork();
    if (pid < 0) {
        r.error = std::string("fork: ") + std::strerror(errno);
        for (int* p : {inPipe, outPipe, errPipe, execPipe}) {
            close(p[0]);
            close(p[1]);
        }
        return;
    }
    if (pid == 0) {
        // A process group of its own lets the kill at the end reach processes the engine has
        // started as well.
        setpgid(0, 0);
        struct sigaction dfl;
        std::memset(&dfl, 0, sizeof dfl);
        dfl.sa_handler = SIG_DFL;
        // Ignored signals and the signal mask survive exec, and runEngine has SIGPIPE ignored at
        // this point, so both are put back to their defaults for the engine.
        sigaction(SIGPIPE, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int failure[2] = {0, 0};
        if (chdir(dir) != 0) {
            failure[0] = 1;
        } else if (dup2(inPipe[0], 0) < 0 || dup2(outPipe[1], 1) < 0 || dup2(errPipe[1], 2) < 0) {
            failure[0] = 2;
        } else {
            // Returns only on failure. A name without a slash is looked up in PATH.
            execvp(argv[0], argv.data());
            failure[0] = 3;
        }
        failure[1] = errno;
        ssize_t ignored = write(execPipe[1], failure, sizeof failure);
        (void)ignored;
        // _exit skips the exit handlers and the flushing of stdio buffers copied from the test
        // program, whose text would otherwise appear twice.
        _exit(127);
    }

    setpgid(pid, pid);  // also here, so the group exists before any kill
    // The parent must drop its copies of the child's ends: while it held outPipe[1], errPipe[1] or
    // execPipe[1], reading those pipes would never reach end of file.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    close(execPipe[1]);

    // The exec pipe closes on a successful exec; otherwise it carries why not.
    int failure[2] = {0, 0};
    ssize_t got;
    do got = read(execPipe[0], failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    close(execPipe[0]);
    // A record this small is written to a pipe in one piece, so the read gives either all of it
    // or, after a successful exec, 0 bytes.
    if (got == ssize_t(sizeof failure)) {
        static const char* const stage[] = {"", "chdir", "dup2", "exec"};
        r.error =
            std::string("cannot start ") + binary + ": " + stage[failure[0] & 3] + ": " + std::strerror(failure[1]);
        close(inPipe[1]);
        close(outPipe[0]);
        close(errPipe[0]);
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return;
    }
    r.started = true;

    int inFd = inPipe[1], outFd = outPipe[0], errFd = errPipe[0];
    // This affects the parent's ends only; the engine's ends are separate open files and stay
    // blocking.
    setNonBlocking(inFd);
    setNonBlocking(outFd);
    setNonBlocking(errFd);
    // What is to be written so far: the input, then each step's text once
    // the output holds what the step waits for.
    std::string toWrite = run.input;
    // written counts the bytes of toWrite already sent, nextStep is the first step not yet taken,
    // and seenUpTo is the offset in rawOutput just past the last match.
    size_t written = 0, nextStep = 0, seenUpTo = 0;
    auto takeSteps = [&]() {
        while (nextStep < run.steps.size()) {
            const InputStep& step = run.steps[nextStep];
            // The search starts after the previous match, so two steps that wait for the same text
            // need it printed twice. An empty step.after is met at once.
            const size_t at = step.after.empty() ? seenUpTo : r.rawOutput.find(step.after, seenUpTo);
            if (at == std::string::npos) return;
            seenUpTo = at + step.after.size();
            toWrite += step.send;
            nextStep++;
        }
    };
    // With keepInputOpen the engine sees no end of input after the last text; the pipe is then
    // closed only after the loop.
    auto inputDone = [&]() { return !run.keepInputOpen && written == toWrite.size() && nextStep == run.steps.size(); };
    takeSteps();
    if (inputDone()) closeFd(inFd);

    using Clock = std::chrono::steady_clock;
    // One deadline covers both the poll loop and the wait for the exit after it.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(run.timeoutSeconds));
    auto msLeft = [&]() -> long long {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    };

    // Writing and reading are interleaved so that neither side can block
    // the other on a full pipe.
    bool stopByForce = false;
    // Ends when both output pipes reach end of file, not when the process exits; input still
    // unsent does not keep it going.
    while (outFd >= 0 || errFd >= 0) {
        long long left = msLeft();
        if (left <= 0) {
            r.timedOut = true;
            break;
        }
        pollfd fds[3];
        int n = 0;
        int inAt = -1, outAt = -1, errAt = -1;
        // The input pipe is polled only while there is text to send; an idle writable pipe would
        // make poll return at once and the loop spin.
        if (inFd >= 0 && written < toWrite.size()) {
            inAt = n;
            fds[n++] = {inFd, POLLOUT, 0};
        }
        if (outFd >= 0) {
            outAt = n;
            fds[n++] = {outFd, POLLIN, 0};
        }
        if (errFd >= 0) {
            errAt = n;
            fds[n++] = {errFd, POLLIN, 0};
        }
        // poll takes an int, so a longer wait is cut to INT_MAX. On a timeout no revents are set
        // and the next round finds the deadline passed.
        int ready = poll(fds, nfds_t(n), int(left < INT_MAX ? left : INT_MAX));
        if (ready < 0) {
            if (errno == EINTR) continue;
            r.error = std::string("poll: ") + std::strerror(errno);
            stopByForce = true;
            break;
        }
        if (inAt >= 0 && fds[inAt].revents != 0) {
            ssize_t w = write(inFd, toWrite.data() + written, toWrite.size() - written);
            if (w > 0) {
                written += size_t(w);
                if (inputDone()) closeFd(inFd);
            } else if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                closeFd(inFd);  // EPIPE: the engine stopped reading
            }
        }
        if (outAt >= 0 && fds[outAt].revents != 0) drain(outFd, r.rawOutput);
        if (errAt >= 0 && fds[errAt].revents != 0) drain(errFd, r.errorOutput);
        // Steps are looked at after the reads, so output that has just arrived can release the
        // next text; the next round then polls for writing again.
        if (inFd >= 0 && written == toWrite.size()) {
            takeSteps();
            if (inputDone()) closeFd(inFd);
        }
    }
    closeFd(inFd);

    int status = 0;
    bool reaped = false;
    // Polls with short sleeps instead of a blocking wait, so an engine that has closed its output
    // but keeps running is still held to the deadline.
    while (!r.timedOut && !stopByForce && !reaped) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            reaped = true;
        } else if (w < 0 && errno != EINTR) {
            break;
        } else if (msLeft() <= 0) {
            r.timedOut = true;
        } else {
            usleep(2000);
        }
    }
    if (!reaped) {
        // Not reaped yet, so the group id cannot have been reused.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Keep what was written before the kill, for the failure message.
        if (outFd >= 0) drain(outFd, r.rawOutput);
        if (errFd >= 0) drain(errFd, r.errorOutput);
    }
    closeFd(outFd);
    closeFd(errFd);

    // After a forced kill this normally records SIGKILL, which is why expectCleanExit looks at
    // timedOut first.
    if (WIFEXITED(status)) {
        r.exited = true;
        r.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.termSignal = WTERMSIG(status);
    }
}

// Returns a result in every case; a failed preparation or start shows as started == false with the
// reason in error.
EngineResult runEngine(const EngineRun& run) {
    EngineResult r;
    std::string binary = run.binary.empty() ? defaultEngineBinary() : run.binary;
    // A bare name is left alone so that execvp can search PATH for it.
    if (binary.find('/') != std::string::npos) {
        std::error_code ec;
        fs::path abs = fs::absolute(binary, ec);  // the child changes folder first
        if (!ec) binary = abs.string();
    }

    std::string templ = tempRoot() + "/vornesk-run-XXXXXX";
    if (!mkdtemp(templ.data())) {
        r.error = "mkdtemp " + templ + ": " + std::strerror(errno);
        return r;
    }
    r.workDir = templ;

    if (prepareWorkDir(run, r.workDir, r.error)) {
        // A write to an engine that has already quit must give EPIPE, not
        // kill the test program.
        struct sigaction ignore, previous;
        std::memset(&ignore, 0, sizeof ignore);
        ignore.sa_handler = SIG_IGN;
        // The disposition belongs to the whole process, so the previous one is put back as soon as
        // the run is over.
        sigaction(SIGPIPE, &ignore, &previous);
        runProcess(binary, run, r);
        sigaction(SIGPIPE, &previous, nullptr);
    }

    // Must come before the folder is removed. The map also holds the files that prepareWorkDir put
    // there.
    collectFiles(r.workDir, r.workFiles);
    // Only the presence of the variable counts, so an empty value keeps the folder too.
    if (std::getenv("VORNESK_KEEP_TMP")) {
        r.workDirKept = true;
    } else {
        std::error_code ec;
        fs::remove_all(r.workDir, ec);
    }
    r.output = maskVarying(r.rawOutput);
    return r;
}

// ---------------------------------------------------------------- comparing

std::vector<std::string> splitLines(const std::string& text) {
    // "a\nb" and "a\nb\n" both give two lines, which is why describeMismatch compares the final
    // newline separately. A '\r' stays in its line.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string visibleLine(const std::string& line) {
    size_t trailing = line.find_last_not_of(' ');
    // Index of the first trailing blank: "ab  " gives 2 and prints as "ab··". A line of blanks
    // only gives 0, so all of them are marked.
    trailing = (trailing == std::string::npos) ? 0 : trailing + 1;
    std::string out;
    for (size_t i = 0; i < line.size(); i++) {
        unsigned char c = (unsigned char)line[i];
        if (c == '\r') {
            out += "⏎";
        } else if (c == '\t') {
            out += "→";
        } else if (c == ' ' && i >= trailing) {
            out += "·";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

// Writes one quoted literal per line, ready to be pasted into a test as the expected text;
// adjacent literals join into one string.
std::string cppLiteral(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // stop lies past the newline, so "\n" closes the literal of its own line and a last line
        // without one shows none.
        size_t stop = (end == std::string::npos) ? text.size() : end + 1;
        out += "    \"";
        for (size_t i = start; i < stop; i++) {
            unsigned char c = (unsigned char)text[i];
            switch (c) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                default:
                    if (c < 0x20 || c >= 0x7f) {
                        char oct[8];  // octal: a hex escape would swallow following digits
                        // Three digits are the most an octal escape takes, so padding to three
                        // keeps a following digit apart: byte 0xe2 followed by '1' gives "\3421".
                        std::snprintf(oct, sizeof oct, "\\%03o", c);
                        out += oct;
                    } else {
                        out += char(c);
                    }
            }
        }
        out += "\"\n";
        start = stop;
    }
    if (text.empty()) out += "    \"\"\n";
    return out;
}

// Shows lines from up to but not including to, numbered from 1, with the label on the first one
// only.
static void showLines(std::string& out, const char* label, const std::vector<std::string>& lines, size_t from,
                      size_t to, bool endsWithNewline) {
    char head[64];
    for (size_t i = from; i < to && i < lines.size(); i++) {
        std::snprintf(head, sizeof head, "%-9s%5zu | ", i == from ? label : "", i + 1);
        out += head;
        out += visibleLine(lines[i]);
        if (i + 1 == lines.size() && !endsWithNewline) out += "   [no newline at end]";
        out += "\n";
    }
    // Reached when one text ran out while the other goes on, so the reader sees where the shorter
    // one stops.
    if (from >= lines.size()) {
        std::snprintf(head, sizeof head, "%-9s%5zu | ", label, from + 1);
        out += head;
        out += "[end of output]\n";
    }
}

std::string describeMismatch(const std::string& expected, const std::string& actual) {
    if (expected == actual) return "";
    std::vector<std::string> e = splitLines(expected), a = splitLines(actual);
    bool eNl = !expected.empty() && expected.back() == '\n';
    bool aNl = !actual.empty() && actual.back() == '\n';
    size_t i = 0;
    while (i < e.size() && i < a.size() && e[i] == a[i]) i++;
    // Equal lines that differ only by the final newline: point at the last.
    if (i == e.size() && i == a.size() && i > 0) i--;

    std::string out = "masked output differs from the expected transcript at line " + std::to_string(i + 1) +
                      " (expected " + std::to_string(e.size()) + " lines, actual " + std::to_string(a.size()) + ")\n";
    size_t from = i >= 3 ? i - 3 : 0;
    showLines(out, "same", a, from, i, true);
    showLines(out, "expected", e, i, i + 4, eNl);
    showLines(out, "actual", a, i, i + 4, aNl);
    out += "(⏎ is \\r, · a trailing blank, → a tab)\n";
    out += "full actual output:\n";
    out += cppLiteral(actual);
    return out;
}

static std::string numberedOutput(const std::vector<std::string>& lines) {
    std::string out;
    char head[32];
    for (size_t i = 0; i < lines.size(); i++) {
        std::snprintf(head, sizeof head, "%5zu | ", i + 1);
        out += head;
        out += visibleLine(lines[i]);
        out += "\n";
    }
    return out;
}

::testing::AssertionResult containsInOrder(const std::string& output, const std::vector<std::string>& wanted) {
    // Lines must be equal as a whole, and other lines may stand between them. Each match moves pos
    // past itself, so a line wanted twice must occur twice.
    std::vector<std::string> lines = splitLines(output);
    size_t pos = 0;
    for (size_t w = 0; w < wanted.size(); w++) {
        size_t k = pos;
        while (k < lines.size() && lines[k] != wanted[w]) k++;
        if (k < lines.size()) {
            pos = k + 1;
            continue;
        }
        ::testing::AssertionResult fail = ::testing::AssertionFailure();
        fail << "wanted line " << (w + 1) << " of " << wanted.size() << " not found";
        if (pos > 0) fail << " after output line " << pos;
        fail << ": \"" << visibleLine(wanted[w]) << "\"\n";
        // Tells a line that is out of order, or already used for an earlier wanted line, from one
        // that never appears.
        for (size_t j = 0; j < pos && j < lines.size(); j++)
            if (lines[j] == wanted[w]) {
                fail << "(it occurs earlier, at line " << (j + 1) << ")\n";
                break;
            }
        fail << "(⏎ is \\r, · a trailing blank, → a tab)\noutput:\n" << numberedOutput(lines);
        return fail;
    }
    return ::testing::AssertionSuccess();
}

// Records a non-fatal failure and also returns the outcome, so the caller decides whether to go
// on.
bool expectContainsInOrder(const std::string& output, const std::vector<std::string>& wanted) {
    ::testing::AssertionResult res = containsInOrder(output, wanted);
    EXPECT_TRUE(res);
    return bool(res);
}

bool expectCleanExit(const EngineResult& r) {
    std::string where = r.workDirKept ? "\nworking folder kept: " + r.workDir : "";
    if (!r.started) {
        ADD_FAILURE() << "engine did not start: " << r.error << where;
        return false;
    }
    bool ok = true;
    if (r.timedOut) {
        ADD_FAILURE() << "engine timed out and was killed; output so far:\n" << cppLiteral(r.output) << where;
        ok = false;
    } else if (!r.exited) {
        ADD_FAILURE() << "engine ended by signal " << r.termSignal << " (" << strsignal(r.termSignal) << ")" << where;
        ok = false;
    } else if (r.exitCode != 0) {
        ADD_FAILURE() << "engine exit code " << r.exitCode << ", expected 0" << where;
        ok = false;
    }
    // Checked in addition to the exit status: any text on stderr fails the run, even with exit
    // code 0.
    if (!r.errorOutput.empty()) {
        ADD_FAILURE() << "engine wrote to stderr:\n" << r.errorOutput << where;
        ok = false;
    }
    return ok;
}

bool expectTranscript(const TranscriptCase& tc) {
    SCOPED_TRACE(std::string("transcript case '") + tc.name + "'");
    EngineRun run;
    run.args = tc.args;
    run.input = tc.input;
    run.gameFiles = tc.gameFiles;
    run.fixedKeys = tc.fixedKeys;
    EngineResult r = runEngine(run);
    // An unclean exit does not stop the comparison as long as the engine started, so one run can
    // report both failures.
    bool ok = expectCleanExit(r);
    if (!r.started) return false;
    // r.output is masked, so tc.expected must hold T and N where times and node rates stand.
    std::string diff = describeMismatch(tc.expected, r.output);
    if (!diff.empty()) {
        ADD_FAILURE() << diff << (r.workDirKept ? "working folder kept: " + r.workDir : "");
        ok = false;
    }
    return ok;
}
