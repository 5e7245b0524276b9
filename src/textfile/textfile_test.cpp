#include "textfile/textfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using testing_support::fileExists;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;
using namespace std::string_literals;

constexpr std::size_t kBlock = 64 * 1024;

// One read as the tests show it: its field, or none at the end of the bytes after blanks.
using Step = std::optional<std::string>;
Step field(std::string text) { return text; }
const Step kNoField = std::nullopt;

// The reads of `content`, as forEachRead gives them.
std::vector<Step> readSteps(std::string_view content) {
  std::vector<Step> steps;
  (void)forEachRead(content, [&](const FieldRead& read) {
    steps.push_back(read.hasField ? Step(std::string(read.field)) : kNoField);
    return steps.size() < 100;
  });
  return steps;
}

// One cut made by the reference cutter: the blanks skipped, the field (or none) and the bytes of
// its ending.
struct Cut {
  std::string skipped;
  std::optional<std::string> field;
  std::string ending;
  bool operator==(const Cut&) const = default;
};

void PrintTo(const Cut& cut, std::ostream* out) {
  *out << "skipped " << testing::PrintToString(cut.skipped) << " field "
       << (cut.field ? testing::PrintToString(*cut.field) : "none") << " ending "
       << testing::PrintToString(cut.ending);
}

// Cuts `bytes` the way the caller's loop sees them (read, then stop once the position reaches
// the end), taking one byte at a time straight from the rules.
std::vector<Cut> referenceCuts(const std::string& bytes) {
  std::vector<Cut> cuts;
  std::size_t pos = 0;
  do {
    Cut cut;
    while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t')) {
      cut.skipped += bytes[pos++];
    }
    if (pos < bytes.size()) {
      std::string text;
      bool quoted = false;
      while (pos < bytes.size()) {
        char byte = bytes[pos++];
        if (byte == '"') {
          quoted = !quoted;
          text += byte;
        } else if (byte == '\0' || byte == '\n' || (byte == ',' && !quoted)) {
          cut.ending = std::string(1, byte);
          break;
        } else if (byte == '\r' && pos < bytes.size() && bytes[pos] == '\n') {
          ++pos;
          cut.ending = "\r\n";
          break;
        } else {
          text += byte;  // a lone CR, the final CR included, stays in the field
        }
      }
      cut.field = text;
    }
    cuts.push_back(cut);
  } while (pos < bytes.size());
  return cuts;
}

// Cuts `content` with forEachRead and compares every cut with the reference cutter.
void expectCutsLikeReference(const std::string& content) {
  std::vector<Cut> cuts;
  std::string rebuilt;
  (void)forEachRead(content, [&](const FieldRead& read) {
    Cut cut{std::string(read.skipped), std::nullopt, std::string(read.ending)};
    if (read.hasField) cut.field = std::string(read.field);
    rebuilt += cut.skipped + cut.field.value_or("") + cut.ending;
    cuts.push_back(std::move(cut));
    return true;
  });
  EXPECT_EQ(rebuilt, content);
  std::vector<Cut> expected = referenceCuts(content);
  ASSERT_EQ(cuts.size(), expected.size());
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    ASSERT_EQ(cuts[i], expected[i]) << "cut " << i << " of bytes of " << content.size();
  }
}

struct ReadCase {
  const char* name;
  std::string content;
  std::vector<Step> steps;
};

