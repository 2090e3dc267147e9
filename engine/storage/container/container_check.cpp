// The container integrity check. It opens the page layer and the free-space
// maps read-only, follows the directory chain and each inner file's page-map
// chain itself (so that a broken chain is found where it breaks rather than
// refused as a whole), records who uses each page, and then compares those
// uses with the PFS, GAM and SGAM marks. Page checksums are a plain XOR that
// paired bit flips pass, so the directory's fields are checked for what they
// can hold as well: flags, names, page maps only for files, tables whole.
#include "engine/storage/container/container_check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_set>

#include "engine/storage/container/container_format.h"
#include "engine/storage/container/container_repair.h"
#include "engine/storage/container/dir_array.h"
#include "engine/storage/container/free_space_manager.h"
#include "engine/storage/container/map_geometry.h"
#include "engine/storage/container/page_file_manager.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

namespace {

enum TPageRole : uint8_t { prNone, prHeader, prPFS, prGAM, prSGAM, prDirectory, prMap, prData };

// Who uses a page: its role and, for map and data pages, the inner file.
struct TPageUse {
  TPageRole Role = prNone;
  int32_t ElementNo = -1;
};

std::string PagesText(int32_t first, int32_t last) {
  return first == last ? "page " + std::to_string(first)
                       : "pages " + std::to_string(first) + "-" + std::to_string(last);
}

// A name the directory can hold: not empty, not a path step, without path
// separators or control characters.
bool IsValidName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x20;
  });
}

// The files of a table, by their extensions: records, indexes, and the BLOB
// index and data, which a table without BLOB columns does without.
const char* const kTableExtensions[] = {".dat", ".idx", ".bif", ".bdf"};

class TContainerChecker {
 public:
  TContainerChecker(const std::string& fileName, std::string_view password, TEnvironment& env,
                    TContainerCheckResult& result)
      : FFileName(fileName), FPassword(password), FEnv(env), FResult(result) {}

  void Run() {
    if (!Open()) return;
    try {
      CheckSize();
      LoadMaps();
      CheckDirectory();
      for (int32_t e = 0; e < static_cast<int32_t>(FElements.size()); ++e) CheckElement(e);
      CheckTables();
      if (FFSM) CheckMarks();
    } catch (const std::exception& e) {
      // Whatever the damage, the check ends with a finding, not a crash.
      Damage("container", std::string("the check stopped: ") + e.what());
    }
  }

 private:
  void Damage(const std::string& place, const std::string& text) {
    FResult.Findings.push_back({csDamage, place, text});
  }

  bool Open() {
    try {
      FPFM = std::make_unique<TPageFileManager>(FFileName, kOpenReadOnly, FPassword, std::string_view(),
                                                std::string_view(), false, 0, 0, -1, FEnv);
    } catch (const Exception& e) {
      if (e.Kind() == ekWrongPassword) {
        FResult.PasswordRefused = true;
      } else {
        Damage("header", e.what());
      }
      return false;
    } catch (const std::exception& e) {
      Damage("header", e.what());
      return false;
    }
    FResult.Opened = true;
    return true;
  }

  // The page count the header claims, against the bytes the file holds. Pages
  // after the last one in use may have been cut off the file (freeing does
  // that), but never more than the range of one PFS page.
  void CheckSize() {
    const TSingleFileHeader& h = FPFM->Header();
    const int64_t size = FPFM->ESFSFile().GetSize();
    const int64_t present = (size + h.PageSize - 1) / h.PageSize;
    const TMapGeometry geometry(FPFM->GetPageDataSize(), h.ExtentPageCount);
    FPageCount = h.TOTALPageCount;
    if (size % h.PageSize != 0)
      Damage("header", "the file ends inside page " + std::to_string(size / h.PageSize) + ": it was cut short");
    if (FPageCount > present + static_cast<int64_t>(geometry.PFSExtentsPerPage) * h.ExtentPageCount) {
      Damage("header", "it counts " + std::to_string(h.TOTALPageCount) + " pages, but the file holds only " +
                           std::to_string(present));
      FPageCount = static_cast<int32_t>(present);
    }
    if (size > static_cast<int64_t>(h.TOTALPageCount) * h.PageSize)
      FResult.Findings.push_back({csLeak, "header",
                                  std::to_string(size - static_cast<int64_t>(h.TOTALPageCount) * h.PageSize) +
                                      " bytes follow the last of its " + std::to_string(h.TOTALPageCount) +
                                      " pages (a compaction drops them)"});
    FUses.assign(static_cast<size_t>(std::max(FPageCount, 1)), TPageUse());
    FUses[0].Role = prHeader;
  }

