// The engine's exception: message building and the two tables.
#include "engine/errors/etbl_exception.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/errors/error_tables.h"

// Checks how a native error number becomes an error code and a text. The number is mapped to an
// ErrorCode, which indexes the message table; the finished message has the placeholders filled,
// the component in front and the native number behind. The first test holds the two tables against
// each other, the second follows whole messages through both constructors, and the third compares
// the raw table texts reached through ErrorCodeOf, without building an exception.
TEST(ErrorTables, SizesAndShape) {
  EXPECT_EQ(NativeErrorMappings().size(), 344u);
  // An ASSERT, since the loop below indexes the table up to 192 and must not run on a shorter one.
  ASSERT_EQ(ErrorMessages().size(), 193u);
  // Unused error codes hold empty texts and no native code maps to them.
  std::set<int> mapped;
  for (const auto& row : NativeErrorMappings()) mapped.insert(row.ErrorCode);
  for (int code = 0; code < 193; ++code) {
    // Three gaps, both ends included: 46 to 70, 115 to 150, and 189 to the last code, 192. Filling
    // a gap or opening a new one means changing these bounds together with the tables.
    bool unused = (code >= 46 && code <= 70) || (code >= 115 && code <= 150) || code >= 189;
    EXPECT_EQ(std::string(ErrorMessages()[code]).empty(), unused) << code;
    // Works in both directions: a code in a gap may have no native number, and a code outside the
    // gaps needs at least one, so a text that no native number reaches fails here.
    EXPECT_EQ(mapped.count(code) == 0, unused) << code;
  }
}

TEST(ETblException, Message) {
  struct Case {
    int native;
    std::string component;
    TFormatArgs args;
    // Chooses the constructor, because an empty args list could not tell a call without arguments
    // from one with an empty list.
    bool withArgs;
    std::string message;
    int errorCode;
  };
  // The native number is padded with zeros to five characters, sign included: 44 gives 00044, -1
  // gives 000-1, and 123456 keeps its six digits. Numbers with no mapping, such as 9999, fall back
  // to code 0, while 1094 gives code -1 and an empty text, leaving only the suffix.
  const Case cases[] = {
      {1041, "", {"x", int64_t{1}, int64_t{5}}, true,
       "Boolean expression expected, but 'x' found at line 1, column 5 - Native error: 01041", 81},
      {1041, "Query1", {"x", int64_t{1}, int64_t{5}}, true,
       "Query1: Boolean expression expected, but 'x' found at line 1, column 5 - Native error: 01041", 81},
      {9999, "", {}, false, "Unknown error - Native error: 09999", 0},
      {1077, "", {}, false, "RudeVivor Engine is not initialized - Native error: 01077", 98},
      {44, "", {"1x", int64_t{2}, int64_t{3}}, true, "Invalid numeric symbol '1x' at line 2, column 3 - Native error: 00044", 29},
      {1094, "", {}, false, " - Native error: 01094", -1},
      {-1, "", {}, false, "Unknown error - Native error: 000-1", 0},
      {123456, "", {}, false, "Unknown error - Native error: 123456", 0},
      {2157, "T", {int64_t{7}}, true,
       "T: AutoInc uniqueness violation. Update or insert of duplicate AutoInc value (7) failed  - Native error: 02157", 188},
      {1095, "", {int64_t{256}, int64_t{3}, int64_t{9}}, true,
       "SQL text nested too deeply (more than 256 levels) at line 3, column 9 - Native error: 01095", 114},
      // Control characters of the text arguments are shown escaped; other
      // bytes, backslashes and the format string itself stay as they are.
      {1006, "", {std::string("a\x1b[2Jb\0\x7f\t\n\\x\xe9", 13), int64_t{1}, int64_t{2}}, true,
       "Unexpected token 'a\\x1b[2Jb\\x00\\x7f\\x09\\x0a\\x\xe9' found at line 1, column 2 - Native error: 01006", 79},
      {44, "", {std::string(1, '\0'), int64_t{1}, int64_t{16}}, true,
       "Invalid numeric symbol '\\x00' at line 1, column 16 - Native error: 00044", 29},
  };
  for (const Case& c : cases) {
    ETblException e = c.withArgs ? ETblException(c.native, c.component, c.args) : ETblException(c.native, c.component);
    EXPECT_EQ(e.Message(), c.message) << c.native;
    // Wrapped in a string to compare characters, not pointers. what() ends at the first NUL, so
    // the cases with a NUL argument match only because it appears as the four characters \x00.
    EXPECT_EQ(std::string(e.what()), c.message);
    EXPECT_EQ(e.NativeError(), c.native);
    EXPECT_EQ(e.ErrorCode(), c.errorCode) << c.native;
  }
}

