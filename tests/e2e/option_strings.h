// A project file whose option strings name the project's folder as real ones do: after "=", in
// lists split by ";", several times in one field, the folder alone before a blank, in
// parentheses, a sibling folder named like it, and two that the rewrite leaves naming it (a
// path glued to its option, the folder in other letters); with what the new project file and
// the review make of it. Shared by the runs of this system's tool and of the Windows build.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace option_strings {

// The project file of blink, a template of the test support's (testing_support::fillIn): "@D@"
// is blink's folder, "@W@" the workspace's, "@/@" the separator.
inline constexpr std::string_view kProjectFile =
    "[PROJECT_DETAILS]\r\n"
    "\"blink\" \"@D@\" \"@D@@/@blink.hwp\" \"H8S/2600 Advanced, big endian\"\r\n"
    "[BUILD]\r\n"
    "\"Compile\" \"cc -c @D@@/@blink.c -o @D@@/@Debug@/@blink.obj -I @D@ -O2\"\r\n"
    "[FILES]\r\n"
    "\"@D@@/@blinkstart.src\" \"Assembly source\"\r\n"
    "\"@D@@/@blink.c\" \"C source\"\r\n"
    "\"@D@@/@types_beep.c\" \"C source\"\r\n"
    "\"@D@@/@types_beep.h\" \"Header\"\r\n"
    "[OPTIONS]\r\n"
    "\"Include\" \"@D@@/@inc;@D@@/@lib\"\r\n"
    "\"Options\" \"-include=@D@@/@inc@/@cfg.h -output=@D@@/@Debug@/@blink.abs\"\r\n"
    "\"List\" \"(@D@@/@Debug@/@list)\"\r\n"
    "\"Sibling\" \"@W@@/@blink_lib@/@z.c\"\r\n"
    "\"Sibling\" \"@W@@/@blink_lib/z.c\"\r\n"
    "\"Glued\" \"-I@D@@/@inc\"\r\n"
    "\"Upper\" \"@W@@/@BLINK@/@inc\"\r\n";

// The new project file that the run writes from kProjectFile for blink2 ("@N@").
inline constexpr std::string_view kNewProjectFile =
    "[PROJECT_DETAILS]\r\n"
    "\"blink2\" \"@N@\" \"@N@@/@blink2.hwp\" \"H8S/2600 Advanced, big endian\"\r\n"
    "[BUILD]\r\n"
    "\"Compile\" \"cc -c @N@@/@blink2.c -o @N@@/@Debug@/@blink.obj -I @N@ -O2\"\r\n"
    "[FILES]\r\n"
    "\"@N@@/@blink2start.src\" \"Assembly source\"\r\n"
    "\"@N@@/@blink2.c\" \"C source\"\r\n"
    "\"@N@@/@types_beep.c\" \"C source\"\r\n"
    "\"@N@@/@types_beep.h\" \"Header\"\r\n"
    "[OPTIONS]\r\n"
    "\"Include\" \"@N@@/@inc;@N@@/@lib\"\r\n"
    "\"Options\" \"-include=@N@@/@inc@/@cfg.h -output=@N@@/@Debug@/@blink.abs\"\r\n"
    "\"List\" \"(@N@@/@Debug@/@list)\"\r\n"
    "\"Sibling\" \"@W@@/@blink_lib@/@z.c\"\r\n"
    "\"Sibling\" \"@W@@/@blink_lib/z.c\"\r\n"
    "\"Glued\" \"-I@D@@/@inc\"\r\n"
    "\"Upper\" \"@W@@/@BLINK@/@inc\"\r\n";

// `text` for blink in the workspace folder `w` duplicated as blink2, its paths joined by
// `separator`.
inline std::string filled(std::string_view text, const std::string& w, char separator) {
  const std::string s(1, separator);
  return testing_support::fillIn(text, w, w + s + "blink", w + s + "blink2", separator);
}

// The numbers of the lines of `text` (ended by CR LF) that name `folder`: hold its text followed
// by the line's end, "/" or `separator`, a double quote, ";", ",", ")", a blank or a tab,
// wherever it starts, other than where `newFolder` stands so; ASCII letters compared in either
// case when `ignoreCase`.
inline std::vector<int> linesNaming(const std::string& text, const std::string& folder,
                                    const std::string& newFolder, char separator, bool ignoreCase) {
  auto fold = [&](std::string value) {
    if (ignoreCase) {
      for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return value;
  };
  auto standsAt = [&](const std::string& line, std::size_t at, const std::string& path) {
    const std::size_t end = at + path.size();
    if (line.compare(at, path.size(), path) != 0) return false;
    return end == line.size() ||
           std::string_view("/\"; ,)\t").find(line[end]) != std::string_view::npos ||
           line[end] == separator;
  };
  const std::string old = fold(folder);
  const std::string replaced = fold(newFolder);
  std::vector<int> numbers;
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = fold(text.substr(start, end - start));
    ++number;
    for (std::size_t at = 0; at < line.size(); ++at) {
      if (standsAt(line, at, old) && !standsAt(line, at, replaced)) {
        numbers.push_back(number);
        break;
      }
    }
    start = end + 2;
  }
  return numbers;
}

// The numbers of the lines that the console `output` tells with `prefix`, the review's message
// and the file followed by ": ".
inline std::vector<int> linesTold(const std::string& output, const std::string& prefix) {
  std::vector<int> numbers;
  for (std::size_t at = output.find(prefix); at != std::string::npos;
       at = output.find(prefix, at + 1)) {
    const std::size_t number = at + prefix.size();
    if (number < output.size() && output[number] == ':') {
      numbers.push_back(std::stoi(output.substr(number + 1)));
    }
  }
  return numbers;
}

}  // namespace option_strings
