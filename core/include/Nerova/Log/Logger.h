// The engine's plain-text log file. Off until initialize succeeds, which
// opens the file once, by its full path, and holds it: each line is one write
// to it, so every line is in the file when the call returns, a crash loses
// nothing already logged, and a host changing its working directory later
// changes nothing. Lines are written with line feeds; wide text is written
// as UTF-8.
#pragma once

#include <Nerova/Base/Common.h>

#include <cstdint>

namespace Nerova {

class Logger {
public:
    /// Characters of the path, the terminator included.
    static constexpr int PathCapacity = 260;
    /// Characters of one formatted message, the terminator included.
    static constexpr int MessageCapacity = 2048;

    /// Creates (or empties) the log file and writes its banner; a log opened
    /// before is closed. Returns false, and logging stays off, when the path
    /// is too long or the file cannot be created, or when the name is not a
    /// plain file of its own (a symbolic link, a second name of another file,
    /// a FIFO, a directory): such a file is left as it is. Never blocks.
    static bool initialize(const TChar* filePath);

    /// Appends one line: the milliseconds since initialize, the level text and
    /// the formatted message. Does nothing while logging is off.
    static void writeLine(const char* format, ...);
    static void writeLine(const WideChar* format, ...);

    /// Whether initialize succeeded.
    static bool isEnabled();

    /// Appends the exit line when logging is on. Runs by itself at process
    /// exit; public so a test can see its text.
    static void writeExitLine();
};

} // namespace Nerova
