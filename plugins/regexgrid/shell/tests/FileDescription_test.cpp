/*
 * Tests the reader of a description block and the queries the result answers. ReadDescription
 * feeds text to CParsedFile, which reads keyword lines until a line "end" or the end of the
 * stream. It fills variables, sign rules, number settings and compiled file-name and data
 * patterns, and it reports patterns that fail to compile in an error list. The later tests read a
 * block first and then call MatchFileName, ApplyScaleAndBias, GetVariableFormats or Clone on it,
 * so each of them relies on what the reader stored.
 */
#include <gtest/gtest.h>

#include "CParsedFile.h"
#include "NumberText.h"
#include "ShellTestSupport.h"

namespace {

// One "var" line and the fields it should give; the "var speed" case shows the defaults: no
// source, type 0, scale 1, bias 0, encoding 0 and no format.
struct VarCase {
  const char* line;
  const char* name;
  const char* source;
  int type;
  double scale;
  double bias;
  int encoding;
  const char* format;
};

TEST(FileDescriptionReader, VarLines) {
  // Words after the name are read in the order source, type, scale, bias, encoding, format, and
  // reading stops at the first one that does not convert, as the "x" case shows.
  const VarCase cases[] = {
      {"var depth none 0 0.01", "depth", "", 0, 0.01, 0.0, 0, ""},
      // Reading stops at the first word that does not convert.
      {"var depth none x 0.01", "depth", "", 0, 1.0, 0.0, 0, ""},
      {"var speed", "speed", "", 0, 1.0, 0.0, 0, ""},
      {"var b a 2 2 -1 3 %.2lf", "b", "a", 2, 2.0, -1.0, 3, "%.2lf"},
      // "%d" on 1.5 reads 1, and the scale then reads .5.
      {"var t time 1.5 7", "t", "time", 1, 0.5, 7.0, 0, ""},
      {"\tvar  lat\tnone 0 1 0 0 %.6lf  extra", "lat", "", 0, 1.0, 0.0, 0, "%.6lf"},
  };
  for (const auto& c : cases) {
    // "end" closes the block so that only the one line under test is read.
    auto d = ReadDescription(std::string(c.line) + "\nend\n");
    ASSERT_EQ(d->variables.size(), 1u) << c.line;
    const auto& entry = *d->variables.begin();
    EXPECT_EQ(entry.first, c.name) << c.line;
    EXPECT_EQ(entry.second.source, c.source) << c.line;
    EXPECT_EQ(entry.second.type, c.type) << c.line;
    EXPECT_DOUBLE_EQ(entry.second.scale, c.scale) << c.line;
    EXPECT_DOUBLE_EQ(entry.second.bias, c.bias) << c.line;
    EXPECT_EQ(entry.second.encoding, c.encoding) << c.line;
    EXPECT_EQ(entry.second.outputFormat, c.format) << c.line;
    EXPECT_TRUE(entry.second.functionName.empty());
  }
}

TEST(FileDescriptionReader, FirstDefinitionOfANameWins) {
  // x keeps scale 2, y keeps the aggvar definition, and the bare "var" and the commented line add
  // nothing, which leaves 2 names.
  auto d = ReadDescription(
      "var x none 0 2\nvar x none 0 3\naggvar y none int_ComputeTime time a\nvar y none 0 5\n"
      "var\n# var z none\nend\n");
  ASSERT_EQ(d->variables.size(), 2u);
  EXPECT_DOUBLE_EQ(d->variables["x"].scale, 2.0);
  EXPECT_EQ(d->variables["y"].functionName, "int_ComputeTime");
}

TEST(FileDescriptionReader, AggvarLines) {
  // Commas and tabs split words as blanks do, so "u,time" gives name u and source time; "aggvar
  // short none f" has too few words and adds no variable.
  auto d = ReadDescription(
      "aggvar t none int_ComputeMjdToDate time mjd\n"
      "aggvar u,time\tint_ComputeTime %.1lf d m y h mi s \n"
      "aggvar short none f\n"
      "end\n");
  ASSERT_EQ(d->variables.size(), 2u);
  const auto& t = d->variables["t"];
  EXPECT_EQ(t.source, "");
  EXPECT_EQ(t.functionName, "int_ComputeMjdToDate");
  EXPECT_EQ(t.outputFormat, "time");
  EXPECT_EQ(t.inputGroups, std::vector<std::string>{"mjd"});
  // An aggvar line reads no type, so the type keeps its default 0.
  EXPECT_EQ(t.type, 0);
  const auto& u = d->variables["u"];
  EXPECT_EQ(u.source, "time");
  // The line end after the last blank is an empty last group.
  EXPECT_EQ(u.inputGroups, (std::vector<std::string>{"d", "m", "y", "h", "mi", "s", ""}));
}

TEST(FileDescriptionReader, NegateLines) {
  // Only the first rule for the key "ns" is kept, and "negate ew lon" has no text word, so it adds
  // no rule.
  auto d = ReadDescription("negate ns lat S extra\nnegate ns lon W\nnegate ew lon\nend\n");
  ASSERT_EQ(d->signRules.size(), 1u);
  EXPECT_EQ(d->signRules["ns"].variable, "lat");
  EXPECT_EQ(d->signRules["ns"].text, "S");
}

TEST(FileDescriptionReader, NumberKeywordsAndSwitches) {
  // "skiplines 3x" reads its leading 3, "maxread bad" and the differently cased "MaxRead 9" leave
  // 4, and the "maxread 8" after "end" is never read.
  auto d = ReadDescription(
      "maxread 4\nskiplines 3x\ntotal_lines 5\ncommentchar ;\naligntime 2\nchunkprocessing 7\n"
      "ppstimetranform\nmaxread bad\nMaxRead 9\nunknown 1\nend\nmaxread 8\n");
  EXPECT_EQ(d->maxRead, 4);
  EXPECT_EQ(d->skipLines, 3);
  EXPECT_EQ(d->totalLines, 5);
  EXPECT_EQ(d->commentChar, ";");
  EXPECT_EQ(d->alignTime, 2);
  EXPECT_EQ(d->chunkProcessing, 7);
  EXPECT_EQ(d->ppsTransform, 1);
}

TEST(FileDescriptionReader, StopsAfterEndAndLeavesTheStreamThere) {
  FilePtr f = TextStream("var a\nend\nnext line\n");
  std::vector<std::string> errors{"stale"};
  // The constructor clears the error list it is given before reading.
  CParsedFile d(f.get(), errors);
  EXPECT_TRUE(errors.empty());
  std::string rest;
  ASSERT_TRUE(ReadLine(f.get(), rest));
  EXPECT_EQ(rest, "next line");
}

TEST(FileDescriptionReader, RegexpBlockJoinsLinesAndSetsTheChecksumFlag) {
  // The lines between "regexp" and "regexpend" are joined with no separator; a trailing "\r",
  // comment lines and empty lines are dropped, leading blanks are kept, and text after "regexp" is
  // ignored.
  auto d = ReadDescription(
      "regexp ignored text\n"
      "  (?<stringforchecksum>\\$GP (?<a>\\d+)\r\n"
      "# a comment line\n"
      "\n"
      "  ,(?<b>\\d+) )\\*(?<checksum>[0-9A-F]{2})\n"
      "regexpend\n"
      "end\n");
  ASSERT_EQ(d->dataPatterns.size(), 1u);
  EXPECT_EQ(d->dataPatternTexts[0],
            "  (?<stringforchecksum>\\$GP (?<a>\\d+)  ,(?<b>\\d+) )\\*(?<checksum>[0-9A-F]{2})");
  // A group named stringforchecksum in the pattern sets checksumRequired.
  EXPECT_EQ(d->checksumRequired, 1);
  // The text "$GP12" matches "\\$GP (?<a>", so blanks in the pattern are not matched literally.
  EXPECT_TRUE(d->dataPatterns[0]->Match("$GP12,34*5A", 11));
}

TEST(FileDescriptionReader, HashAfterPatternTextSwallowsTheRestOfTheJoinedPattern) {
  // Since the lines are joined without a line break, the comment begun by "#" runs to the end and
  // removes group b.
  auto d = ReadDescription("regexp\n(?<a>\\d+) # digits\n,(?<b>\\d+)\nregexpend\nend\n");
  ASSERT_EQ(d->dataPatterns.size(), 1u);
  ASSERT_EQ(d->dataPatterns[0]->NamedGroups().size(), 1u);
  EXPECT_EQ(d->dataPatterns[0]->NamedGroups()[0].name, "a");
}

TEST(FileDescriptionReader, PatternsThatDoNotCompileAreReportedAndLeftOut) {
  std::vector<std::string> errors;
  // Each reported offset equals the pattern's length: "  (unclosed" keeps its two leading blanks
  // and is 11 characters long, and "(?<a>x" is 6.
  auto d = ReadDescription("filepattern  (unclosed\nregexp\n(?<a>x\nregexpend\nend\n", &errors);
  EXPECT_TRUE(d->filePatterns.empty());
  EXPECT_TRUE(d->dataPatterns.empty());
  // The compiled patterns and their texts stay in step, even when a pattern is left out.
  EXPECT_EQ(d->dataPatterns.size(), d->dataPatternTexts.size());
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Error parsing file name regexp:   (unclosed (missing closing parenthesis at offset 11)",
                        "Error parsing data regexp: (?<a>x (missing closing parenthesis at offset 6)"}));
}

