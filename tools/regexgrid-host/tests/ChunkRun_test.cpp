// End to end through the host: chunk processing writes the table the ordinary conversion writes,
// byte for byte, for several chunk durations, files that start and end inside chunks, a
// time-aligned file, a sparse variable and the output modes.
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NumberText.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Clock(double t) {
  const int h = static_cast<int>(t / 3600);
  const int m = static_cast<int>((t - h * 3600) / 60);
  return FormatText("%02d:%02d:%06.3f", h, m, t - h * 3600 - m * 60);
}

// A navigation log at 1 Hz with a gap and five survey lines, a magnetometer at 2.5 Hz that starts
// and ends inside the navigation, a time-aligned depth log stamped in whole seconds with four
// readings each, and a temperature every 37 s.
fs::path MakeInputs() {
  const fs::path folder = fs::path(SUITE_BINARY_DIR) / "test-files" / "regexgrid_chunk_run";
  fs::create_directories(folder);
  std::string nav, mag, depth, temp;
  for (int k = 0; k <= 250; ++k) {
    const double t = 1000 + k;
    if (t > 1200 && t < 1205) continue;
    nav += FormatText("N %s X %.3f Y %.3f H %.1f LINE %c\n", Clock(t).c_str(), 100 + 0.5 * k,
                      200 + std::sin(t / 50) * 30, std::fmod(t * 7, 360.0) - 180, "ABCDE"[k / 60]);
  }
  for (int k = 0; 1003.3 + 0.4 * k < 1240; ++k) {
    const double t = 1003.3 + 0.4 * k;
    mag += FormatText("M %s F %.2f C %d\n", Clock(t).c_str(), 48000 + 20 * std::sin(t / 13), k % 7);
  }
  for (int s = 1010; s <= 1230; ++s)
    for (int r = 0; r < 4; ++r) depth += FormatText("A %s D %.3f\n", Clock(s).c_str(), 10 + std::cos((s * 4 + r) / 9.0));
  for (double t = 1001; t < 1245; t += 37) temp += FormatText("T %s V %.2f\n", Clock(t).c_str(), 15 + t / 1000);
  std::ofstream(folder / "nav_L1.txt", std::ios::binary) << nav;
  std::ofstream(folder / "mag_L1.txt", std::ios::binary) << mag;
  std::ofstream(folder / "alg_L1.txt", std::ios::binary) << depth;
  std::ofstream(folder / "tmp_L1.txt", std::ios::binary) << temp;
  return folder;
}

// chunked: the letters of the descriptions read in chunks (n, m, a, t).
std::string Task(const std::string& header, const std::string& chunked, const std::string& duration) {
  auto chunk = [&](char c) { return chunked.find(c) != std::string::npos ? std::string("chunkprocessing 1\n") : ""; };
  return "#TASKFILE chunks\nformat %.4lf\n" + header + "chunkduration " + duration + "\nend\n" +
         "start\nfilepattern ^nav_\n" + chunk('n') +
         "regexp\nN\\s(?<hh>\\d+):(?<mm>\\d+):(?<sec>[\\d.]+)\\sX\\s(?<X>[-\\d.]+)\\sY\\s(?<Y>[-\\d.]+)"
         "\\sH\\s(?<H>[-\\d.]+)\\sLINE\\s(?<L>\\w+)\nregexpend\nvar X none\nvar Y none\nvar H none 3\nvar L none 2\nend\n"
         "start\nfilepattern ^mag_\n" + chunk('m') +
         "regexp\nM\\s(?<hh>\\d+):(?<mm>\\d+):(?<sec>[\\d.]+)\\sF\\s(?<F>[-\\d.]+)\\sC\\s(?<C>\\d+)\nregexpend\n"
         "var F none\nvar C none 1\nend\n"
         "start\nfilepattern ^alg_\naligntime 1\n" + chunk('a') +
         "regexp\nA\\s(?<hh>\\d+):(?<mm>\\d+):(?<sec>[\\d.]+)\\sD\\s(?<D>[-\\d.]+)\nregexpend\nvar D none\nend\n"
         "start\nfilepattern ^tmp_\n" + chunk('t') +
         "regexp\nT\\s(?<hh>\\d+):(?<mm>\\d+):(?<sec>[\\d.]+)\\sV\\s(?<V>[-\\d.]+)\nregexpend\nvar V none\nend\n";
}

std::string Convert(const fs::path& folder, const std::string& task, const std::string& output) {
  std::ofstream(folder / "run.task", std::ios::binary) << task;
  const fs::path out = folder / output;
  fs::remove(out);
  std::string command = std::string("'") + REGEXGRID_HOST_PROGRAM + "' -l '" + REGEXGRID_LIBRARY + "' -o '" +
                        out.string() + "' '" + (folder / "run.task").string() + "'";
  for (const char* f : {"nav_L1.txt", "mag_L1.txt", "alg_L1.txt", "tmp_L1.txt"})
    command += " '" + (folder / f).string() + "'";
  command += " >/dev/null 2>&1";
  EXPECT_EQ(0, WEXITSTATUS(std::system(command.c_str()))) << task;
  return Read(out);
}

TEST(ChunkRun, ChunksWriteTheTableOfTheOrdinaryConversion) {
  const fs::path folder = MakeInputs();
  struct Mode {
    const char* header;
    const char* output;
  };
  const Mode modes[] = {
      {"", "t.dat"},
      {"line L\nmainvar F\nshow_interval true\n", "t.xyz"},
      {"line L\noutput true\nroundoff 10\n", "t.dat"},
      {"line L\nsimplelinetrim\noutput true\nshow_interval true\n", "t.xyz"},
      {"evaluateondump\nformula channel s = F + D\n", "t.dat"},
      {"formula channel s = F + D\nformula channel q = X * 2\ncontinuous X\nline L\n", "t.dat"},
      {"interpolate false\nshow_interval true\nbasedate 1980/02/29 00:00:00\noutput_time_shift 0:01:30\n", "t.dat"},
  };
  for (const Mode& mode : modes) {
    const std::string whole = Convert(folder, Task(mode.header, "", "100"), mode.output);
    ASSERT_GT(std::count(whole.begin(), whole.end(), '\n'), 200) << mode.header;
    // Every other mode with all files chunked, the others with ordinary navigation and sparse files.
    const char* chunked = (&mode - modes) % 2 == 0 ? "nmat" : "ma";
    {
      for (const char* duration : {"2", "40"}) {
        EXPECT_EQ(Convert(folder, Task(mode.header, chunked, duration), mode.output), whole)
            << mode.header << " chunked " << chunked << " duration " << duration;
      }
    }
  }
}

}  // namespace
