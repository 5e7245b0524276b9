#include "textfile/textfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

// One readField of the caller's loop, as seen from outside: the outcome, the target's text
// afterwards and atEnd right after.
struct Step {
  ReadOutcome outcome;
  std::string target;
  bool atEndAfter;
  bool operator==(const Step&) const = default;
};

void PrintTo(const Step& step, std::ostream* out) {
  static const char* const kNames[] = {"field", "noField"};
  *out << kNames[static_cast<int>(step.outcome)] << " " << testing::PrintToString(step.target)
       << (step.atEndAfter ? " end" : " more");
}

// One readField whose read must not fail; its outcome.
ReadOutcome readOnce(FileSlot slot, Text& target, FieldRead* account = nullptr) {
  FieldRead own;
  FieldRead& read = account != nullptr ? *account : own;
  Status status = readField(slot, target, read);
  EXPECT_TRUE(status.ok) << platform::describe(status);
  return read.outcome;
}

Step field(std::string text, bool atEndAfter = false) {
  return {ReadOutcome::field, std::move(text), atEndAfter};
}
Step noField(std::string target) { return {ReadOutcome::noField, std::move(target), true}; }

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

class TextFileTest : public testing::Test {
 protected:
  void TearDown() override {
    for (FileSlot slot = 1; slot <= 3; ++slot) (void)closeFile(slot);
  }

  // Reads `content` through slot 1 with the run's loop; the target starts as "before".
  std::vector<Step> readSteps(const std::string& content) {
    std::string path = dir_.file("in.txt");
    writeBytes(path, content);
    EXPECT_TRUE(openFile(path, OpenMode::read, 1).ok);
    std::vector<Step> steps;
    Text target = "before";
    do {
      ReadOutcome outcome = readOnce(1, target);
      steps.push_back({outcome, target, atEnd(1)});
    } while (!atEnd(1) && steps.size() < 100);
    EXPECT_TRUE(closeFile(1).ok);
    return steps;
  }

  // Compares the cuts of every file of crossingContents (below) with the reference cutter.
  void expectCrossingContentsCutLikeReference();

  // Reads `content` with accounts and compares every cut with the reference cutter.
  void expectCutsLikeReference(const std::string& content) {
    std::string path = dir_.file("round.txt");
    writeBytes(path, content);
    ASSERT_TRUE(openFile(path, OpenMode::read, 1).ok);
    std::vector<Cut> cuts;
    std::string rebuilt;
    Text target;
    FieldRead account;
    do {
      Status read = readField(1, target, account);
      ASSERT_TRUE(read.ok) << platform::describe(read);
      ReadOutcome outcome = account.outcome;
      Cut cut{account.skipped, std::nullopt, std::string(endingBytes(account.ending))};
      if (outcome == ReadOutcome::field) cut.field = target;
      rebuilt += account.skipped + cut.field.value_or("") + cut.ending;
      cuts.push_back(std::move(cut));
      // Every read but the last consumes a byte at least.
      ASSERT_LE(cuts.size(), content.size() + 1) << "atEnd never became true";
    } while (!atEnd(1));
    ASSERT_TRUE(closeFile(1).ok);
    EXPECT_EQ(rebuilt, content);
    std::vector<Cut> expected = referenceCuts(content);
    ASSERT_EQ(cuts.size(), expected.size());
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      ASSERT_EQ(cuts[i], expected[i]) << "cut " << i << " of a file of " << content.size();
    }
  }

  ScopedTempDir dir_;
};

struct ReadCase {
  const char* name;
  std::string content;
  std::vector<Step> steps;
};

