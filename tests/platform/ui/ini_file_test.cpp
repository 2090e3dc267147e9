// TIniFile: Windows-1252 on disk, names without case, long values, key order,
// atomic rewrites that keep permissions, and the failure to write.
#include "platform/ui/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/sys/exception.h"
#include "platform/sys/temp_dir.h"

namespace {

// The literal is split because a hex escape takes in every hex digit after it: "\xF5ES" would read
// the E as part of the escape. The same holds for "\xFA" before "car" below.
const std::string Section = "CONFIGURA\xC7\xF5" "ES";  // "CONFIGURAÇõES" in Windows-1252

// Reads in binary so that the checks see the exact line endings and encoding.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the text is on disk before a
// TIniFile looks at it.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

size_t EntriesIn(const std::filesystem::path& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(IniFile, WritesWindows1252InKeyOrderAndReadsItBack) {
  TTempDir dir;
  TIniFile ini(dir.File("SolvarisConfig.ini"));
  ini.WriteString(Section, "Servidor", "/home/jo\xE3o/Dados/Solvaris.edb");
  ini.WriteString(Section, "Base", "Local");
  ini.WriteString(Section, "Servidor", "/srv/a\xE7\xFA" "car.edb");  // replaced in place
  ini.WriteInteger("Outra", "Vezes", -42);
  // Servidor keeps its place ahead of Base although it was written again last, and a new section
  // is added at the end with no blank line before it. Every line ends in CR LF.
  EXPECT_EQ(FileText(ini.FileName()), "[" + Section + "]\r\nServidor=/srv/a\xE7\xFA" "car.edb\r\nBase=Local\r\n"
                                      "[Outra]\r\nVezes=-42\r\n");
  EXPECT_EQ(ini.ReadString(Section, "Servidor", ""), "/srv/a\xE7\xFA" "car.edb");
  EXPECT_EQ(ini.ReadInteger("Outra", "Vezes", 0), -42);
  EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "no temporary file is left behind";
}

TEST(IniFile, ComparesSectionAndKeyNamesWithoutCase) {
  TTempDir dir;
  TIniFile ini(dir.File("a.ini"));
  ini.WriteString(Section, "Apelido", "Escrit\xF3rio");
  // The two accented letters have their case swapped as well (C7 to E7, F5 to D5), so folding only
  // ASCII letters would not find the section.
  const std::string otherCase = "configura\xE7\xD5" "es";  // "configuraçÕes"
  EXPECT_EQ(ini.ReadString(otherCase, "APELIDO", "x"), "Escrit\xF3rio");
  ini.WriteString(otherCase, "apelido", "Novo");  // the names keep their spelling
  EXPECT_EQ(FileText(ini.FileName()), "[" + Section + "]\r\nApelido=Novo\r\n");
  EXPECT_TRUE(ini.SectionExists(otherCase));
  EXPECT_TRUE(ini.ValueExists(Section, "APELIDO"));
}

TEST(IniFile, AcceptsUtf8AndHandEditedFiles) {
  TTempDir dir;
  const auto path = dir.Path() / "hand.ini";
  // This has what the class itself does not write: a UTF-8 byte order mark, a comment, bare LF
  // line ends, and spaces around the key and the value.
  WriteText(path, "\xEF\xBB\xBF; notas\n[CONFIGURAÇõES]\n  Apelido = Escritório São Paulo  \nBase=Local\n\n[Outra]\nX=1\n");
  TIniFile ini(path);
  // The outer spaces are trimmed and the inner ones kept; the two UTF-8 bytes of ó come back as
  // the single byte F3.
  EXPECT_EQ(ini.ReadString(Section, "Apelido", ""), "Escrit\xF3rio S\xE3o Paulo");
  ini.WriteString(Section, "CNPJ", "12.345");
  EXPECT_EQ(ini.ReadString(Section, "CNPJ", ""), "12.345");
  EXPECT_EQ(ini.ReadString("Outra", "X", ""), "1");
  // The new key follows the section's last key; the file is Windows-1252 from now on.
  EXPECT_NE(FileText(path).find("Base=Local\r\nCNPJ=12.345\r\n\r\n[Outra]"), std::string::npos);
  // A line the write did not touch is converted too, so the file never mixes two encodings.
  EXPECT_NE(FileText(path).find("Escrit\xF3rio S\xE3o Paulo"), std::string::npos);
}

TEST(IniFile, ReadsValuesUpTo2047Characters) {
  TTempDir dir;
  TIniFile ini(dir.File("long.ini"));
  // The longer value has 2051 characters; reading it gives the first 2047 and drops "cdef".
  const std::string exact(2047, 'a'), longer = std::string(2047, 'b') + "cdef";
  ini.WriteString("S", "Exact", exact);
  ini.WriteString("S", "Longer", longer);
  EXPECT_EQ(ini.ReadString("S", "Exact", ""), exact);
  EXPECT_EQ(ini.ReadString("S", "Longer", ""), std::string(2047, 'b'));
}

TEST(IniFile, ALineBreakInAValueCannotAddKeys) {
  TTempDir dir;
  TIniFile ini(dir.File("n.ini"));
  ini.WriteString("S", "Endereco", "Rua A\r\n[S]\nBase=Servidor");
  // Each CR and each LF turns into one space, hence two spaces after "Rua A" and one after "[S]".
  // The value stays on a single line, so its "Base=" is never parsed as a key.
  EXPECT_EQ(ini.ReadString("S", "Endereco", ""), "Rua A  [S] Base=Servidor");
  EXPECT_FALSE(ini.ValueExists("S", "Base"));
}

TEST(IniFile, MissingFileSectionOrKeyReadsTheDefault) {
  TTempDir dir;
  TIniFile ini(dir.File("none.ini"));
  EXPECT_EQ(ini.ReadString(Section, "Servidor", "padr\xE3o"), "padr\xE3o");
  EXPECT_FALSE(ini.SectionExists(Section));
  ini.WriteString("S", "Texto", "abc");
  EXPECT_EQ(ini.ReadString("S", "Outro", ""), "");
  EXPECT_EQ(ini.ReadString("T", "Texto", "d"), "d");
  // A value that is not a number reads as the default, just like a missing key.
  EXPECT_EQ(ini.ReadInteger("S", "Texto", 7), 7);
  EXPECT_FALSE(ini.ValueExists("S", "Outro"));
}

TEST(IniFile, DeletesKeysAndSections) {
  TTempDir dir;
  TIniFile ini(dir.File("d.ini"));
  ini.WriteString("A", "K1", "1");
  ini.WriteString("A", "K2", "2");
  ini.WriteString("B", "K", "3");
  ini.DeleteKey("a", "k1");
  EXPECT_EQ(FileText(ini.FileName()), "[A]\r\nK2=2\r\n[B]\r\nK=3\r\n");
  ini.EraseSection("A");
  EXPECT_EQ(FileText(ini.FileName()), "[B]\r\nK=3\r\n");
  EXPECT_FALSE(ini.SectionExists("A"));
}

TEST(IniFile, RewriteKeepsThePermissions) {
  TTempDir dir;
  TIniFile ini(dir.File("p.ini"));
  ini.WriteString("S", "K", "1");
  // A mode set by hand shows whether the second write preserves it; a newly created file would get
  // its mode from the umask instead.
  ASSERT_EQ(chmod(ini.FileName().c_str(), 0640), 0);
  ini.WriteString("S", "K", "2");
  struct stat st;
  ASSERT_EQ(stat(ini.FileName().c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(IniFile, AFileThatCannotBeWrittenRaisesUnableToWrite) {
  TTempDir dir;
  std::filesystem::create_directory(dir.Path() / "pasta");
  std::filesystem::create_directory(dir.Path() / "somente-leitura");
  chmod((dir.Path() / "somente-leitura").c_str(), 0555);
  struct TCase {
    std::filesystem::path File;
    bool NeedsNonRoot;  // permissions do not stop root
  };
  const TCase cases[] = {
      {dir.Path() / "falta" / "SolvarisConfig.ini", false},  // the folder is missing
      {dir.Path() / "pasta", false},                         // the name is a folder
      {dir.Path() / "somente-leitura" / "a.ini", true},
  };
  for (const TCase& c : cases) {
    if (c.NeedsNonRoot && geteuid() == 0) continue;
    // Constructed outside the try, so an error raised by the constructor would fail the test
    // instead of passing for the write's error.
    TIniFile ini(c.File);
    try {
      ini.WriteString(Section, "Servidor", "x");
      ADD_FAILURE() << "no error for " << c.File;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Unable to write to " + c.File.string());
    }
  }
  // The two entries are the folders made above; this also shows that the missing folder "falta"
  // was not created by the failed write.
  EXPECT_EQ(EntriesIn(dir.Path()), 2u) << "no temporary file is left behind";
  // Gives back write permission before the temporary folder goes out of scope, since a user other
  // than root cannot remove entries from a folder without it.
  chmod((dir.Path() / "somente-leitura").c_str(), 0755);
}

}  // namespace
