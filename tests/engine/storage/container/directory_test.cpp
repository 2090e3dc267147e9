// The directory of inner files: element reuse, renaming, folders, name
// lookup and directory search.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/storage/container/single_file_system.h"
#include "platform/sys/exception.h"
#include "tests/support/temp_dir.h"

namespace {

// Drives the container's directory through the public calls of TESingleFileSystem, with a new
// container in a temporary folder for each test. The tests compare element numbers from ElementOf
// to tell an entry that kept or reused its place from one that was added elsewhere. Reopen closes
// the container and loads it again, so checks after it depend on what reached the disk. Find runs
// a whole search and returns the names in the order found, with a trailing backslash on folders.
// FDir is declared before FFS and so destroyed after it: the container closes before its folder
// goes.
class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { FFS = std::make_unique<TESingleFileSystem>(Name(), kOpenCreate); }
  void Reopen() {
    // The old object must go first: the assignment below would otherwise open the file a second
    // time while the first object still holds it.
    FFS.reset();
    FFS = std::make_unique<TESingleFileSystem>(Name(), kOpenReadWrite);
  }
  std::string Name() const { return FDir.File("db.edb"); }
  int32_t ElementOf(std::string_view name) const { return FFS->Directory().FindByName(name); }
  void Touch(std::string_view name) { FFS->FileClose(FFS->FileCreate(name)); }
  std::vector<std::string> Find(std::string_view mask, uint32_t attributes = faAnyFile) {
    std::vector<std::string> names;
    TSearchRec rec;
    // A failing FindFirst skips the loop, so no match and an unknown folder both give an empty
    // list; tests that need the difference call FindFirst themselves.
    for (int32_t r = FFS->FindFirst(mask, attributes, rec); r == 0; r = FFS->FindNext(rec))
      names.push_back(rec.Name + (rec.IsFolder ? "\\" : ""));
    FFS->FindClose(rec);
    return names;
  }

  TTempDir FDir;
  std::unique_ptr<TESingleFileSystem> FFS;
};

TEST_F(DirectoryTest, DeletedElementsAreReused) {
  Touch("a");
  Touch("b");
  const int32_t a = ElementOf("a");
  EXPECT_TRUE(FFS->DeleteFile("a"));
  EXPECT_FALSE(FFS->FileExists("a"));
  EXPECT_FALSE(FFS->DeleteFile("a"));
  Touch("c");
  EXPECT_EQ(ElementOf("c"), a);
  // Three files were created, yet the count is 2, because "c" took the place "a" left.
  EXPECT_EQ(FFS->Header().DIRElementsCount, 2);
}

TEST_F(DirectoryTest, OpenFilesCannotBeDeletedOrRenamed) {
  int32_t h = FFS->FileCreate("a");
  EXPECT_FALSE(FFS->DeleteFile("a"));
  // The open handle is the sole obstacle: the same rename succeeds after FileClose.
  EXPECT_FALSE(FFS->RenameFile("a", "b"));
  FFS->FileClose(h);
  EXPECT_TRUE(FFS->RenameFile("a", "b"));
}

TEST_F(DirectoryTest, Renaming) {
  Touch("A");
  Touch("B");
  const int32_t a = ElementOf("A");
  // Lookup ignores case, so the new name matches the file itself; that must not count as a name
  // already taken, while "b" below clashes with "B".
  EXPECT_TRUE(FFS->RenameFile("A", "a"));
  EXPECT_EQ(ElementOf("a"), a);
  EXPECT_FALSE(FFS->RenameFile("a", "b"));
  EXPECT_FALSE(FFS->RenameFile("missing", "c"));
  // Renaming creates the absent folders on the way, unlike CreateDir, and accepts both separators
  // in one path.
  EXPECT_TRUE(FFS->RenameFile("a", "new\\deep/c"));
  EXPECT_TRUE(FFS->DirectoryExists("\\new\\deep"));
  EXPECT_EQ(ElementOf("new/deep/c"), a);
  Reopen();
  EXPECT_EQ(ElementOf("\\NEW\\DEEP\\C"), a);
  EXPECT_EQ(FFS->Directory().GetFullFilePath(a), "\\new\\deep\\c");
}

// Creating a file over an existing one replaces it, unless it is open.
TEST_F(DirectoryTest, CreatingReplacesAnExistingFile) {
  int32_t h = FFS->FileCreate("a");
  FFS->FileWrite(h, "old", 3);
  EXPECT_EQ(FFS->FileCreate("a"), kErrCannotReplace);
  FFS->FileClose(h);
  h = FFS->FileCreate("a");
  EXPECT_GE(h, 0);
  // The replaced file held 3 bytes; position 0 shows that none of them carried over.
  EXPECT_EQ(FFS->FileSeek(h, 2, 0), 0);
}