TEST_F(TextFileTest, CutsFieldsAndTellsTheEnd) {
  const std::vector<ReadCase> cases = {
      {"quoted items", "\"a\",\"b\"\r\n", {field("\"a\""), field("\"b\"", true)}},
      {"brackets are ordinary", "[x,y]\r\n", {field("[x"), field("y]", true)}},
      {"comma inside quotes", "\"a,b\",c\r\n", {field("\"a,b\""), field("c", true)}},
      {"line end closes quotes",
       "\"a,b\r\nc,d\r\n",
       {field("\"a,b"), field("c"), field("d", true)}},
      {"blank line", "\r\n", {field("", true)}},
      {"line of blanks", " \t \r\nx", {field(""), field("x", true)}},
      {"two commas", ",,\r\n", {field(""), field(""), field("", true)}},
      {"blanks before a comma stay", "x , y\r\n", {field("x "), field("y", true)}},
      {"blanks after a comma go", "a,\t b", {field("a"), field("b", true)}},
      {"project line", "\"p\" \"d\\p.hwp\" \"x\"\r\n", {field("\"p\" \"d\\p.hwp\" \"x\"", true)}},
      {"lone CR stays", "a\rb\r\n", {field("a\rb", true)}},
      {"CR before CR LF", "a\r\r\n", {field("a\r", true)}},
      {"CR before a comma", "a\r,b", {field("a\r"), field("b", true)}},
      {"LF alone", "a\nb\n", {field("a"), field("b", true)}},
      {"LF after CR LF", "a\r\n\nb", {field("a"), field(""), field("b", true)}},
      {"NUL ends a field", "a\0b\r\n"s, {field("a"), field("b", true)}},
      {"NUL inside quotes", "\"a\0b\""s, {field("\"a"), field("b\"", true)}},
      {"no final line end", "x\r\nlast line", {field("x"), field("last line", true)}},
      {"final comma", "a,", {field("a", true)}},
      {"final comma then CR LF", "a,\r\n", {field("a"), field("", true)}},
      {"empty file", "", {noField("before")}},
      {"blanks only", " \t ", {noField("before")}},
      {"blanks after the last line", "a\r\n \t", {field("a"), noField("a")}},
      {"final CR", "a\r", {field("a\r", true)}},
      {"final CR after a CR", "a\r\r", {field("a\r\r", true)}},
      {"CR alone", "\r", {field("\r", true)}},
      {"quote state is per field", "\"a\r\n,b", {field("\"a"), field(""), field("b", true)}},
      {"high bytes are ordinary",
       "\x82\xa0,\x83\x5c\r\n",
       {field("\x82\xa0"), field("\x83\x5c", true)}},
  };
  for (const ReadCase& readCase : cases) {
    EXPECT_THAT(readSteps(readCase.content), testing::ElementsAreArray(readCase.steps))
        << readCase.name;
  }
}

TEST_F(TextFileTest, AccountsRebuildEveryFileAndMatchTheReferenceCutter) {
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
    if (HasFatalFailure()) return;
  }
}

TEST_F(TextFileTest, FieldsAreAssignedIntoTheCallersString) {
  std::string line(100, 'a');
  writeBytes(dir_.file("f.txt"), line + "\r\n" + "bb\r\n");
  ASSERT_TRUE(openFile(dir_.file("f.txt"), OpenMode::read, 1).ok);
  Text target;
  ASSERT_EQ(readOnce(1, target), ReadOutcome::field);
  const char* storage = target.data();
  ASSERT_EQ(readOnce(1, target), ReadOutcome::field);
  EXPECT_EQ(target, "bb");
  EXPECT_EQ(target.data(), storage);
}

// A field gathered across refills is handed over, not copied, and the buffers it leaves behind
// are used again: long fields in turn, shorter and longer than the one before, with short ones
// between them and after one far larger than a block, each come out whole and alone.
TEST_F(TextFileTest, LongFieldsInTurnKeepNoBytesOfEachOther) {
  const std::string a(3 * kBlock + 5, 'a');
  const std::string b(2 * kBlock + 9, 'b');
  const std::string c(20 * kBlock + 3, 'c');
  const std::string d(kBlock + 1, 'd');
  const std::string content = a + "\r\n" + b + ",s\r\n" + c + "\nt," + a + "\r\n" + d;
  EXPECT_THAT(readSteps(content), testing::ElementsAre(field(a), field(b), field("s"), field(c),
                                                       field("t"), field(a), field(d, true)));
}

// `size` letters drawn from `seed`: a field whose every byte depends on its place, so that bytes
// taken from a wrong offset show.
std::string letters(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(size, 'a');
  for (char& byte : text) byte = static_cast<char>('a' + random() % 26);
  return text;
}

// Files whose fields cross the 64 KiB block boundary: fields that end a byte before it, exactly
// at it, a byte over it and several blocks beyond it, with every ending, from the start of the
// file, after a short field and after blanks; then the boundary cases of the endings themselves.
std::vector<std::string> crossingContents() {
  std::vector<std::string> contents;
  const std::vector<std::string> endings = {",", "\n", "\r\n", "\0"s, ""};
  const std::vector<std::size_t> lengths = {kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 5};
  unsigned seed = 1;
  for (const std::string prefix : {"", "ab,", " \t "}) {
    for (std::size_t length : lengths) {
      for (const std::string& ending : endings) {
        contents.push_back(prefix + letters(length, seed++) + ending +
                           (ending.empty() ? "" : "next"));
      }
    }
  }
  const std::string two = letters(2 * kBlock - 1, 100);
  contents.insert(
      contents.end(),
      {
          two + "\r\ny",                              // CR LF split after two blocks
          "a," + letters(kBlock - 3, 101) + "\r\nb",  // CR LF split, the field mid-block
          two + "\rz,w",                              // a lone CR at the boundary
          two + "\r",                                 // the final CR at the boundary
          two + "\r\r\nq",                            // CR at the boundary, then CR LF
          std::string(kBlock - 2, ' ') + letters(kBlock + 10, 102) + ",y",  // blanks, then one
          // Commas between quotes on both sides of the boundaries, the quote closed two blocks on.
          "a,\"" + letters(kBlock - 8, 103) + ",,,,,,,,,," + letters(kBlock, 104) + "\",s\r\n",
          // Even quotes before the boundary: the first comma after it ends the field.
          "\"a\"" + letters(kBlock, 105) + ",c",
          // An open quote does not hold a line end.
          "\"" + letters(kBlock + 3, 106) + "\nz",
          // Two long fields in a row, then a long one between short ones.
          letters(3 * kBlock + 5, 107) + "," + letters(2 * kBlock + 9, 108) + "\r\nc",
          "s1,s2\r\n" + letters(2 * kBlock + 7, 109) + "\r\nt1,t2",
          // A long field ended by NUL, blanks after it, and a field two blocks long to the end.
          letters(kBlock + 5, 110) + "\0\t "s + letters(2 * kBlock, 111),
      });
  return contents;
}

