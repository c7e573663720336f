#include <Nerova/Log/Logger.h>

#include <Nerova/Base/Environment.h>
#include <Nerova/Base/Formatter.h>
#include <Nerova/IO/FileSystem.h>

#include <NerovaSys/IO/HostFile.h>
#include <NerovaSys/Text/CodePage.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Nerova {

namespace {

constexpr char ProductWord[] = "Nerova";
constexpr char LogVersion[] = "0.0.0";
constexpr char LevelText[] = "Info    ";
constexpr char ExitLine[] = "============== Application Exit ============== \n";

// The process-wide log state: the file, opened once by initialize and held
// to the end of the process (-1 while logging is off), and the tick the log
// began at.
struct LogState {
    std::atomic<int> file{-1};
    std::atomic<std::uint64_t> startTick{0};
};

// Constant-initialised, so it is there before any static initialiser runs
// and still there when the exit hook runs.
constinit LogState g_log;

LogState& state() { return g_log; }

// The path made absolute against the current directory now, so that the
// host changing its directory later changes nothing.
bool toFullPath(const std::string& path, std::string& full)
{
    if (!path.empty() && path[0] == '/') {
        full = path;
        return true;
    }
    if (!Sys::HostFile::currentDirectory(full)) {
        return false;
    }
    if (full.empty() || full.back() != '/') {
        full.push_back('/');
    }
    full += path;
    return true;
}

// Opens the log and empties it, only when the name is a plain file of its
// own: never through a symbolic link, never a second name of another file
// (emptying it would destroy that file), never a FIFO or a device (the open
// does not block, so a FIFO without a reader cannot hold start-up). Closed on
// exec, so a host's child processes do not inherit it. -1 when refused.
int openLog(const std::string& fullPath)
{
    const int fd =
        ::open(fullPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    struct stat status { };
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One write call per line, so lines of two threads never mix within a line
// and each is in the file when the call returns. A line that cannot be
// written is lost, as every log line may be.
void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

std::string rule(char c) { return std::string(63, c) + "\n"; }

// Writes the prefix and the already formatted message as one line.
void appendLine(const char* utf8Message)
{
    const int fd = state().file.load();
    if (fd < 0) {
        return;
    }
    const unsigned long long elapsed = Environment::getTickCount() - state().startTick.load();
    std::string line = std::to_string(elapsed) + " " + LevelText + ": " + utf8Message + "\n";
    writeAll(fd, line);
}

// The exit line goes in when the library is unloaded or the process ends.
struct ExitHook {
    ~ExitHook() { Logger::writeExitLine(); }
} exitHook;

} // namespace

bool Logger::initialize(const TChar* filePath)
{
    LogState& log = state();
    const int previous = log.file.exchange(-1);
    if (previous >= 0) {
        ::close(previous);
    }
    if (!filePath) {
        return false;
    }
    std::size_t length = std::char_traits<TChar>::length(filePath);
    std::string utf8;
    std::string fullPath;
    // A path that does not fit the log's path buffer is refused rather than
    // cut, so the log never lands in some other file.
    if (length == 0 || length >= static_cast<std::size_t>(PathCapacity) ||
        !FileSystem::toSystemText(filePath, utf8) || !toFullPath(utf8, fullPath)) {
        return false;
    }

    const int fd = openLog(fullPath);
    if (fd < 0) {
        return false;
    }
    writeAll(fd,
        rule('=') + " " + ProductWord + " Log    Version:" + LogVersion + "\n" + rule('-') +
            "BuildConfig : Release\n" + "CharSet     : MultiByte\n" + rule('='));
    log.startTick.store(Environment::getTickCount());
    log.file.store(fd);
    return true;
}

bool Logger::isEnabled() { return state().file.load() >= 0; }

namespace {

// The line as UTF-8: narrow messages are written as they are, wide ones
// converted.
void appendFormatted(const char* message) { appendLine(message); }

void appendFormatted(const char16_t* message)
{
    std::string utf8;
    Sys::CodePage::fromUtf16(65001, message, std::char_traits<char16_t>::length(message), utf8);
    appendLine(utf8.c_str());
}

template <typename Char>
void writeFormattedLine(const Char* format, va_list args)
{
    if (!Logger::isEnabled() || !format) {
        return;
    }
    Char message[Logger::MessageCapacity];
    formatText(message, Logger::MessageCapacity, format, args);
    appendFormatted(message);
}

} // namespace

void Logger::writeLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeFormattedLine(format, args);
    va_end(args);
}

void Logger::writeLine(const WideChar* format, ...)
{
    va_list args;
    va_start(args, format);
    writeFormattedLine(format, args);
    va_end(args);
}

void Logger::writeExitLine()
{
    const int fd = state().file.load();
    if (fd >= 0) {
        writeAll(fd, ExitLine);
    }
}

} // namespace Nerova
