// The file operations the run builds of the platform's calls: the copy, the carrying of a file's
// properties, a path made absolute or resolved, and the wait for a file that another program
// holds. Each goes through the table in force call by call, so that a test's
// table reaches every step of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

// Calls `attempt` until it succeeds or fails otherwise than by a file that another program holds
// (Status::heldElsewhere): a program that reads or saves a file holds it for a moment, and another
// run holds the workspace's lock for well under a second, so a held file or lock is tried again
// every kHeldRetryMilliseconds for up to kHeldWaitMilliseconds. An interruption
// (platform::interruption) ends the wait. Returns the last attempt's outcome.
inline constexpr std::uint32_t kHeldWaitMilliseconds = 5000;
inline constexpr std::uint32_t kHeldRetryMilliseconds = 100;
platform::Status retryWhileHeld(const std::function<platform::Status()>& attempt);

// Tells in `*exists` whether something is at `path` (a file, a directory or a link, even a
// dangling one); the errors are those of platform::lookUpPath.
platform::Status pathExists(const std::string& path, bool* exists);

// Copies the bytes of `source` to `destination`, a new file: the call fails when the path is
// there in any form (a link is never followed), so nothing is overwritten. The copy is left open
// for writing in `copy`, so that the caller can force it to the storage device (flushFile)
// before closing it. The copy takes what the system's own copy keeps besides the bytes
// (platform::Properties::ofACopy), and the source's permission bits on POSIX. The source is read
// up to the size it had when it was opened (to its end when that size is 0). Between blocks the
// copy stops once platform::interruption() tells of one. A failure names the side that failed
// (Call::copyFrom the source, otherwise the destination) and leaves `copy` closed, and a
// destination it created still there.
platform::Status copyNewFile(const std::string& source, const std::string& destination,
                             platform::FileHandle& copy);

// Gives `to`, a new version of `from` about to be renamed over it (or its backup), what the
// system keeps of a file beside its bytes and its name (platform::Properties::ofAReplacement).
// `to` may be open for writing here (on Windows the handle it takes asks for no data access,
// which no share mode refuses), so that its flush makes the properties durable with the bytes.
platform::Status copyFileProperties(const std::string& from, const std::string& to);

// `path` as an absolute path with the system's separators (platform::fullPath), without its "."
// parts on POSIX ("/a/./b/." is "/a/b/"). A ".." part stays: a link on the way can make the
// folder it leads back to another than the one written before it.
platform::Status absolutePath(const std::string& path, std::string* absolute);

// The path of the file that `path` finally names once every link on the way is followed
// (POSIX); on Windows `path` itself.
platform::Status resolvePath(const std::string& path, std::string* resolved);