void TextFileTest::expectCrossingContentsCutLikeReference() {
  for (const std::string& content : crossingContents()) {
    SCOPED_TRACE("a file of " + std::to_string(content.size()) + " bytes starting " +
                 testing::PrintToString(content.substr(0, 8)));
    expectCutsLikeReference(content);
    if (HasFatalFailure()) return;
  }
}

TEST_F(TextFileTest, FieldsAcrossBlocksAreCutLikeTheReference) {
  expectCrossingContentsCutLikeReference();
}

TEST_F(TextFileTest, ReadsThatGiveFewerBytesThanAskedCutTheSame) {
  // A system that hands out at most a few KiB per read, as a pipe or a network file may: the
  // blocks end elsewhere and a field read back takes many reads.
  platform::Platform table = platform::nativePlatform();
  table.readFile = [](platform::FileHandle& file, char* buffer, std::size_t capacity,
                      std::size_t* count) {
    return platform::nativePlatform().readFile(file, buffer, std::min<std::size_t>(capacity, 4099),
                                               count);
  };
  testing_support::ScriptedConsole installed("", table);
  expectCrossingContentsCutLikeReference();
}

TEST_F(TextFileTest, ALongFieldIsHeldInABufferOfItsOwnSize) {
  // Each just over a power of two, where a buffer grown by doubling would be twice the field; a
  // field after a longer one keeps no more of the longer one's buffer than 1 MiB, which the
  // reader may keep for the next field.
  const std::vector<std::string> fields = {letters(32 * kBlock + 1, 1), letters(4 * kBlock + 1, 2),
                                           "short", letters(20 * kBlock + 1, 3)};
  std::string content;
  for (const std::string& each : fields) content += each + "\r\n";
  const std::string path = dir_.file("long.hwp");
  writeBytes(path, content);
  ASSERT_TRUE(openFile(path, OpenMode::read, 1).ok);
  Text target;
  for (const std::string& expected : fields) {
    SCOPED_TRACE("a field of " + std::to_string(expected.size()) + " bytes");
    ASSERT_EQ(readOnce(1, target), ReadOutcome::field);
    ASSERT_EQ(target, expected);
    EXPECT_LE(target.capacity(),
              std::max(expected.size() + expected.size() / 4 + kBlock, 16 * kBlock));
    if (expected.size() > kBlock) {
      // A longer path and a line end, as the rewrite and its echo add them, fit in place.
      const char* storage = target.data();
      target += std::string(4096, 'p') + "\r\n";
      EXPECT_EQ(target.data(), storage);
    }
  }
  EXPECT_TRUE(atEnd(1));
}

// A field that crosses one refill is gathered from the two blocks, with no read back; one that
// crosses more is read back once its end is found.
TEST_F(TextFileTest, OnlyAFieldLongerThanABlockIsReadBack) {
  const std::string crossing = letters(kBlock, 1);
  const std::string longer = letters(3 * kBlock, 2);
  const std::string path = dir_.file("crossing.hwp");
  writeBytes(path, "x\r\n" + crossing + "\r\n" + longer + "\r\nend");
  int seeks = 0;
  int reads = 0;
  platform::Platform table = platform::nativePlatform();
  table.seekFile = [&](platform::FileHandle& file, std::uint64_t offset) {
    ++seeks;
    return platform::nativePlatform().seekFile(file, offset);
  };
  table.readFile = [&](platform::FileHandle& file, char* buffer, std::size_t capacity,
                       std::size_t* count) {
    ++reads;
    return platform::nativePlatform().readFile(file, buffer, capacity, count);
  };
  testing_support::ScriptedConsole installed("", table);
  ASSERT_TRUE(openFile(path, OpenMode::read, 1).ok);
  Text target;
  ASSERT_EQ(readOnce(1, target), ReadOutcome::field);
  ASSERT_EQ(readOnce(1, target), ReadOutcome::field);
  EXPECT_EQ(target, crossing);
  EXPECT_EQ(seeks, 0);
  EXPECT_EQ(reads, 2);
  ASSERT_EQ(readOnce(1, target), ReadOutcome::field);
  EXPECT_EQ(target, longer);
  EXPECT_EQ(seeks, 1);
  ASSERT_EQ(readOnce(1, target), ReadOutcome::field);
  EXPECT_EQ(target, "end");
  EXPECT_TRUE(closeFile(1).ok);
}

