// Evaluation of conditions: comparisons, the Boolean operators with their
// NULL rules (AND, OR, NOT, IS NULL, IN, BETWEEN, LIKE), ISNULL and CAST.
#include <string>
#include <string_view>

#include "engine/errors/etbl_exception.h"
#include "engine/sql/expr/etbl_expr_node.h"
#include "engine/sql/expr/etbl_like.h"
#include "engine/sql/expr/etbl_value_compare.h"
#include "engine/sql/expr/etbl_value_convert.h"

namespace {

// Being noreturn, it can end a switch default without a return value or a break after it.
[[noreturn]] void UnknownOperator() { throw Exception("Unknown Operator"); }

// A child's value as a Boolean (NULL stays NULL).
TETblDataValue BooleanOf(TETblExprNode& child, TETblEvalDataSet* dataSet) {
  return ConvertValue(child.GetDataValue(dataSet), ftBoolean);
}

// The 8-bit text of a value for LIKE: in place when it is text already,
// else converted into holder. NULL is the empty text.
std::string_view TextOf(const TETblDataValue& value, std::string& holder) {
  // NULL is handled first, so neither the stored bytes nor the conversion is reached for it.
  if (value.IsNull) return {};
  // The view leaves out the last stored byte, which DataSize() counts on top of the text. It
  // points into value and holds only as long as value is unchanged.
  if (value.DataType == ftString)
    return {reinterpret_cast<const char*>(value.pData()), static_cast<size_t>(value.DataSize() - 1)};
  // The returned view points into holder, so the caller must keep holder alive and unchanged while
  // it uses the view.
  holder = ConvertValue(value, ftString).AsString();
  return holder;
}

// A NULL on either side has a compare result of its own and so counts as not equal here; IN
// therefore sorts out NULLs before it calls this.
bool Equal(const TETblDataValue& a, const TETblDataValue& b) { return CompareValues(a, b, false, false) == ecrEqual; }

}  // namespace

// Compares the two children once and then only interprets the outcome for the operator, so the six
// operators share one ordering and one NULL rule.
const TETblDataValue& TETblExprNodeComparison::GetDataValue(TETblEvalDataSet* dataSet) {
  const TETblDataValue left = Children.at(0)->GetDataValue(dataSet);
  const TETblDataValue& right = Children.at(1)->GetDataValue(dataSet);
  const TETblCompareResult order = CompareValues(left, right, false, false);
  // A NULL on either side, or on both, makes the result NULL, even for doEQ with two NULLs.
  if (order == ecrLeftNull || order == ecrRightNull || order == ecrBothNull) {
    Data.SetNull(ftBoolean);
    return Data;
  }
  switch (Operator) {
    case doEQ: Data.SetAsBoolean(order == ecrEqual); break;
    // doNE, doGE and doLE accept everything but one outcome. That works only because the NULL
    // outcomes have already returned; otherwise NULL >= 1 would come out as true.
    case doNE: Data.SetAsBoolean(order != ecrEqual); break;
    case doGT: Data.SetAsBoolean(order == ecrGreater); break;
    case doLT: Data.SetAsBoolean(order == ecrLower); break;
    case doGE: Data.SetAsBoolean(order != ecrLower); break;
    case doLE: Data.SetAsBoolean(order != ecrGreater); break;
    default: UnknownOperator();
  }
  return Data;
}