TEST(FieldReader, CutsFieldsAndTellsTheEnd) {
  const std::vector<ReadCase> cases = {
      {"quoted items", "\"a\",\"b\"\r\n", {field("\"a\""), field("\"b\"")}},
      {"brackets are ordinary", "[x,y]\r\n", {field("[x"), field("y]")}},
      {"comma inside quotes", "\"a,b\",c\r\n", {field("\"a,b\""), field("c")}},
      {"line end closes quotes", "\"a,b\r\nc,d\r\n", {field("\"a,b"), field("c"), field("d")}},
      {"blank line", "\r\n", {field("")}},
      {"line of blanks", " \t \r\nx", {field(""), field("x")}},
      {"two commas", ",,\r\n", {field(""), field(""), field("")}},
      {"blanks before a comma stay", "x , y\r\n", {field("x "), field("y")}},
      {"blanks after a comma go", "a,\t b", {field("a"), field("b")}},
      {"project line", "\"p\" \"d\\p.hwp\" \"x\"\r\n", {field("\"p\" \"d\\p.hwp\" \"x\"")}},
      {"lone CR stays", "a\rb\r\n", {field("a\rb")}},
      {"CR before CR LF", "a\r\r\n", {field("a\r")}},
      {"CR before a comma", "a\r,b", {field("a\r"), field("b")}},
      {"LF alone", "a\nb\n", {field("a"), field("b")}},
      {"LF after CR LF", "a\r\n\nb", {field("a"), field(""), field("b")}},
      {"NUL ends a field", "a\0b\r\n"s, {field("a"), field("b")}},
      {"NUL inside quotes", "\"a\0b\""s, {field("\"a"), field("b\"")}},
      {"no final line end", "x\r\nlast line", {field("x"), field("last line")}},
      {"final comma", "a,", {field("a")}},
      {"final comma then CR LF", "a,\r\n", {field("a"), field("")}},
      {"empty file", "", {kNoField}},
      {"blanks only", " \t ", {kNoField}},
      {"blanks after the last line", "a\r\n \t", {field("a"), kNoField}},
      {"final CR", "a\r", {field("a\r")}},
      {"final CR after a CR", "a\r\r", {field("a\r\r")}},
      {"CR alone", "\r", {field("\r")}},
      {"quote state is per field", "\"a\r\n,b", {field("\"a"), field(""), field("b")}},
      {"high bytes are ordinary", "\x82\xa0,\x83\x5c\r\n", {field("\x82\xa0"), field("\x83\x5c")}},
  };
  for (const ReadCase& readCase : cases) {
    EXPECT_THAT(readSteps(readCase.content), testing::ElementsAreArray(readCase.steps))
        << readCase.name;
  }
}

TEST(FieldReader, ReadsRebuildTheBytesAndMatchTheReferenceCutter) {
  std::vector<std::string> contents = {
      std::string(kBlock - 1, 'x') + "\r\ny",      // CR LF split by the block boundary
      std::string(kBlock - 1, 'x') + "\rz,w",      // a lone CR at the boundary
      std::string(kBlock - 1, 'x') + "\r",         // the final CR at the boundary
      std::string(kBlock - 1, 'x') + ",",          // an ending exactly at the boundary
      std::string(70000, ' ') + "a",               // blanks across the boundary
      std::string(kBlock, '\t'),                   // nothing but blanks, one whole block
      "\"" + std::string(kBlock, 'q') + ",r\",s",  // the quote state crosses the boundary
      std::string(3 * kBlock + 17, 'l'),           // one field over four blocks
  };
  std::mt19937 random(20240611);
  const std::string treated = "\",\r\n\0 \t"s;
  // The values one above NUL, LF, CR, double quote and comma: ordinary bytes that a reader
  // testing several bytes at once could mistake for their neighbours.
  const std::string nearTreated = "\x01\x0b\x0c#-";
  const std::vector<std::size_t> sizes = {0,          1,          2,          3,
                                          7,          kBlock - 1, kBlock,     kBlock + 1,
                                          2 * kBlock, 200000,     kBlock - 2, 2 * kBlock + 1};
  for (int i = 0; i < 300; ++i) {
    std::size_t size =
        i < static_cast<int>(sizes.size()) ? sizes[static_cast<std::size_t>(i)] : random() % 300;
    std::string content(size, '\0');
    for (char& byte : content) {
      unsigned draw = random() % 16;
      if (draw < 9) {
        byte = treated[draw % treated.size()];
      } else if (draw < 11) {
        byte = nearTreated[random() % nearTreated.size()];
      } else if (draw < 14) {
        byte = static_cast<char>('a' + draw);
      } else {
        byte = static_cast<char>(random() % 256);
      }
    }
    contents.push_back(std::move(content));
  }
  for (const std::string& content : contents) {
    expectCutsLikeReference(content);
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(FieldReader, StopsWhenTheCallerDoes) {
  std::vector<Step> steps;
  EXPECT_FALSE(forEachRead("a,b,c", [&](const FieldRead& read) {
    steps.emplace_back(std::string(read.field));
    return steps.size() < 2;
  }));
  EXPECT_THAT(steps, testing::ElementsAre(field("a"), field("b")));
}

class TextFileTest : public testing::Test {
 protected:
  ScopedTempDir dir_;
};

TEST_F(TextFileTest, ReadsAFileWhole) {
  for (const std::string& content :
       {""s, "a,b\r\n"s, std::string(3 * kBlock + 5, 'x') + "\0end"s}) {
    const std::string path = dir_.file("in.txt");
    writeBytes(path, content);
    FileBytes bytes;
    Status read = readWholeFile(path, bytes);
    ASSERT_TRUE(read.ok) << read.describe();
    EXPECT_EQ(std::string_view(bytes), content);
  }
  FileBytes bytes;
  Status missing = readWholeFile(dir_.file("missing"), bytes);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.call, platform::Call::open);
  EXPECT_EQ(missing.path, dir_.file("missing"));
  EXPECT_FALSE(missing.reason.empty());
  Status directory = readWholeFile(dir_.path(), bytes);
  EXPECT_FALSE(directory.ok) << "a directory is no file to read";
}

// A file too large to hold, a read that fails and a file cut short since it was measured: each is
// told as a read of its path, or ends where the file now ends, and nothing is held of a failure.
TEST_F(TextFileTest, TellsAFileItCannotHoldOrReadAndTakesAShorterOneAsItIs) {
  const std::string path = dir_.file("in.txt");
  writeBytes(path, "a,b\r\n");
  struct Case {
    const char* label;
    std::uint64_t addedSize;
    bool readFails;
    bool ok;
  };
  for (const Case& c :
       {Case{"too large to hold", std::uint64_t{1} << 62, false, false},
        Case{"a read that fails", 0, true, false}, Case{"cut short", 10, false, true}}) {
    SCOPED_TRACE(c.label);
    platform::ScopedPlatform scoped;
    scoped.table().openFile = [&](const std::string& opened, platform::FileMode mode,
                                  platform::FileHandle& file, platform::FileInfo* info) {
      Status status = platform::nativePlatform().openFile(opened, mode, file, info);
      if (info != nullptr) info->size += c.addedSize;
      return status;
    };
    scoped.table().readFile = [&](platform::FileHandle& file, char* buffer, std::size_t capacity,
                                  std::size_t* count) {
      if (c.readFails)
        return Status::failure(platform::Call::read, file.path(), "the test refuses");
      return platform::nativePlatform().readFile(file, buffer, capacity, count);
    };
    scoped.install();
    FileBytes bytes;
    Status read = readWholeFile(path, bytes);
    EXPECT_EQ(read.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string_view(bytes), "a,b\r\n");
    } else {
      EXPECT_EQ(read.call, platform::Call::read);
      EXPECT_EQ(read.path, path);
      EXPECT_FALSE(read.reason.empty());
      EXPECT_EQ(bytes.size, 0u);
    }
  }
}

