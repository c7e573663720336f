/*
 * Implements a copy-on-write string for char and char16_t text. Each string points at a core,
 * which holds the text and an atomic count of its users, and caches that core's character pointer.
 * Copies share the core, and append calls detach first to get one of its own. Assignments and
 * conversions build the new core before letting go of the old one, so the source may lie in the
 * old text and a failed allocation leaves the string unchanged. Default-constructed strings share
 * one static core per width. Formatting measures the result first and writes it second.
 */
#include <Nerova/Base/String.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Formatter.h>
#include <Nerova/Base/Locale.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Text/Encoding.h>

#include <atomic>
#include <cstring>
#include <new>

namespace Nerova {

// The text may be changed only while the count is 1; from 2 on, other users may be reading the
// same characters.
template <typename T>
struct SharedStringCore {
    std::basic_string<T> text;
    std::atomic<int32_t> referenceCount;
};

namespace {

template <typename T>
SharedStringCore<T>* emptyCore() noexcept
{
    // Built once, never freed: it starts with the process's own reference,
    // so its count never drops to 0. An empty std::basic_string allocates
    // nothing, so building it in static storage cannot fail.
    alignas(SharedStringCore<T>) static unsigned char storage[sizeof(SharedStringCore<T>)];
    // The static pointer makes the construction run exactly once, also when several threads arrive
    // together.
    static SharedStringCore<T>* const core =
        ::new (static_cast<void*>(storage)) SharedStringCore<T>{std::basic_string<T>(), 1};
    return core;
}

// The count of 1 belongs to the caller, who hands it on to setCore. Exactly `length` characters
// are copied, embedded zeros included.
template <typename T>
SharedStringCore<T>* newCore(const T* text, size_t length)
{
    return new (MemoryFlag::Engine) SharedStringCore<T>{std::basic_string<T>(text, length), 1};
}

// Moves the finished text in, so a long one is not copied a second time.
template <typename T>
SharedStringCore<T>* newCore(std::basic_string<T>&& text)
{
    return new (MemoryFlag::Engine) SharedStringCore<T>{std::move(text), 1};
}

template <typename T>
void addRef(SharedStringCore<T>* core) noexcept
{
    // Relaxed order is enough: a reference that already exists keeps the core alive during the
    // call.
    core->referenceCount.fetch_add(1, std::memory_order_relaxed);
}

template <typename T>
void release(SharedStringCore<T>* core) noexcept
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last user. The
    // acquire-release order makes other threads' last uses happen before the delete. The static
    // core must not reach delete, as it was not allocated.
    if (core->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && core != emptyCore<T>()) {
        delete core;
    }
}

// Length of a text cut to at most `limit` characters (negative: no limit).
template <typename T>
size_t boundedLength(const T* text, int limit)
{
    size_t length = 0;
    // The limit is tested before the character is read, so an unterminated text of exactly `limit`
    // characters is not overrun. "abc" gives 2 for a limit of 2, and 3 for -1.
    while ((limit < 0 || length < static_cast<size_t>(limit)) && text[length]) {
        ++length;
    }
    return length;
}

// The encoding whose bytes a string of this width holds as they are.
template <typename T>
const Encoding* ownEncoding()
{
    // convertFrom compares this pointer with its source encoding to recognize text that needs no
    // conversion.
    if constexpr (std::is_same_v<T, char16_t>) {
        return Encoding::getWideCharEncoding();
    } else {
        return Encoding::getSystemMultiByteEncoding();
    }
}

// Ends a variable argument list however the function that started it ends.
struct ArgumentsEnd {
    va_list& args;
    ~ArgumentsEnd() { va_end(args); }
};

} // namespace

// Takes over a reference the caller already owns and adds none. It must run again after a change
// to core->text, since growing can move the characters and leave m_text dangling.
template <typename T>
void GenericString<T>::setCore(SharedStringCore<T>* core) noexcept
{
    m_core = core;
    m_text = core->text.c_str();
}

template <typename T>
GenericString<T>::GenericString() noexcept
{
    SharedStringCore<T>* core = emptyCore<T>();
    addRef(core);
    setCore(core);
}

template <typename T>
GenericString<T>::GenericString(const GenericString& other) noexcept
{
    addRef(other.m_core);
    setCore(other.m_core);
}

template <typename T>
GenericString<T>::GenericString(GenericString&& other) noexcept : GenericString(other)
{
    // A moved-from string keeps sharing: the core stays valid for both.
}

// Delegating to the default constructor gives the assignment a valid old core to release, and lets
// the destructor run if the assignment throws.
template <typename T>
GenericString<T>::GenericString(const T* str) : GenericString()
{
    if (str) {
        *this = str;
    }
}

template <typename T>
GenericString<T>::GenericString(const T* str, int length) : GenericString()
{
    assignCStr(str, length);
}

// The text ends at its first zero character, even when getLength counts further.
template <typename T>
GenericString<T>::GenericString(const GenericString<OtherChar>& other) : GenericString()
{
    if constexpr (std::is_same_v<T, char>) {
        assignFromWide(other.getCStr(), other.getLength());
    } else {
        assignFromNarrow(other.getCStr(), other.getLength());
    }
}

