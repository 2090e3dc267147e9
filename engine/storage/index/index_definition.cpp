// Index definitions: declaring one from column names, the automatic indexes,
// and their stored form in the index file.
#include "engine/storage/index/index_definition.h"

#include <algorithm>
#include <cstring>

#include "engine/errors/etbl_exception.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

namespace {

constexpr int kNameBytes = 256;     // length byte and 255 characters
constexpr int kOldNameBytes = 21;   // tables of version 4.499 and below
constexpr double kOldNameVersion = 4.499;
// Definitions of this version and below end without the options byte, both when written and when
// read.
constexpr double kNoOptionsVersion = 2.2;
constexpr int32_t kUnknownColumnError = 1067;

const char* const kAddIndex = "Error in TEasyDataManager.InternalAddIndex - ";

// Version 4.499 itself still has the short field: 4.499 gives 21 bytes, 4.5 gives 256.
int NameBytes(double version) { return version <= kOldNameVersion ? kOldNameBytes : kNameBytes; }

// Rounds up to whole bytes: 8 columns need 1 byte, 9 need 2.
int BitmapBytes(int count) { return (count + 7) / 8; }

bool InList(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return AnsiSameText(n, name); });
}

// Column 10 is bit 2 of byte 1. ColumnDescending and ColumnCaseInsensitive read the bits in this
// same order.
void SetBit(std::vector<uint8_t>& bitmap, int k) { bitmap[k / 8] |= static_cast<uint8_t>(1 << (k % 8)); }

}  // namespace

// One byte of the field holds the length, which leaves 20 or 255 characters.
int MaxStoredIndexNameLength(double version) { return NameBytes(version) - 1; }

bool IsIndexableType(TFieldType type) {
  // The range test depends on the order of the TFieldType values: whatever lies between ftString
  // and ftDateTime counts as indexable.
  return (type >= ftString && type <= ftDateTime) || type == ftWideString || type == ftLargeint;
}

// Splits at commas and semicolons, trims spaces around each name and drops empty ones, while
// spaces inside a name stay. "Last Name; ,City" gives "Last Name" and "City".
std::vector<std::string> SplitColumnList(const std::string& list) {
  std::vector<std::string> names;
  std::string current;
  auto finish = [&] {
    const size_t first = current.find_first_not_of(' ');
    if (first != std::string::npos) names.push_back(current.substr(first, current.find_last_not_of(' ') - first + 1));
    current.clear();
  };
  for (const char c : list) {
    if (c == ',' || c == ';') {
      finish();
    } else {
      current += c;
    }
  }
  // The last name has no separator after it, so it is finished here.
  finish();
  return names;
}

// Turns the column numbers and bitmaps back into semicolon lists. Columns 0 and 1 named A and B,
// with only the second bit set in indexOrders, give Fields "A;B" and DescFields "B". An index
// declared descending as a whole comes back with every key column in DescFields, since each has
// its bit set.
TIndexDef IndexDefOf(const IndexHeaderType& index, const std::vector<TFieldHeader>& fields,
                     const std::string& sequenceName) {
  auto append = [](std::string& list, const std::string& name) { list += (list.empty() ? "" : ";") + name; };
  TIndexDef def{index.indexName, "", index.indexOptions, "", ""};
  for (int k = 0; k < index.indexCount(); ++k) {
    const int32_t column = index.indexFields[k];
    // Other than -1, the number is used unchecked, so it must lie within fields; DecodeIndexHeader
    // accepts no others.
    const std::string& name = column == -1 ? sequenceName : fields[static_cast<size_t>(column)].Name;
    append(def.Fields, name);
    if (index.ColumnDescending(k)) append(def.DescFields, name);
    if (index.ColumnCaseInsensitive(k)) append(def.CaseInsFields, name);
  }
  return def;
}