// A table over the native one that keeps the position of the file read and, from the first seek
// on (the read back of a long field), gives no byte at or past `newEnd`, as when another program
// cut the file short between the scan of the field and its read back.
struct ShrinkingFile {
  std::uint64_t newEnd = 0;
  bool shrunk = false;
  std::uint64_t position = 0;

  platform::Platform table() {
    platform::Platform shrinking = platform::nativePlatform();
    shrinking.seekFile = [this](platform::FileHandle& file, std::uint64_t offset) {
      shrunk = true;
      position = offset;
      return platform::nativePlatform().seekFile(file, offset);
    };
    shrinking.readFile = [this](platform::FileHandle& file, char* buffer, std::size_t capacity,
                                std::size_t* count) {
      if (shrunk) {
        capacity =
            position >= newEnd
                ? 0
                : static_cast<std::size_t>(std::min<std::uint64_t>(capacity, newEnd - position));
      }
      *count = 0;
      Status read = capacity == 0
                        ? platform::success()
                        : platform::nativePlatform().readFile(file, buffer, capacity, count);
      position += *count;
      return read;
    };
    return shrinking;
  }
};

// The calls of one pass's `take` with the ending of each.
struct TakenField {
  ReadOutcome outcome;
  std::string target;
  FieldEnding ending;
  bool operator==(const TakenField&) const = default;
};

void PrintTo(const TakenField& taken, std::ostream* out) {
  *out << (taken.outcome == ReadOutcome::field ? "field " : "noField ")
       << testing::PrintToString(taken.target) << " ending "
       << testing::PrintToString(std::string(endingBytes(taken.ending)));
}

TEST_F(TextFileTest, ALongFieldOfAFileCutShortBeforeItIsReadBackEndsWhereTheFileNowEnds) {
  const std::string head = "ab,cd\r\n";
  const std::string longField = letters(3 * kBlock + 5, 7);
  const std::string path = dir_.file("shrinking.hwp");
  struct ShrinkCase {
    const char* name;
    std::uint64_t newEnd;
    std::string field;  // what the long field then gives
  };
  const std::vector<ShrinkCase> cases = {
      {"emptied", 0, ""},
      {"ending where the field starts: the read back gives no byte", head.size(), ""},
      {"ending inside the field's first block", head.size() + 1000, longField.substr(0, 1000)},
      {"ending two blocks on", head.size() + 2 * kBlock + 3, longField.substr(0, 2 * kBlock + 3)},
  };
  for (const ShrinkCase& shrinkCase : cases) {
    SCOPED_TRACE(shrinkCase.name);
    writeBytes(path, head + longField + "\r\nz,w\r\n");
    ShrinkingFile shrinking;
    shrinking.newEnd = shrinkCase.newEnd;
    testing_support::ScriptedConsole installed("", shrinking.table());
    // A pass that went on at the end of the file would reach this bound.
    constexpr std::size_t kBound = 20;
    std::vector<TakenField> taken;
    Text target;
    FieldRead account;
    Status read = readEachField(path, 1, target, account, [&](const FieldRead& each) {
      taken.push_back({each.outcome, target, each.ending});
      EXPECT_EQ(each.skipped, "");
      return taken.size() < kBound;
    });
    EXPECT_TRUE(read.ok) << platform::describe(read);
    EXPECT_THAT(taken,
                testing::ElementsAre(
                    TakenField{ReadOutcome::field, "ab", FieldEnding::comma},
                    TakenField{ReadOutcome::field, "cd", FieldEnding::crLf},
                    TakenField{ReadOutcome::field, shrinkCase.field, FieldEnding::endOfFile},
                    TakenField{ReadOutcome::noField, shrinkCase.field, FieldEnding::endOfFile}));
  }
}

// A call of the system that fails while a long field is read: which one, and the target that the
// failed read leaves.
struct LongReadFailure {
  const char* name;
  bool failSeek;
  int failingRead;      // the read that fails, counted from 1 from the open; 0 for none
  int failingReadBack;  // the read that fails, counted from 1 from the seek back; 0 for none
  platform::Call call;
  std::string target;
};

