// The page layer and the container header: creation, validation of the
// header, passwords and the control question, page checksums and ciphers.
#include "engine/storage/container/page_file_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/storage/container/password_header.h"
#include "engine/storage/container/single_file_system.h"
#include "platform/sys/exception.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Returns the raw bytes of a file. The empty braces build the default iterator, which marks the
// end of the stream, so the string takes everything up to there. A file that can't be opened gives
// an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Overwrites bytes in place. Opening for both reading and writing keeps the rest of the file,
// where writing alone would truncate it to nothing.
void PatchFile(const std::string& path, int64_t offset, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(offset);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Turns the outcome of an action into text, so that a test can compare whole messages. An action
// that raises nothing yields "no exception", which makes a missing error show up as a plain
// mismatch.
std::string ExceptionText(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

TEST(ContainerHeaderTest, DefaultContainerLayout) {
  TTempDir dir;
  const std::string name = dir.File("db.edb");
  {
    // The inner block destroys the container before the file is read, so the bytes checked below
    // are what a closed container leaves on disk.
    TESingleFileSystem fs(name, kOpenCreate);
    EXPECT_EQ(fs.Header().PageSize, 4096);
    EXPECT_EQ(fs.Header().ExtentPageCount, 8);
    EXPECT_EQ(fs.Header().TOTALPageCount, 1);
    EXPECT_EQ(fs.DiskSize(), 4096);
    EXPECT_FALSE(fs.GetEncrypted());
  }
  const std::string bytes = ReadFile(name);
  // The file is a 280-byte part header followed by one 4096-byte page, while DiskSize above counts
  // only the page. This is an ASSERT because the lines after it read at fixed offsets, which a
  // shorter file would not have.
  ASSERT_EQ(bytes.size(), 280u + 4096u);
  EXPECT_EQ(bytes.substr(0, 8), "AAMVHFSS");
  EXPECT_EQ(bytes.substr(280, 8), "AASFSSGN");
  uint32_t version;
  // Copied out with memcpy because offset 292 of a char buffer can't be read through an integer
  // pointer without breaking aliasing rules.
  std::memcpy(&version, bytes.data() + 280 + 12, 4);
  EXPECT_EQ(version, 0x40333333u);
}

TEST(ContainerHeaderTest, FileModesChooseGeometry) {
  struct TCase {
    TDatabaseFileMode Mode;
    int32_t PageSize, ExtentPageCount;
  };
  // Each mode goes through GeometryOf and then into a real container, so both the mapping and the
  // header that stores it are checked.
  for (const TCase& c : {TCase{dfmCompact, 544, 2}, TCase{dfmNormal, 4096, 8}, TCase{dfmLarge, 8192, 16}}) {
    TTempDir dir;
    const TContainerGeometry g = GeometryOf(c.Mode);
    TESingleFileSystem fs(dir.File("db.edb"), kOpenCreate, {}, {}, {}, false, g.PageSize, g.ExtentPageCount);
    EXPECT_EQ(fs.Header().PageSize, c.PageSize);
    EXPECT_EQ(fs.Header().ExtentPageCount, c.ExtentPageCount);
  }
  TTempDir dir;
  TESingleFileSystem compact(dir.File("db.edb"), kOpenCreate, {}, {}, {}, false, 544, 2);
  // A page carries a 32-byte header of its own, so a 544-byte page leaves 544 - 32 = 512 bytes for
  // data.
  EXPECT_EQ(compact.PageManager().GetPageDataSize(), 512);
}

TEST(ContainerHeaderTest, BadGeometryIsRejected) {
  TTempDir dir;
  // 543 is one below the smallest page size accepted, and 544 itself is used with success in the
  // geometry test above.
  EXPECT_EQ(ExceptionText([&] { TESingleFileSystem(dir.File("a"), kOpenCreate, {}, {}, {}, false, 543, 8); }),
            "TPageFileManager.Create - page size should be >= 544bytes .");
  // The page size is valid here, so that only the extent count can be the cause of the refusal.
  EXPECT_EQ(ExceptionText([&] { TESingleFileSystem(dir.File("a"), kOpenCreate, {}, {}, {}, false, 4096, 0); }),
            "TPageFileManager.Create - extent page count should be >= 1 Page.");
}

// Every byte of the header from offset 12 on is covered by its checksum.
TEST(ContainerHeaderTest, AnyChangedHeaderByteMakesTheFileUnopenable) {
  TTempDir dir;
  const std::string name = dir.File("db.edb");
  { TESingleFileSystem fs(name, kOpenCreate); }
  const std::string pristine = ReadFile(name);
  // The offsets count from the start of the container header, which begins at byte 280 of the
  // file, behind the part header.
  for (int64_t offset : {12, 16, 48, 100, 224, 226, 255}) {
    SCOPED_TRACE(offset);
    // The sound copy is written back in each round, so exactly one byte is wrong at a time. The
    // temporary stream closes at the end of the statement, before PatchFile opens the same file.
    std::ofstream(name, std::ios::binary) << pristine;
    // XOR with a nonzero value changes the byte whatever it held, so no offset can pass by
    // accident.
    PatchFile(name, 280 + offset, std::string(1, static_cast<char>(pristine[280 + offset] ^ 0x5A)));
    EXPECT_EQ(ExceptionText([&] { TESingleFileSystem(name, kOpenReadWrite); }),
              "TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted.");
  }
}

// A missing file is reported with its full path, a file of foreign content with its bare name
// only. The text written here is also far shorter than the 280-byte part header.
TEST(ContainerHeaderTest, MissingAndForeignFiles) {
  TTempDir dir;
  EXPECT_EQ(ExceptionText([&] { TESingleFileSystem(dir.File("none.edb"), kOpenReadWrite); }),
            "File '" + dir.File("none.edb") + "' not found");
  std::ofstream(dir.File("text.edb")) << "just some text";
  EXPECT_EQ(ExceptionText([&] { TESingleFileSystem(dir.File("text.edb"), kOpenReadWrite); }),
            "File text.edb has corrupted header.");
}

TEST(ContainerPasswordTest, PasswordAndQuestionLengths) {
  TTempDir dir;
  const std::string name = dir.File("db.edb");
  // The limits are inclusive: 33 characters of password and 101 of question are refused, while 32
  // and 100 are accepted by the creation at the end of the test.
  EXPECT_EQ(ExceptionText([&] { TESingleFileSystem(name, kOpenCreate, std::string(33, 'p')); }),
            "Password length should be shorter then 32");
  // The password is short enough here, so the check of the question is the one that answers.
  EXPECT_EQ(ExceptionText([&] { TESingleFileSystem(name, kOpenCreate, "pw", std::string(101, 'q'), "a"); }),
            "Question length should be shorter then 100");
  TESingleFileSystem fs(name, kOpenCreate, std::string(32, 'p'), std::string(100, 'q'), "a");
  EXPECT_TRUE(fs.GetEncrypted());
  EXPECT_EQ(fs.GetControlQuestion(), std::string(100, 'q'));
}

TEST(ContainerPasswordTest, OpeningChecksThePassword) {
  TTempDir dir;
  const std::string name = dir.File("db.edb");
  {
    TESingleFileSystem fs(name, kOpenCreate, "secret", "Pet?", "Rex");
    // This inner file lets the reopened container prove more than an accepted password: its
    // directory must be readable too.
    EXPECT_GE(fs.FileCreate("t.dat"), 0);
  }
  EXPECT_EQ(ExceptionText([&] { TESingleFileSystem(name, kOpenReadWrite, "wrong"); }),
            "TESingleFileSystem.Create - invalid password specified, file name = \"" + name + "\"");
  TESingleFileSystem fs(name, kOpenReadWrite, "secret");
  EXPECT_TRUE(fs.FileExists("t.dat"));
  EXPECT_EQ(fs.GetControlQuestion(), "Pet?");
  std::string password;
  // The control answer alone gives the password back from the stored header. A wrong answer is
  // told by the false result, so callers must test it before using the string.
  EXPECT_TRUE(RecoverPassword(fs.Header().PasswordHeader, "Rex", password));
  EXPECT_EQ(password, "secret");
  EXPECT_FALSE(RecoverPassword(fs.Header().PasswordHeader, "Tom", password));
}

TEST(ContainerPasswordTest, PlainContainerIgnoresAGivenPassword) {
  TTempDir dir;
  const std::string name = dir.File("db.edb");
  { TESingleFileSystem fs(name, kOpenCreate); }
  // A container created without a password has nothing to check one against, so opening it
  // succeeds, it stays unencrypted, and it can still be changed.
  TESingleFileSystem fs(name, kOpenReadWrite, "anything");
  EXPECT_FALSE(fs.GetEncrypted());
  EXPECT_GE(fs.FileCreate("x"), 0);
}

TEST(ContainerPasswordTest, ChangeEncryptionKeepsTheDataKey) {
  TTempDir dir;
  const std::string name = dir.File("db.edb");
  {
    TESingleFileSystem fs(name, kOpenCreate, "secret", "Old?", "old");
    int32_t h = fs.FileCreate("t.dat");
    // Written before the encryption changes and read back after reopening, so it shows that
    // existing data stays readable.
    fs.FileWrite(h, "payload", 7);
    std::vector<int> progress;
    fs.OnProgress = [&](int percent, bool&) { progress.push_back(percent); };
    // The password is the current one; only the question and answer are new. The call with a
    // different password below returns false, and "secret" still opens the container afterwards.
    EXPECT_TRUE(fs.ChangeEncryption("secret", "New?", "new"));
    EXPECT_EQ(progress, (std::vector<int>{0, 100}));
    EXPECT_FALSE(fs.ChangeEncryption("other", "New?", "new"));
  }
  TESingleFileSystem fs(name, kOpenReadWrite, "secret");
  EXPECT_EQ(fs.GetControlQuestion(), "New?");
  std::string password;
  EXPECT_TRUE(RecoverPassword(fs.Header().PasswordHeader, "new", password));
  int32_t h = fs.FileOpen("t.dat", kFileOpenRead);
  char buffer[8] = {};
  // Eight bytes are asked for and seven exist, so the read returns the count it got. The eighth
  // byte keeps its initial zero and ends the string for the comparison below.
  EXPECT_EQ(fs.FileRead(h, buffer, 8), 7);
  EXPECT_STREQ(buffer, "payload");
}

// Gives each test an encrypted container of three pages: page 0 with the container header, and
// pages 1 and 2 free for page reads and writes.
class PageIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FName = FDir.File("db.edb");
    FFS = std::make_unique<TESingleFileSystem>(FName, kOpenCreate, "pw");
    ASSERT_TRUE(FFS->PageManager().AppendPages(2));
  }
  TPageFileManager& PFM() { return FFS->PageManager(); }

  TTempDir FDir;
  std::string FName;
  // Declared after FDir so that it is destroyed first, which closes the container before its
  // folder object goes.
  std::unique_ptr<TESingleFileSystem> FFS;
};

