#include <Nerova/Log/Logger.h>

#include <Nerova/Base/Environment.h>
#include <Nerova/Base/Formatter.h>
#include <Nerova/IO/FileSystem.h>

#include <NerovaSys/Text/CodePage.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace Nerova {

namespace {

constexpr char ProductWord[] = "Nerova";
constexpr char LogVersion[] = "0.0.0";
constexpr char LevelText[] = "Info    ";
constexpr char ExitLine[] = "============== Application Exit ============== \n";

// The process-wide log state. The path is kept as UTF-8, the form every file
// on this platform is opened by; empty means logging is off.
struct LogState {
    char path[Logger::PathCapacity * 4] = {};
    std::uint64_t startTick = 0;
};

// Constant-initialised, so it is there before any static initialiser runs
// and still there when the exit hook runs.
constinit LogState g_log;

LogState& state()
{
    return g_log;
}

// Opens for appending (or creating and emptying), never through a symbolic
// link, and closed on exec so a host's child processes do not inherit it.
FILE* openLog(const char* path, bool truncate)
{
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
    int fd = ::open(path, flags, 0644);
    if (fd < 0) {
        return nullptr;
    }
    FILE* file = ::fdopen(fd, truncate ? "w" : "a");
    if (!file) {
        ::close(fd);
    }
    return file;
}

void writeRule(FILE* file, char c)
{
    for (int i = 0; i < 63; ++i) {
        std::fputc(c, file);
    }
    std::fputc('\n', file);
}

// The log opened for one more line; null while logging is off or when the
// file cannot be opened (the line is then lost, as every log line may be).
FILE* openForAppending()
{
    const LogState& log = state();
    return log.path[0] == '\0' ? nullptr : openLog(log.path, false);
}

// Writes the prefix and the already formatted message as one line.
void appendLine(const char* utf8Message)
{
    FILE* file = openForAppending();
    if (!file) {
        return;
    }
    unsigned long long elapsed = Environment::getTickCount() - state().startTick;
    std::fprintf(file, "%llu %s: %s\n", elapsed, LevelText, utf8Message);
    std::fclose(file);
}

// The exit line goes in when the library is unloaded or the process ends.
struct ExitHook {
    ~ExitHook() { Logger::writeExitLine(); }
} exitHook;

}  // namespace

bool Logger::initialize(const TChar* filePath)
{
    LogState& log = state();
    log.path[0] = '\0';
    if (!filePath) {
        return false;
    }
    std::size_t length = std::char_traits<TChar>::length(filePath);
    std::string utf8;
    // A path that does not fit the log's path buffer is refused rather than
    // cut, so the log never lands in some other file.
    if (length == 0 || length >= static_cast<std::size_t>(PathCapacity) || !FileSystem::toSystemText(filePath, utf8) ||
        utf8.size() >= sizeof(log.path)) {
        return false;
    }

    FILE* file = openLog(utf8.c_str(), true);
    if (!file) {
        return false;
    }
    writeRule(file, '=');
    std::fprintf(file, " %s Log    Version:%s\n", ProductWord, LogVersion);
    writeRule(file, '-');
    std::fputs("BuildConfig : Release\n", file);
    std::fputs("CharSet     : MultiByte\n", file);
    writeRule(file, '=');
    std::fclose(file);

    std::memcpy(log.path, utf8.c_str(), utf8.size() + 1);
    log.startTick = Environment::getTickCount();
    return true;
}

bool Logger::isEnabled()
{
    return state().path[0] != '\0';
}

namespace {

// The line as UTF-8: narrow messages are written as they are, wide ones
// converted.
void appendFormatted(const char* message)
{
    appendLine(message);
}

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

}  // namespace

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
    FILE* file = openForAppending();
    if (!file) {
        return;
    }
    std::fputs(ExitLine, file);
    std::fclose(file);
}

}  // namespace Nerova
