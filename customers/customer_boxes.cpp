// TCustomerBoxes: the bound boxes of a customer, their lists and key filters.
#include "customers/customer_boxes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

#include "customers/customer_lists.h"
#include "customers/customer_sheet.h"
#include "customers/key_filter.h"

namespace {

// Makes the bound boxes of one customer and keeps them in two collections: every box for locking,
// and the record's boxes by column for the sheet. The constructor does all the binding, on widgets
// that have the window as their parent. LoadLists then fills nine drop-downs from the list files,
// while fixed choices, such as the run of numbers made by Numbers, are set during construction.
// FillSheetParts hands the collected widgets to the sheet builder, and SetReadOnly goes over the
// same widgets to lock or unlock them.
std::vector<std::string> Numbers(int from, int to) {
  std::vector<std::string> numbers;
  for (int n = from; n <= to; ++n) numbers.push_back(std::to_string(n));
  return numbers;
}

}  // namespace

TCustomerBoxes::TCustomerBoxes(TDataSource& source, QWidget* window) {
  // Each box is bound to its column as it is made; the sheet places the
  // record's boxes by their column.
  const auto bind = [&](auto* box, const char* name, const char* column) {
    box->setObjectName(name);
    box->SetDataSource(&source);
    box->SetDataField(column);
    // SetReadOnly walks this list, so a box made without passing through here would keep its
    // state.
    FAll.push_back(box);
    return box;
  };
  const auto sheetBox = [&](auto* box, const char* name, const char* column) {
    // The sheet finds a box by this key, and a second box on the same column would replace the
    // first. The situation group and its letter both use NOVO, so they go through bind alone and
    // are handed over separately.
    FByColumn[column] = box;
    return bind(box, name, column);
  };
  const auto edit = [&](const char* name, const char* column) {
    return sheetBox(new TDBEdit(window), name, column);
  };
  const auto dropDown = [&](const char* name, const char* column) {
    return sheetBox(new TDBComboBox(window), name, column);
  };
  const auto date = [&](const char* name, const char* column) {
    return sheetBox(new TDBDateEdit(window), name, column);
  };
  const auto amount = [&](const char* name, const char* column) {
    return sheetBox(new TDBNumberEdit(window), name, column);
  };

  // Qt's default Tab order follows the order in which widgets are made, so moving a line here also
  // moves that box in the Tab sequence.
  DBComboBox1 = dropDown("DBComboBox1", "BANCO");
  DBComboBox2 = dropDown("DBComboBox2", "TIPOEMPRESTIMO");
  DBComboBox3 = dropDown("DBComboBox3", "SERPENS");
  DBRadioGroup1 = bind(new TDBRadioGroup(QString::fromUtf8(" Situação Cadastral "), window), "DBRadioGroup1", "NOVO");
  // The two lists pair by position: the second caption, Novo, goes with N. A new choice needs an
  // entry at the same place in both.
  DBRadioGroup1->SetChoices({"&Candidato (C)", "&Novo (N)", "&Refinanciado (R)", "Contrato em &Vigor (V)"},
                            {"C", "N", "R", "V"});
  DBEdit34 = bind(new TDBEdit(window), "DBEdit34", "NOVO");
  DBEdit34->setReadOnly(true);
  DBEdit34->setAlignment(Qt::AlignCenter);
  StyleSituationLetter(DBEdit34, Qt::blue);
  DBEdit1 = edit("DBEdit1", "NOME");
  JvDBDateEdit1 = date("JvDBDateEdit1", "NASCIMENTO");
  DBEdit2 = edit("DBEdit2", "ANONASCIME");
  DBComboBox10 = dropDown("DBComboBox10", "SEXO");
  DBComboBox10->SetItems({"M", "F"});
  DBComboBox4 = dropDown("DBComboBox4", "NATURAL");
  DBEdit3 = edit("DBEdit3", "CPF");
  DBComboBox11 = dropDown("DBComboBox11", "ESTADOCIVIL");
  // Entries are ANSI bytes, as ReadListFile returns them, so ú is written \xFA. A hex escape takes
  // in every hex digit that follows; v is not one, so it ends there.
  DBComboBox11->SetItems({"Solteiro", "Casado", "Divorciado", "Vi\xFAvo", "Outros"});
  DBEdit4 = edit("DBEdit4", "RG");
  DBComboBox5 = dropDown("DBComboBox5", "UF");
  JvDBDateEdit2 = date("JvDBDateEdit2", "EMISSAO");
  DBEdit5 = edit("DBEdit5", "PAI");
  DBEdit6 = edit("DBEdit6", "MAE");
  DBComboBox13 = dropDown("DBComboBox13", "TIPORESIDEN");
  DBComboBox13->SetItems({"Pr\xF3pria", "Alugada"});
  DBEdit30 = edit("DBEdit30", "TEMPORESIDEN");
  TKeyFilter::Install(DBEdit30, kDigitKeys);
  DBEdit7 = edit("DBEdit7", "ENDERECO");
  DBEdit8 = edit("DBEdit8", "NUM");
  DBEdit9 = edit("DBEdit9", "COMPLEM");
  DBEdit10 = edit("DBEdit10", "TELEFONE");
  DBEdit31 = edit("DBEdit31", "CELULAR");
  DBEdit11 = edit("DBEdit11", "BAIRRO");
  DBComboBox9 = dropDown("DBComboBox9", "CIDADE");
  DBComboBox6 = dropDown("DBComboBox6", "ESTADO");
  DBEdit12 = edit("DBEdit12", "CEP");
  DBEdit17 = edit("DBEdit17", "CARGO");
  DBEdit32 = edit("DBEdit32", "SETOR");
  JvDBDateEdit3 = date("JvDBDateEdit3", "ADMISSAO");
  DBEdit18 = edit("DBEdit18", "MATRICULA");
  DBEdit13 = edit("DBEdit13", "MATSIAPE");
  DBEdit14 = edit("DBEdit14", "MATINSTIT");
  DBEdit15 = edit("DBEdit15", "NB");
  DBComboBox7 = dropDown("DBComboBox7", "ORGAO");
  DBEdit16 = edit("DBEdit16", "ENDTRAB");
  DBEdit33 = edit("DBEdit33", "TELCOMERCIAL");
  DBComboBox8 = dropDown("DBComboBox8", "BANCOEPOS");
  DBEdit19 = edit("DBEdit19", "AGENCIA");
  DBEdit20 = edit("DBEdit20", "CONTA");
  DBEdit21 = edit("DBEdit21", "TEMPODECONTA");
  TKeyFilter::Install(DBEdit21, kDigitKeys);
  DBEdit22 = edit("DBEdit22", "CONSULTOR");
  JvDBCalcEdit1 = amount("JvDBCalcEdit1", "MARGEM");
  DBEdit23 = edit("DBEdit23", "EMAIL");
  JvDBCalcEdit2 = amount("JvDBCalcEdit2", "SALBRUTO");
  JvDBCalcEdit3 = amount("JvDBCalcEdit3", "SALLIQUIDO");
  JvDBCalcEdit4 = amount("JvDBCalcEdit4", "VALORSOLICITADO");
  JvDBCalcEdit5 = amount("JvDBCalcEdit5", "PARCELA");
  DBComboBox12 = dropDown("DBComboBox12", "PRAZO");
  // Numbers includes both ends, so the entries run from "1" to "70".
  DBComboBox12->SetItems(Numbers(1, 70));
  TKeyFilter::Install(DBComboBox12, kDigitKeys);
  DBEdit24 = edit("DBEdit24", "REF01");
  DBEdit25 = edit("DBEdit25", "NOMEREF01");
  DBEdit26 = edit("DBEdit26", "REF02");
  DBEdit27 = edit("DBEdit27", "NOMEREF02");
  DBEdit28 = edit("DBEdit28", "REF03");
  DBEdit29 = edit("DBEdit29", "NOMEREF03");
  DBMemo1 = bind(new TDBMemo(window), "DBMemo1", "OBS");
}