TEST_F(PageIoTest, PagesRoundTripWithEveryChecksumAndCipher) {
  for (uint8_t crcType : {0, 1}) {
    for (uint8_t encType : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "crc " << int(crcType) << " enc " << int(encType));
      TFFPage page = PFM().AllocPageBuffer();
      // The pattern wraps at 256: with i = 20 and crcType 1 it gives 261, stored as 5. Adding
      // crcType makes the data differ between the two checksum kinds, so a page left from an
      // earlier round can't pass for the new one.
      for (size_t i = 0; i < page.Data.size(); ++i) page.Data[i] = static_cast<uint8_t>(i * 13 + crcType);
      page.Header.CrcType = crcType;
      page.Header.EncType = encType;
      page.Header.NextPageNo = 7;
      ASSERT_TRUE(PFM().WritePage(page, 1));
      // The first data bytes of page 1 lie at 280 + 4096 + 32 = 4408: past the part header, page 0
      // and the page's own header.
      const std::string stored = ReadFile(FName).substr(280 + 4096 + 32, 16);
      EXPECT_EQ(stored == std::string(reinterpret_cast<char*>(page.Data.data()), 16), encType == 0);
      TFFPage back = PFM().AllocPageBuffer();
      // The call names neither checksum nor cipher, yet it works for all four pairs, because the
      // kinds are taken from the page header as stored.
      ASSERT_TRUE(PFM().ReadPage(back, 1));
      EXPECT_EQ(back.Data, page.Data);
      EXPECT_EQ(back.Header.NextPageNo, 7);
    }
  }
}

