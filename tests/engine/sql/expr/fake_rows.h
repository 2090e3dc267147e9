// Stand-ins for what evaluation reads from in tests: TFakeRows, a table of
// named columns with a current row, and sub-queries answered from canned
// rows. Also Render, a compact text of a value with its type.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/sql/expr/etbl_row_source.h"
#include "engine/sql/expr/etbl_value_convert.h"
#include "engine/sql/lexer/type_names.h"
#include "platform/sys/exception.h"
#include "platform/text/format_settings.h"

struct TFakeColumn {
  std::string Table;
  std::string Name;
  TFieldType Type;
  int32_t Size;
};

// Each row in Rows must have its values in the order of Columns, since one fieldNo indexes both. A
// test moves through the table by setting Current itself. An index out of range throws
// std::out_of_range from at().
class TFakeRows : public TETblEvalDataSet {
public:
  std::vector<TFakeColumn> Columns;
  std::vector<std::vector<TETblDataValue>> Rows;
  size_t Current = 0;
  // Sub-query text -> the values of its first column, one per row.
  std::map<std::string, std::vector<TETblDataValue>> SubQueries;
  // Counts attempts, failed ones included, so a test can check how often evaluation opened a
  // sub-query.
  int OpenCount = 0;

  int32_t FieldCount() const override { return static_cast<int32_t>(Columns.size()); }
  std::string FieldName(int32_t fieldNo) const override { return Columns.at(fieldNo).Name; }
  std::string FieldTableName(int32_t fieldNo) const override { return Columns.at(fieldNo).Table; }
  TFieldType FieldType(int32_t fieldNo) const override { return Columns.at(fieldNo).Type; }
  int32_t FieldSize(int32_t fieldNo) const override { return Columns.at(fieldNo).Size; }
  void GetFieldValue(int32_t fieldNo, TETblDataValue& value) override { value = Rows.at(Current).at(fieldNo); }

  // The text must match a key of SubQueries exactly, blanks and case included. An unknown text
  // raises a plain Exception, which NativeErrorOf does not catch. The result works on its own copy
  // of the canned rows, so later changes to the map do not reach it.
  std::unique_ptr<TETblSubQueryResult> OpenSubQuery(const std::string& sqlText) override {
    ++OpenCount;
    auto found = SubQueries.find(sqlText);
    if (found == SubQueries.end()) throw Exception("no such table");
    return std::make_unique<TResult>(found->second);
  }
  // Answers 42 for a table spelled exactly "t" and 0 for other names; the last two arguments play
  // no part.
  int32_t LastAutoInc(const std::string& tableName, const std::string&, bool) override {
    return tableName == "t" ? 42 : 0;
  }

private:
  struct TResult : TETblSubQueryResult {
    explicit TResult(std::vector<TETblDataValue> values) : Values(std::move(values)) {}
    std::vector<TETblDataValue> Values;
    int64_t RecordCount() override { return static_cast<int64_t>(Values.size()); }
    // Throws std::out_of_range when there are no rows, so RecordCount has to be asked first.
    void GetFirstValue(TETblDataValue& value) override { value = Values.at(0); }
    // No conversion takes place: the types must be equal and then the texts, so Integer 5 does not
    // find the String "5". A null matches nothing, not even another null, as in SQL.
    bool Locate(const TETblDataValue& value) override {
      for (const TETblDataValue& v : Values)
        if (!v.IsNull && !value.IsNull && v.DataType == value.DataType && v.AsString() == value.AsString()) return true;
      return false;
    }
  };
};

// Values for tables of cases.
inline TETblDataValue IntValue(int32_t n) {
  TETblDataValue v;
  v.SetAsInteger(n);
  return v;
}
inline TETblDataValue TextValue(const std::string& s, TFieldType type = ftString) {
  TETblDataValue v;
  v.SetAsString(s, type);
  return v;
}
// The type stays with the null, which lets a case check that a conversion changes it: a null
// String converted to Integer renders as "NULL : Integer".
inline TETblDataValue NullValue(TFieldType type) {
  TETblDataValue v;
  v.SetNull(type);
  return v;
}
inline TETblDataValue DateValue(int year, int month, int day) {
  TETblDataValue v;
  v.SetAsDate(EncodeDayNumber(year, month, day));
  return v;
}

// "3 : Integer", "'x' : String", "NULL : Boolean"; numbers with "." as the
// decimal separator, dates as dd/mm/yyyy hh:nn:ss.zzz.
inline std::string Render(const TETblDataValue& value) {
  // Null is tested before the typed branches because a typed getter raises an error on a null
  // value.
  std::string text;
  if (value.IsNull) {
    text = "NULL";
  } else if (value.DataType == ftBoolean) {
    text = value.AsBoolean() ? "TRUE" : "FALSE";
  } else if (IsDateType(value.DataType)) {
    text = FormatDateTime("dd/mm/yyyy hh:nn:ss.zzz", DateTimeOf(value));
  } else if (value.DataType == ftFloat || value.DataType == ftCurrency) {
    // Default settings, not those of the process, so the text does not change with a pinned
    // locale.
    TFormatSettings fs;
    text = FloatToStr(value.AsFloat(), fs);
  } else if (IsIntegerType(value.DataType)) {
    text = std::to_string(IntegerOf(value));
  } else {
    text = value.DisplayText();
  }
  return text + " : " + FieldTypeDisplayName(value.DataType);
}
