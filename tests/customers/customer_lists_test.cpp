// The list files: the entries a fresh data folder gets, files kept as they
// are, the three encodings a list may come in, and a missing list.
#include "customers/customer_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/sys/exception.h"
#include "platform/sys/temp_dir.h"

namespace {

// Checks how the list files are first written and how they are read back, in temporary folders.
// WriteMissingListFiles fills a data folder, ListFileName gives the path of a list, and
// ReadListFile returns its entries as ANSI text whichever encoding the file has. Bytes are written
// in binary mode, so line breaks, byte order marks and zero bytes reach the file exactly as given.
void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(CustomerListsTest, AFreshFolderGetsEveryListInAnsiAndKeepsAListThatExists) {
  TTempDir folder;
  const std::filesystem::path data = folder.Path() / "Dados";
  std::filesystem::create_directories(data);
  // Has to exist before WriteMissingListFiles runs, which must leave it alone: at the end Bancos
  // still holds this one entry.
  WriteBytes(ListFileName(data, TCustomerList::Bancos), "MEU BANCO\r\n");
  WriteMissingListFiles(data);

  struct TCase {
    TCustomerList List;
    const char* FileName;
    const char* Entry;  // one entry the list holds, ANSI
  };
  // The single byte C3 is Ã in ANSI; a file written as UTF-8 would hold two bytes there and the
  // entry would not be found.
  for (const TCase& c : {TCase{TCustomerList::Cidades, "Cidades.txt", "S\xC3O PAULO"},
                         TCase{TCustomerList::Orgaos, "Orgaos.txt", "INSS"},
                         TCase{TCustomerList::Bancos, "Bancos.txt", "MEU BANCO"},
                         TCase{TCustomerList::Estados, "Estados.txt", "SP"},
                         TCase{TCustomerList::TipoEmpres, "TIPOEMPRES.txt", "CONSIGNACAO"},
                         TCase{TCustomerList::TipoFuncionario, "TIPOFUNCIONARIO.txt", "PENSIONISTA"}}) {
    const std::filesystem::path file = ListFileName(data, c.List);
    EXPECT_EQ(file, data / c.FileName);
    const std::vector<std::string> entries = ReadListFile(file);
    EXPECT_NE(std::find(entries.begin(), entries.end(), c.Entry), entries.end()) << c.FileName;
    for (const std::string& entry : entries) EXPECT_FALSE(entry.empty()) << c.FileName;
  }
  EXPECT_EQ(ReadListFile(ListFileName(data, TCustomerList::Bancos)), std::vector<std::string>{"MEU BANCO"});
  EXPECT_EQ(ReadListFile(ListFileName(data, TCustomerList::Estados)).size(), 27u);
}

TEST(CustomerListsTest, AListIsAnsiUnlessItBeginsWithAByteOrderMark) {
  TTempDir folder;
  // The blank line stays as an empty entry, but a line break at the end of the file adds no fifth
  // one.
  const std::vector<std::string> expected = {"GOI\xC2NIA", "BEL\xC9M", "", "NATAL"};
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  // UTF-16 text holds zero bytes, so each length is given; std::string would otherwise stop at the
  // first zero. The little-endian text has 21 characters, one of them a carriage return, which
  // makes 42 bytes and 44 with the mark. The big-endian text has 20, so 42 in all.
  const TCase cases[] = {
      {"ANSI with CRLF", "GOI\xC2NIA\r\nBEL\xC9M\r\n\r\nNATAL\r\n"},
      {"ANSI with LF and no last break", "GOI\xC2NIA\nBEL\xC9M\n\nNATAL"},
      {"UTF-8 with a mark", "\xEF\xBB\xBFGOI\xC3\x82NIA\r\nBEL\xC3\x89M\r\n\r\nNATAL\r\n"},
      {"UTF-16 little-endian", std::string("\xFF\xFEG\0O\0I\0\xC2\0N\0I\0A\0\r\0\n\0B\0E\0L\0\xC9\0M\0\n\0\n\0N\0A\0T\0A\0L\0", 44)},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0G\0O\0I\0\xC2\0N\0I\0A\0\n\0B\0E\0L\0\xC9\0M\0\n\0\n\0N\0A\0T\0A\0L", 42)},
  };
  for (const TCase& c : cases) {
    const std::filesystem::path file = folder.Path() / "Cidades.txt";
    // Opening the stream truncates the file, so nothing of the previous case is left in it.
    WriteBytes(file, c.Bytes);
    EXPECT_EQ(ReadListFile(file), expected) << c.Name;
  }
}

TEST(CustomerListsTest, AMissingListCannotBeRead) {
  TTempDir folder;
  try {
    ReadListFile(folder.Path() / "Orgaos.txt");
    // Reached only when the read succeeds. An exception of another type is not caught below and
    // fails the test as well.
    FAIL() << "no error";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.Message(), "Cannot open file \"" + (folder.Path() / "Orgaos.txt").string() + "\"");
    EXPECT_EQ(error.Kind(), ekMissingFile);
  }
}

}  // namespace