TEST_F(PageIoTest, FailuresLeaveCodes) {
  TFFPage page = PFM().AllocPageBuffer();
  page.Header.EncType = 1;
  ASSERT_TRUE(PFM().WritePage(page, 2));
  // One altered data byte: checksum mismatch, for plain pages too.
  PatchFile(FName, 280 + 2 * 4096 + 100, "\x01");
  EXPECT_FALSE(PFM().ReadPage(page, 2));
  EXPECT_EQ(PFM().LastError(), kErrPageChecksum);
  page = PFM().AllocPageBuffer();
  ASSERT_TRUE(PFM().WritePage(page, 2));
  // Byte 100 of the page is byte 68 of its data, after the 32 header bytes. The patch counts as
  // damage only because the byte stored there was not already 1.
  PatchFile(FName, 280 + 2 * 4096 + 100, "\x01");
  EXPECT_FALSE(PFM().ReadPage(page, 2));
  EXPECT_EQ(PFM().LastError(), kErrPageChecksum);
  // Beyond the end of the file.
  EXPECT_FALSE(PFM().ReadPage(page, 50));
  // Pages 0 to 2 exist, so page 50 would start far behind the end of the file. The read stops at
  // the page header and gets a code of its own, apart from a checksum mismatch.
  EXPECT_EQ(PFM().LastError(), kErrReadPageHeader);
}

