// The customers' documentation folders: the folder named by the CPF exactly
// as stored, made on demand with its message, and refused for a CPF that
// would name any other place.
#include "customers/documentation_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/sys/temp_dir.h"
#include "platform/ui/scripted_dialog_service.h"

namespace {

using TKind = TScriptedDialogService::TKind;

// Checks how a customer's CPF becomes a folder below the root named by SOLVARIS_HOME, and which
// message the user gets on the way. SetUp points that variable into the test's own temporary
// folder and routes messages to Dialogs; TearDown undoes both while those members still exist. The
// tests call FindCustomerFolder or EnsureCustomerFolder and compare the result, the recorded
// messages and, through Tree, what is on disk.
class TDocumentationFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("SOLVARIS_HOME", (Home.Path() / "raiz").c_str(), 1);
    SetDialogService(&Dialogs);
  }
  void TearDown() override {
    SetDialogService(nullptr);
    unsetenv("SOLVARIS_HOME");
  }
  // Every folder and file below the temporary folder.
  std::vector<std::string> Tree() const {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Home.Path()))
      paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  TTempDir Home;
  TScriptedDialogService Dialogs;
};

TEST_F(TDocumentationFolderTest, TheFolderIsTheCpfAsStoredMadeOnceWithItsMessage) {
  // The trailing blank belongs to the stored CPF and must survive into the folder name; a trimmed
  // CPF would fail here.
  const std::string cpf = "123.456.789-09 ";
  const std::filesystem::path folder = Home.Path() / "raiz" / "Dados" / "Documentos" / cpf;
  EXPECT_EQ(FindCustomerFolder(cpf), folder);
  EXPECT_TRUE(Dialogs.Shown().empty());
  EXPECT_EQ(EnsureCustomerFolder(cpf), folder);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  ASSERT_EQ(Dialogs.Shown().size(), 1u);
  EXPECT_EQ(Dialogs.Shown()[0].Kind, TKind::Information);
  EXPECT_EQ(Dialogs.Shown()[0].Text, folder.string() + " foi criado e n\xE3o h\xE1 arquivos");
  // An existing folder is used as it is, without a message.
  EXPECT_EQ(EnsureCustomerFolder(cpf), folder);
  EXPECT_EQ(Dialogs.Shown().size(), 1u);
}

TEST_F(TDocumentationFolderTest, ACpfThatIsNotOneFolderNameMakesNoFolderAnywhere) {
  struct TCase {
    std::string Cpf;
    TKind Kind;
  };
  const std::vector<std::string> before = Tree();
  // The last CPF is four characters with a NUL before the 3. Its literal is split so that \0 and 3
  // are not read as one octal escape, and the explicit length keeps what follows the NUL.
  for (const TCase& c : {TCase{"", TKind::Information}, TCase{"..", TKind::Warning}, TCase{".", TKind::Warning},
                         TCase{"../x", TKind::Warning}, TCase{"/etc", TKind::Warning},
                         TCase{"123/456", TKind::Warning}, TCase{std::string("12\0" "3", 4), TKind::Warning}}) {
    const size_t shown = Dialogs.Shown().size();
    EXPECT_EQ(EnsureCustomerFolder(c.Cpf), std::nullopt) << c.Cpf;
    // Exactly one new message per case also keeps the indexes used after the loop in step with the
    // cases: Shown()[3] answers "../x".
    ASSERT_EQ(Dialogs.Shown().size(), shown + 1) << c.Cpf;
    EXPECT_EQ(Dialogs.Shown().back().Kind, c.Kind) << c.Cpf;
    EXPECT_EQ(Tree(), before) << c.Cpf;
  }
  EXPECT_EQ(Dialogs.Shown()[0].Text, "Pasta de documenta\xE7\xE3o n\xE3" "ofoi criada !!!\rCliente n\xE3o tem CPF...");
  EXPECT_NE(Dialogs.Shown()[3].Text.find("\"../x\""), std::string::npos);
}

TEST_F(TDocumentationFolderTest, AFolderThatCannotBeMadeIsReportedNotAnnouncedAsMade) {
  const std::filesystem::path documents = Home.Path() / "raiz" / "Dados" / "Documentos";
  std::filesystem::create_directories(documents.parent_path());
  // A plain file takes the place of the Documentos folder, so no customer folder can be made
  // beneath it.
  std::ofstream(documents) << "not a folder";
  EXPECT_EQ(EnsureCustomerFolder("11122233344"), std::nullopt);
  ASSERT_EQ(Dialogs.Shown().size(), 1u);
  EXPECT_EQ(Dialogs.Shown()[0].Kind, TKind::Error);
  EXPECT_EQ(Dialogs.Shown()[0].Text.find("foi criado"), std::string::npos);
}

}  // namespace