  void LoadMaps() {
    try {
      FFSM = std::make_unique<TFreeSpaceManager>(*FPFM);
    } catch (const std::exception& e) {
      Damage("free-space maps", std::string(e.what()) + " (the page marks are not checked)");
      return;
    }
    TFFPage page = FPFM->AllocPageBuffer();
    for (int32_t pageNo : FFSM->PFSPageMap())
      if (Claim(pageNo, {prPFS, -1})) ReadChecked(pageNo, ptPFS, page);
    for (int32_t pageNo : FFSM->GAMPageMap()) {
      if (Claim(pageNo, {prGAM, -1})) ReadChecked(pageNo, ptGAM, page);
      if (Claim(pageNo + 1, {prSGAM, -1})) ReadChecked(pageNo + 1, ptSGAM, page);
    }
  }

  void CheckDirectory() {
    const TSingleFileHeader& h = FPFM->Header();
    const int32_t perPage = FPFM->GetPageDataSize() / static_cast<int32_t>(sizeof(TDirectoryElement));
    TFFPage page = FPFM->AllocPageBuffer();
    std::unordered_set<int32_t> chain;
    int32_t pageNo = h.DIRFirstPageNo;
    int32_t remaining = h.DIRElementsCount;
    for (int32_t p = 0; p < h.DIRPageCount; ++p) {
      if (!InContainer(pageNo)) {
        Damage("directory", "page " + std::to_string(p + 1) + " of its chain of " + std::to_string(h.DIRPageCount) +
                                " is page " + std::to_string(pageNo) + ", outside the container");
        FUsesKnown = false;
        return;
      }
      if (!chain.insert(pageNo).second) {
        Damage("directory", "its chain loops back to page " + std::to_string(pageNo) + " after " + std::to_string(p) +
                                " of its " + std::to_string(h.DIRPageCount) + " pages");
        FUsesKnown = false;
        return;
      }
      Claim(pageNo, {prDirectory, -1});
      if (!ReadChecked(pageNo, ptDirectory, page)) {
        FUsesKnown = false;
        return;
      }
      for (int32_t i = 0; i < perPage && remaining > 0; ++i, --remaining)
        FElements.push_back(StoredElement(page.Data.data(), i));
      pageNo = page.Header.NextPageNo;
    }
    if (h.DIRPageCount > 0) CheckChainEnd("directory", "its chain", pageNo, chain, h.DIRPageCount);
  }

  // A chain must end (-1) after the pages it is counted to have.
  void CheckChainEnd(const std::string& place, const std::string& what, int32_t next,
                     const std::unordered_set<int32_t>& chain, int64_t pages) {
    if (next == -1) return;
    if (chain.count(next)) {
      Damage(place,
             what + " loops back to page " + std::to_string(next) + " after its " + std::to_string(pages) + " pages");
    } else {
      Damage(place, what + " goes on past its " + std::to_string(pages) + " pages, to page " + std::to_string(next));
    }
  }

  // The folder path of an element, as far as its folders can be followed.
  std::string PathOf(int32_t elementNo) const {
    std::string path(ElementName(FElements[elementNo]));
    int32_t parent = FElements[elementNo].ParentID;
    for (size_t depth = 0; parent != -1; ++depth) {
      if (!IsLiveFolder(parent) || depth >= FElements.size()) return "?\\" + path;
      path = std::string(ElementName(FElements[parent])) + "\\" + path;
      parent = FElements[parent].ParentID;
    }
    return "\\" + path;
  }

  bool IsLiveFolder(int32_t elementNo) const {
    return elementNo >= 0 && elementNo < static_cast<int32_t>(FElements.size()) && !FElements[elementNo].IsDeleted &&
           FElements[elementNo].IsFolder;
  }