TEST_F(DirectoryTest, Folders) {
  EXPECT_TRUE(FFS->CreateDir("docs"));
  EXPECT_FALSE(FFS->CreateDir("docs"));
  EXPECT_FALSE(FFS->CreateDir("nowhere\\x"));
  EXPECT_TRUE(FFS->CreateDir("docs/2024"));
  Touch("docs\\2024\\scan.tif");
  Touch("scan.tif");
  EXPECT_NE(ElementOf("docs\\2024\\scan.tif"), ElementOf("scan.tif"));
  EXPECT_TRUE(FFS->SetCurrentDir("docs"));
  EXPECT_EQ(FFS->GetCurrentDir(), "\\docs");
  EXPECT_EQ(ElementOf("2024\\scan.tif"), ElementOf("\\docs\\2024\\scan.tif"));
  EXPECT_EQ(ElementOf("..\\scan.tif"), ElementOf("\\scan.tif"));
  EXPECT_FALSE(FFS->SetCurrentDir("missing"));
  EXPECT_FALSE(FFS->RemoveDir("2024"));
  EXPECT_TRUE(FFS->DeleteFile("2024\\scan.tif"));
  EXPECT_TRUE(FFS->RemoveDir("2024"));
  EXPECT_FALSE(FFS->DirectoryExists("2024"));
  // By now "docs" is empty, but it is still the current folder; removal succeeds once the current
  // folder is the root.
  EXPECT_FALSE(FFS->RemoveDir("\\docs"));
  FFS->SetCurrentDir("\\");
  EXPECT_TRUE(FFS->RemoveDir("docs"));
  EXPECT_FALSE(FFS->FileExists("docs"));
  EXPECT_EQ(FFS->FileOpen("", kFileOpenRead), -1);
  EXPECT_EQ(FFS->FileOpen("\\", kFileOpenRead), -1);
  FFS->ForceDirectories("a\\b\\c");
  EXPECT_TRUE(FFS->DirectoryExists("a/b/c"));
  Touch("a\\file");
  // A file stands where the path needs a folder, which is reported by an exception and not by a
  // return value.
  EXPECT_THROW(FFS->ForceDirectories("a\\file\\x"), Exception);
}

TEST_F(DirectoryTest, SearchMasksAndAttributes) {
  for (const char* name : {"abc", "aXc", "ab", "data.DAT", "other.dat", "hidden"}) Touch(name);
  FFS->FileSetAttr("hidden", faHidden);
  FFS->CreateDir("sub");
  Touch("sub\\inner");
  struct TCase {
    const char* Mask;
    uint32_t Attributes;
    std::vector<std::string> Expected;
  };
  // Plain files match whatever the attributes, while hidden files and folders need their own bit:
  // with 0, "*.*" omits "hidden" and "sub" but still finds "abc", which has no dot. "*b*c*"
  // rejects "ab" because no "c" follows the "b".
  const TCase cases[] = {
      {"a?c", faAnyFile, {"abc", "aXc"}},
      {"A*", faAnyFile, {"abc", "aXc", "ab"}},
      {"*.dat", faAnyFile, {"data.DAT", "other.dat"}},
      {"*.*", 0, {"abc", "aXc", "ab", "data.DAT", "other.dat"}},
      {"*", faHidden, {"abc", "aXc", "ab", "data.DAT", "other.dat", "hidden"}},
      {"*", faDirectory, {"abc", "aXc", "ab", "data.DAT", "other.dat", "sub\\"}},
      {"sub\\*", 0, {"inner"}},
      {"*b*c*", 0, {"abc"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mask);
    EXPECT_EQ(Find(c.Mask, c.Attributes), c.Expected);
  }
  TSearchRec rec;
  EXPECT_EQ(FFS->FindFirst("none*", faAnyFile, rec), kFindNoMoreFiles);
  EXPECT_EQ(FFS->FindFirst("missing\\*", faAnyFile, rec), kFindUnknownFolder);
  EXPECT_EQ(FFS->FindFirst("ab", faAnyFile, rec), 0);
  EXPECT_EQ(rec.Name, "ab");
  EXPECT_EQ(FFS->FindNext(rec), kFindNoMoreFiles);
  FFS->FindClose(rec);
  // FindClose ended the search, so the record is no longer known, which differs from a search that
  // ran out.
  EXPECT_EQ(FFS->FindNext(rec), kFindUnknownSearch);
}

// Elements spread over a chain of directory pages, one element per page in
// a compact container.
TEST_F(DirectoryTest, DirectoryChainSurvivesReopening) {
  for (int32_t pageSize : {4096, 544}) {
    SCOPED_TRACE(pageSize);
    FFS.reset();
    FFS = std::make_unique<TESingleFileSystem>(Name(), kOpenCreate, std::string_view{}, std::string_view{},
                                               std::string_view{}, false, pageSize, pageSize == 544 ? 2 : 8);
    for (int i = 0; i < 20; ++i) Touch("file" + std::to_string(i));
    // Twenty elements on 3 pages means 7 to 9 fit on a 4096-byte page; at 544 bytes each takes its
    // own page, giving a chain of 20.
    EXPECT_EQ(FFS->Header().DIRPageCount, pageSize == 544 ? 20 : 3);
    Reopen();
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(FFS->FileExists("FILE" + std::to_string(i))) << i;
    EXPECT_EQ(Find("*").size(), 20u);
  }
}

TEST_F(DirectoryTest, LongNamesAreCut) {
  const std::string name(300, 'n');
  Touch(name);
  // The name is cut to 259 characters on lookup as well as on creation, so this call replaces the
  // first file and the search finds one entry, not two.
  Touch(name);
  EXPECT_TRUE(FFS->FileExists(name.substr(0, 259)));
  EXPECT_TRUE(FFS->FileExists(name));
  EXPECT_EQ(Find("n*"), std::vector<std::string>{name.substr(0, 259)});
}

}  // namespace