TEST_F(TextFileTest, AFailureWhileALongFieldIsReadReturnsItsStatus) {
  const std::string kReason = "the test refuses";
  const std::string path = dir_.file("failing.hwp");
  writeBytes(path, "ab,cd\r\n" + letters(3 * kBlock + 5, 9) + "\r\nz");
  const std::vector<LongReadFailure> cases = {
      {"the scan's second block", false, 2, 0, platform::Call::read, "kept"},
      {"the seek back", true, 0, 0, platform::Call::seek, ""},
      {"the first read back", false, 0, 1, platform::Call::read, ""},
      {"a read back after some bytes", false, 0, 3, platform::Call::read, ""},
  };
  for (const LongReadFailure& failure : cases) {
    SCOPED_TRACE(failure.name);
    int reads = 0;
    int readsBack = 0;
    bool seeked = false;
    platform::Platform table = platform::nativePlatform();
    table.seekFile = [&](platform::FileHandle& file, std::uint64_t offset) {
      if (failure.failSeek) return platform::failure(platform::Call::seek, file.path(), kReason);
      seeked = true;
      return platform::nativePlatform().seekFile(file, offset);
    };
    table.readFile = [&](platform::FileHandle& file, char* buffer, std::size_t capacity,
                         std::size_t* count) {
      *count = 0;
      ++reads;
      if (seeked) ++readsBack;
      if (reads == failure.failingRead || (seeked && readsBack == failure.failingReadBack)) {
        return platform::failure(platform::Call::read, file.path(), kReason);
      }
      // A few bytes at a time once it reads back, so that the read back takes several reads.
      if (seeked) capacity = std::min<std::size_t>(capacity, 1000);
      return platform::nativePlatform().readFile(file, buffer, capacity, count);
    };
    testing_support::ScriptedConsole installed("", table);
    ASSERT_TRUE(openFile(path, OpenMode::read, 1).ok);
    Text target;
    ASSERT_EQ(readOnce(1, target), ReadOutcome::field);
    ASSERT_EQ(readOnce(1, target), ReadOutcome::field);
    target = "kept";
    FieldRead account;
    Status read = readField(1, target, account);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.call, failure.call);
    EXPECT_EQ(read.path, path);
    EXPECT_EQ(read.reason, kReason);
    EXPECT_EQ(account.outcome, ReadOutcome::noField);
    EXPECT_EQ(account.skipped, "");
    EXPECT_EQ(target, failure.target);
    EXPECT_TRUE(closeFile(1).ok);
  }
}

struct ModeCase {
  OpenMode mode;
  bool exists;
  bool opens;
  std::optional<std::string> afterOpen;  // the content after an open and a close
  bool atEndAfterOpen;
  std::optional<std::string> afterWrite;  // its content after writing "N" and closing
};

TEST_F(TextFileTest, OpensEachModeAsItsTableSays) {
  const std::string old = "old\r\n";
  const std::vector<ModeCase> cases = {
      {OpenMode::readWrite, true, true, old, false, "Nld\r\n"},
      {OpenMode::readWrite, false, true, "", true, "N"},
      {OpenMode::read, true, true, old, false, old},
      {OpenMode::read, false, false, std::nullopt, true, std::nullopt},
      {OpenMode::write, true, true, "", true, "N"},
      {OpenMode::write, false, true, "", true, "N"},
      {OpenMode::append, true, true, old, true, old + "N"},
      {OpenMode::append, false, true, "", true, "N"},
      {static_cast<OpenMode>(4), true, false, old, true, old},
      {static_cast<OpenMode>(-1), false, false, std::nullopt, true, std::nullopt},
  };
  int row = 0;
  for (const ModeCase& modeCase : cases) {
    SCOPED_TRACE("row " + std::to_string(row));
    // One file is only opened and closed, a second one is written "N": a file that a slot holds
    // cannot be looked into on every system.
    std::string opened = dir_.file("open" + std::to_string(row) + ".txt");
    std::string written = dir_.file("write" + std::to_string(row++) + ".txt");
    if (modeCase.exists) {
      writeBytes(opened, old);
      writeBytes(written, old);
    }
    Status status = openFile(opened, modeCase.mode, 1);
    EXPECT_EQ(status.ok, modeCase.opens);
    EXPECT_EQ(status.reason.empty(), modeCase.opens);
    EXPECT_EQ(atEnd(1), modeCase.atEndAfterOpen);
    EXPECT_TRUE(closeFile(1).ok);
    if (modeCase.afterOpen) {
      EXPECT_EQ(readBytes(opened), *modeCase.afterOpen);
    } else {
      EXPECT_FALSE(fileExists(opened));
    }

    EXPECT_EQ(openFile(written, modeCase.mode, 1).ok, modeCase.opens);
    bool writable = modeCase.opens && modeCase.mode != OpenMode::read;
    EXPECT_EQ(writeText(1, "N").ok, writable);
    EXPECT_TRUE(closeFile(1).ok);
    if (modeCase.afterWrite) {
      EXPECT_EQ(readBytes(written), *modeCase.afterWrite);
    } else {
      EXPECT_FALSE(fileExists(written));
    }
  }
}