// Native codes spread over the whole range against the message they select.
TEST(ETblException, MappingSpreadOverTheRange) {
  // The texts are the unfilled formats. Several native numbers may share one: 47, 54 and 1071 all
  // select the Boolean filter message.
  const std::pair<int, const char*> cases[] = {
      {0, "Unknown error"},
      {3, "Unterminated string at line %d, column %d"},
      {23, "Different Length of arrays. Length1 = %d, Length2 = %d."},
      {33, "Field '%s' not found"},
      {50, "Cannot open table '%s'. DatabaseName = %s, DatabaseFileName = %s, InMemory = %d."},
      {54, "Filter expression should be Boolean. Filter type = %d"},
      {58, "Query component supplied to Expression is nil"},
      {67, "')' symbol expected, but '%s' found at line %d, column %d"},
      {68, "Types mismatches in SQL function %s: %d, %d"},
      {69, "'(' symbol expected, but '%s' found at line %d, column %d"},
      {76, "Error - no children in expression node"},
      {77, "Field not found. Table name = '%s', Field name = '%s'"},
      {81, "Token '%s' expected, but '%s' found at line %d, column %d"},
      {86, "Argument expected for function '%s' at line %d, column %d"},
      {1001, "Blank SQL command"},
      {1006, "Unexpected token '%s' found at line %d, column %d"},
      {1014, "FROM expected, but '%s' found at line %d, column %d"},
      {1039, "Unexpected end of SQL command found at line %d"},
      {1051, "Column '%s' from ORDER BY clause not found"},
      {1058, "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d"},
      {1071, "Filter expression should be Boolean. Filter type = %d"},
      {1085, "Dataset not in edit or insert mode"},
      {1093, "Duplicate table pseudonym '%s'"},
      {2000, "Non-insert SQL command"},
      {2007, "Unknown field type '%s' at line %d, column %d"},
      {2035, "'TABLE' or 'INDEX' keyword expected, but '%s' found at line %d, column %d"},
      {2078, "Insert from select is not supported yet"},
      {2092, "Can't convert data type from '%s' to '%s'"},
      {2110, "Invalid field name. Table name = '%s', field name = '%s', FieldCount = %d"},
      {2117, "Cannot create table. Table '%s' already exists"},
      {2125, "Not string argument in function '%s'"},
      {2140, "Not DateTime data type"},
      {2146, "AM/PM word expected, but '%s' found"},
      {2153, "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d"},
      {2156, "Field name expected, but '%s' found at line %d, column %d"},
      {2159, "AutoInc uniqueness violation. Update or insert of duplicate AutoInc value (%d) failed "},
      {2161, "Unexpected end of SQL command found at line %d"},
      {2162, "Unknown error"},
      {47, "Filter expression should be Boolean. Filter type = %d"},
      {1000, "Unknown error"},
  };
  for (const auto& [native, text] : cases) {
    int code = ETblException::ErrorCodeOf(native);
    // A code can be negative, as native 1094 shows above, so this must stop the test before the
    // code is used as an index.
    ASSERT_GE(code, 0) << native;
    EXPECT_STREQ(ErrorMessages()[code], text) << native;
  }
}
