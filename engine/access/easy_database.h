// TEasyDatabase: the database component. It names a database (an alias, a
// directory or "MEMORY") and its file, connects to it through its session
// and the shared database handle, and offers the operations on the database
// as a whole: create, delete, compact, repair, rename, copy, change the
// encryption, and the list of tables.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/storage/container/single_file_system.h"

class TEasyDatabaseHandle;
class TEasyDataset;
class TEasySession;

enum TaaProgressProcess {
  aappImport,
  aappExport,
  aappRestructure,
  aappRepair,
  aappChangeCompression,
  aappCompactDB,
  aappRepairDB,
  aappChangeEncryption,
  aappChangeEncryptionDB,
  aappAddingRecords,
};

class TEasyDatabase {
public:
  using TProgressEvent =
      std::function<void(TEasyDatabase& sender, double percentDone, TaaProgressProcess process, bool& cancel)>;

  explicit TEasyDatabase(const void* owner = nullptr, std::string name = {});
  ~TEasyDatabase();
  TEasyDatabase(const TEasyDatabase&) = delete;
  TEasyDatabase& operator=(const TEasyDatabase&) = delete;

  const void* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }

  bool Connected() const { return FHandle != nullptr; }
  void SetConnected(bool value);
  void Open();
  void Close();
  // Detaches every dataset working through this database, closing the
  // active ones.
  void CloseDataSets();

  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& value);
  const std::string& DatabaseFileName() const { return FDatabaseFileName; }
  void SetDatabaseFileName(const std::string& value);
  const std::string& Directory() const { return FDirectory; }
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& value);
  bool InMemory() const { return FInMemory; }
  void SetInMemory(bool value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool KeepConnection() const { return FKeepConnection; }
  void SetKeepConnection(bool value);
  bool HandleShared = false;
  std::string Password;
  TDatabaseFileMode DatabaseFileMode = dfmNormal;
  TProgressEvent OnProgress;
  // Asks the open container, or else the file, whether it is enciphered.
  bool Encrypted();
  bool Temporary() const { return FTemporary; }

  // Raises native error 1082 when another database of the session has the
  // name; a temporary one without users gives way.
  void ValidateName(const std::string& name);

  void CreateDatabase();
  void CreateDatabase(const std::string& newDatabaseFileName);
  void DeleteDatabase();
  bool CompactDatabase(std::string& log);
  bool RepairDatabase(std::string& log, bool deleteCorruptedFiles);
  bool RenameDatabase(const std::string& newDatabaseName);
  bool CopyDatabase(const std::string& newDatabaseName);
  // Writes a copy of the program file followed by the database into
  // exeDatabaseFileName, which then opens as this database (the container
  // is found behind the program's bytes). Refused when the output is the
  // program or the database itself; a failed output is not left behind.
  void MakeExeDatabase(const std::string& exeFileName, const std::string& exeDatabaseFileName);
  bool ChangeEncryption(const std::string& newPassword);
  // Whether the file is a database container (the container layer reads
  // its part and container headers).
  static bool IsRudeVivorDatabaseFile(const std::string& fileName);

  std::vector<std::string> GetTablesList();
  bool TableExists(const std::string& tableName);
  void DeleteTable(const std::string& tableName);

  // Whether a database exists for the component's settings.
  bool Exists();
  TEasyDatabaseHandle* Handle() const { return FHandle; }
  // Connects to a database handle that is already open (another
  // component's): closes first, then takes the handle when it was made
  // under this component's session (native error 1084 otherwise). Closing
  // only lets the handle go; null only closes.
  void SetHandle(TEasyDatabaseHandle* handle);
  TEasySession* Session() const { return FSession; }
  const std::vector<TEasyDataset*>& DataSets() const { return FDataSets; }

private:
  friend class TEasySession;
  friend class TEasyDatabaseHandle;
  friend class TEasyDataset;
  // Resolves the session by SessionName and moves to it.
  void ResolveSession(bool activate);
  void Connect();
  void Disconnect();
  // A connection for the length of an operation, released in every case.
  class TTemporaryConnection;
  bool ReportProgress(double percent, TaaProgressProcess process);
  // Writes what the connected datasets hold back, before the file is copied.
  void FlushDataSets();
  TESingleFileSystem* Container(const char* operation);
  void AddDataSet(TEasyDataset* dataset);
  void RemoveDataSet(TEasyDataset* dataset);

  const void* FOwner;
  std::string FName;
  std::vector<TEasyDataset*> FDataSets;
  bool FKeepConnection = true;
  bool FTemporary = false;
  bool FAcquiredHandle = false;
  bool FReadOnly = false;
  bool FDestroying = false;
  bool FClosing = false;  // a closing database is not freed by its last dataset leaving
  int FRefCount = 0;
  TEasyDatabaseHandle* FHandle = nullptr;
  TEasySession* FSession = nullptr;
  std::string FSessionName;
  std::string FDatabaseName;
  std::string FDirectory;
  std::string FDatabaseFileName;
  bool FInMemory = false;
  bool FCancel = false;
};