template <typename T>
GenericString<T>::~GenericString()
{
    release(m_core);
}

template <typename T>
GenericString<T>& GenericString<T>::operator=(const GenericString& other) noexcept
{
    // Taken before the release: in a self-assignment with a count of 1, releasing first would
    // delete the core that setCore needs.
    addRef(other.m_core);
    release(m_core);
    setCore(other.m_core);
    return *this;
}

template <typename T>
GenericString<T>& GenericString<T>::operator=(GenericString&& other) noexcept
{
    return *this = static_cast<const GenericString&>(other);
}

template <typename T>
GenericString<T>& GenericString<T>::operator=(const T* str)
{
    // Null leads to the shared empty core, whereas a non-null empty text gets a core of its own
    // below.
    if (!str) {
        GenericString empty;
        return *this = empty;
    }
    // Copy first: `str` may be this string's own text.
    SharedStringCore<T>* core = newCore(str, StringTraits::strLen(str));
    release(m_core);
    setCore(core);
    return *this;
}

// With an explicit length the caller vouches for that many readable characters, and zeros among
// them are kept. A negative length stops at the terminator.
template <typename T>
void GenericString<T>::assignCStr(const T* str, int length)
{
    if (length < 0) {
        length = StringTraits::strLen(str);
    }
    SharedStringCore<T>* core = emptyCore<T>();
    if (str && length > 0) {
        core = newCore(str, static_cast<size_t>(length));
    } else {
        addRef(core);
    }
    release(m_core);
    setCore(core);
}

// Text of either width, cut at its terminator, into `target`'s width.
template <typename T, typename Src>
void assignConverted(
    GenericString<T>& target, const Src* str, int length, const Encoding* encoding, bool* usedDefaultChar)
{
    // Cleared before the early return, so the caller reads false for an empty text too.
    if (usedDefaultChar) {
        *usedDefaultChar = false;
    }
    const size_t n = str ? boundedLength(str, length) : 0;
    if (n == 0) {
        target.assignCStr(nullptr, 0);
        return;
    }
    // convertFrom counts bytes: three char16_t units are passed as 6.
    target.convertFrom(str, n * sizeof(Src), encoding, usedDefaultChar);
}

template <typename T>
void GenericString<T>::assignFromWide(const char16_t* str, int length, bool* usedDefaultChar)
{
    assignConverted(*this, str, length, Encoding::getWideCharEncoding(), usedDefaultChar);
}

template <typename T>
void GenericString<T>::assignFromNarrow(const char* str, int length, bool* usedDefaultChar)
{
    assignConverted(*this, str, length, Encoding::getSystemMultiByteEncoding(), usedDefaultChar);
}

// Does not look for a terminator itself; assignConverted has cut the text before it calls.
template <typename T>
void GenericString<T>::convertFrom(
    const void* bytes, size_t byteCount, const Encoding* encoding, bool* usedDefaultChar)
{
    if (!encoding) {
        NR_THROW(ArgumentException, "No encoding was given for the text.");
    }
    if (usedDefaultChar) {
        *usedDefaultChar = false;
    }
    if (!bytes || byteCount == 0) {
        assignCStr(nullptr, 0);
        return;
    }
    SharedStringCore<T>* core;
    if (encoding == ownEncoding<T>()) {
        // Already this string's own encoding: taken as it is (the bytes may
        // be unaligned, so they are copied rather than read as units).
        std::basic_string<T> text(byteCount / sizeof(T), T(0));
        // The size was rounded down to whole units: 5 bytes give two char16_t units, and only 4
        // bytes are copied.
        std::memcpy(text.data(), bytes, text.size() * sizeof(T));
        core = newCore(std::move(text));
    } else {
        EncodingConversionResult result;
        const ByteBuffer converted = Encoding::convert(
            bytes, byteCount, encoding, ownEncoding<T>(), EncodingConversionOptions(), &result);
        // BytesUsed measures the output in bytes: 6 of them make three char16_t units or six char
        // units.
        std::basic_string<T> text(static_cast<size_t>(result.BytesUsed) / sizeof(T), T(0));
        std::memcpy(text.data(), converted.getConstData(), text.size() * sizeof(T));
        core = newCore(std::move(text));
        if (usedDefaultChar) {
            *usedDefaultChar = result.UsedDefaultChar;
        }
    }
    release(m_core);
    setCore(core);
}

template <typename T>
int GenericString<T>::getLength() const noexcept
{
    return static_cast<int>(m_core->text.size());
}

template <typename T>
bool GenericString<T>::operator<(const GenericString& other) const noexcept
{
    // Ordering ends at the first zero character; what follows an embedded zero has no part in it.
    return StringTraits::compare(m_text, other.m_text) < 0;
}

template <typename T>
bool GenericString<T>::operator==(const GenericString& other) const noexcept
{
    // A shared core settles equality without reading the text. Otherwise the whole stored text is
    // compared, characters after an embedded zero included.
    return m_core == other.m_core || m_core->text == other.m_core->text;
}