const TETblDataValue& TETblExprNodeBoolean::GetDataValue(TETblEvalDataSet* dataSet) {
  // The result of the positive form; the negated forms flip a non-NULL result.
  bool negate = false;
  // NOT, AND, OR and the IS NULL pair return from inside their case. IN, BETWEEN and LIKE compute
  // the positive form and break, so that the shared step after the switch can negate it.
  switch (Operator) {
    case doNOT: {
      const TETblDataValue value = BooleanOf(*Children.at(0), dataSet);
      if (value.IsNull) Data.SetNull(ftBoolean);
      else Data.SetAsBoolean(!value.AsBoolean());
      return Data;
    }
    case doAND:
      for (TETblExprNodePtr& child : Children) {
        const TETblDataValue value = BooleanOf(*child, dataSet);
        if (value.IsNull) {
          Data.SetNull(ftBoolean);
          return Data;
        }
        if (!value.AsBoolean()) {
          Data.SetAsBoolean(false);
          return Data;
        }
      }
      // Reached only when no child was NULL or false, which includes an AND without children.
      Data.SetAsBoolean(true);
      return Data;
    case doOR: {
      // A NULL is only remembered, because a later child may still be true: NULL OR TRUE is true,
      // while NULL OR FALSE is NULL.
      bool sawNull = false;
      for (TETblExprNodePtr& child : Children) {
        const TETblDataValue value = BooleanOf(*child, dataSet);
        if (value.IsNull) sawNull = true;
        else if (value.AsBoolean()) {
          Data.SetAsBoolean(true);
          return Data;
        }
      }
      if (sawNull) Data.SetNull(ftBoolean);
      else Data.SetAsBoolean(false);
      return Data;
    }
    case doISNULL:
    case doISNOTNULL: {
      // Only the NULL flag is read, with no conversion to Boolean, so the operand may have a type
      // that is no condition at all.
      const bool isNull = Children.at(0)->GetDataValue(dataSet).IsNull;
      // Comparing two Booleans serves both operators: for a NULL operand IS NULL gives true ==
      // true, and IS NOT NULL gives true == false.
      Data.SetAsBoolean(isNull == (Operator == doISNULL));
      return Data;
    }
    case doNOTIN:
      negate = true;
      [[fallthrough]];
    case doIN: {
      const TETblDataValue value = Children.at(0)->GetDataValue(dataSet);
      // A NULL on the left makes the result NULL without evaluating the list; the return also
      // bypasses the negation.
      if (value.IsNull) {
        Data.SetNull(ftBoolean);
        return Data;
      }
      // The starting answer, which stands when the list has no items or when none is NULL or
      // equal.
      Data.SetAsBoolean(false);
      for (size_t i = 1; i < Children.size(); ++i) {
        const TETblDataValue& item = Children[i]->GetDataValue(dataSet);
        // A NULL item turns the answer to NULL but the search goes on, since a later match
        // outranks it: 3 IN (1, NULL, 3) is true, 3 IN (1, NULL, 2) is NULL. Unequal items leave
        // Data alone, so the NULL is not lost.
        if (item.IsNull) {
          Data.SetNull(ftBoolean);
        } else if (Equal(value, item)) {
          Data.SetAsBoolean(true);
          break;
        }
      }
      break;
    }
    case doNOTBETWEEN:
      negate = true;
      [[fallthrough]];
    case doBETWEEN: {
      const TETblDataValue value = Children.at(0)->GetDataValue(dataSet);
      if (value.IsNull) {
        Data.SetNull(ftBoolean);
        return Data;
      }
      const TETblDataValue low = Children.at(1)->GetDataValue(dataSet);
      const TETblDataValue high = Children.at(2)->GetDataValue(dataSet);
      bool inside = true;
      // Each bound that is not NULL can rule the value out by itself: 5 BETWEEN NULL AND 3 is
      // false although the lower bound is unknown.
      if (!low.IsNull && CompareValues(low, value, false, false) == ecrGreater) inside = false;
      if (!high.IsNull && CompareValues(high, value, false, false) == ecrLower) inside = false;
      // With a NULL bound and nothing that ruled the value out, the answer stays open: 5 BETWEEN 1
      // AND NULL is NULL. Both bounds themselves count as inside.
      if (inside && (low.IsNull || high.IsNull)) Data.SetNull(ftBoolean);
      else Data.SetAsBoolean(inside);
      break;
    }
    case doNOTLIKE:
      negate = true;
      [[fallthrough]];
    case doLIKE: {
      // Each child keeps its value in a node of its own, so the text can be
      // read where it is.
      const TETblDataValue& value = Children.at(0)->GetDataValue(dataSet);
      const TETblDataValue& pattern = Children.at(1)->GetDataValue(dataSet);
      TFieldType type = CommonType(value.DataType, pattern.DataType);
      if (type == ftUnknown && value.DataType == ftUnknown) type = ftString;  // two untyped NULLs
      // A NULL side is the empty text, so the result is never NULL.
      std::string valueText, patternText;
      // The common type picks the matcher's character width. 8-bit text is matched through views,
      // with valueText and patternText holding whatever had to be converted; wide text converts
      // both sides. Any other common type raises error 2114.
      if (type == ftString)
        Data.SetAsBoolean(LikeMatch(TextOf(value, valueText), TextOf(pattern, patternText), false));
      else if (type == ftWideString)
        Data.SetAsBoolean(LikeMatch(ConvertValue(value, type).AsWideString(),
                                    ConvertValue(pattern, type).AsWideString(), false));
      else
        throw ETblException(2114, "", {std::string("LIKE")});
      break;
    }
    default:
      UnknownOperator();
  }
  // A NULL result stays NULL under negation, so 3 NOT IN (1, NULL) is NULL just like 3 IN (1,
  // NULL).
  if (negate && !Data.IsNull) Data.SetAsBoolean(!Data.AsBoolean());
  return Data;
}

const TETblDataValue& TETblExprNodeIsNullFunction::GetDataValue(TETblEvalDataSet* dataSet) {
  const TETblDataValue& value = Children.at(0)->GetDataValue(dataSet);
  // With one argument the function is a test and gives a Boolean; with two it gives the first
  // value or, if that is NULL, its replacement.
  if (Children.size() == 1) {
    Data.SetAsBoolean(value.IsNull);
    return Data;
  }
  // While the first argument has a value, the second is neither evaluated nor checked for its
  // type, so a type mismatch shows only at the first NULL.
  if (!value.IsNull) {
    Data = value;
    return Data;
  }
  // The declared types are looked up once and kept for later rows.
  if (FType1 == ftUnknown && FType2 == ftUnknown) {
    FType1 = Children[0]->GetDataType();
    FType2 = Children[1]->GetDataType();
  }
  // The types must be identical; nothing is converted to make the replacement fit.
  if (FType1 != FType2)
    throw ETblException(68, "", {std::string("ISNULL"), static_cast<int64_t>(FType1), static_cast<int64_t>(FType2)});
  Data = Children[1]->GetDataValue(dataSet);
  return Data;
}

const TETblDataValue& TETblExprNodeCast::GetDataValue(TETblEvalDataSet* dataSet) {
  // The conversion runs for every row and NULL gets no special treatment here; an error raised by
  // ConvertValue passes to the caller.
  Data = ConvertValue(Children.at(0)->GetDataValue(dataSet), CastType);
  return Data;
}
