/*
 * Tests ScanTaskFiles, which looks for a "taskfiles" folder beside a library path and fills an
 * InterfaceTable with the name, path and filter of each qualifying file. Files are listed in name
 * order, and a built-in entry with no path comes last. The return value is -1 when there is no
 * folder and 0 when there is one, even an empty one. Find looks up an entry by its exact name.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "InterfaceTable.h"
#include "ShellTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Removing the folder first means a scan sees only the files this test writes.
std::string FreshFolder(const std::string& name) {
  fs::path folder = fs::path(TestFolder()) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder.string();
}

// Binary mode keeps the "\r\n" endings exactly as written.
void Write(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

TEST(ScanTaskFiles, WithoutAFolderOnlyTheBuiltInEntry) {
  std::string lib = FreshFolder("scan_none") + "/libregexgrid.so";
  InterfaceTable table;
  EXPECT_EQ(ScanTaskFiles(lib, table), -1);
  // Calling the scan twice still leaves a single built-in entry.
  EXPECT_EQ(ScanTaskFiles(lib, table), -1);
  ASSERT_EQ(table.Size(), 1u);
  EXPECT_EQ(table.names[0], "Universal REGEXP converison to SURFER DAT");
  EXPECT_EQ(table.paths[0], "");
  EXPECT_EQ(table.filters[0], "All files (*.*)|*.*");
}

TEST(ScanTaskFiles, AnEmptyFolderIsListed) {
  std::string folder = FreshFolder("scan_empty");
  fs::create_directories(folder + "/taskfiles");
  InterfaceTable table;
  EXPECT_EQ(ScanTaskFiles(folder + "/libregexgrid.so", table), 0);
  EXPECT_EQ(table.Size(), 1u);
}

TEST(ScanTaskFiles, QualifyingFilesInNameOrder) {
  std::string folder = FreshFolder("scan_mixed");
  std::string tasks = folder + "/taskfiles/";
  fs::create_directories(tasks);
  // "\r" is dropped from the name, and the filter keeps everything after "#FILTER", including the
  // leading blank.
  Write(tasks + "b.task", "#TASKFILE Magnetometer\r\n#FILTER Mag logs|*.txt\r\nend\n");
  Write(tasks + "a.task", "#TASKFILE GPS\nline x\n");
  // A name qualifies when it contains ".task" in that case and its first line starts with
  // "#TASKFILE"; e.txt, f.task, i.TASK and the folder j.task are left out.
  Write(tasks + "c.task.bak", "#TASKFILE Old copy\n");
  Write(tasks + "d.tasks", "#TASKFILE Plural\n#FILTERx\n");
  Write(tasks + "e.txt", "#TASKFILE Not listed: no .task in the name\n");
  Write(tasks + "f.task", "# TASKFILE another comment\n");
  Write(tasks + "g.task", "#TASKFILE\n");
  Write(tasks + "h.task", "#TASKFILE Only line\n");
  Write(tasks + "i.TASK", "#TASKFILE Wrong case\n");
  fs::create_directories(tasks + "j.task");  // a folder is not a task file
  InterfaceTable table;
  EXPECT_EQ(ScanTaskFiles(folder + "/libregexgrid.so", table), 0);
  EXPECT_EQ(table.names, (std::vector<std::string>{"GPS", "Magnetometer", "Old copy", "Plural", "",
                                                   "Only line", "Universal REGEXP converison to SURFER DAT"}));
  EXPECT_EQ(table.filters, (std::vector<std::string>{"All files (*.*)|*.*", " Mag logs|*.txt", "All files (*.*)|*.*",
                                                     "x", "All files (*.*)|*.*", "All files (*.*)|*.*",
                                                     "All files (*.*)|*.*"}));
  EXPECT_EQ(table.paths[0], tasks + "a.task");
  EXPECT_EQ(table.Find("Magnetometer"), 1);
  // Find matches the exact name only, with case, and returns -1 when nothing matches.
  EXPECT_EQ(table.Find("magnetometer"), -1);
  EXPECT_EQ(table.Find("Magnet"), -1);
}

TEST(ScanTaskFiles, WindowsStyleLibraryPath) {
  std::string folder = FreshFolder("scan_backslash");
  fs::create_directories(folder + "/taskfiles");
  Write(folder + "/taskfiles/x.task", "#TASKFILE X\n");
  InterfaceTable table;
  // The folder is found from a library path separated by a backslash as well.
  EXPECT_EQ(ScanTaskFiles(folder + "\\regexgrid.dll", table), 0);
  EXPECT_EQ(table.Size(), 2u);
}

}  // namespace
