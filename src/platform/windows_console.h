// The Windows console's conversions, which the native console members of platform_windows.cpp
// use; apart from the platform header so that no other system sees them, and here for their tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {

// A handle is a HANDLE as an integer, as FileHandle keeps it.
namespace windows_console {

// The code page of the tool's own texts on Windows.
inline constexpr unsigned kToolCodePage = 932;

// True when `handle` is a console: GetConsoleMode succeeds on it. NUL and COM ports, which
// GetFileType also calls character devices, are not consoles.
bool isConsole(std::intptr_t handle);

// `bytes` of code page `codePage` as UTF-16. A byte that starts no character of the code page
// becomes U+FFFD, and the bytes after it convert on their own.
std::wstring toWide(std::string_view bytes, unsigned codePage);

// `text` in code page `codePage` into `*bytes`; false, `*bytes` empty, when a character (a lone
// surrogate included) has no exact form there: no best fit, no default character.
bool fromWide(std::wstring_view text, unsigned codePage, std::string* bytes);

// The pieces converted as writeConsolePieces converts them, and written to the console
// `handle` in one WriteConsoleW (more only when the system takes part of it).
void writePieces(std::intptr_t handle, std::span<const ConsolePiece> pieces);

// One ReadConsoleW from the console `handle` of at most as many characters as surely fit in
// `capacity` bytes of the ANSI code page, converted as readConsoleAnswer converts them. A high
// surrogate that ends the read is kept for the next one.
ConsoleRead readAnswer(std::intptr_t handle, char* buffer, std::size_t capacity);

// The arguments of `commandLine`, a command line as GetCommandLineW gives it, split as
// CommandLineToArgvW splits it, the program's name left out. Each is converted to the ANSI code
// page as fromWide converts typed characters; one that does not convert is unheld, and its bytes
// show every character that the code page cannot hold as "?". The workspace path, the first
// argument that is not an option, loses a byte-order mark (U+FEFF) at its start first, as a
// typed path does.
std::vector<Argument> argumentsOf(const wchar_t* commandLine);

}  // namespace windows_console

}  // namespace platform
