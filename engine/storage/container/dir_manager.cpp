// TDIRManager: directory pages, name lookup, folders and directory search.
#include "engine/storage/container/dir_manager.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/storage/container/password_header.h"
#include "platform/sys/exception.h"
#include "platform/sys/file_time.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// "*" matches any run of characters, "?" any one; ASCII letters match
// without case.
bool MatchesMask(std::string_view name, std::string_view mask) {
  // This mask also takes names without a dot, which the general matching would refuse.
  if (mask == "*.*") return true;
  size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || AsciiLower(mask[m]) == AsciiLower(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      // On a mismatch the latest star takes one character more and matching resumes behind it. For
      // "aab" and "*ab" the star first takes nothing and fails at the second "a"; it then takes
      // one "a", and "ab" matches the rest.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// Empty parts are dropped, so "\a//b\" gives "a" and "b". The loop runs one past the end to close
// the last part. The parts are views into path and live no longer than its text.
std::vector<std::string_view> PathComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

bool IsValidName(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// The whole element is zeroed first, so that unused name bytes are the same each time; WriteItem
// compares elements byte by byte. No page map yet is -1, since zero would read as a page number.
TDirectoryElement NewElement(int32_t parentID, std::string_view name) {
  TDirectoryElement element;
  std::memset(&element, 0, sizeof element);
  element.FirstMapPageNo = -1;
  element.ParentID = parentID;
  std::memcpy(element.FileName, name.data(), std::min<size_t>(name.size(), kMaxInnerNameLength));
  element.CreationTime = element.LastModifiedTime = element.LastAccessTime = NowFileTimeUtc();
  return element;
}

}  // namespace

// Only whole elements go on a page, so an element's number gives its place: with 7 to a page,
// element 16 is in slot 2 of the third page. Load then fills the array from the pages.
TDIRManager::TDIRManager(TPageFileManager& pageManager, TFreeSpaceManager& freeSpaceManager)
    : FPFM(pageManager),
      FFSM(freeSpaceManager),
      FElementsPerPage(pageManager.GetPageDataSize() / static_cast<int32_t>(sizeof(TDirectoryElement))) {
  Load();
}

// Follows the chain of directory pages from the header, for as many pages as the header counts.
// The order of FDirPages is the order of the chain, on which the numbering of elements rests.
void TDIRManager::Load() {
  FArray.Clear();
  FDirPages.clear();
  const TSingleFileHeader& header = FPFM.Header();
  TFFPage page = FPFM.AllocPageBuffer();
  std::unordered_set<int32_t> visited;
  int32_t pageNo = header.DIRFirstPageNo;
  int32_t remaining = header.DIRElementsCount;
  for (int32_t p = 0; p < header.DIRPageCount; ++p) {
    // A page number outside the container or met a second time means a broken chain, and loading
    // stops with an exception.
    if (pageNo < 1 || pageNo >= header.TOTALPageCount || !visited.insert(pageNo).second || !FPFM.ReadPage(page, pageNo))
      throw Exception("TDIRManager.Load - can not load page, pageNo = " + std::to_string(pageNo));
    FDirPages.push_back(pageNo);
    // The last page may be partly filled; remaining keeps its unused slots out of the array.
    for (int32_t i = 0; i < FElementsPerPage && remaining > 0; ++i, --remaining)
      FArray.Add(StoredElement(page.Data.data(), i));
    pageNo = page.Header.NextPageNo;
  }
  FCurrentDir = -1;
  FCurrentPath = "\\";
}

// Builds the page anew from the array and takes its link from FDirPages, so both must be up to
// date before the call. A failed write is thrown with the page number added to the text given.
void TDIRManager::WriteDirPage(size_t pageIndex, const char* failure) {
  TFFPage page = FPFM.AllocPageBuffer();
  page.Header.PageType = ptDirectory;
  page.Header.EncType = FPFM.Header().EncMethod;
  page.Header.NextPageNo = pageIndex + 1 < FDirPages.size() ? FDirPages[pageIndex + 1] : -1;
  const int32_t first = static_cast<int32_t>(pageIndex) * FElementsPerPage;
  const int32_t last = std::min(FArray.Count(), first + FElementsPerPage);
  for (int32_t e = first; e < last; ++e)
    std::memcpy(page.Data.data() + (e - first) * sizeof(TDirectoryElement), &FArray.Item(e), sizeof(TDirectoryElement));
  if (!FPFM.WritePage(page, FDirPages[pageIndex]))
    throw Exception(failure + std::to_string(FDirPages[pageIndex]), FPFM.LastErrorKind());
}

int32_t TDIRManager::AddItem(const TDirectoryElement& element) {
  // The slot of a deleted element is used first, so the directory grows only when there is none.
  const int32_t reused = FArray.FirstDeleted();
  if (reused >= 0) {
    WriteItem(reused, element);
    return reused;
  }
  TSingleFileHeader& header = FPFM.Header();
  // Also true for a directory without pages, where both sides are zero.
  if (FArray.Count() == static_cast<int32_t>(FDirPages.size()) * FElementsPerPage) {
    std::vector<int32_t> pages;
    const int32_t start = FDirPages.empty() ? header.HDRPageCount : FDirPages.back();
    if (!FFSM.GetPages(1, start, pages, FDirPages.size() > 8)) {
      FPFM.SetLastError(kErrDiskFull);
      return -1;
    }
    if (FDirPages.empty()) header.DIRFirstPageNo = pages[0];
    FDirPages.push_back(pages[0]);
    header.DIRPageCount = static_cast<int32_t>(FDirPages.size());
    // The page that was last until now must be written again, as it now links to the new one.
    if (FDirPages.size() > 1)
      WriteDirPage(FDirPages.size() - 2, "TDIRManager.AddItem - can not save last page, pageNo = ");
  }
  FArray.Add(element);
  header.DIRElementsCount = FArray.Count();
  WriteDirPage(FDirPages.size() - 1, "TDIRManager.AddItem - can not save page, pageNo = ");
  // Saved after the page, because Load trusts the counts in the header: they must not include an
  // element that is not yet written.
  FPFM.SaveSFHeader();
  return FArray.Count() - 1;
}

// An element whose bytes did not change (a file overwritten within its size
// in the same two seconds) needs no write. When the write fails the element
// keeps what the page on disk holds, so that writing it again is not skipped.
void TDIRManager::WriteItem(int32_t elementNo, const TDirectoryElement& element) {
  // A copy, not a reference: Set overwrites the element, and a failed write needs the old one
  // back.
  const TDirectoryElement stored = FArray.Item(elementNo);
  if (std::memcmp(&stored, &element, sizeof element) == 0) return;
  FArray.Set(elementNo, element);
  try {
    WriteDirPage(static_cast<size_t>(elementNo / FElementsPerPage),
                 "TDIRManager.WriteItem - can not save page, pageNo = ");
  } catch (const std::exception&) {
    FArray.Set(elementNo, stored);
    throw;
  }
}

// Gives an element number, -1 for the root or kNoFolder. A leading separator starts at the root,
// anything else at the current folder.
int32_t TDIRManager::ResolveFolder(std::string_view path) const {
  int32_t folder = !path.empty() && IsSeparator(path[0]) ? -1 : FCurrentDir;
  for (std::string_view part : PathComponents(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // At the root ".." stays at the root.
      if (folder >= 0) folder = FArray.Item(folder).ParentID;
      continue;
    }
    folder = FArray.FindChild(folder, part);
    // The -1 for a name not found must be caught here, as it would otherwise go on as the root.
    if (folder < 0 || !FArray.Item(folder).IsFolder) return kNoFolder;
  }
  return folder;
}

// Names longer than an element holds are cut, so that looking a name up
// finds the file that creating it made.
int32_t TDIRManager::SplitPath(std::string_view path, std::string_view& name) const {
  size_t slash = path.find_last_of("\\/");
  name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  name = name.substr(0, kMaxInnerNameLength);
  // The separator stays in the folder part: for "\file" that part is "\", the root, whereas an
  // empty one would mean the current folder.
  return slash == std::string_view::npos ? FCurrentDir : ResolveFolder(path.substr(0, slash + 1));
}

// Finds files and folders alike; callers that need one kind check IsFolder.
int32_t TDIRManager::FindByName(std::string_view path) const {
  std::string_view name;
  const int32_t folder = SplitPath(path, name);
  if (folder == kNoFolder || !IsValidName(name)) return -1;
  return FArray.FindChild(folder, name);
}

// Climbs from the element to the root, putting each name in front: "\b", then "\a\b". The depth
// limit ends the climb when damaged parents form a ring. The root itself gives an empty string.
std::string TDIRManager::GetFullFilePath(int32_t elementNo) const {
  std::string path;
  for (int32_t e = elementNo, depth = 0; e >= 0 && e < FArray.Count() && depth <= FArray.Count();
       e = FArray.Item(e).ParentID, ++depth)
    path = "\\" + std::string(ElementName(FArray.Item(e))) + path;
  return path;
}

// Does not look whether the name is taken; a caller that needs it to be unique must check before.
// Returns -1 for a missing folder, an unusable name or a full disk.
int32_t TDIRManager::FileCreate(std::string_view path, std::string_view password, std::string_view question,
                                std::string_view answer) {
  std::string_view name;
  const int32_t folder = SplitPath(path, name);
  if (folder == kNoFolder || !IsValidName(name)) return -1;
  TDirectoryElement element = NewElement(folder, name);
  if (!password.empty()) {
    element.EncMethod = 1;
    element.PasswordHeader = BuildPasswordHeader(password, question, answer);
  }
  return AddItem(element);
}

// The open count lives in memory only; with touch the access time is also written to the directory
// page.
void TDIRManager::FileOpened(int32_t elementNo, bool touch) {
  FArray.ChangeOpenCount(elementNo, 1);
  if (!touch) return;
  TDirectoryElement element = FArray.Item(elementNo);
  element.LastAccessTime = NowFileTimeUtc();
  WriteItem(elementNo, element);
}

void TDIRManager::FileClose(int32_t elementNo) {
  // Deleting an element sets its count to zero, so a close that comes later must not take it
  // below.
  if (FArray.OpenCount(elementNo) > 0) FArray.ChangeOpenCount(elementNo, -1);
}

int32_t TDIRManager::GetOpenFiles(std::string_view path) const {
  const int32_t e = FindByName(path);
  return e < 0 ? -1 : FArray.OpenCount(e);
}

// Moves as well as renames. Children refer to a folder by its number, so moving one rewrites a
// single element and its contents follow.
bool TDIRManager::RenameFile(std::string_view oldPath, std::string_view newPath) {
  const int32_t e = FindByName(oldPath);
  if (e < 0 || FArray.OpenCount(e) > 0) return false;
  std::string_view name;
  int32_t folder = SplitPath(newPath, name);
  if (!IsValidName(name)) return false;
  if (folder == kNoFolder) {
    // Missing folders of the new path are created, and the path is then resolved again to get the
    // number of the last one.
    ForceDirectories(newPath.substr(0, newPath.find_last_of("\\/") + 1));
    folder = SplitPath(newPath, name);
  }
  const int32_t existing = FArray.FindChild(folder, name);
  // Finding the element itself is allowed, so that a name can change in letter case only.
  if (existing >= 0 && existing != e) return false;
  // A folder cannot move into itself.
  for (int32_t f = folder, depth = 0; f >= 0 && depth <= FArray.Count(); f = FArray.Item(f).ParentID, ++depth)
    if (f == e) return false;
  TDirectoryElement element = FArray.Item(e);
  // Clears the old name first, or the tail of a longer one would stay behind the new.
  std::memset(element.FileName, 0, sizeof element.FileName);
  std::memcpy(element.FileName, name.data(), std::min<size_t>(name.size(), kMaxInnerNameLength));
  element.ParentID = folder;
  element.LastModifiedTime = element.LastAccessTime = NowFileTimeUtc();
  WriteItem(e, element);
  return true;
}

bool TDIRManager::IsFileEncrypted(std::string_view path) const {
  const int32_t e = FindByName(path);
  return e >= 0 && FArray.Item(e).EncMethod == 1;
}

bool TDIRManager::IsPasswordValid(std::string_view path, std::string_view password) const {
  const int32_t e = FindByName(path);
  if (e < 0) return false;
  TDataKey key;
  // A file without a password of its own accepts any password; only a missing file is refused
  // before this.
  return FArray.Item(e).EncMethod != 1 || UnlockDataKey(FArray.Item(e).PasswordHeader, password, key);
}

std::string TDIRManager::GetControlQuestion(std::string_view path) const {
  const int32_t e = FindByName(path);
  if (e < 0 || FArray.Item(e).EncMethod != 1) return std::string();
  return ControlQuestion(FArray.Item(e).PasswordHeader);
}

bool TDIRManager::RestorePasswordByControlAnswer(std::string_view path, std::string_view answer,
                                                 std::string& password) const {
  const int32_t e = FindByName(path);
  return e >= 0 && FArray.Item(e).EncMethod == 1 && RecoverPassword(FArray.Item(e).PasswordHeader, answer, password);
}

// Collects all matches at once, so that creating or removing files during the search does not
// disturb it. FindNext then hands them out one by one.
int32_t TDIRManager::FindFirst(std::string_view pathMask, uint32_t attributeMask, TSearchRec& rec) {
  std::string_view mask;
  const int32_t folder = SplitPath(pathMask, mask);
  if (folder == kNoFolder) return kFindUnknownFolder;
  // A path that ends in a separator lists the whole folder.
  if (mask.empty()) mask = "*";
  TSearch search;
  for (int32_t e : FArray.Children(folder)) {
    const TDirectoryElement& element = FArray.Item(e);
    // An element is left out when it has an attribute among the bits 0x1E that the caller did not
    // ask for. Attributes 0x12 with mask 0x10 leave 0x02, so it is skipped; with mask 0x12 nothing
    // is left and it passes. Other bits never exclude.
    if ((element.Attributes & 0x1E & ~attributeMask) != 0 || !MatchesMask(ElementName(element), mask)) continue;
    TSearchRec found;
    found.Name = ElementName(element);
    found.Size = element.FileSize;
    found.Attr = element.Attributes;
    found.Time = element.LastModifiedTime;
    found.IsFolder = element.IsFolder != 0;
    search.Found.push_back(std::move(found));
  }
  // Without a match no search is stored and rec stays as it was, so there is nothing to close.
  if (search.Found.empty()) return kFindNoMoreFiles;
  const int32_t handle = FNextSearch++;
  FSearches[handle] = std::move(search);
  rec.FindHandle = handle;
  return FindNext(rec);
}

int32_t TDIRManager::FindNext(TSearchRec& rec) {
  auto it = FSearches.find(rec.FindHandle);
  if (it == FSearches.end()) return kFindUnknownSearch;
  TSearch& search = it->second;
  if (search.Next >= search.Found.size()) return kFindNoMoreFiles;
  // The stored record has no handle of its own, and copying it would wipe the caller's.
  const int32_t handle = rec.FindHandle;
  rec = search.Found[search.Next++];
  rec.FindHandle = handle;
  return 0;
}

void TDIRManager::FindClose(TSearchRec& rec) {
  FSearches.erase(rec.FindHandle);
  rec.FindHandle = -1;
}

bool TDIRManager::SetCurrentDir(std::string_view path) {
  const int32_t folder = ResolveFolder(path);
  if (folder == kNoFolder) return false;
  FCurrentDir = folder;
  // The path is built from the directory, not taken from the argument, so "." and ".." do not
  // remain in it. The root needs its own case because GetFullFilePath gives an empty string for
  // it.
  FCurrentPath = folder < 0 ? "\\" : GetFullFilePath(folder);
  return true;
}

int32_t TDIRManager::AddElement(int32_t parentID, std::string_view name, bool isFolder) {
  TDirectoryElement element = NewElement(parentID, name);
  element.IsFolder = isFolder;
  // Both marks are needed: path lookup goes by IsFolder, while FindFirst filters by Attributes.
  element.Attributes = isFolder ? faDirectory : 0;
  return AddItem(element);
}

// Creates the last part only; the folders before it must exist. A file of the same name also
// stands in the way.
bool TDIRManager::CreateDir(std::string_view path) {
  std::string_view name;
  const int32_t folder = SplitPath(path, name);
  if (folder == kNoFolder || !IsValidName(name) || FArray.FindChild(folder, name) >= 0) return false;
  return AddElement(folder, name, true) >= 0;
}

bool TDIRManager::RemoveDir(std::string_view path) {
  const int32_t e = FindByName(path);
  if (e < 0 || !FArray.Item(e).IsFolder || !FArray.Children(e).empty()) return false;
  // The current folder must not be removed: FCurrentDir would go on naming a slot that AddItem may
  // give to another element.
  for (int32_t f = FCurrentDir, depth = 0; f >= 0 && depth <= FArray.Count(); f = FArray.Item(f).ParentID, ++depth)
    if (f == e) return false;
  TDirectoryElement element = FArray.Item(e);
  // The element is only marked, so the numbers of the others, which parents and open files rely
  // on, do not shift.
  element.IsDeleted = 1;
  element.LastModifiedTime = element.LastAccessTime = NowFileTimeUtc();
  WriteItem(e, element);
  return true;
}

// Creates whatever is missing along the path, part by part. Folders made before an exception
// remain. Unlike ResolveFolder it refuses "." and "..".
void TDIRManager::ForceDirectories(std::string_view path) {
  int32_t folder = !path.empty() && IsSeparator(path[0]) ? -1 : FCurrentDir;
  for (std::string_view part : PathComponents(path)) {
    if (!IsValidName(part)) throw Exception("TDIRManager.ForceDirectories - ForceDirectories error!");
    int32_t child = FArray.FindChild(folder, part);
    if (child < 0) child = AddElement(folder, part, true);
    // Throws when a new folder found no space, or when a file already has the name.
    if (child < 0 || !FArray.Item(child).IsFolder)
      throw Exception("TDIRManager.ForceDirectories - ForceDirectories error!");
    folder = child;
  }
}

// An empty path means the current folder and so exists, as does the root.
bool TDIRManager::DirectoryExists(std::string_view path) const { return ResolveFolder(path) != kNoFolder; }