TEST(FileDescriptionReader, LongKeywordLinesAreReadInPieces) {
  // A "var" line of 2045 characters ends the first piece; the rest of the line is a line of its
  // own whose first word ("var") starts a second variable.
  std::string filler(2045 - 6, ' ');
  std::string line = "var a " + filler + "var b none\n";
  auto d = ReadDescription(line + "end\n");
  // Both "var a" and the "var b" from the second piece are kept.
  EXPECT_EQ(d->variables.size(), 2u);
  EXPECT_EQ(d->variables.count("b"), 1u);
}

TEST(FileDescriptionReader, EndOfFileEndsTheBlock) {
  // The last line is read even though it has no line break and no "end" follows.
  auto d = ReadDescription("var a none\nmaxread 2");
  EXPECT_EQ(d->variables.size(), 1u);
  EXPECT_EQ(d->maxRead, 2);
}

struct NameCase {
  const char* name;
  int matches;
};

TEST(FileDescription, FileNamePatternsMatchTheBaseNameCaselessly) {
  // The pattern is tried on the part after the last slash or backslash, ignoring case, so
  // "C:\\L102_mag.txt\\other.txt" is tried as "other.txt" and fails.
  auto d = ReadDescription("filepattern ^(?<linename>L\\d+)_mag\\.txt$\nend\n");
  const NameCase cases[] = {
      {"C:\\survey\\L102_mag.txt", 1},
      {"c:\\SURVEY\\l102_MAG.TXT", 1},
      {"/data/survey/L7_mag.txt", 1},
      {"L102_mag.txt", 1},
      {"C:\\L102_mag.txt\\other.txt", 0},
      {"XL102_mag.txt", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(d->MatchFileName(c.name), c.matches) << c.name;
  // A description with no file pattern accepts any name.
  auto any = ReadDescription("var a\nend\n");
  EXPECT_EQ(any->MatchFileName("whatever.bin"), 1);
}

TEST(FileDescription, ScaleAndBiasMultiplyTheScaleAndAddTheBias) {
  // Scale 0.5 times 2 gives 1.0, and bias 3 plus 1 gives 4; the entry "other" has no variable and
  // adds none.
  auto d = ReadDescription("var depth none 0 0.5 3\nend\n");
  ScaleBiasMap map;
  map["depth"].scale = 2.0;
  map["depth"].bias = 1.0;
  map["other"].scale = 9.0;
  d->ApplyScaleAndBias(map);
  EXPECT_DOUBLE_EQ(d->variables["depth"].scale, 1.0);
  EXPECT_DOUBLE_EQ(d->variables["depth"].bias, 4.0);
  EXPECT_EQ(d->variables.count("other"), 0u);
}

TEST(FileDescription, VariableFormatsIncludeEmptyOnes) {
  auto d = ReadDescription("var a none 0 1 0 0 %.2lf\nvar b\nend\n");
  // The map is cleared before it is filled, and a variable without a format is listed with an
  // empty one.
  std::map<std::string, std::string> formats{{"stale", "x"}};
  d->GetVariableFormats(formats);
  EXPECT_EQ(formats, (std::map<std::string, std::string>{{"a", "%.2lf"}, {"b", ""}}));
}

TEST(FileDescription, CloneRecompilesAndCopiesSettingsButNotReadingState) {
  // Clone compiles the patterns again and copies the settings and time biases, but fileName and
  // completed start over.
  auto d = ReadDescription(
      "filepattern ^gps\nregexp\n(?<a>\\d+)\nregexpend\nvar a none 0 2\nnegate s a S\n"
      "maxread 3\nchunkprocessing 5\naligntime 1\nend\n");
  d->SetTimeBias({{"a", 2.0}}, 1.5);
  d->appendTime = 0.25;
  d->noChecksum = 1;
  d->fileName = "x";
  d->completed = 1;
  auto c = d->Clone();
  EXPECT_EQ(c->filePatterns.size(), 1u);
  EXPECT_EQ(c->dataPatterns.size(), 1u);
  EXPECT_NE(c->dataPatterns[0].get(), d->dataPatterns[0].get());
  EXPECT_DOUBLE_EQ(c->variables["a"].scale, 2.0);
  EXPECT_EQ(c->signRules.size(), 1u);
  EXPECT_EQ(c->maxRead, 3);
  EXPECT_EQ(c->chunkProcessing, 5);
  EXPECT_EQ(c->alignTime, 1);
  EXPECT_DOUBLE_EQ(c->defaultTimeBias, 1.5);
  EXPECT_DOUBLE_EQ(c->timeBiases["a"], 2.0);
  EXPECT_DOUBLE_EQ(c->appendTime, 0.25);
  EXPECT_EQ(c->noChecksum, 1);
  EXPECT_TRUE(c->fileName.empty());
  EXPECT_EQ(c->completed, 0);
}

}  // namespace