IndexHeaderType MakeIndexHeader(const TIndexDef& def, const TableHeaderType& table,
                                const std::vector<TFieldHeader>& fields,
                                const std::vector<IndexHeaderType>& existing, bool checkNameLength) {
  const std::vector<std::string> names = SplitColumnList(def.Fields);
  const std::vector<std::string> descNames = SplitColumnList(def.DescFields);
  const std::vector<std::string> caseInsNames = SplitColumnList(def.CaseInsFields);
  // The column numbers first: an unknown column is the caller's error.
  std::vector<int32_t> columns;
  for (const std::string& name : names) {
    // The record ID is tested first, so its name wins over a table column of the same name.
    if (AnsiSameText(name, table.sequenceName)) {
      columns.push_back(-1);
      continue;
    }
    const auto found = std::find_if(fields.begin(), fields.end(),
                                    [&](const TFieldHeader& f) { return AnsiSameText(f.Name, name); });
    if (found == fields.end()) throw ETblException(kUnknownColumnError, "", {name});
    // The number stored is the column's position in fields, so a definition holds only for that
    // order of columns.
    columns.push_back(static_cast<int32_t>(found - fields.begin()));
  }

  if (def.Name.empty()) throw Exception(std::string(kAddIndex) + "name is empty.");
  // Names made by AutoIndexDefs are a column name plus "@" or "@@", so they may be longer than a
  // declared name is allowed to be.
  const int maxLength = checkNameLength ? kMaxNameLength : MaxStoredIndexNameLength(table.version);
  if (static_cast<int>(def.Name.size()) > maxLength)
    throw Exception(std::string(kAddIndex) + "name length > ." + std::to_string(maxLength));
  // Reached when the list holds nothing but separators and spaces, such as " ; ".
  if (columns.empty()) throw Exception(std::string(kAddIndex) + "empty field name list");
  if (std::any_of(existing.begin(), existing.end(),
                  [&](const IndexHeaderType& h) { return AnsiSameText(h.indexName, def.Name); }))
    throw Exception(std::string(kAddIndex) + "index \"" + def.Name + "\" already exists!");

  IndexHeaderType header;
  header.indexName = def.Name;
  header.indexFields = columns;
  header.indexOrders.assign(BitmapBytes(static_cast<int>(columns.size())), 0);
  // Copies the bitmap while it is still all zeros, which gives both the same size; bits are set
  // only in the loop below.
  header.indexCaseIns = header.indexOrders;
  header.descending = (def.Options & ixDescending) ? 1 : 0;
  header.ignoreCase = (def.Options & ixCaseInsensitive) ? 1 : 0;
  header.indexOptions = def.Options;
  for (size_t k = 0; k < columns.size(); ++k) {
    // The record ID has no entry in fields. Giving it ftAutoInc keeps it out of the string test
    // below, and it skips the type check.
    const TFieldType type = columns[k] == -1 ? ftAutoInc : fields[columns[k]].Type;
    if (columns[k] != -1 && !IsIndexableType(type))
      throw Exception(std::string(kAddIndex) + "unsupported field type!");
    const int bit = static_cast<int>(k);
    // Each name added exactly one number to columns, so names[k] and columns[k] are the same key
    // column. A descending index sets the bit for every column, whatever DescFields lists.
    if (header.descending || InList(descNames, names[k])) SetBit(header.indexOrders, bit);
    // Only string columns get the case bit. In a case-insensitive index on a string and an integer
    // column, ignoreCase is 1 but only the first column's bit is set.
    if ((header.ignoreCase || InList(caseInsNames, names[k])) && (type == ftString || type == ftWideString))
      SetBit(header.indexCaseIns, bit);
  }
  return header;
}

std::vector<TIndexDef> AutoIndexDefs(const TableHeaderType& table, const std::vector<TFieldHeader>& fields,
                                     bool withColumnIndexes) {
  // This index on the record ID is made even when column indexes are not wanted, and it comes
  // first.
  std::vector<TIndexDef> defs = {{"@" + table.sequenceName, table.sequenceName, ixUnique, "", ""}};
  if (!withColumnIndexes) return defs;
  for (const TFieldHeader& field : fields) {
    if (IsBlobType(field.Type) || field.Type == ftBytes) continue;
    // A string column City gets "@City", which minds case, and "@@City", which does not; a column
    // of another type gets only the first.
    defs.push_back({"@" + field.Name, field.Name, 0, "", ""});
    if (field.Type == ftString || field.Type == ftWideString)
      defs.push_back({"@@" + field.Name, field.Name, ixCaseInsensitive, "", ""});
  }
  return defs;
}

