// The part of the platform layer that is the same on every system: the test hooks in front of
// the console, the clock and the exit, and the file handle's ownership.
#include "platform/platform.h"

#include <utility>

#include "platform/native.h"

namespace platform {

namespace {

ProcessHooks& hooks() {
  static ProcessHooks installed;
  return installed;
}

}  // namespace

void setProcessHooks(ProcessHooks installed) { hooks() = std::move(installed); }

void writeConsole(std::string_view bytes) {
  if (hooks().write) {
    hooks().write(bytes);
    return;
  }
  native::writeConsole(bytes);
}

std::size_t readConsole(char* buffer, std::size_t capacity) {
  if (hooks().read) return hooks().read(buffer, capacity);
  return native::readConsole(buffer, capacity);
}

bool consoleIsTerminal() {
  if (hooks().isTerminal) return hooks().isTerminal();
  return native::consoleIsTerminal();
}

void sleepMilliseconds(std::uint32_t milliseconds) {
  if (hooks().sleep) {
    hooks().sleep(milliseconds);
    return;
  }
  native::sleepMilliseconds(milliseconds);
}

void exitProcess(int code) {
  if (hooks().exit) hooks().exit(code);
  native::exitProcess(code);
}

FileHandle::~FileHandle() { (void)closeFile(*this); }

FileHandle::FileHandle(FileHandle&& other) noexcept
    : native_(std::exchange(other.native_, kNone)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    (void)closeFile(*this);
    native_ = std::exchange(other.native_, kNone);
  }
  return *this;
}

}  // namespace platform
