#include <gtest/gtest.h>

#include <string>

#include "support/strings.h"

namespace support {
namespace {

struct path_case {
  std::string path;
  std::string expected;
};

TEST(Paths, JoinPathInsertsOneBackslashAndUpperCases) {
  EXPECT_EQ(join_path("c:\\pcb", "pcboard.sys"), "C:\\PCB\\PCBOARD.SYS");
  EXPECT_EQ(join_path("C:\\PCB\\", "PCBOARD.DAT"), "C:\\PCB\\PCBOARD.DAT");
  EXPECT_EQ(join_path("C:", "X"), "C:\\X");
  EXPECT_EQ(join_path("", "x"), "\\X");
  EXPECT_EQ(join_path("/srv/bbs", "$door.bat"), "/SRV/BBS\\$DOOR.BAT");
}

// A host path of any length stays whole, where a DOS door cut it at 50: a
// board deep in a host's directories works, and no directory is compared
// or opened cut short.
TEST(Paths, PathsFromOutsideAreKeptWhole) {
  const std::string dir = "/srv/" + std::string(200, 'd');
  const std::string upper_dir = "/SRV/" + std::string(200, 'D');
  EXPECT_EQ(join_path(std::string(45, 'd'), "NAME.TXT"), std::string(45, 'D') + "\\NAME.TXT");
  EXPECT_EQ(join_path(dir, "pcboard.sys"), upper_dir + "\\PCBOARD.SYS");
  EXPECT_EQ(concat3_upper(std::string(30, 'a'), std::string(30, 'b'), "c"),
            std::string(30, 'A') + std::string(30, 'B') + "C");
  EXPECT_EQ(path_dir(dir + "/NODE1.TXT"), dir);
  EXPECT_EQ(path_base_name("C:\\" + std::string(200, 'D') + "\\X.ZIP"), "X.ZIP");
  EXPECT_EQ(path_stem(dir + "/quillet.exe"), "quillet");
}

TEST(Paths, Concat3Upper) {
  EXPECT_EQ(concat3_upper("c:\\pcb\\", "$door", ".res"), "C:\\PCB\\$DOOR.RES");
}

TEST(Paths, PathDirIsTheDirectoryWithoutItsLastBackslash) {
  const path_case cases[] = {
      {"C:\\PCB\\NODE1.TXT", "C:\\PCB"},
      {"C:\\X.TXT", "C:"},
      {"C:X.TXT", "C:"},
      {"\\X.TXT", ""},
      {"NODE1.TXT", ""},
      {"PCB\\MAIN\\NODE1.TXT", "PCB\\MAIN"},
      {"/srv/bbs/node1.txt", "/srv/bbs"},  // slashes separate on this host too
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(path_dir(c.path), c.expected) << c.path;
}

TEST(Paths, PathStemIsTheNameWithoutDirectoryOrExtension) {
  const path_case cases[] = {
      {"C:\\DOORS\\QUILLET.EXE", "QUILLET"},
      {"QUILLET", "QUILLET"},
      {"C:LONGERNAME.EXE", "LONGERNA"},  // 8 characters kept
      {"build/quillet", "quillet"},
      {"/usr/local/bin/quillet.x.y", "quillet"},
      {"C:\\DIR.EXT\\", ""},
      {".profile", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(path_stem(c.path), c.expected) << c.path;
}

TEST(Paths, PathBaseNameStripsOnlyPathsThatLookAbsolute) {
  const path_case cases[] = {
      {"C:\\PCB\\NODE1.TXT", "NODE1.TXT"},
      {"\\PCB\\NODE1.TXT", "NODE1.TXT"},
      {"/PCB/NODE1.TXT", "NODE1.TXT"},           // slashes turned into backslashes first
      {"C:/FILES/UPLOAD.ZIP ", "UPLOAD.ZIP "},   // a word keeps its blank
      {"a:x", "x"},                              // any first character from 41h up
      {"PCB\\NODE1.TXT", "PCB\\NODE1.TXT"},      // relative: unchanged
      {"PCB/NODE1.TXT", "PCB/NODE1.TXT"},        // unchanged, slashes and all
      {"..\\X", "..\\X"},                        // '.' is below 41h
      {"1:\\X", "1:\\X"},
      {"AB", "AB"},
      {"A:", ""},
      {"", ""},
      {"C:\\LONGFILENAME.TEXT", "LONGFILENAME.TEXT"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_base_name(c.path), c.expected) << c.path;
}

TEST(WildMatch, Patterns) {
  struct match_case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const match_case cases[] = {
      {"*.TXT", "readme.txt", true},  // the name is upper-cased
      {"*.txt", "readme.txt", false},  // the pattern is not
      {"*.TXT", "README.DOC", false},
      {"REPORT.?", "REPORT.A", true},
      {"REPORT.?", "REPORT.", false},  // "?" does not match the end
      {"REPORT.?", "REPORT.AB", false},
      {"*.*", "README", true},
      {"*.*", "", true},
      {"*.", "README", true},
      {"*.", "README.TXT", false},
      {"*.", "README.", false},
      {"*.", "ABCDEFGHI.X", true},  // the first dot at position 10
      {"*.", "ABCDEFGH.X", false},
      {"A*", "AB", true},
      {"A*", "A.TXT", true},
      {"A*", "A", false},  // a final "*" needs a character
      {"A*.TXT", "A.TXT", true},
      {"A*.TXT", "ABC.TXT", true},
      {"A*.TXT", "B.TXT", false},
      {"*X", "AX", true},
      {"*X", "AXB", false},
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
      {"ABC", "abc", true},
      {"ABC", "ABCD", false},
      {"ABC", "AB", false},
      {"ABC", "ABC ", true},  // an end blank is not doubled
      {"", "ABC", false},     // an empty pattern matches no name
      {"*", "X", true},
      {"*.ZIP", "FILENAME.ZIP.OLD", true},  // the name is cut to 12 characters: FILENAME.ZIP
      {"*.ZIP", "FILENAME.ZIPX", true},
      {"*.ZI", "FILENAME.ZIP", false},
      {"??????????????", "X", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wild_match(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

}  // namespace
}  // namespace support
