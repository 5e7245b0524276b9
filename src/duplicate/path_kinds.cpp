#include "duplicate/path_kinds.h"

#include "textfile/textfile.h"

platform::Status PathKinds::kindOf(std::string_view path, std::string_view directory,
                                   platform::PathKind* kind) {
  // The folder first: a path in a folder that is not there is answered by the folder alone. A
  // folder whose look-up fails says nothing of what is in it: the path is looked up itself.
  // The separator after the directory starts a character, so what follows it is read alone.
  if (const std::size_t folderEnd = directoryLength(path.substr(directory.size() + 1));
      folderEnd > 0) {
    platform::PathKind folder = platform::PathKind::nothing;
    if (kindOf(path.substr(0, directory.size() + folderEnd), directory, &folder).ok &&
        folder == platform::PathKind::nothing) {
      *kind = platform::PathKind::nothing;
      return Status::success();
    }
  }
  // Every path lies below the directory, so only the rest of it is kept: most are short.
  auto [known, added] = kinds_.try_emplace(platform::fileNameKey(path.substr(directory.size())));
  if (!added) {
    *kind = known->second;
    return Status::success();
  }
  platform::Status looked = platform::lookUpPath(std::string(path), &known->second);
  if (!looked.ok) {
    kinds_.erase(known);
    return looked;
  }
  *kind = known->second;
  return Status::success();
}
