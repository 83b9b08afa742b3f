// Warnings a compiler gives for code that is right, silenced around the few
// lines that draw them and for that compiler alone, each under the name of
// the compiler's own bug. Everywhere else every warning stays on.
//
//   FALSE_ALARM_GCC_STRING_RESTRICT_BEGIN
//   error = "\"" + name + "\" is not a drop file";
//   FALSE_ALARM_GCC_STRING_RESTRICT_END
#pragma once

#define TARVIK_FALSE_ALARM_PRAGMA(text) _Pragma(#text)

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12

// GCC bug 105329 (its operator+ form reported again as 105651): from GCC 12
// on, with optimisation, a short literal assigned to, or joined with, a
// std::string draws -Wrestrict for a copy of "9223372036854775810 or more
// bytes" inside basic_string::_M_replace. The copy it means is of the few
// bytes of the literal into a buffer of its own; no two regions overlap.
#define FALSE_ALARM_GCC_STRING_RESTRICT_BEGIN \
  TARVIK_FALSE_ALARM_PRAGMA(GCC diagnostic push) TARVIK_FALSE_ALARM_PRAGMA(GCC diagnostic ignored "-Wrestrict")
#define FALSE_ALARM_GCC_STRING_RESTRICT_END TARVIK_FALSE_ALARM_PRAGMA(GCC diagnostic pop)

// GCC's -Warray-bounds false alarms (meta-bug 56456) of GCC 12 on the
// small-string buffer: once a std::string temporary is inlined, GCC keeps a
// path on which its data is the 16-byte buffer inside the object, although
// the text is longer and lives on the heap, and takes a copy of the whole
// text for a read past the buffer (-Warray-bounds, and with that silenced
// the same read again as -Wstringop-overread).
#define FALSE_ALARM_GCC_STRING_BOUNDS_BEGIN                                   \
  TARVIK_FALSE_ALARM_PRAGMA(GCC diagnostic push)                              \
  TARVIK_FALSE_ALARM_PRAGMA(GCC diagnostic ignored "-Warray-bounds")          \
  TARVIK_FALSE_ALARM_PRAGMA(GCC diagnostic ignored "-Wstringop-overread")
#define FALSE_ALARM_GCC_STRING_BOUNDS_END TARVIK_FALSE_ALARM_PRAGMA(GCC diagnostic pop)

// GCC's -Wmaybe-uninitialized false alarms (meta-bug 24639) of GCC 12 on
// an array of aggregates initialised from braces: where the array is
// destroyed, a std::string member of one element is said to be maybe used
// uninitialised, although every element is made whole before the block
// goes on.
#define FALSE_ALARM_GCC_AGGREGATE_UNINITIALIZED_BEGIN \
  TARVIK_FALSE_ALARM_PRAGMA(GCC diagnostic push)      \
  TARVIK_FALSE_ALARM_PRAGMA(GCC diagnostic ignored "-Wmaybe-uninitialized")
#define FALSE_ALARM_GCC_AGGREGATE_UNINITIALIZED_END TARVIK_FALSE_ALARM_PRAGMA(GCC diagnostic pop)

#else

#define FALSE_ALARM_GCC_STRING_RESTRICT_BEGIN
#define FALSE_ALARM_GCC_STRING_RESTRICT_END
#define FALSE_ALARM_GCC_STRING_BOUNDS_BEGIN
#define FALSE_ALARM_GCC_STRING_BOUNDS_END
#define FALSE_ALARM_GCC_AGGREGATE_UNINITIALIZED_BEGIN
#define FALSE_ALARM_GCC_AGGREGATE_UNINITIALIZED_END

#endif
