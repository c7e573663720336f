// Temporary directory trees and text helpers for the stream and path tests.
#pragma once

#include <Nerova/Base/String.h>

#include <NerovaSys/Text/CodePage.h>

#include "../../platform/IO/TempTree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace IoTest {

using TText = std::basic_string<Nerova::TChar>;

/// UTF-8 text in the build's characters (the narrow flavour takes it as it
/// is unless the ANSI code page is another).
inline TText fromUtf8(const std::string& utf8)
{
    std::u16string wide;
    Nerova::Sys::CodePage::toUtf16(65001, utf8.data(), utf8.size(), wide);
#if NEROVA_UNICODE
    return wide;
#else
    std::string narrow;
    Nerova::Sys::CodePage::fromUtf16(Nerova::Sys::ansiCodePage(), wide.data(), wide.size(), narrow);
    return narrow;
#endif
}

inline std::string toUtf8(const Nerova::TChar* text)
{
    const TText t(text);
    std::u16string wide;
#if NEROVA_UNICODE
    wide = t;
#else
    Nerova::Sys::CodePage::toUtf16(Nerova::Sys::ansiCodePage(), t.data(), t.size(), wide);
#endif
    std::string utf8;
    Nerova::Sys::CodePage::fromUtf16(65001, wide.data(), wide.size(), utf8);
    return utf8;
}

inline TText textOf(const Nerova::String& s)
{
    return TText(s.getCStr(), static_cast<size_t>(s.getLength()));
}

/// A fresh directory tree, with engine paths of its files.
class TempTree : public FileTest::TempTree {
protected:
    /// The engine text of a file's host path.
    TText enginePath(const std::string& relative) const { return fromUtf8(hostPath(relative)); }
};

/// Changes the process's current directory for a scope.
class ScopedDirectory {
public:
    explicit ScopedDirectory(const std::string& path)
    {
        char* saved = ::getcwd(nullptr, 0);
        m_saved = saved ? saved : "/";
        std::free(saved);
        m_ok = ::chdir(path.c_str()) == 0;
    }
    ~ScopedDirectory() { (void)::chdir(m_saved.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_saved;
    bool m_ok;
};

} // namespace IoTest