template <typename T>
bool GenericString<T>::endsWith(T ch, CaseSensitivity cs) const noexcept
{
    // The single character has no terminator after it, so its length of 1 must be given.
    return StringTraits::endsWith(m_text, getLength(), &ch, 1, cs);
}

template <typename T>
int GenericString<T>::lastIndexOf(T ch, int startIndex, int count, CaseSensitivity cs) const
{
    // A negative startIndex starts at the last character, and a negative count searches back to
    // the beginning.
    return StringTraits::lastIndexOf(m_text, getLength(), &ch, 1, startIndex, count, cs);
}

template <typename T>
GenericString<T> GenericString<T>::left(int count) const
{
    return StringTraits::left(m_text, count);
}

template <typename T>
GenericString<T>& GenericString<T>::append(const GenericString& other)
{
    if (other.isEmpty()) {
        return *this;
    }
    // Holding the other core keeps its text alive even when `other` is
    // this string and detach lets go of the shared core.
    GenericString keep(other);
    // If `other` is this string, `keep` has raised the count to at least 2, so detach copies and
    // the source and target below are different cores.
    detach();
    m_core->text.append(keep.m_core->text);
    // The append may have moved the characters, so m_text is fetched anew.
    setCore(m_core);
    return *this;
}

template <typename T>
GenericString<T>& GenericString<T>::append(const T* str, int length)
{
    if (!str) {
        return *this;
    }
    const size_t n =
        length < 0 ? static_cast<size_t>(StringTraits::strLen(str)) : static_cast<size_t>(length);
    // Leaving before detach keeps the core shared when there is nothing to add.
    if (n == 0) {
        return *this;
    }
    // Copy first: `str` may point into this string's own core.
    std::basic_string<T> piece(str, n);
    detach();
    m_core->text.append(piece);
    setCore(m_core);
    return *this;
}

template <typename T>
GenericString<T>& GenericString<T>::append(T ch)
{
    detach();
    // A zero character is stored like the others and counts in getLength.
    m_core->text.push_back(ch);
    setCore(m_core);
    return *this;
}

template <typename T>
void GenericString<T>::detach()
{
    // A count of 1 means this string is the only user and may write in place. The empty core
    // carries the process's reference besides this string's, so it is at least at 2 here and is
    // copied, never written.
    if (m_core->referenceCount.load(std::memory_order_acquire) >= 2) {
        SharedStringCore<T>* core = newCore(m_core->text.data(), m_core->text.size());
        release(m_core);
        setCore(core);
    }
}

template <typename T>
GenericString<T> GenericString<T>::format(const T* format, ...)
{
    va_list args;
    va_start(args, format);
    const ArgumentsEnd end{args};
    return formatArgs(Locale::getDefault(), format, args);
}

template <typename T>
GenericString<T> GenericString<T>::format(const Locale& locale, const T* format, ...)
{
    va_list args;
    va_start(args, format);
    const ArgumentsEnd end{args};
    return formatArgs(locale, format, args);
}

template <typename T>
GenericString<T> GenericString<T>::formatArgs(const Locale& locale, const T* format, va_list args)
{
    // Counted and written with the same locale, so the count is exact even
    // when the decimal separator is longer than ".".
    const int needed = formatText(static_cast<T*>(nullptr), 0, locale, format, args);
    if (needed < 0) {
        NR_THROW(ArgumentException, "The format text is not valid.");
    }
    // Up to 1023 characters and their terminator fit the stack buffer; from 1024 on the text is
    // written straight into the string that becomes the core.
    if (needed < 1024) {
        T buffer[1025] = {};
        formatText(buffer, 1025, locale, format, args);
        return GenericString(buffer);
    }
    std::basic_string<T> text(static_cast<size_t>(needed), T(0));
    // The extra unit is the one std::basic_string keeps behind its text, where the terminator
    // goes.
    formatText(text.data(), text.size() + 1, locale, format, args);
    GenericString result;
    SharedStringCore<T>* core = newCore(std::move(text));
    // The default-constructed result holds a reference to the empty core, which must be given back
    // before it is replaced.
    release(result.m_core);
    result.setCore(core);
    return result;
}

template <typename T>
const GenericString<T>& GenericString<T>::getEmpty()
{
    static const GenericString empty;
    return empty;
}

template <typename T>
int32_t GenericString<T>::getReferenceCount() const noexcept
{
    // Only a snapshot when other threads share the core. A string on the empty core reports at
    // least 2, because the process's own reference is counted.
    return m_core->referenceCount.load(std::memory_order_acquire);
}

template <typename T>
bool GenericString<T>::isOnEmptyCore() const noexcept
{
    // False does not prove there is text: a string assigned from a non-null "" has its own core.
    return m_core == emptyCore<T>();
}

// A further character type would need its own line here, and ownEncoding would treat it as narrow
// text.
template class GenericString<char>;
template class GenericString<char16_t>;

} // namespace Nerova
