// The engine's exception family. Every error inside the engine is thrown as
// one of these. An exception object is self-contained: its message, the throw
// site, the raw stack and the symbolised back trace all live in fixed-size
// buffers inside the object, so it can be copied, stored and rethrown on
// another thread without allocating anything for its parts.
//
// Construction captures the raw return addresses only; they are symbolised
// when the back-trace text is first asked for (what). Exceptions are raised
// when memory has run out, and the symboliser needs memory of its own.
#pragma once

#include <Nerova/Base/Common.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <exception>

namespace Nerova {

class Exception : public std::exception {
public:
    /// Characters of the source file path, the terminator included.
    static constexpr std::size_t SourceFileCapacity = 260;
    /// Return addresses captured at construction.
    static constexpr int FrameCapacity = 32;
    /// Bytes of the back-trace text, the terminator included.
    static constexpr std::size_t BackTraceCapacity = 2048;
    /// Characters of the message, the terminator included: at most 1022
    /// characters of text, a line feed and the terminator.
    static constexpr std::size_t MessageCapacity = 1024;

    /// Captures the stack's return addresses. Never throws and allocates
    /// nothing, so it is safe when memory has run out.
    Exception() noexcept;
    /// Copies every field byte for byte (a back trace only once it has been
    /// written); the copy holds no shared parts.
    Exception(const Exception& other) noexcept;
    Exception& operator=(const Exception& other) noexcept;
    ~Exception() override;

    /// The back-trace text (or the "File:... Line:..." text when no frames
    /// were captured), always narrow. The first call symbolises the frames
    /// into the object's buffer; short of memory the frames are described
    /// from the loader's tables only. Safe from several threads at once.
    const char* what() const noexcept override;
    /// The object's own message buffer: pieces separated by line feeds.
    virtual const TChar* getMessage() const noexcept;
    /// A heap copy of the same most-derived class; throws
    /// OutOfMemoryException when it cannot be allocated.
    virtual Exception* copy() const;
    /// Throws a copy of the same most-derived class, so a failure kept on
    /// one thread reaches another with its own class. Allocates nothing.
    [[noreturn]] virtual void raise() const;

    /// Records the throw site. When no frames were captured, the back-trace
    /// text becomes "File:<file> Line:<line>".
    Exception& setSourceLocation(const char* file, int line) noexcept;

    /// Appends one piece of text and a line feed, cut to fit the message.
    void appendMessage(const TChar* text) noexcept;
    /// Appends the default text, then the formatted text, each followed by a
    /// line feed. A narrow format in the wide flavour is formatted narrow and
    /// widened on appending.
    void appendMessageFormat(const TChar* defaultText, const char* format, ...) noexcept;
    void appendMessageFormatV(const TChar* defaultText, const char* format, va_list args) noexcept;
#if NEROVA_UNICODE
    void appendMessageFormat(const TChar* defaultText, const WideChar* format, ...) noexcept;
    void appendMessageFormatV(const TChar* defaultText, const WideChar* format, va_list args) noexcept;
#endif

    /// The recorded throw site: empty and 0 when not recorded.
    const TChar* getSourceFile() const noexcept { return m_sourceFile; }
    int getSourceLine() const noexcept { return m_sourceLine; }
    /// The captured return addresses, innermost first.
    void* const* getFrames() const noexcept { return m_frames; }
    int getFrameCount() const noexcept { return m_frameCount; }

    /// Internal test hook: every exception built from now on writes the
    /// time and its back trace into this file, replacing its content. An
    /// empty path (the default) writes nothing.
    static void setDumpFilePathForTesting(const char* path) noexcept;

    /// Makes the calling thread's share of the data that raising and
    /// catching need (the C++ runtime's per-thread exception record and the
    /// engine's thread-local data). In a library loaded at run time that
    /// data is made on a thread's first use, and when that is a throw with
    /// memory exhausted the loader ends the process; a thread that calls
    /// this while memory is plentiful has it from then on. Cheap to repeat.
    static void prepareThread() noexcept;

protected:
    /// Appends the default text of an error-name key (for example
    /// "ArgumentError"); a key missing from the table gives an empty piece.
    void appendDefaultMessage(const TChar* key) noexcept;

private:
    /// Where the back-trace text of captured frames stands.
    enum class TraceState : std::uint8_t { Pending, Writing, Written };

    void copyFrom(const Exception& other) noexcept;

