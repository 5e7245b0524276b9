// Temporary files: a new file written beside the file it replaces and renamed over it in one
// step once complete, and the names that such files and the run's temporary folders are given.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "text/text.h"
#include "textfile/textfile.h"

// A new file that replaces `target` in one step once it is complete, or else goes: created
// exclusively beside the target under a fresh name, written through `out`, then committed
// (given the properties of `propertiesFrom` by copyFileProperties, flushed, closed,
// renamed over the target, and on POSIX the directory synced). It prints nothing: an owner that
// does not commit it discards it (discardTemporaryFile) and tells the user of a file that could
// not be deleted. Destroyed while it still exists, it is discarded all the same, and a deletion
// that fails then goes untold.
struct TemporaryFile {
  Text target;
  Text propertiesFrom;
  Text path;  // its own name while it exists; empty before it is created and once it is gone
  FileWriter out;

  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();
};

// A path for a temporary file or folder beside `target`: ".projdup-", `number` in sixteen hex
// digits and ".tmp", in the target's directory. Every one is as long, whatever the number.
Text temporaryPathFor(std::string_view target, std::uint64_t number = 0);

// True when `name`, a file name without its directory, is shaped as temporaryPathFor names them.
bool isTemporaryName(std::string_view name);

// Fails when `directory` ("" for the current one) would not take a temporary file now
// (platform::checkCreatable at a fresh temporary name in it); a failure names the directory, "."
// for the current one.
Status checkDirectoryTakesFiles(std::string_view directory);

// Creates `file` for `target`, open for writing. A failure names the target.
Status createTemporaryFile(std::string_view target, std::string_view propertiesFrom,
                           TemporaryFile& file);

// Puts the completed file in place of its target; `*replaced` tells whether it was renamed over
// the target, which then holds the new bytes whatever the status says. A failure names the target
// (the directory when only the sync failed, after the rename); a file not renamed is then left to
// be discarded.
Status commitTemporaryFile(TemporaryFile& file, bool* replaced);

// Closes the file and deletes it, once: a file that was never created, or was
// committed or discarded before, is left alone and succeeds. A failed deletion names the
// temporary file, which stays for the owner to name to the user.
Status discardTemporaryFile(TemporaryFile& file);
