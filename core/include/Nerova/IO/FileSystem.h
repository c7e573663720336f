// File-system queries of the engine, over the build's text. Every call goes
// through the platform's file-system boundary, which turns the engine's path
// into the path on disk (separators, UTF-8, components found without regard
// to case when the exact path does not exist).
#pragma once

#include <Nerova/Base/String.h>
#include <Nerova/IO/FileOpenFlags.h>
#include <Nerova/IO/Stream.h>

#include <cstdio>
#include <string>

namespace Nerova::FileSystem {

/// True when the path names something that is not a directory.
bool exists(const TChar* path);

/// The size of an open file; 0 when it cannot be told.
int64_t getFileSize(FILE* file);

/// The position a seek lands on: `Current` from `current`, `End` from
/// `length`, `Begin` (and any other origin value) from 0; clamped to
/// [0, length].
int64_t calcSeekPoint(int64_t current, int64_t length, int64_t offset, SeekOrigin origin) noexcept;

/// The process's current directory in the build's text; empty when it
/// cannot be read.
String getCurrentDirectory();

/// The build's text as UTF-8, the text the file-system boundary takes
/// (separators are left as written). False when the text does not convert.
bool toSystemText(const TChar* text, std::string& out);

/// Opens a file for the flags' access (the mode table of FileStream),
/// closed on exec. Returns null with errno set when the system refuses it,
/// and with EINVAL for a combination of flags that names no mode.
FILE* openFile(const TChar* path, FileOpenFlags flags);
/// The same as a bare descriptor (see HostFile::openDescriptor): -1 with
/// errno set where openFile gives null.
int openFileDescriptor(const TChar* path, FileOpenFlags flags);

} // namespace Nerova::FileSystem
