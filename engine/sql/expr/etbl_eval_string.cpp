// Evaluation of the string functions: UPPER, LOWER, the trims, CONCAT,
// LENGTH, POS and SUBSTRING.
#include <string>

#include "engine/errors/etbl_exception.h"
#include "engine/sql/expr/etbl_expr_node.h"
#include "engine/sql/expr/etbl_value_arithmetic.h"
#include "engine/sql/expr/etbl_value_convert.h"
#include "platform/text/ansi.h"

namespace {

// The native error of a function whose argument does not convert to String.
int32_t NotStringError(TETblDataOperator op) {
  // Only the five case and trim functions ask for a code, so the default stands for doRTRIM.
  switch (op) {
    case doUPPER: return 2098;
    case doLOWER: return 2099;
    case doTRIM: return 2100;
    case doLTRIM: return 2101;
    default: return 2102;
  }
}

// Control characters such as tab and line feed count as blank too. Without the cast, a signed char
// above 127 would be negative (0xE9 is -23) and letters of 8-bit text would be trimmed away.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(const std::string& text, bool start, bool end) {
  // The kept text is the range from first up to, but not including, last. Both loops stop when the
  // two meet, so for three blanks first ends at 3, last stays 3 and the result is empty.
  size_t first = 0;
  size_t last = text.size();
  if (start)
    while (first < last && IsBlank(text[first])) ++first;
  if (end)
    while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// A value as 8-bit text for POS and SUBSTRING.
std::string TextOf(const TETblDataValue& value) { return ConvertValue(value, ftString).AsString(); }

}  // namespace

const TETblDataValue& TETblExprNodeStringFunction::GetDataValue(TETblEvalDataSet* dataSet) {
  switch (Operator) {
    case doUPPER: case doLOWER: case doTRIM: case doLTRIM: case doRTRIM: {
      TETblDataValue text;
      // The child is evaluated inside the try as well, so an Exception raised further down the
      // tree is also reported under this function's own error number.
      try {
        text = ConvertValue(Children.at(0)->GetDataValue(dataSet), ftString);
      } catch (const Exception&) {
        throw ETblException(NotStringError(Operator), "", {std::string(FunctionDisplayName(Operator))});
      }
      const std::string s = text.AsString();
      // The two flags passed to Trim name the sides to cut: doTRIM sets both, doLTRIM only the
      // start and doRTRIM only the end.
      if (Operator == doUPPER) Data.SetAsString(AnsiUpperCase(s));
      else if (Operator == doLOWER) Data.SetAsString(AnsiLowerCase(s));
      else Data.SetAsString(Trim(s, Operator != doRTRIM, Operator != doLTRIM));
      return Data;
    }
    case doCONCAT: {
      // The pieces are added to a local value, because the child's Data must stay as it is: for a
      // constant node it is the constant itself, needed again for the next row.
      TETblDataValue sum = Children.at(0)->GetDataValue(dataSet);
      if (!sum.IsNull)  // a NULL first piece makes the result NULL; later NULLs are skipped
        for (size_t i = 1; i < Children.size(); ++i) AddValue(sum, Children[i]->GetDataValue(dataSet), "||");
      Data = std::move(sum);
      return Data;
    }
    case doLENGTH: {
      const TETblDataValue& value = Children.at(0)->GetDataValue(dataSet);
      // The type is checked before NULL, so a NULL of a type other than text raises error 2121
      // instead of giving NULL. 8-bit text is measured in bytes, wide text in its own character
      // units.
      if (value.DataType == ftString) {
        if (value.IsNull) Data.SetNull(ftInteger);
        else Data.SetAsInteger(static_cast<int32_t>(value.AsString().size()));
      } else if (value.DataType == ftWideString) {
        if (value.IsNull) Data.SetNull(ftInteger);
        else Data.SetAsInteger(static_cast<int32_t>(value.AsWideString().size()));
      } else {
        throw ETblException(2121, "", {std::string("LENGTH")});
      }
      return Data;
    }
    case doPOS: {
      const TETblDataValue sub = Children.at(0)->GetDataValue(dataSet);
      const TETblDataValue& text = Children.at(1)->GetDataValue(dataSet);
      if (sub.IsNull || text.IsNull) {
        Data.SetNull(ftInteger);
      } else {
        // find counts from 0 and POS from 1, which leaves 0 free for "not found": 'b' in 'abc' is
        // found at 1 and gives 2.
        const size_t at = TextOf(text).find(TextOf(sub));
        Data.SetAsInteger(at == std::string::npos ? 0 : static_cast<int32_t>(at + 1));
      }
      return Data;
    }
    case doSUBSTRING: {
      const std::string text = TextOf(Children.at(0)->GetDataValue(dataSet));
      const TETblDataValue start = ConvertValue(Children.at(1)->GetDataValue(dataSet), ftLargeint);
      const TETblDataValue length =
          Children.size() > 2 ? ConvertValue(Children[2]->GetDataValue(dataSet), ftLargeint) : TETblDataValue();
      // A missing length is allowed but a NULL one is not, so the number of children has to be
      // checked before the placeholder in length is looked at.
      if (start.IsNull || (Children.size() > 2 && length.IsNull)) {
        Data.SetNull(ftString);
        return Data;
      }
      // Positions before the first character count from the first, as a copy of part of a text does.
      const int64_t first = std::max<int64_t>(start.AsLargeint(), 1) - 1;
      // A start past the end gives NULL rather than an empty text, and so does any start in an
      // empty text. The check also keeps substr from throwing for a position beyond the size.
      if (first >= static_cast<int64_t>(text.size())) {
        Data.SetNull(ftString);
        return Data;
      }
      // A negative length counts as 0 and gives an empty text. Without a length the whole size is
      // used, and substr stops at the end. For 'abcdef', start 3 and length 2 give first = 2 and
      // 'cd'; start -2 and length 3 give first = 0 and 'abc'.
      const int64_t count = Children.size() > 2 ? std::max<int64_t>(length.AsLargeint(), 0)
                                                : static_cast<int64_t>(text.size());
      Data.SetAsString(text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
      return Data;
    }
    default:
      throw Exception("Unknown Operator");
  }
}