TEST_F(TextFileTest, ReadWriteWritesWhereTheReadingStopped) {
  std::string path = dir_.file("rw.txt");
  writeBytes(path, "ab,cd\r\nef\r\n");
  ASSERT_TRUE(openFile(path, OpenMode::readWrite, 1).ok);
  Text target;
  ASSERT_EQ(readOnce(1, target), ReadOutcome::field);
  EXPECT_EQ(target, "ab");
  ASSERT_TRUE(writeText(1, "XY").ok);
  ASSERT_EQ(readOnce(1, target), ReadOutcome::field);  // the CR LF right after the write
  EXPECT_EQ(target, "");
  ASSERT_EQ(readOnce(1, target), ReadOutcome::field);
  EXPECT_EQ(target, "ef");
  EXPECT_TRUE(atEnd(1));
  ASSERT_TRUE(writeText(1, "gh").ok);
  EXPECT_TRUE(atEnd(1));
  ASSERT_TRUE(closeFile(1).ok);
  EXPECT_EQ(readBytes(path), "ab,XY\r\nef\r\ngh");
}

TEST_F(TextFileTest, WritesExactlyTheBytesGiven) {
  std::string path = dir_.file("out.txt");
  ASSERT_TRUE(openFile(path, OpenMode::write, 2).ok);
  std::string expected;
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    // Mostly small texts, now and then one larger than the write buffer.
    std::size_t size = i % 500 == 499 ? kBlock + 3 : random() % 200;
    std::string text(size, '\0');
    for (char& byte : text) byte = static_cast<char>(random() % 256);
    if (i % 7 == 0) text += "\r\n";
    if (i % 11 == 0) text.clear();
    ASSERT_TRUE(writeText(2, text).ok);
    expected += text;
  }
  ASSERT_TRUE(flushSlot(2).ok);
  // Only POSIX, without share modes, lets the test look into a file that a slot holds.
  if (platform::kPathSeparator == '/') {
    EXPECT_EQ(readBytes(path), expected) << "flushSlot writes out what is buffered";
  }
  ASSERT_TRUE(writeText(2, "tail\0\r\n"s).ok);
  ASSERT_TRUE(closeFile(2).ok);
  EXPECT_EQ(readBytes(path), expected + "tail\0\r\n"s);
}

TEST_F(TextFileTest, FailedOpenLeavesTheSlotEmpty) {
  std::string held = dir_.file("held.txt");
  writeBytes(held, "a,b\r\n");
  ASSERT_TRUE(openFile(held, OpenMode::read, 1).ok);
  Text target = "previous";
  ASSERT_EQ(readOnce(1, target), ReadOutcome::field);

  Status opened = openFile(dir_.file("missing.txt"), OpenMode::read, 1);
  EXPECT_FALSE(opened.ok);
  EXPECT_FALSE(opened.reason.empty());
  FieldRead account;
  account.skipped = "stale";
  EXPECT_EQ(readOnce(1, target, &account), ReadOutcome::noField);
  EXPECT_EQ(account.outcome, ReadOutcome::noField);
  EXPECT_EQ(account.skipped, "");
  EXPECT_EQ(target, "a");
  EXPECT_TRUE(atEnd(1));
  EXPECT_FALSE(writeText(1, "x").ok);
  EXPECT_FALSE(flushSlot(1).ok);
  EXPECT_TRUE(closeFile(1).ok);
  // The file the slot held before was closed by the new open.
  EXPECT_TRUE(openFile(held, OpenMode::write, 2).ok);
}

TEST_F(TextFileTest, OpeningAHeldSlotClosesItsFileFirst) {
  ASSERT_TRUE(openFile(dir_.file("first.txt"), OpenMode::write, 1).ok);
  ASSERT_TRUE(writeText(1, "first\r\n").ok);
  ASSERT_TRUE(openFile(dir_.file("second.txt"), OpenMode::write, 1).ok);
  EXPECT_EQ(readBytes(dir_.file("first.txt")), "first\r\n");
  EXPECT_TRUE(openFile(dir_.file("first.txt"), OpenMode::read, 2).ok);
}

