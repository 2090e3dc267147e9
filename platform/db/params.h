// TParams: the named parameters of a query dataset (":name" in its SQL text),
// each with a data type and a value. The lexer reads them to put the values
// in place of the parameter names.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "platform/db/field_type.h"
#include "platform/db/variant.h"

using TParamValue = TVariant;

class TParam {
public:
  TParam(std::string name, TFieldType dataType, TParamValue value = {});

  const std::string& Name() const { return FName; }
  TFieldType DataType() const { return FDataType; }
  const TParamValue& Value() const { return FValue; }
  void SetValue(TParamValue value) { FValue = std::move(value); }
  bool IsNull() const { return std::holds_alternative<std::monostate>(FValue); }

  // The value read as another kind, in the manner of the original variants:
  // NULL reads as empty text, 0 or false; a text that does not hold the
  // number or date asked for raises EConvertError.
  std::string AsString() const;
  std::u16string AsWideString() const;
  double AsFloat() const;
  TDateTime AsDateTime() const;

private:
  std::string FName;
  TFieldType FDataType;
  TParamValue FValue;
};

class TParams {
public:
  TParam& Add(std::string name, TFieldType dataType, TParamValue value = {});
  // Names compare without case; null when there is no such parameter.
  const TParam* FindParam(std::string_view name) const;
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  std::deque<TParam> FItems;  // stable addresses for the references Add returns
};
