// What each system's implementation provides behind the shared part of the platform layer
// (platform.cpp), which routes the console, the clock and the exit through the test hooks first.
// Only the platform layer includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::native {

// Writes all bytes to standard output; failures are ignored.
void writeConsole(std::string_view bytes);
// One read of at most `capacity` bytes from standard input; 0 at its end or on failure.
std::size_t readConsole(char* buffer, std::size_t capacity);
// True when standard output is an interactive console.
bool consoleIsTerminal();
void sleepMilliseconds(std::uint32_t milliseconds);
[[noreturn]] void exitProcess(int code);

}  // namespace platform::native