std::vector<IndexHeaderType> DeclareTableIndexes(const TableHeaderType& table, const std::vector<TFieldHeader>& fields,
                                                 const std::vector<TIndexDef>& indexDefs, bool autoIndexes) {
  // All declared names are checked before any definition is built, so a bad name fails ahead of
  // column and type errors.
  for (const TIndexDef& def : indexDefs) ValidateIndexName(def.Name);
  std::vector<IndexHeaderType> headers;
  for (const TIndexDef& def : AutoIndexDefs(table, fields, autoIndexes))
    headers.push_back(MakeIndexHeader(def, table, fields, headers, false));
  // The growing list is passed as the existing indexes, so a declared name that repeats an
  // automatic or an earlier declared one is refused.
  for (const TIndexDef& def : indexDefs) headers.push_back(MakeIndexHeader(def, table, fields, headers));
  return headers;
}

// Writes name field, column count, column numbers, the two bitmaps, then the flag bytes.
// DecodeIndexHeader reads the same order, so the two must change together. For version 3.0 and
// three key columns that is 21 + 4 + 12 + 1 + 1 + 3 = 42 bytes.
void AppendIndexHeader(std::vector<uint8_t>& out, const IndexHeaderType& header, double version) {
  auto append = [&](const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
  };
  std::vector<uint8_t> name(NameBytes(version), 0);
  // A name too long for the field is cut to fit; the rest of a shorter one stays zero.
  const size_t length = std::min(header.indexName.size(), name.size() - 1);
  name[0] = static_cast<uint8_t>(length);
  std::memcpy(name.data() + 1, header.indexName.data(), length);
  append(name.data(), name.size());
  const int32_t count = header.indexCount();
  append(&count, sizeof count);
  for (const int32_t column : header.indexFields) append(&column, sizeof column);
  append(header.indexOrders.data(), header.indexOrders.size());
  append(header.indexCaseIns.data(), header.indexCaseIns.size());
  out.push_back(header.ignoreCase);
  out.push_back(header.descending);
  if (version > kNoOptionsVersion) out.push_back(header.indexOptions);
}

bool DecodeIndexHeader(const uint8_t*& pos, const uint8_t* end, double version,
                       const std::vector<TFieldHeader>& fields, IndexHeaderType& header) {
  // Copies size bytes only if that many are left, otherwise leaves pos alone. Pieces taken before
  // a failure stay consumed, so after a false result pos may stand inside the definition.
  auto take = [&](void* dest, size_t size) {
    if (static_cast<size_t>(end - pos) < size) return false;
    std::memcpy(dest, pos, size);
    pos += size;
    return true;
  };
  std::vector<uint8_t> name(NameBytes(version));
  int32_t count = 0;
  if (!take(name.data(), name.size()) || !take(&count, sizeof count)) return false;
  // Four columns allow 10 x 5 x 5 = 250 key columns. The sum is done in 64 bits, so it does not
  // overflow an int.
  const int64_t columnLimit = 10 * static_cast<int64_t>(fields.size() + 1) * static_cast<int64_t>(fields.size() + 1);
  // The stored length may exceed the field: in a 21-byte field a length of 200 is read as 20.
  const size_t nameLength = std::min<size_t>(name[0], name.size() - 1);
  // The count must pass here before it sizes the vectors below, or a damaged value could ask for a
  // huge or negative size.
  if (nameLength == 0 || count <= 0 || count > columnLimit) return false;
  // Starting from a fresh header leaves indexOptions at 0 for versions that store no options byte.
  header = IndexHeaderType();
  header.indexName.assign(reinterpret_cast<const char*>(name.data() + 1), nameLength);
  header.indexFields.resize(count);
  header.indexOrders.resize(BitmapBytes(count));
  header.indexCaseIns.resize(BitmapBytes(count));
  if (!take(header.indexFields.data(), count * sizeof(int32_t)) ||
      !take(header.indexOrders.data(), header.indexOrders.size()) ||
      !take(header.indexCaseIns.data(), header.indexCaseIns.size()) || !take(&header.ignoreCase, 1) ||
      !take(&header.descending, 1))
    return false;
  if (version > kNoOptionsVersion && !take(&header.indexOptions, 1)) return false;
  // A key column the table does not have, or one no key can use, means the
  // definition is damaged.
  return std::all_of(header.indexFields.begin(), header.indexFields.end(), [&](int32_t column) {
    // The range is tested before fields is indexed. With three columns, -1 to 2 can pass, and 0 to
    // 2 only if the type is indexable.
    return column == -1 ||
           (column >= 0 && column < static_cast<int32_t>(fields.size()) && IsIndexableType(fields[column].Type));
  });
}
