// TSearchParser: the datasets' filter language. A filter text of field
// comparisons joined by and, or, not and parentheses is parsed once into a
// flat list of search operations (operands and operators in reading order),
// then evaluated either over all physical records of the table into a bit
// array (Parse) or for one record (IsRecordMatches).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/filter/bits_array.h"
#include "engine/filter/search_operation.h"

// A field of the filtered table as the parser needs it.
struct TFilterField {
  int32_t FieldNo;  // -1 for the record-ID pseudo-field
  TFieldType FieldType;
  int32_t FieldSize;  // bytes of the stored value (text with its terminator)
};

// The dataset a parser works for: it knows the table's fields and records and
// answers one comparison, for all records (from an index or by a scan) or for
// one record.
class TFilterDataSet {
public:
  virtual ~TFilterDataSet() = default;
  // The field of that name, compared without case; an unknown name raises
  // the table layer's error.
  virtual TFilterField FilterFieldByName(const std::string& name) = 0;
  virtual int32_t PhysicalRecordCount() = 0;
  // Sets the bit of every record that satisfies the operation (bits is all 0).
  virtual void GetMatchedRecords(const TSearchOperation& operation, TFilterOptions options, TBitsArray& bits) = 0;
  virtual bool IsRecordMatches(const TSearchOperation& operation, TFilterOptions options, TETblRowSource& record) = 0;
};

// One comparison of the language: a field, an operator and the value's text
// (quoted in the filter when isText). A quoted value compares as a prefix
// unless the options ask for whole values; as a prefix, an empty one means
// "is null" ("is not null" for <>) and a closing "*" is dropped. The value
// is converted into the field's stored form.
TSearchOperation FilterComparison(const std::string& fieldName, const TFilterField& field, TSearchOperator op,
                                  std::string value, bool isText, TFilterOptions options);

class TSearchParser {
public:
  static constexpr int32_t AllocBy = 5;  // growth step of the bit-array stack

  explicit TSearchParser(TFilterDataSet* ds1);

  // Parses the filter into opArr; set FilterOptions before. A text that is
  // blank after trimming gives no operations. Syntax errors raise Exception
  // with the language's messages; the list keeps what was built.
  void PreParse(const std::string& filter);
  // The records satisfying the filter: the bottom array of the stack, sized
  // to the table's physical record count. Raises for an empty list.
  TBitsArray& Parse();
  // Whether one record satisfies the filter.
  bool IsRecordMatches(TETblRowSource& recordBuf);

  TFilterDataSet* ds;
  std::string ParsedStr;
  TFilterOptions FilterOptions = 0;
  std::vector<TBitsArray> bitsArr;
  std::vector<TSearchOperation> opArr;

  int32_t opCount() const { return static_cast<int32_t>(opArr.size()); }

private:
  // The grammar, reading ParsedStr at FPos.
  void Sum();
  void Multiplication();
  void Multiplier();
  void FieldExpression();
  std::string FieldName();
  TSearchOperator Operator();
  // The value's text; isText tells whether it was quoted.
  std::string Value(bool& isText);

  // The keyword at the current position (blanks skipped, case ignored);
  // moves past it when it is there.
  bool Keyword(const char* keyword);
  void SkipBlanks();
  std::string Rest() const;

  size_t FPos = 0;
};