  void CheckElement(int32_t elementNo) {
    const TDirectoryElement& element = FElements[elementNo];
    // Neither a deleted element nor a folder has a page map: one that has
    // holds data whose flag is what was damaged, which a compaction keeps.
    const bool mapped = element.FirstMapPageNo != -1;
    const bool file = mapped || !element.IsFolder;
    const std::string place = element.IsDeleted && !mapped ? "deleted directory element " + std::to_string(elementNo)
                              : file                       ? "file " + PathOf(elementNo)
                                                           : "folder " + PathOf(elementNo);
    CheckFlag(place, "deleted", element.IsDeleted);
    CheckFlag(place, "folder", element.IsFolder);
    CheckFlag(place, "own-password", element.EncMethod);
    if (element.IsDeleted && !mapped) return;
    const std::string name(ElementName(element));
    if (!IsValidName(name)) Damage(place, "its name is not a valid name (\"" + name + "\")");
    const std::string kept =
        ": a compaction keeps its data as a file named with the suffix " + std::string(kRecoverySuffix);
    if (element.IsDeleted) Damage(place, "it is marked deleted, but has a page map" + kept);
    if (element.ParentID != -1 && !IsLiveFolder(element.ParentID))
      Damage(place, "its folder (directory element " + std::to_string(element.ParentID) + ") does not exist" +
                        (file ? kept : std::string()));
    if (element.IsFolder && mapped)
      Damage(place, "it is marked as a folder, but has a page map (first map page " +
                        std::to_string(element.FirstMapPageNo) + ")" + kept);
    if (!file && element.FileSize != 0)
      Damage(place, "it is a folder, but has a size of " + std::to_string(element.FileSize) + " bytes");
    if (AnsiLowerCase(name).find(kRecoverySuffix) != std::string::npos)
      Damage(place, "a compaction kept it under a recovery name: the directory could not place it");
    if (!file) return;
    ++FResult.FilesChecked;
    CheckPageMap(elementNo, place);
  }

  // A flag byte of a directory element holds 0 or 1.
  void CheckFlag(const std::string& place, const std::string& flag, uint8_t value) {
    if (value > 1) Damage(place, "its " + flag + " flag is " + std::to_string(value) + ", not 0 or 1");
  }

  // A table is up to four files in one folder: its records (.dat), indexes
  // (.idx), BLOB index (.bif) and BLOB data (.bdf), the last two both or
  // neither. Any of them without its .dat is a table that is not even
  // listed any more; one BLOB file without the other loses the values.
  void CheckTables() {
    std::map<std::pair<int32_t, std::string>, std::vector<std::string>> tables;
    for (int32_t e = 0; e < static_cast<int32_t>(FElements.size()); ++e) {
      const TDirectoryElement& element = FElements[e];
      if (element.IsDeleted || element.IsFolder) continue;
      const std::string name(ElementName(element));
      if (name.size() < 5) continue;
      const std::string extension = AnsiLowerCase(name.substr(name.size() - 4));
      for (const char* known : kTableExtensions)
        if (extension == known) tables[{element.ParentID, AnsiUpperCase(name.substr(0, name.size() - 4))}].push_back(
            name);
    }
    for (const auto& [key, files] : tables) {
      const auto has = [&](const char* extension) {
        return std::any_of(files.begin(), files.end(),
                           [&](const std::string& f) { return AnsiLowerCase(f.substr(f.size() - 4)) == extension; });
      };
      if (has(".dat") && has(".bif") == has(".bdf")) continue;
      const std::string table = files[0].substr(0, files[0].size() - 4);
      std::string present, missing;
      const auto add = [&](std::string& list, const char* extension) {
        list += (list.empty() ? "" : ", ") + table + extension;
      };
      for (const char* known : kTableExtensions)
        if (has(known)) add(present, known);
      if (!has(".dat")) add(missing, ".dat");
      if (has(".bif") != has(".bdf")) add(missing, has(".bif") ? ".bdf" : ".bif");
      const std::string folder = key.first == -1           ? std::string("\\")
                                 : IsLiveFolder(key.first) ? PathOf(key.first) + "\\"
                                                           : std::string("?\\");
      Damage("table " + folder + table, "it has " + present + " but not " + missing);
    }
  }

