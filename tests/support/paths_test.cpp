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
  EXPECT_EQ(join_path("c:\\pcb", "pcboard.sys").view(), "C:\\PCB\\PCBOARD.SYS");
  EXPECT_EQ(join_path("C:\\PCB\\", "PCBOARD.DAT").view(), "C:\\PCB\\PCBOARD.DAT");
  EXPECT_EQ(join_path("C:", "X").view(), "C:\\X");
  EXPECT_EQ(join_path("", "x").view(), "\\X");
  EXPECT_EQ(join_path("/srv/bbs", "$door.bat").view(), "/SRV/BBS\\$DOOR.BAT");
  std::string long_dir(45, 'd');
  EXPECT_EQ(join_path(long_dir, "NAME.TXT").view(), std::string(45, 'D') + "\\NAME");
}

TEST(Paths, CutPathKeepsTheFirstFiftyCharactersAsTheyAre) {
  EXPECT_EQ(cut_path("c:\\pcb\\quillet.cfg"), "c:\\pcb\\quillet.cfg");
  EXPECT_EQ(cut_path(std::string(50, 'p')), std::string(50, 'p'));
  EXPECT_EQ(cut_path(std::string(49, 'p') + "xy"), std::string(49, 'p') + "x");
  EXPECT_EQ(cut_path("abcdef", 3), "abc");
  EXPECT_EQ(cut_path(""), "");
}

TEST(Paths, Concat3Upper) {
  EXPECT_EQ(concat3_upper("c:\\pcb\\", "$door", ".res").view(), "C:\\PCB\\$DOOR.RES");
  EXPECT_EQ(concat3_upper(std::string(30, 'a'), std::string(30, 'b'), "c").view(),
            std::string(30, 'A') + std::string(20, 'B'));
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
  for (const auto& c : cases) EXPECT_EQ(path_dir(c.path).view(), c.expected) << c.path;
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
  for (const auto& c : cases) EXPECT_EQ(path_stem(c.path).view(), c.expected) << c.path;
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
  for (const auto& c : cases) EXPECT_EQ(path_base_name(c.path).view(), c.expected) << c.path;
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
