/*
 * Holds the process-wide ANSI code page in one atomic and converts whole texts between UTF-16 and
 * a code page, building a coder for the single call so that no conversion state carries over to
 * the next.
 */
#include <NerovaSys/Text/CodePage.h>

#include <atomic>

namespace Nerova::Sys {

namespace {

// UTF-8 is the narrow encoding of Linux hosts; tests may switch it.
std::atomic<int> g_ansiCodePage{kCodePageUtf8};

} // namespace

int ansiCodePage() { return g_ansiCodePage.load(std::memory_order_acquire); }

void setAnsiCodePageForTesting(int codePage) { g_ansiCodePage.store(codePage, std::memory_order_release); }

namespace CodePage {

bool fromUtf16(int codePage, const char16_t* text, size_t length, std::string& out)
{
    // Cleared first, so a page that cannot be opened gives false and an empty string.
    out.clear();
    CodePageEncoder encoder(codePage);
    if (!encoder.isOpen()) return false;
    return encoder.convert(text, length, out, -1, nullptr);
}

bool toUtf16(int codePage, const char* text, size_t length, std::u16string& out)
{
    out.clear();
    CodePageDecoder decoder(codePage);
    if (!decoder.isOpen()) return false;
    return decoder.convertLenient(text, length, out);
}

} // namespace CodePage
} // namespace Nerova::Sys
