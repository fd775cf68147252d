// The task-file reference (docs/taskfiles.md) names every word the interpreter reads as a keyword,
// a keyword value or a group of fixed meaning, so that the two cannot drift apart.
//
// The words are taken from the sources of the shell and the store, where the readers compare them
// in one style: `keyword == "line"`, `word != "start"`, `store.outputMode == "true"`,
// `captures.Slot("year")`, `names.Find("linename")`, `line.find("regexpend")`. A word counts as named when the page holds it as code: `word`
// or the start of a code span, `word ...`.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> InterpreterWords() {
  const std::regex compared(R"re([\w\]]\s*[!=]=\s*"([^"]+)")re");
  const std::regex named(R"re(\b(?:Slot|Find|find)\s*\(?\s*"([^"]+)")re");
  std::set<std::string> words;
  for (const char* module : {"shell", "store"}) {
    const std::string folder = std::string(SUITE_SOURCE_DIR) + "/plugins/regexgrid/" + module;
    DIR* dir = opendir(folder.c_str());
    if (!dir) continue;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".cpp") != 0) continue;
      const std::string text = ReadText(folder + "/" + name);
      for (const std::regex* pattern : {&compared, &named})
        for (std::sregex_iterator it(text.begin(), text.end(), *pattern), end; it != end; ++it)
          words.insert((*it)[1]);
    }
    closedir(dir);
  }
  return words;
}

TEST(TaskFileReference, NamesEveryWordTheInterpreterReads) {
  const std::set<std::string> words = InterpreterWords();
  // The scan must see the readers at all: these stand in the header, body, description and
  // output readers.
  for (const char* known : {"format", "start", "regexp", "endcallbacks", "year", "true"})
    ASSERT_TRUE(words.count(known)) << "the source scan no longer finds \"" << known << "\"";

  const std::string page = ReadText(std::string(SUITE_SOURCE_DIR) + "/docs/taskfiles.md");
  ASSERT_FALSE(page.empty());
  for (const std::string& word : words) {
    const bool named = page.find("`" + word + "`") != std::string::npos ||
                       page.find("`" + word + " ") != std::string::npos;
    EXPECT_TRUE(named) << "docs/taskfiles.md does not name \"" << word << "\"";
  }
}

}  // namespace