// Pieces that stay in the buffer, one that fills it past its size and one larger than it.
TEST_F(TextFileTest, WriterWritesExactlyTheBytesGiven) {
  const std::string path = dir_.file("out.txt");
  const std::vector<std::string> pieces = {"[WORKSPACE]\r\n",
                                           "",
                                           std::string(kBlock - 3, 'w'),
                                           "\r\n\0x"s,
                                           std::string(2 * kBlock, 'l'),
                                           "end"};
  std::vector<std::size_t> writes;
  platform::ScopedPlatform scoped;
  scoped.table().writeFile = [&](platform::FileHandle& file, std::string_view bytes) {
    writes.push_back(bytes.size());
    return platform::nativePlatform().writeFile(file, bytes);
  };
  scoped.install();
  FileWriter out;
  ASSERT_TRUE(platform::openFile(path, platform::FileMode::write, out.file).ok);
  std::string expected;
  for (const std::string& piece : pieces) {
    ASSERT_TRUE(out.write(piece).ok);
    expected += piece;
  }
  ASSERT_TRUE(out.close(true).ok);
  EXPECT_FALSE(out.file.isOpen());
  EXPECT_EQ(readBytes(path), expected);
  for (std::size_t size : writes) EXPECT_LE(size, 2 * kBlock);
  EXPECT_LT(writes.size(), 6u) << "the small pieces are gathered";
}

