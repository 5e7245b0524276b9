#include "duplicate/path_kinds.h"

#include <utility>

platform::Status PathKinds::kindOf(std::string_view path, platform::PathKind* kind) {
  std::string key = platform::fileNameKey(path);
  if (auto known = kinds_.find(key); known != kinds_.end()) {
    *kind = known->second;
    return platform::success();
  }
  if (platform::Status looked = platform::lookUpPath(std::string(path), kind); !looked.ok) {
    return looked;
  }
  kinds_.emplace(std::move(key), *kind);
  return platform::success();
}
