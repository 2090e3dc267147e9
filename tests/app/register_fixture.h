// The register window under test: a data root of its own in a temporary
// folder, Brazilian settings, a scripted dialog service, a record of the
// backup program's starts, and helpers to prepare the database and the
// configuration file before the window starts.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/customer_database.h"
#include "app/data_files.h"
#include "app/main_form.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "platform/sys/temp_dir.h"
#include "platform/ui/ini_file.h"
#include "platform/ui/scripted_dialog_service.h"
#include "sample/customer_generator.h"
#include "sample/customer_record.h"
#include "tests/support/pinned_locale.h"
#include "tests/support/own_database.h"

class TRegisterTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("SOLVARIS_HOME", Home.Path().c_str(), 1);
    SetDialogService(&Dialogs);
  }
  void TearDown() override {
    Form.reset();
    SetDialogService(nullptr);
    unsetenv("SOLVARIS_HOME");
  }

  // The register window, started as the program starts it.
  TMainForm& Start() {
    Form.reset();  // one register, one database component of that name
    Form = std::make_unique<TMainForm>();
    Form->StartBackup = [this] { ++BackupStarts; };
    Form->show();
    return *Form;
  }

  // The local database with generated customers; names, when given, replace
  // the first customers' names.
  static void WriteCustomers(int count, const std::vector<std::string>& names = {}) {
    WriteCustomersTo(LocalDatabaseFile().string(), count, names);
  }
  static void WriteCustomersTo(const std::string& file, int count, const std::vector<std::string>& names = {}) {
    CreateCustomerDatabase(file);
    TOwnDatabase database(file);
    database.OpenESFSFile();
    {
      TEasyDataManager table(kCustomerTableName, database);
      ASSERT_EQ(table.OpenTable(), otOk);
      TCustomerGenerator generator(7);
      for (int n = 0; n < count; ++n) {
        TCustomer customer = generator.Next();
        if (n < static_cast<int>(names.size())) customer[4] = names[n];
        AppendCustomer(table, customer, static_cast<uint32_t>(n + 1));
      }
      table.FlushBuffers();
    }
    database.CloseESFSFile();
  }

  static void WriteConfig(const std::string& server, const std::string& base) {
    TIniFile config(ConfigFileName());
    config.WriteString(kConfigSection, "Servidor", server);
    config.WriteString(kConfigSection, "Base", base);
  }

  static std::string Text(const QLabel* label) { return label->text().toStdString(); }

  // The texts of the messages shown, of one kind.
  std::vector<std::string> Shown(TScriptedDialogService::TKind kind) const {
    std::vector<std::string> texts;
    for (const auto& shown : Dialogs.Shown())
      if (shown.Kind == kind) texts.push_back(shown.Text);
    return texts;
  }

  TPinnedLocale Locale{"pt_BR.UTF-8"};
  TTempDir Home;
  TScriptedDialogService Dialogs;
  std::unique_ptr<TMainForm> Form;
  int BackupStarts = 0;
};

// Saves a picture of a widget under the build's screenshots folder.
inline void Screenshot(QWidget& widget, const std::string& name) {
  const std::filesystem::path folder = SOLVARIS_SCREENSHOT_DIR;
  std::filesystem::create_directories(folder);
  const QString file = QString::fromStdString((folder / name).string());
  ASSERT_TRUE(widget.grab().save(file));
}