void TCustomerBoxes::LoadLists(const std::filesystem::path& dataFolder) {
  // Nine boxes draw on six files, so cities, banks and states are each read twice, once per box.
  const std::pair<TDBComboBox*, TCustomerList> loads[] = {
      {DBComboBox4, TCustomerList::Cidades}, {DBComboBox7, TCustomerList::Orgaos},
      {DBComboBox1, TCustomerList::Bancos},  {DBComboBox8, TCustomerList::Bancos},
      {DBComboBox5, TCustomerList::Estados}, {DBComboBox9, TCustomerList::Cidades},
      {DBComboBox6, TCustomerList::Estados}, {DBComboBox2, TCustomerList::TipoEmpres},
      {DBComboBox3, TCustomerList::TipoFuncionario}};
  std::vector<std::vector<std::string>> entries;
  // Reading is finished before a box is touched: when ReadListFile throws, the loop below is not
  // reached. entries[i] belongs to loads[i].
  for (const auto& [box, list] : loads) entries.push_back(ReadListFile(ListFileName(dataFolder, list)));
  for (size_t i = 0; i < entries.size(); ++i) loads[i].first->SetItems(entries[i]);
}

void TCustomerBoxes::FillSheetParts(TSheetParts& parts) const {
  // Sets these four members and leaves the others to the caller, who must supply LastChange before
  // the sheet is built.
  parts.Situation = DBRadioGroup1;
  parts.Letter = DBEdit34;
  parts.Memo = DBMemo1;
  parts.Boxes = FByColumn;
}

void TCustomerBoxes::SetReadOnly(const std::vector<QWidget*>& writable) {
  for (QWidget* box : FAll) {
    // The flag is written in both directions, so a later call with another list unlocks boxes
    // locked before. An empty list locks them all.
    const bool readOnly = std::find(writable.begin(), writable.end(), box) == writable.end();
    // The first matching type decides. lineEdit() is null on a combo box that is not editable, so
    // the drop-downs have to be editable ones.
    if (auto* edit = qobject_cast<QLineEdit*>(box)) edit->setReadOnly(readOnly);
    else if (auto* combo = qobject_cast<QComboBox*>(box)) combo->lineEdit()->setReadOnly(readOnly);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(box)) memo->setReadOnly(readOnly);
    else box->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);  // the situation's choices
  }
}
