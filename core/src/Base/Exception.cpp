/*
 * Keeps an exception's message, source position and stack frames in fixed arrays inside the
 * object, so building one from the text table needs no heap for its text. The constructor only
 * captures raw frame addresses; what() turns them into text on first use, with m_traceState
 * deciding which thread writes it. Derived constructors then append message lines, each ended by a
 * line feed, through appendMessage. copy() and raise() are repeated per class to keep the concrete
 * type, and the Verify functions at the end build, locate and throw in one call.
 */
#include <Nerova/Base/Exception.h>

#include <Nerova/Base/BackTrace.h>
#include <Nerova/Base/ErrorMessageTable.h>
#include <Nerova/Base/Formatter.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Base/MemoryReserve.h>

#include <NerovaSys/Window/SystemErrors.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <thread>

namespace Nerova {
namespace {

/// Characters of message text; the line feed and the terminator follow.
constexpr std::size_t kMaxMessageText = Exception::MessageCapacity - 2;

// `text` must be non-null and terminated. The count is in units of T, not bytes, so one template
// serves narrow and UTF-16 messages.
template <typename T>
std::size_t textLength(const T* text) noexcept
{
    std::size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

#if NEROVA_UNICODE
/// Widens narrow text into `out` (terminated, at most `capacity` - 1
/// units): ASCII as it is, UTF-8 decoded, any ill-formed byte as U+FFFD. It
/// is written here rather than taken from the encodings because it runs
/// inside exception constructors, which must neither allocate nor throw.
void widen(const char* text, char16_t* out, std::size_t capacity) noexcept
{
    // With no room even for the terminator, the write after the loop would land outside `out`.
    if (capacity == 0) {
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t used = 0;
    while (*bytes != 0) {
        char32_t c = *bytes;
        int extra = 0;
        char32_t minimum = 0;
        // The lead byte gives the number of trailing bytes, its payload bits and the smallest code
        // point that needs this length. C0, C1, F5 to FF and stray trailing bytes match none of
        // the three ranges and fall to the last branch.
        if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, c &= 0x07, minimum = 0x10000;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, c &= 0x0F, minimum = 0x800;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, c &= 0x1F, minimum = 0x80;
        } else if (c >= 0x80) {
            c = 0xFFFD;
        }
        int taken = 0;
        // The terminator is not a trailing byte, so a sequence cut off by the end of the text
        // stops here and is never read past. For E3 81 82, c goes from 3 to 0xC1 to 0x3042.
        while (taken < extra && (bytes[1 + taken] & 0xC0) == 0x80) {
            c = (c << 6) | (bytes[1 + taken] & 0x3F);
            ++taken;
        }
        // Refuses cut sequences, overlong forms, values past the last code point and surrogates.
        // E0 80 80 decodes to 0, below its minimum of 0x800, and so becomes one U+FFFD.
        if (taken < extra || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = 0xFFFD;
        }
        // Only the bytes accepted above are skipped, so the byte that broke a sequence is read
        // again as a new character: E3 81 41 gives U+FFFD and then 'A'.
        bytes += 1 + taken;
        if (c >= 0x10000) {
            // A pair is written whole or not at all; one unit stays free for the terminator.
            if (used + 2 > capacity - 1) {
                break;
            }
            // U+1F600 leaves 0xF600 here, whose upper bits 0x3D give D83D and whose lower ten bits
            // 0x200 give DE00.
            c -= 0x10000;
            out[used++] = static_cast<char16_t>(0xD800 + (c >> 10));
            out[used++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            if (used + 1 > capacity - 1) {
                break;
            }
            out[used++] = static_cast<char16_t>(c);
        }
    }
    out[used] = 0;
}
#endif

/// How many of the first `limit` units of `text` can be taken without
/// splitting a surrogate pair.
std::size_t cutLength(const TChar* text, std::size_t length, std::size_t limit) noexcept
{
    // Also the way out for a null `text`, which comes with length 0 and must not be read below.
    if (length <= limit) {
        return length;
    }
#if NEROVA_UNICODE
    // A high surrogate as the last unit that fits would lose its partner, so it is left out too:
    // with limit 5 and text[4] equal to D83D, the result is 4.
    if (limit > 0 && text[limit - 1] >= 0xD800 && text[limit - 1] <= 0xDBFF) {
        return limit - 1;
    }
#else
    (void)text;
#endif
    return limit;
}

/// Where exceptions write their back trace as they are built; empty (no
/// file) unless a test sets it. A path that cannot be opened is skipped.
char g_dumpFilePath[Exception::SourceFileCapacity] = "";

// Mode "w" empties the file on each call, so it holds the trace of the latest exception built and
// not a log.
void writeDumpFile(const char* backTrace) noexcept
{
    if (g_dumpFilePath[0] == '\0') {
        return;
    }
    std::FILE* file = std::fopen(g_dumpFilePath, "we");
    if (file == nullptr) {
        return;
    }
    char timeText[256] = "";
    const std::time_t now = std::time(nullptr);
    if (ctime_r(&now, timeText) == nullptr) {
        timeText[0] = '\0';
    }
    // The time text already ends with its own line feed, so a blank line separates it from the
    // trace.
    std::fprintf(file, "%s\n%s\n\n", timeText, backTrace);
    std::fclose(file);
}

} // namespace

// Captures addresses without looking up symbols, which keeps the cost of building an exception
// that nobody prints low. Derived constructors have not run yet at this point, so the message is
// still empty.
Exception::Exception() noexcept : m_traceState(TraceState::Pending)
{
    std::memset(m_sourceFile, 0, sizeof m_sourceFile);
    m_sourceLine = 0;
    std::memset(m_frames, 0, sizeof m_frames);
    m_frameCount = 0;
    std::memset(m_backTrace, 0, sizeof m_backTrace);
    std::memset(m_message, 0, sizeof m_message);

    m_frameCount = BackTrace::getInstance().captureFrames(m_frames, FrameCapacity);
    // With a dump file set, the trace is formatted at once and not at the first outside call of
    // what().
    if (g_dumpFilePath[0] != '\0') {
        writeDumpFile(what());
    }
}

// A copy keeps the frames of the original. It captures none of its own and writes no dump file, so
// throwing or storing an exception does not move its trace to the place of the copy.
Exception::Exception(const Exception& other) noexcept : m_traceState(TraceState::Pending) { copyFrom(other); }

Exception& Exception::operator=(const Exception& other) noexcept
{
    if (this != &other) {
        copyFrom(other);
    }
    return *this;
}

// The target must not be in use by another thread, since its arrays are overwritten without a
// lock. The source may be inside what() on another thread.
void Exception::copyFrom(const Exception& other) noexcept
{
    std::memcpy(m_sourceFile, other.m_sourceFile, sizeof m_sourceFile);
    m_sourceLine = other.m_sourceLine;
    std::memcpy(m_frames, other.m_frames, sizeof m_frames);
    m_frameCount = other.m_frameCount;
    std::memcpy(m_message, other.m_message, sizeof m_message);
    // A trace that another thread is still writing is not copied half-way:
    // the copy writes its own from the same frames.
    const bool written = other.m_traceState.load(std::memory_order_acquire) == TraceState::Written;
    // With no frames the trace holds only the location text, which what() never rewrites, so it is
    // copied whatever the state says. Otherwise the copy would lose it, having no frames to
    // rebuild it from.
    if (written || other.m_frameCount == 0) {
        std::memcpy(m_backTrace, other.m_backTrace, sizeof m_backTrace);
    } else {
        std::memset(m_backTrace, 0, sizeof m_backTrace);
    }
    // A copy never takes over the Writing state: nobody would be writing its text, and what()
    // would wait forever.
    m_traceState.store(written ? TraceState::Written : TraceState::Pending, std::memory_order_release);
}

Exception::~Exception() = default;

// Null or an empty path turns the dump off, and a longer path is cut to the buffer. The path is a
// plain global, so it is to be set while no other thread builds exceptions.
void Exception::setDumpFilePathForTesting(const char* path) noexcept
{
    std::snprintf(g_dumpFilePath, sizeof g_dumpFilePath, "%s", path != nullptr ? path : "");
}

namespace {

// One byte of the engine's own thread-local data: touching it makes the
// whole block of this module for the calling thread.
thread_local volatile unsigned char t_threadPrepared = 0;

} // namespace

// Has to run on the thread it prepares, as both effects are per thread. Calling it again does no
// harm.
void Exception::prepareThread() noexcept
{
    t_threadPrepared = 1;
    // Reads the runtime's per-thread exception record (which lives in this
    // module when the C++ runtime is linked in, in the runtime's own
    // otherwise); the volatile store keeps the call.
    t_threadPrepared = static_cast<unsigned char>(std::uncaught_exceptions() >= 0);
}

// The state goes from Pending to Writing to Written. The one thread whose exchange succeeds
// formats the text; others wait for it. The pointer returned lives as long as the exception.
const char* Exception::what() const noexcept
{
    if (m_frameCount == 0) {
        // Nothing to symbolise: the text is the location text or empty.
        return m_backTrace;
    }
    TraceState state = m_traceState.load(std::memory_order_acquire);
    // Two threads may both read Pending, but only one exchange succeeds; the loser goes on to the
    // waiting loop.
    if (state == TraceState::Pending &&
        m_traceState.compare_exchange_strong(state, TraceState::Writing, std::memory_order_acquire)) {
        BackTrace::getInstance().formatFrames(m_frames, m_frameCount, m_backTrace, sizeof m_backTrace);
        // The release pairs with the acquire loads here and in copyFrom, so a thread that sees
        // Written also sees the finished text.
        m_traceState.store(TraceState::Written, std::memory_order_release);
        return m_backTrace;
    }
    // Another thread writes it: the text is whole once it says so.
    while (m_traceState.load(std::memory_order_acquire) != TraceState::Written) {
        std::this_thread::yield();
    }
    return m_backTrace;
}

const TChar* Exception::getMessage() const noexcept { return m_message; }

// The caller owns the result. `*this` has the static type Exception here, so each derived class
// overrides this function and raise() with its own type; without that, the derived part would be
// cut off and catch clauses for the derived type would not match.
Exception* Exception::copy() const { return new (MemoryFlag::Engine) Exception(*this); }

void Exception::raise() const { throw *this; }

// A null file counts as an empty name. Returns the exception itself so that calls can be chained.
Exception& Exception::setSourceLocation(const char* file, int line) noexcept
{
    if (file == nullptr) {
        file = "";
    }
    // Only an exception without captured frames uses the location as its trace, for example
    // "File:a.cpp Line:12". The first location stays in that text, while a later call still
    // replaces the file and line fields.
    if (m_frameCount == 0 && m_backTrace[0] == '\0') {
        std::snprintf(m_backTrace, sizeof m_backTrace, "File:%s Line:%d", file, line);
    }
#if NEROVA_UNICODE
    widen(file, m_sourceFile, SourceFileCapacity);
#else
    // A name too long for the field loses its end, not its beginning.
    const std::size_t length = std::min(std::strlen(file), SourceFileCapacity - 1);
    std::memcpy(m_sourceFile, file, length);
    m_sourceFile[length] = '\0';
#endif
    m_sourceLine = line;
    return *this;
}

// Adds one line. Null or empty text still adds a bare line feed, and text that does not fit is cut
// without failing.
void Exception::appendMessage(const TChar* text) noexcept
{
    const std::size_t used = textLength(m_message);
    // A message already filled to the last unit before the terminator has
    // no room left, not even for the line feed.
    if (used > kMaxMessageText) {
        return;
    }
    const std::size_t length = text != nullptr ? textLength(text) : 0;
    // The subtraction cannot wrap, because larger values of `used` have returned above.
    const std::size_t count = cutLength(text, length, kMaxMessageText - used);
    if (count > 0) {
        std::memcpy(m_message + used, text, count * sizeof(TChar));
    }
    // Room for both units is certain, as used + count is at most MessageCapacity - 2. At that
    // limit the line feed takes the last unit but one and the terminator the last.
    m_message[used + count] = '\n';
    m_message[used + count + 1] = 0;
}

void Exception::appendMessageFormat(const TChar* defaultText, const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    appendMessageFormatV(defaultText, format, args);
    va_end(args);
}

// Adds two lines, the default text and then the formatted one. `args` is used up by the
// formatting, so the caller may only end it afterwards.
void Exception::appendMessageFormatV(const TChar* defaultText, const char* format, va_list args) noexcept
{
    appendMessage(defaultText);
    char formatted[MessageCapacity] = "";
    // A failed formatting may leave part of a text behind; it is dropped and the second line stays
    // empty.
    if (format != nullptr && formatText(formatted, sizeof formatted, format, args) < 0) {
        formatted[0] = '\0';
    }
#if NEROVA_UNICODE
    char16_t widened[MessageCapacity];
    // Widening yields at most one unit per byte, so a buffer of the same capacity cuts nothing
    // more.
    widen(formatted, widened, MessageCapacity);
    appendMessage(widened);
#else
    appendMessage(formatted);
#endif
}

#if NEROVA_UNICODE
void Exception::appendMessageFormat(const TChar* defaultText, const WideChar* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    appendMessageFormatV(defaultText, format, args);
    va_end(args);
}

// The format is already UTF-16, so the result is appended without widening.
void Exception::appendMessageFormatV(const TChar* defaultText, const WideChar* format, va_list args) noexcept
{
    appendMessage(defaultText);
    char16_t formatted[MessageCapacity] = u"";
    if (format != nullptr && formatText(formatted, MessageCapacity, format, args) < 0) {
        formatted[0] = 0;
    }
    appendMessage(formatted);
}
#endif

// An unknown key has an empty text, which leaves a bare line feed in the message.
void Exception::appendDefaultMessage(const TChar* key) noexcept
{
    appendMessage(ErrorMessageTable::getText(key));
}

// The classes with a default message start with the text of their key.

ArgumentException::ArgumentException() noexcept { appendDefaultMessage(NR_T("ArgumentError")); }

ArgumentException::ArgumentException(const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    appendMessageFormatV(ErrorMessageTable::getText(NR_T("ArgumentError")), format, args);
    va_end(args);
}

Exception* ArgumentException::copy() const { return new (MemoryFlag::Engine) ArgumentException(*this); }

void ArgumentException::raise() const { throw *this; }

VerifyException::VerifyException() noexcept { appendDefaultMessage(NR_T("VerifyError")); }

Exception* VerifyException::copy() const { return new (MemoryFlag::Engine) VerifyException(*this); }

void VerifyException::raise() const { throw *this; }

InvalidOperationException::InvalidOperationException() noexcept
{
    appendDefaultMessage(NR_T("InvalidOperationError"));
}

// InvalidOperationException("slot %d", 3) has the default text as its first line and "slot 3" as
// its second.
InvalidOperationException::InvalidOperationException(const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    appendMessageFormatV(ErrorMessageTable::getText(NR_T("InvalidOperationError")), format, args);
    va_end(args);
}

#if NEROVA_UNICODE
InvalidOperationException::InvalidOperationException(const WideChar* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    appendMessageFormatV(ErrorMessageTable::getText(NR_T("InvalidOperationError")), format, args);
    va_end(args);
}
#endif

Exception* InvalidOperationException::copy() const
{
    return new (MemoryFlag::Engine) InvalidOperationException(*this);
}

void InvalidOperationException::raise() const { throw *this; }

NotImplementedException::NotImplementedException() noexcept
{
    appendDefaultMessage(NR_T("NotImplementedError"));
}

Exception* NotImplementedException::copy() const
{
    return new (MemoryFlag::Engine) NotImplementedException(*this);
}

void NotImplementedException::raise() const { throw *this; }

OutOfMemoryException::OutOfMemoryException() noexcept
{
    // Made to be raised: room for raising it, should the runtime need some.
    MemoryReserve::giveBack();
    // The text comes from constants or from a table filled at load time, so finding and appending
    // it needs no memory from the heap.
    appendDefaultMessage(NR_T("OutOfMemoryError"));
}

Exception* OutOfMemoryException::copy() const { return new (MemoryFlag::Engine) OutOfMemoryException(*this); }

void OutOfMemoryException::raise() const { throw *this; }

OutOfRangeException::OutOfRangeException() noexcept { appendDefaultMessage(NR_T("OutOfRangeError")); }

Exception* OutOfRangeException::copy() const { return new (MemoryFlag::Engine) OutOfRangeException(*this); }

void OutOfRangeException::raise() const { throw *this; }

InvalidFormatException::InvalidFormatException() noexcept
{
    appendDefaultMessage(NR_T("InvalidFormatError"));
}

InvalidFormatException::InvalidFormatException(const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    appendMessageFormatV(ErrorMessageTable::getText(NR_T("InvalidFormatError")), format, args);
    va_end(args);
}

Exception* InvalidFormatException::copy() const
{
    return new (MemoryFlag::Engine) InvalidFormatException(*this);
}

void InvalidFormatException::raise() const { throw *this; }

IOException::IOException() noexcept { appendDefaultMessage(NR_T("IOError")); }

// The format is in the build's TChar, which selects the narrow or the UTF-16 overload of
// appendMessageFormatV.
IOException::IOException(const TChar* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    appendMessageFormatV(ErrorMessageTable::getText(NR_T("IOError")), format, args);
    va_end(args);
}

Exception* IOException::copy() const { return new (MemoryFlag::Engine) IOException(*this); }

void IOException::raise() const { throw *this; }

EndOfStreamException::EndOfStreamException() noexcept
{
    // The I/O error line comes from the base; the end-of-stream line follows.
    appendDefaultMessage(NR_T("EndOfStreamError"));
}

Exception* EndOfStreamException::copy() const { return new (MemoryFlag::Engine) EndOfStreamException(*this); }

void EndOfStreamException::raise() const { throw *this; }

FileNotFoundException::FileNotFoundException() noexcept { appendDefaultMessage(NR_T("FileNotFoundError")); }

FileNotFoundException::FileNotFoundException(const TChar* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    appendMessageFormatV(ErrorMessageTable::getText(NR_T("FileNotFoundError")), format, args);
    va_end(args);
}

Exception* FileNotFoundException::copy() const
{
    return new (MemoryFlag::Engine) FileNotFoundException(*this);
}

void FileNotFoundException::raise() const { throw *this; }

EncodingException::EncodingException() noexcept { appendDefaultMessage(NR_T("EncodingError")); }

EncodingException::EncodingException(const TChar* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    appendMessageFormatV(ErrorMessageTable::getText(NR_T("EncodingError")), format, args);
    va_end(args);
}

Exception* EncodingException::copy() const { return new (MemoryFlag::Engine) EncodingException(*this); }

void EncodingException::raise() const { throw *this; }

// The system's description goes into a field of its own and not into the message, to which this
// constructor adds nothing.
Win32Exception::Win32Exception(std::uint32_t errorCode) noexcept : m_errorCode(errorCode)
{
    // Cleared first, so the text reads as empty should the call below write nothing.
    std::memset(m_systemText, 0, sizeof m_systemText);
    Sys::formatErrorText(errorCode, m_systemText, SystemTextCapacity);
}

Exception* Win32Exception::copy() const { return new (MemoryFlag::Engine) Win32Exception(*this); }

void Win32Exception::raise() const { throw *this; }

// Keeps the result code alone; no default text is looked up for it.
COMException::COMException(std::int32_t result) noexcept : m_result(result) { }

Exception* COMException::copy() const { return new (MemoryFlag::Engine) COMException(*this); }

void COMException::raise() const { throw *this; }

KeyNotFoundException::KeyNotFoundException() noexcept { appendDefaultMessage(NR_T("KeyNotFoundError")); }

Exception* KeyNotFoundException::copy() const { return new (MemoryFlag::Engine) KeyNotFoundException(*this); }

void KeyNotFoundException::raise() const { throw *this; }

OverflowException::OverflowException() noexcept { appendDefaultMessage(NR_T("OverflowError")); }

Exception* OverflowException::copy() const { return new (MemoryFlag::Engine) OverflowException(*this); }

void OverflowException::raise() const { throw *this; }

DirectoryNotFoundException::DirectoryNotFoundException() noexcept
{
    appendDefaultMessage(NR_T("DirectoryNotFoundError"));
}

Exception* DirectoryNotFoundException::copy() const
{
    return new (MemoryFlag::Engine) DirectoryNotFoundException(*this);
}

void DirectoryNotFoundException::raise() const { throw *this; }

namespace Threading {

ThreadException::ThreadException() noexcept = default;

Exception* ThreadException::copy() const { return new (MemoryFlag::Engine) ThreadException(*this); }

void ThreadException::raise() const { throw *this; }

} // namespace Threading

// Returns true when the condition holds, so a check can stand inside an expression; it never
// returns false. `file` and `line` are those of the check as passed by the caller, while the
// frames are captured in here.
bool Verify(bool condition, const char* file, int line)
{
    if (!condition) {
        VerifyException exception;
        exception.setSourceLocation(file, line);
        throw exception;
    }
    return true;
}

// Like Verify, but a failure is an ArgumentException, so callers can tell a bad argument from a
// broken condition by type.
bool VerifyArgument(bool condition, const char* file, int line)
{
    if (!condition) {
        ArgumentException exception;
        exception.setSourceLocation(file, line);
        throw exception;
    }
    return true;
}

// The same check for calls that do not suit the object's state, raised as
// InvalidOperationException.
bool VerifyOperation(bool condition, const char* file, int line)
{
    if (!condition) {
        InvalidOperationException exception;
        exception.setSourceLocation(file, line);
        throw exception;
    }
    return true;
}

} // namespace Nerova