TEST_F(PageIoTest, ReadingWithAnotherKeyFailsOrGarbles) {
  TFFPage page = PFM().AllocPageBuffer();
  page.Header.EncType = 1;
  page.Data[0] = 42;
  ASSERT_TRUE(PFM().WritePage(page, 1, -1, "other key"));
  TFFPage back = PFM().AllocPageBuffer();
  ASSERT_TRUE(PFM().ReadPage(back, 1, -1, "other key"));
  EXPECT_EQ(back.Data[0], 42);
  // The last argument skips deciphering, so the read succeeds without the right key and returns
  // the enciphered bytes.
  ASSERT_TRUE(PFM().ReadPage(back, 1, -1, {}, true));
  EXPECT_NE(back.Data, page.Data);
}

// A page read without deciphering is deciphered later by its cipher kind.
TEST_F(PageIoTest, DecodeBufferByCipherKind) {
  TFFPage page = PFM().AllocPageBuffer();
  page.Data[0] = 42;
  page.Header.EncType = 1;
  ASSERT_TRUE(PFM().WritePage(page, 1));
  TFFPage stored = PFM().AllocPageBuffer();
  ASSERT_TRUE(PFM().ReadPage(stored, 1, -1, {}, true));
  struct TCase {
    const char* Name;
    uint8_t EncType;
    std::string Key;
    bool Ok;
    bool Plain;  // the buffer holds the page's plain data afterwards
  };
  // An empty key stands for the container's own. Cipher kind 0 succeeds and leaves the bytes as
  // they are. A wrong key also succeeds but yields garbage, so a true result doesn't prove that
  // the key was right; only an unknown kind fails.
  const TCase cases[] = {
      {"container key", 1, "", true, true},
      {"not enciphered", 0, "", true, false},
      {"another key", 1, "other key", true, false},
      {"unknown cipher", 2, "", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // DecodeBuffer works in place, so each case needs its own copy of the enciphered bytes.
    std::vector<uint8_t> buffer = stored.Data;
    EXPECT_EQ(PFM().DecodeBuffer(buffer.data(), static_cast<int32_t>(buffer.size()), c.Key, c.EncType), c.Ok);
    EXPECT_EQ(buffer == page.Data, c.Plain);
  }
  TESingleFileSystem plain(FDir.File("plain.edb"), kOpenCreate);
  std::vector<uint8_t> buffer = stored.Data;
  EXPECT_FALSE(plain.PageManager().DecodeBuffer(buffer.data(), 16, {}, 1));  // no key to decipher with
}

TEST(PageFileManagerTest, RenameAndDeleteFile) {
  TTempDir dir;
  TPageFileManager pfm(dir.File("a.edb"), kOpenCreate, "", "", "", false, 4096, 8, -1);
  ASSERT_TRUE(pfm.AppendPages(1));
  // The manager must follow its file: after the rename it reports the new name, and the page write
  // and read below go through it without reopening.
  ASSERT_TRUE(pfm.RenameFile(dir.File("b.edb")));
  EXPECT_EQ(pfm.FileName(), dir.File("b.edb"));
  EXPECT_FALSE(fs::exists(dir.File("a.edb")));
  TFFPage page = pfm.AllocPageBuffer();
  EXPECT_TRUE(pfm.WritePage(page, 1));
  EXPECT_TRUE(pfm.ReadPage(page, 1));
  std::ofstream(dir.File("c.edb")) << "taken";
  // A name already taken is refused, and the manager stays with the file it had.
  EXPECT_FALSE(pfm.RenameFile(dir.File("c.edb")));
  EXPECT_EQ(pfm.FileName(), dir.File("b.edb"));
  EXPECT_TRUE(pfm.DeleteFile());
  EXPECT_FALSE(fs::exists(dir.File("b.edb")));
  // After DeleteFile the object still exists but has no file behind it. Reads and writes report
  // failure by their result instead of raising.
  EXPECT_FALSE(pfm.ReadPage(page, 1));
  EXPECT_EQ(pfm.LastError(), kErrReadPageHeader);
  EXPECT_FALSE(pfm.WritePage(page, 1));
}

// A saved copy loaded over another container brings its header and pages;
// the key comes from the loading container's password.
TEST(PageFileManagerTest, LoadFromStreamTakesOverASavedContainer) {
  TTempDir dir;
  TPageFileManager source(dir.File("source.edb"), kOpenCreate, "pw", "", "", false, 4096, 8, -1);
  ASSERT_TRUE(source.AppendPages(2));
  TFFPage page = source.AllocPageBuffer();
  page.Header.EncType = 1;
  page.Data[7] = 77;
  ASSERT_TRUE(source.WritePage(page, 2));
  std::ostringstream saved;
  source.ESFSFile().SaveToStream(saved);

  // The geometry differs from the source on purpose, so that 4096 in the header afterwards can
  // only come from the stream.
  TPageFileManager target(dir.File("target.edb"), kOpenCreate, "pw", "", "", false, 544, 2, -1);
  std::istringstream in(saved.str());
  target.LoadFromStream(in);
  EXPECT_EQ(target.Header().PageSize, 4096);
  // The header page and the two appended pages make three.
  EXPECT_EQ(target.Header().TOTALPageCount, 3);
  EXPECT_EQ(target.Key(), source.Key());
  // Allocated after the load, because the page size, and with it the buffer size, has just
  // changed.
  TFFPage back = target.AllocPageBuffer();
  ASSERT_TRUE(target.ReadPage(back, 2));
  EXPECT_EQ(back.Data[7], 77);
}

// A stream that is not a sound copy, or one the password does not open,
// is refused before anything of the container is replaced.
TEST(PageFileManagerTest, LoadFromStreamRefusesBadCopies) {
  TTempDir dir;
  std::string saved;
  {
    TPageFileManager source(dir.File("source.edb"), kOpenCreate, "pw", "", "", false, 4096, 8, -1);
    std::ostringstream out;
    source.ESFSFile().SaveToStream(out);
    saved = out.str();
  }
  // Returns a fresh copy of the saved container with one byte changed, and leaves the saved one
  // sound for the other cases.
  auto patched = [&saved](size_t offset) {
    std::string bytes = saved;
    bytes[offset] ^= 0x5A;
    return bytes;
  };
  struct TCase {
    const char* Name;
    std::string Stream;
    std::string Password;
    std::string Message;
  };
  // 600 foreign bytes are long enough to be judged by content. A cut at 300 keeps the part header
  // but only 20 bytes of the container header. Offset 280 + 30 lies in the range covered by the
  // header checksum. The last case is a sound copy that the target's own password does not open.
  const TCase cases[] = {
      {"foreign bytes", std::string(600, 'x'), "pw",
       "TESFSHugeFile.LoadFromStream - header corrupted or this is not ESFS file."},
      {"too short", saved.substr(0, 300), "pw",
       "TESFSHugeFile.LoadFromStream - header corrupted or this is not ESFS file."},
      {"altered header", patched(280 + 30), "pw",
       "TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted."},
      {"other password", saved, "other",
       "TESingleFileSystem.Create - invalid password specified, file name = \"" + dir.File("target.edb") + "\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPageFileManager target(dir.File("target.edb"), kOpenCreate, c.Password, "", "", false, 544, 2, -1);
    ASSERT_TRUE(target.AppendPages(1));
    // Taken after a page is appended, so that the byte-for-byte comparison covers page content as
    // well as headers. The check of the page size then shows that the header in memory was left
    // alone too.
    const std::string before = ReadFile(dir.File("target.edb"));
    std::istringstream in(c.Stream);
    EXPECT_EQ(ExceptionText([&] { target.LoadFromStream(in); }), c.Message);
    EXPECT_EQ(ReadFile(dir.File("target.edb")), before);
    EXPECT_EQ(target.Header().PageSize, 544);
  }
}

}  // namespace
