// TParams: the named parameters of a query dataset (":name" in its SQL text),
// each with a data type and a value. The lexer reads them to put the values
// in place of the parameter names.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/field_type.h"
#include "platform/db/variant.h"

using TParamValue = TVariant;

class TParam {
public:
  TParam(std::string name, TFieldType dataType, TParamValue value = {});

  const std::string& Name() const { return FName; }
  TFieldType DataType() const { return FDataType; }
  const TParamValue& Value() const { return FValue; }
  // A parameter without a type takes the value's.
  void SetValue(TParamValue value);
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
  void Clear() { FItems.clear(); }
  // Names compare without case; null when there is no such parameter.
  const TParam* FindParam(std::string_view name) const;
  TParam* FindParam(std::string_view name);
  // The parameter of that name; raises the framework's error when none.
  TParam& ParamByName(std::string_view name);
  int Count() const { return static_cast<int>(FItems.size()); }
  TParam& Items(int index) { return FItems.at(static_cast<size_t>(index)); }
  const TParam& Items(int index) const { return FItems.at(static_cast<size_t>(index)); }

private:
  std::deque<TParam> FItems;  // stable addresses for the references Add returns
};

// The names of the parameter placeholders of an SQL text (a colon followed
// by a name), each once, in the order of first use. Quoted texts and
// comments hold none; "::" is a colon, not a placeholder.
std::vector<std::string> ParamNamesOfSQL(std::string_view sql);