  // The page-map chain of a file: as many map pages as its size needs, each
  // listing its share of the data pages.
  void CheckPageMap(int32_t elementNo, const std::string& place) {
    const TDirectoryElement& element = FElements[elementNo];
    if (element.FileSize < 0) {
      Damage(place, "its size is negative (" + std::to_string(element.FileSize) + ")");
      FUsesKnown = false;
      return;
    }
    if (element.FirstMapPageNo == -1) {
      if (element.FileSize != 0)
        Damage(place, "it holds " + std::to_string(element.FileSize) + " bytes but has no page map");
      return;
    }
    const int64_t pdsize = FPFM->GetPageDataSize();
    const int64_t perMap = pdsize / 4;
    const int64_t dataPages = element.FileSize / pdsize + (element.FileSize % pdsize != 0);
    if (dataPages >= FPageCount) {
      Damage(place,
             "its size of " + std::to_string(element.FileSize) + " bytes needs more pages than the container has");
      FUsesKnown = false;
      return;
    }
    const int64_t mapPages = std::max<int64_t>(1, (dataPages + perMap - 1) / perMap);
    TFFPage mapPage = FPFM->AllocPageBuffer();
    TFFPage dataPage = FPFM->AllocPageBuffer();
    std::unordered_set<int32_t> chain;
    int64_t outside = 0;
    std::string firstOutside;
    int32_t pageNo = element.FirstMapPageNo;
    for (int64_t m = 0; m < mapPages; ++m) {
      if (pageNo == -1 && m > 0) {
        Damage(place, "its size of " + std::to_string(element.FileSize) + " bytes needs " + std::to_string(mapPages) +
                          " map pages, but its page-map chain ends after " + std::to_string(m));
        FUsesKnown = false;
        return;
      }
      if (!InContainer(pageNo)) {
        Damage(place, "map page " + std::to_string(m + 1) + " of its " + std::to_string(mapPages) + " is page " +
                          std::to_string(pageNo) + ", outside the container");
        FUsesKnown = false;
        return;
      }
      if (!chain.insert(pageNo).second) {
        Damage(place, "its page-map chain loops back to page " + std::to_string(pageNo) + " after " +
                          std::to_string(m) + " of its " + std::to_string(mapPages) + " pages");
        FUsesKnown = false;
        return;
      }
      Claim(pageNo, {prMap, elementNo});
      if (!ReadChecked(pageNo, ptPageMap, mapPage)) {
        FUsesKnown = false;
        return;
      }
      const int64_t entries = std::min(perMap, dataPages - m * perMap);
      for (int64_t i = 0; i < entries; ++i) {
        int32_t dataPageNo;
        std::memcpy(&dataPageNo, mapPage.Data.data() + 4 * i, 4);
        if (!InContainer(dataPageNo)) {
          if (outside++ == 0)
            firstOutside = "data page " + std::to_string(m * perMap + i + 1) + " is page " + std::to_string(dataPageNo);
          continue;
        }
        if (Claim(dataPageNo, {prData, elementNo})) ReadChecked(dataPageNo, ptData, dataPage);
      }
      pageNo = mapPage.Header.NextPageNo;
    }
    if (outside > 0) {
      FUsesKnown = false;
      Damage(place, std::to_string(outside) + " of its " + std::to_string(dataPages) +
                        " data pages lie outside the container (" + firstOutside + ")");
    }
    CheckChainEnd(place, "its page-map chain", pageNo, chain, mapPages);
  }

  // Every page in use is marked in use (PFS) in an extent not marked wholly
  // free (GAM); every page marked in use is used, as far as a broken chain
  // leaves the uses known.
  void CheckMarks() {
    const int32_t epc = FPFM->Header().ExtentPageCount;
    const int64_t mapped = static_cast<int64_t>(FFSM->ExtentCount()) * epc;
    for (int32_t e = 0; e < FFSM->ExtentCount(); ++e)
      if (FFSM->IsExtentFree(e) && FFSM->IsExtentMixed(e))
        Damage("extent " + std::to_string(e), "it is marked both wholly free (GAM) and mixed (SGAM)");
    int32_t leakFirst = -1, lastFreeExtent = -1;
    auto endLeak = [&](int32_t pageNo) {
      if (leakFirst < 0) return;
      if (FUsesKnown)
        FResult.Findings.push_back({csLeak, PagesText(leakFirst, pageNo - 1),
                                    "marked in use in the PFS map, but nothing uses them (a compaction frees them)"});
      leakFirst = -1;
    };
    for (int32_t pageNo = 1; pageNo < FPageCount; ++pageNo) {
      const TPageUse& use = FUses[pageNo];
      if (pageNo - 1 >= mapped) {
        endLeak(pageNo);
        if (use.Role != prNone)
          Damage("page " + std::to_string(pageNo),
                 Describe(use) + " lies beyond the extents the free-space maps cover");
        continue;
      }
      const bool free = FFSM->IsPageFree(pageNo);
      if (use.Role == prNone && !free) {
        if (leakFirst < 0) leakFirst = pageNo;
        continue;
      }
      endLeak(pageNo);
      if (use.Role == prNone) continue;
      if (free) Damage("page " + std::to_string(pageNo), Describe(use) + " is marked free in the PFS map");
      const int32_t extent = (pageNo - 1) / epc;
      if (FFSM->IsExtentFree(extent) && extent != lastFreeExtent) {
        Damage("extent " + std::to_string(extent),
               "it is marked wholly free in the GAM map, but page " + std::to_string(pageNo) + " is " + Describe(use));
        lastFreeExtent = extent;
      }
    }
    endLeak(FPageCount);
  }