    TChar m_sourceFile[SourceFileCapacity];
    std::int32_t m_sourceLine;
    void* m_frames[FrameCapacity];
    std::int32_t m_frameCount;
    // Written by the first what() of the object (const), hence mutable; the
    // state makes one caller write it while others wait.
    mutable char m_backTrace[BackTraceCapacity];
    mutable std::atomic<TraceState> m_traceState;
    TChar m_message[MessageCapacity];
};

class ArgumentException : public Exception {
public:
    ArgumentException() noexcept;
    explicit ArgumentException(const char* format, ...) noexcept;
    Exception* copy() const override;
    [[noreturn]] void raise() const override;
};

class VerifyException : public Exception {
public:
    VerifyException() noexcept;
    Exception* copy() const override;
    [[noreturn]] void raise() const override;
};

class InvalidOperationException : public Exception {
public:
    InvalidOperationException() noexcept;
    explicit InvalidOperationException(const char* format, ...) noexcept;
#if NEROVA_UNICODE
    explicit InvalidOperationException(const WideChar* format, ...) noexcept;
#endif
    Exception* copy() const override;
    [[noreturn]] void raise() const override;
};

class NotImplementedException : public Exception {
public:
    NotImplementedException() noexcept;
    Exception* copy() const override;
    [[noreturn]] void raise() const override;
};

class OutOfMemoryException : public Exception {
public:
    OutOfMemoryException() noexcept;
    Exception* copy() const override;
    [[noreturn]] void raise() const override;
};

class OutOfRangeException : public Exception {
public:
    OutOfRangeException() noexcept;
    Exception* copy() const override;
    [[noreturn]] void raise() const override;
};

class InvalidFormatException : public Exception {
public:
    InvalidFormatException() noexcept;
    explicit InvalidFormatException(const char* format, ...) noexcept;
    Exception* copy() const override;
    [[noreturn]] void raise() const override;
};

class IOException : public Exception {
public:
    IOException() noexcept;
    explicit IOException(const TChar* format, ...) noexcept;
    Exception* copy() const override;
    [[noreturn]] void raise() const override;
};

/// Its message has two lines: the I/O error text, then the end-of-stream text.
class EndOfStreamException : public IOException {
public:
    EndOfStreamException() noexcept;
    Exception* copy() const override;
    [[noreturn]] void raise() const override;
};

/// Not an IOException: callers catch it on its own.
class FileNotFoundException : public Exception {
public:
    FileNotFoundException() noexcept;
    explicit FileNotFoundException(const TChar* format, ...) noexcept;
    Exception* copy() const override;
    [[noreturn]] void raise() const override;
};

class EncodingException : public Exception {
public:
    EncodingException() noexcept;
    explicit EncodingException(const TChar* format, ...) noexcept;
    Exception* copy() const override;
    [[noreturn]] void raise() const override;
};

/// A failed system call: the error code (errno on this platform) and the
/// system's text for it. The message stays empty.
class Win32Exception : public Exception {
public:
    static constexpr std::size_t SystemTextCapacity = 512;

    explicit Win32Exception(std::uint32_t errorCode) noexcept;
    Exception* copy() const override;
    [[noreturn]] void raise() const override;

    std::uint32_t getErrorCode() const noexcept { return m_errorCode; }
    const TChar* getSystemText() const noexcept { return m_systemText; }

private:
    std::uint32_t m_errorCode;
    TChar m_systemText[SystemTextCapacity];
};

/// A failed component call with its result code. The message stays empty.
class COMException : public Exception {
public:
    explicit COMException(std::int32_t result) noexcept;
    Exception* copy() const override;
    [[noreturn]] void raise() const override;

    std::int32_t getResult() const noexcept { return m_result; }

private:
    std::int32_t m_result;
};

/// Declared so that handlers can test for them; the engine throws none.
class KeyNotFoundException : public Exception {
public:
    KeyNotFoundException() noexcept;
    Exception* copy() const override;
    [[noreturn]] void raise() const override;
};

class OverflowException : public Exception {
public:
    OverflowException() noexcept;
    Exception* copy() const override;
    [[noreturn]] void raise() const override;
};

class DirectoryNotFoundException : public Exception {
public:
    DirectoryNotFoundException() noexcept;
    Exception* copy() const override;
    [[noreturn]] void raise() const override;
};

namespace Threading {

/// Raised by the thread base; its message stays empty.
class ThreadException : public Exception {
public:
    ThreadException() noexcept;
    Exception* copy() const override;
    [[noreturn]] void raise() const override;
};

} // namespace Threading

/// Return the condition when it holds; otherwise throw a default
/// VerifyException / ArgumentException / InvalidOperationException that
/// records the caller's file and line.
bool Verify(bool condition, const char* file, int line);
bool VerifyArgument(bool condition, const char* file, int line);
bool VerifyOperation(bool condition, const char* file, int line);

} // namespace Nerova

/// The throw site used everywhere in the engine: builds the exception with
/// the given constructor arguments, records this source file and line and
/// throws a copy of its most-derived type. Outside text (a file name, a key)
/// goes in as an argument of the format, never as the format itself.
///   NR_THROW(ArgumentException);
///   NR_THROW(FileNotFoundException, NR_T("%s"), path.c_str());
#define NR_THROW(ExceptionClass, ...)                                                                        \
    do {                                                                                                     \
        ExceptionClass m_nrThrown = ExceptionClass(__VA_ARGS__);                                             \
        m_nrThrown.setSourceLocation(__FILE__, __LINE__);                                                    \
        throw m_nrThrown;                                                                                    \
    } while (0)
