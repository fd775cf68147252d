// The "mapfilters" block of a task-file header: its calls, comments and closing line.
#include "MapFiltersBlock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CMapFilterRegistry.h"
#include "NumberText.h"

namespace {

using Calls = std::vector<std::vector<std::string>>;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The file is rewound so that reading starts at the first line of the text.
File TextFile(const std::string& text) {
  File f(std::tmpfile());
  std::fputs(text.c_str(), f.get());
  std::rewind(f.get());
  return f;
}

TEST(MapFiltersBlock, ReadsTheBlockUpToItsClosingLine) {
  // Comment lines, empty lines and lines of only separators add no call, commas and tabs split
  // words, and the line starting "endmapfilters" ends the block whatever follows it.
  File f = TextFile(
      "ReplaceTimes fixtime depth\n"
      "# RemoveDataVars depth\n"
      "   #ReplaceTimes x\n"
      "\n"
      ",,\t\r\n"
      "  RemoveDataVars,checksum satellites\r\n"
      "Despike mag\n"
      "endmapfilters and the rest\n"
      "RemoveDataVars after\n");
  CMapFilterRegistry registry;
  // Calls added before the block stay first, and the block appends its own.
  registry.AddMapFilterLine(" AlignPPS t p m\n");
  EXPECT_EQ(ReadMapFiltersBlock(registry, f.get()), 0);
  EXPECT_EQ(registry.calls, (Calls{{"AlignPPS", "t", "p", "m"},
                                   {"ReplaceTimes", "fixtime", "depth"},
                                   {"RemoveDataVars", "checksum", "satellites"}}));
  std::string next;
  ASSERT_TRUE(ReadLine(f.get(), next));
  EXPECT_EQ(next, "RemoveDataVars after");
}

TEST(MapFiltersBlock, ABlockWithoutClosingLineFails) {
  // Without a line starting "endmapfilters" the block fails; "endmapfilter" lacks its final s.
  for (const char* text : {"", "RemoveDataVars a\n", "RemoveDataVars a\nendmapfilter\n"}) {
    File f = TextFile(text);
    CMapFilterRegistry registry;
    EXPECT_EQ(ReadMapFiltersBlock(registry, f.get()), -1) << text;
  }
}

}  // namespace