  bool InContainer(int32_t pageNo) const { return pageNo >= 1 && pageNo < FPageCount; }

  // Records a use of a page; a page outside the container or used already is
  // a finding.
  bool Claim(int32_t pageNo, const TPageUse& use) {
    if (!InContainer(pageNo)) {
      Damage("page " + std::to_string(pageNo), Describe(use) + " lies outside the container");
      return false;
    }
    TPageUse& current = FUses[pageNo];
    if (current.Role != prNone) {
      Damage("page " + std::to_string(pageNo),
             "it is used twice: as " + Describe(current) + " and as " + Describe(use));
      return false;
    }
    current = use;
    return true;
  }

  // Reads a page whole, checking its checksum and its type; the data of
  // inner files is left enciphered (its checksum covers the stored bytes).
  bool ReadChecked(int32_t pageNo, uint8_t pageType, TFFPage& page) {
    ++FResult.PagesChecked;
    bool read = false;
    try {
      read = FPFM->ReadPage(page, pageNo, -1, {}, pageType == ptData);
    } catch (const std::exception&) {
      FPFM->SetLastError(kErrReadPageHeader);
    }
    if (!read || page.Header.PageType != pageType) PageDamage(pageNo, pageType, read);
    return read;
  }

  void PageDamage(int32_t pageNo, uint8_t pageType, bool read) {
    const std::string place = "page " + std::to_string(pageNo);
    const std::string what = Describe(FUses[pageNo]);
    if (!read) {
      switch (FPFM->LastError()) {
        case kErrPageChecksum:
          Damage(place, what + ": its checksum does not match its contents");
          break;
        case kErrDecipher:
          Damage(place, what + ": it cannot be deciphered");
          break;
        default:
          Damage(place, what + ": it cannot be read (the file ends before it)");
      }
      return;
    }
    Damage(place, what + ": its page type is not " + std::to_string(pageType));
  }

  std::string Describe(const TPageUse& use) const {
    const std::string file = use.ElementNo >= 0 ? PathOf(use.ElementNo) : std::string();
    switch (use.Role) {
      case prHeader:
        return "the container header";
      case prPFS:
        return "a PFS page";
      case prGAM:
        return "a GAM page";
      case prSGAM:
        return "an SGAM page";
      case prDirectory:
        return "a directory page";
      case prMap:
        return "a page-map page of " + file;
      case prData:
        return "a data page of " + file;
      case prNone:
        break;
    }
    return "an unused page";
  }

  const std::string& FFileName;
  std::string_view FPassword;
  TEnvironment& FEnv;
  TContainerCheckResult& FResult;
  std::unique_ptr<TPageFileManager> FPFM;
  std::unique_ptr<TFreeSpaceManager> FFSM;
  int32_t FPageCount = 0;  // pages that can exist: the header's count, cut to the file
  std::vector<TPageUse> FUses;
  bool FUsesKnown = true;  // false once a chain could not be followed to its end
  std::vector<TDirectoryElement> FElements;
};

}  // namespace

TContainerCheckResult CheckContainer(const std::string& fileName, std::string_view password, TEnvironment& env) {
  TContainerCheckResult result;
  TContainerChecker(fileName, password, env, result).Run();
  return result;
}