TEST_F(TextFileTest, CopyMakesANewFileAndNeverOverwrites) {
  std::string source = dir_.file("a.hwp");
  std::string destination = dir_.file("b.hwp");
  writeBytes(source, "new\r\n");
  // The copy is forced to the disk through its own handle before it is closed, unless one sync of
  // the file system will do it for every copy.
  std::vector<std::string> flushed;
  platform::Platform table = platform::nativePlatform();
  table.flushFile = [&](platform::FileHandle& file) {
    flushed.push_back(file.path());
    return platform::nativePlatform().flushFile(file);
  };
  platform::installPlatform(table);
  Status copied = copyFile(source, destination);
  platform::installPlatform(platform::nativePlatform());
  ASSERT_TRUE(copied.ok) << copied.reason;
  EXPECT_EQ(readBytes(destination), "new\r\n");
  EXPECT_EQ(flushed, platform::kSyncsWholeFileSystems ? std::vector<std::string>{}
                                                      : std::vector<std::string>{destination});

  const std::string taken = dir_.file("taken.hwp");
  writeBytes(taken, "the user's\r\n");
  Status refused = copyFile(source, taken);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.call, platform::Call::copyTo);
  EXPECT_EQ(readBytes(taken), "the user's\r\n");

  Status missing = copyFile(dir_.file("missing"), dir_.file("c.hwp"));
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.reason.empty());
  EXPECT_FALSE(fileExists(dir_.file("c.hwp")));
  EXPECT_FALSE(copyFile(source, dir_.file("no/such/dir")).ok);
  EXPECT_EQ(readBytes(source), "new\r\n");
}

// ---- Files that another program holds --------------------------------------------------------

struct HeldCase {
  const char* label;
  int heldOpens;            // opens that find the file held by another program; -1 for all
  bool thenMissing;         // the open after them fails otherwise, as for a file deleted meanwhile
  std::size_t interruptAt;  // the wait after which an interruption is noted; 0 for none
  bool opened;
  std::size_t waits;  // of kHeldRetryMilliseconds each
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.label; }

class HeldFileTest : public testing::TestWithParam<HeldCase> {};

TEST_P(HeldFileTest, AFileThatAnotherProgramHoldsIsTriedAgainForFiveSeconds) {
  const HeldCase& c = GetParam();
  ScopedTempDir dir;
  const std::string path = dir.file("ws.hws");
  writeBytes(path, "a,b\r\n");
  int opens = 0;
  std::vector<std::uint32_t> waits;
  platform::Platform table = platform::nativePlatform();
  table.openFile = [&](const std::string& opened, platform::FileMode mode,
                       platform::FileHandle& file, platform::FileInfo* info) {
    ++opens;
    if (c.heldOpens < 0 || opens <= c.heldOpens) {
      Status held = Status::failure(platform::Call::open, opened, "held by another program");
      held.heldElsewhere = true;
      return held;
    }
    if (c.thenMissing) return Status::failure(platform::Call::open, opened, "not found");
    return platform::nativePlatform().openFile(opened, mode, file, info);
  };
  table.sleepMilliseconds = [&](std::uint32_t milliseconds) { waits.push_back(milliseconds); };
  table.interruption = [&] { return c.interruptAt != 0 && waits.size() >= c.interruptAt ? 2 : 0; };
  platform::installPlatform(table);
  FileBytes bytes;
  Status read = readWholeFile(path, bytes);
  platform::installPlatform(platform::nativePlatform());

  EXPECT_EQ(read.ok, c.opened) << read.describe();
  EXPECT_EQ(read.heldElsewhere, !c.opened && !c.thenMissing);
  EXPECT_EQ(std::string_view(bytes), c.opened ? "a,b\r\n" : "");
  EXPECT_EQ(waits, std::vector<std::uint32_t>(c.waits, kHeldRetryMilliseconds));
  // A try after every wait, but for the wait that an interruption cut short.
  EXPECT_EQ(static_cast<std::size_t>(opens), c.waits + (c.interruptAt != 0 ? 0 : 1));
}

// Fifty waits of 100 ms: the five seconds that a program holding the file is given.
INSTANTIATE_TEST_SUITE_P(
    Holders, HeldFileTest,
    testing::Values(HeldCase{"free at once", 0, false, 0, true, 0},
                    HeldCase{"let go after three tries", 3, false, 0, true, 3},
                    HeldCase{"let go at the last try", 50, false, 0, true, 50},
                    HeldCase{"held for longer than five seconds", -1, false, 0, false, 50},
                    HeldCase{"another failure ends the wait", 2, true, 0, false, 2},
                    HeldCase{"an interruption ends the wait", -1, false, 4, false, 4}),
    testing_support::LabelName());

}  // namespace