TEST_F(TextFileTest, SlotNumbersOutsideTheTableAreRefused) {
  std::string path = dir_.file("f.txt");
  writeBytes(path, "a\r\n");
  for (FileSlot slot : {0, -1, 257, 100000}) {
    SCOPED_TRACE(slot);
    Status opened = openFile(path, OpenMode::read, slot);
    EXPECT_FALSE(opened.ok);
    EXPECT_FALSE(opened.reason.empty());
    EXPECT_FALSE(openNewFile(dir_.file("new.txt"), slot).ok);
    Text target = "kept";
    EXPECT_EQ(readOnce(slot, target), ReadOutcome::noField);
    EXPECT_EQ(target, "kept");
    EXPECT_TRUE(atEnd(slot));
    EXPECT_FALSE(writeText(slot, "x").ok);
    EXPECT_FALSE(flushSlot(slot).ok);
    EXPECT_FALSE(closeFile(slot).ok);
  }
  EXPECT_FALSE(fileExists(dir_.file("new.txt")));
  EXPECT_TRUE(openFile(path, OpenMode::read, 256).ok);
  EXPECT_TRUE(closeFile(256).ok);
}

TEST_F(TextFileTest, FileReadInOneSlotCannotBeOpenedForWritingInAnother) {
  std::string path = dir_.file("shared.txt");
  writeBytes(path, "one,two\r\n");
  ASSERT_TRUE(openFile(path, OpenMode::read, 1).ok);
  Text target;
  ASSERT_EQ(readOnce(1, target), ReadOutcome::field);

  Status opened = openFile(path, OpenMode::write, 2);
  EXPECT_FALSE(opened.ok);
  EXPECT_FALSE(opened.reason.empty());
  EXPECT_FALSE(writeText(2, "lost").ok);
  writeBytes(dir_.file("other.txt"), "other");
  EXPECT_FALSE(copyFile(dir_.file("other.txt"), path).ok);
  EXPECT_FALSE(deleteFile(path).ok);

  ASSERT_EQ(readOnce(1, target), ReadOutcome::field);
  EXPECT_EQ(target, "two");
  EXPECT_TRUE(atEnd(1));
  ASSERT_TRUE(closeFile(1).ok);
  EXPECT_EQ(readBytes(path), "one,two\r\n");
}

TEST_F(TextFileTest, ReadFailureLeavesTheTargetAndTellsWhy) {
  std::string path = dir_.file("w.txt");
  ASSERT_TRUE(openFile(path, OpenMode::write, 2).ok);
  ASSERT_TRUE(writeText(2, "data").ok);
  Text target = "kept";
  FieldRead account;
  Status read = readField(2, target, account);
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(account.outcome, ReadOutcome::noField);
  EXPECT_FALSE(read.reason.empty());
  EXPECT_EQ(read.call, platform::Call::read);
  EXPECT_EQ(read.path, path);
  EXPECT_EQ(target, "kept");
  ASSERT_TRUE(closeFile(2).ok);
  EXPECT_EQ(readBytes(path), "data");
}

TEST_F(TextFileTest, NewFileMustNotExist) {
  std::string path = dir_.file("tmp.txt");
  ASSERT_TRUE(openNewFile(path, 2).ok);
  EXPECT_TRUE(atEnd(2));
  ASSERT_TRUE(writeText(2, "temp\r\n").ok);
  ASSERT_TRUE(closeFile(2).ok);
  EXPECT_EQ(readBytes(path), "temp\r\n");

  Status again = openNewFile(path, 2);
  EXPECT_FALSE(again.ok);
  EXPECT_FALSE(again.reason.empty());
  EXPECT_FALSE(writeText(2, "x").ok);
  EXPECT_EQ(readBytes(path), "temp\r\n");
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

TEST_F(TextFileTest, MakesOneDirectory) {
  std::string made = dir_.file("Project2");
  ASSERT_TRUE(makeDirectory(made).ok);
  EXPECT_TRUE(std::filesystem::is_directory(made));
  writeBytes(made + "/inside.txt", "x");

  Status again = makeDirectory(made);
  EXPECT_FALSE(again.ok);
  EXPECT_FALSE(again.reason.empty());
  EXPECT_EQ(readBytes(made + "/inside.txt"), "x");
  EXPECT_FALSE(makeDirectory(dir_.file("no/parent")).ok);
  EXPECT_FALSE(fileExists(dir_.file("no")));
}

TEST_F(TextFileTest, DeletesOneFile) {
  std::string path = dir_.file("tmp.txt");
  writeBytes(path, "x");
  ASSERT_TRUE(deleteFile(path).ok);
  EXPECT_FALSE(fileExists(path));
  Status missing = deleteFile(path);
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.reason.empty());
}

// ---- The reading pass -----------------------------------------------------------------------

// The calls of one pass's `take`: the outcome and the target of each.
struct TakenRead {
  ReadOutcome outcome;
  std::string target;
  bool operator==(const TakenRead&) const = default;
};

