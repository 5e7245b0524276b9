#include "duplicate/path_kinds.h"

#include "duplicate/paths.h"
#include "textfile/textfile.h"

using platform::PathKind;
using platform::Status;

Status PathKinds::kindOf(std::string_view path, std::string_view directory, PathKind* kind) {
  *kind = PathKind::nothing;
  // The separator after the directory starts a character, so what follows it is read alone.
  const std::string_view rest = path.substr(directory.size() + 1);
  const std::size_t folderEnd = directoryLength(rest);
  const std::string_view folderPath = path.substr(0, directory.size() + folderEnd);
  // A reference to an element of the map stays valid while the calls below add others.
  Folder& folder =
      folders_[platform::fileNameKey(rest.substr(0, folderEnd == 0 ? 0 : folderEnd - 1))];
  // The folder first: a path in a folder that is not there is answered by the folder alone. A
  // folder whose look-up fails says nothing of what is in it: the path is looked up itself.
  if (folderEnd > 0 && !folder.told) {
    folder.told = kindOf(folderPath, directory, &folder.kind).ok;
  }
  if (folderEnd > 0 && folder.told && folder.kind == PathKind::nothing) return Status::success();
  const bool listable =
      folderEnd == 0 ||
      (folder.told && (folder.kind == PathKind::directory || folder.kind == PathKind::link));
  // A listing holds no empty name, "." or "..".
  const std::string_view name = rest.substr(folderEnd);
  if (!listable || name.empty() || name == "." || name == "..") return lookUp(path, rest, kind);
  if (folder.listing == Listing::notSearched) {
    Status looked = lookUp(path, rest, kind);
    if (looked.ok) folder.listing = Listing::searched;
    return looked;
  }
  if (folder.listing == Listing::searched) {
    folder.listing = list(std::string(folderPath), folder) ? Listing::listed : Listing::unlistable;
  }
  if (folder.listing == Listing::unlistable) return lookUp(path, rest, kind);
  // A name that the listing does not tell (it lacks it, or two entries take its key) is nothing
  // where listings hold every name, and is looked up elsewhere.
  const auto listed = folder.names.find(platform::fileNameKey(name));
  const PathKind found = listed == folder.names.end() ? PathKind::nothing : listed->second;
  if (found == PathKind::nothing && !platform::kListingsHoldEveryName) {
    return lookUp(path, rest, kind);
  }
  *kind = found;
  return Status::success();
}

bool PathKinds::reachedThroughDirectories(std::string_view path, std::string_view directory) const {
  return forEachFolderBelow(path, directory, [&](const Text& folder) {
    auto found = folders_.find(platform::fileNameKey(folder.substr(directory.size() + 1)));
    return found != folders_.end() && found->second.told &&
           found->second.kind == PathKind::directory;
  });
}

Status PathKinds::lookUp(std::string_view path, std::string_view rest, PathKind* kind) {
  auto [known, added] = kinds_.try_emplace(platform::fileNameKey(rest));
  if (!added) {
    *kind = known->second;
    return Status::success();
  }
  Status looked = platform::lookUpPath(std::string(path), &known->second);
  *kind = known->second;
  if (!looked.ok) kinds_.erase(known);
  return looked;
}

namespace {

// `name` with the letter case of its ASCII letters turned; `name` itself when it has none.
std::string caseTurned(std::string_view name) {
  std::string turned(name);
  for (char& byte : turned) {
    // An ASCII letter's two cases differ in the bit 0x20 alone.
    const int lower = byte | 0x20;
    if (lower >= 'a' && lower <= 'z') byte = static_cast<char>(byte ^ 0x20);
  }
  return turned;
}

}  // namespace

bool PathKinds::list(const std::string& path, Folder& folder) {
  std::string probe;
  const Status listed = platform::listDirectory(path, [&](std::string_view name, PathKind kind) {
    // Two entries that take one key (a folder whose names differ in letter case alone on
    // Windows) leave the name to be looked up.
    auto [entry, added] = folder.names.try_emplace(platform::fileNameKey(name), kind);
    if (!added && entry->second != kind) entry->second = PathKind::nothing;
    if (probe.empty() && caseTurned(name) != name) probe = caseTurned(name);
    return true;
  });
  // Where a listing holds every name, a folder that finds a name in another letter case (FAT, a
  // network share) holds more: one name looked up so tells, and then no name is taken from it.
  bool exact = listed.ok;
  if (exact && platform::kListingsHoldEveryName && !probe.empty() &&
      !folder.names.contains(platform::fileNameKey(probe))) {
    PathKind kind = PathKind::nothing;
    exact =
        platform::lookUpPath(pathInDirectory(path, probe), &kind).ok && kind == PathKind::nothing;
  }
  if (!exact) folder.names.clear();
  return exact;
}