void PrintTo(const TakenRead& taken, std::ostream* out) {
  *out << (taken.outcome == ReadOutcome::field ? "field " : "noField ")
       << testing::PrintToString(taken.target);
}

TEST_F(TextFileTest, PassEndsAtAReadThatGivesNoFieldBeforeTheSizeTakenAtTheOpen) {
  // A size that the file does not reach, as when it shrank after the open: atEnd never holds.
  platform::Platform table = platform::nativePlatform();
  table.openFile = [](const std::string& path, platform::FileMode mode, platform::FileHandle& file,
                      platform::FileInfo* info) {
    Status opened = platform::nativePlatform().openFile(path, mode, file, info);
    if (info != nullptr) info->size += 1 << 20;
    return opened;
  };
  testing_support::ScriptedConsole installed("", table);
  const std::string path = dir_.file("in.txt");
  writeBytes(path, "a,b\r\nc");

  // Far more calls than the file has fields end a pass that would never end by itself.
  constexpr std::size_t kBound = 50;
  std::vector<TakenRead> taken;
  Text target;
  FieldRead account;
  Status read = readEachField(path, 1, target, account, [&](const FieldRead& each) {
    taken.push_back({each.outcome, target});
    return taken.size() < kBound;
  });
  EXPECT_TRUE(read.ok) << platform::describe(read);
  EXPECT_THAT(taken, testing::ElementsAre(
                         TakenRead{ReadOutcome::field, "a"}, TakenRead{ReadOutcome::field, "b"},
                         TakenRead{ReadOutcome::field, "c"}, TakenRead{ReadOutcome::noField, "c"}));
  // The slot was closed: the file is free for a writer.
  EXPECT_TRUE(openFile(path, OpenMode::write, 2).ok);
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
      Status held = platform::failure(platform::Call::open, opened, "held by another program");
      held.heldElsewhere = true;
      return held;
    }
    if (c.thenMissing) return platform::failure(platform::Call::open, opened, "not found");
    return platform::nativePlatform().openFile(opened, mode, file, info);
  };
  table.sleepMilliseconds = [&](std::uint32_t milliseconds) { waits.push_back(milliseconds); };
  table.interruption = [&] { return c.interruptAt != 0 && waits.size() >= c.interruptAt ? 2 : 0; };
  platform::installPlatform(table);
  std::vector<std::string> fields;
  Text target;
  FieldRead account;
  Status read = readEachField(path, 1, target, account, [&](const FieldRead& each) {
    if (each.outcome == ReadOutcome::field) fields.push_back(target);
    return true;
  });
  platform::installPlatform(platform::nativePlatform());

  EXPECT_EQ(read.ok, c.opened) << platform::describe(read);
  EXPECT_EQ(read.heldElsewhere, !c.opened && !c.thenMissing);
  const std::vector<std::string> expected = {"a", "b"};
  EXPECT_EQ(fields, c.opened ? expected : std::vector<std::string>());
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

// ---- The end of the process -------------------------------------------------------------------

// Sets the environment variable `name` for this process and the children it starts; an empty
// value removes it.
void setEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  (void)_putenv_s(name, value.c_str());
#else
  if (value.empty()) {
    (void)unsetenv(name);
  } else {
    (void)setenv(name, value.c_str(), 1);
  }
#endif
}

TEST(TextFileExitDeathTest, ProcessThatEndsWhileSlotsHoldFilesEndsCleanly) {
  // The child runs the whole test in a new process of its own, as Windows can only do.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this body again; it works in the parent's directory, which it finds in the
  // environment, so that it leaves nothing behind.
  constexpr const char* kDirectoryVariable = "PROJDUP_EXIT_TEST_DIRECTORY";
  std::optional<ScopedTempDir> own;
  std::string directory;
  if (const char* inherited = std::getenv(kDirectoryVariable); inherited != nullptr) {
    directory = inherited;
  } else {
    own.emplace();
    directory = own->path();
    writeBytes(own->file("in.txt"), std::string(kBlock + 10, 'x') + ",y\r\n");
    setEnvironment(kDirectoryVariable, directory);
  }
  const std::string separator(1, platform::kPathSeparator);
  // A slot that has read, one with buffered writes, and one that holds a new file: the process
  // ends with each still holding its file, which only the system closes.
  EXPECT_EXIT(
      {
        Text target;
        FieldRead account;
        (void)openFile(directory + separator + "in.txt", OpenMode::read, 1);
        (void)readField(1, target, account);
        (void)openFile(directory + separator + "out.txt", OpenMode::write, 2);
        (void)writeText(2, "pending");
        (void)openNewFile(directory + separator + "new.txt", 3);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  setEnvironment(kDirectoryVariable, "");
}

}  // namespace
