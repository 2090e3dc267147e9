// TFormEditaCli: the bound boxes, the lists, the pensioner rule and saving.
#include "customers/form_edita_cli.h"

#include <QPushButton>
#include <map>
#include <string>

#include "customers/customer_lists.h"
#include "customers/customer_sheet.h"
#include "customers/key_filter.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"

namespace {

constexpr char kPensioner[] = "PENSIONISTA";

std::vector<std::string> Numbers(int from, int to) {
  std::vector<std::string> numbers;
  for (int n = from; n <= to; ++n) numbers.push_back(std::to_string(n));
  return numbers;
}

}  // namespace

TFormEditaCli::TFormEditaCli(TDataSource& source, QWidget* parent) : QDialog(parent), FSource(source) {
  setWindowTitle(QString::fromUtf8("Alteração de Cliente"));
  BuildBoxes();
}

void TFormEditaCli::BuildBoxes() {
  std::map<std::string, QWidget*> boxes;
  // Each box is bound to its column as it is made; the sheet places the
  // record's boxes by their column.
  const auto bind = [&](auto* box, const char* column) {
    box->SetDataSource(&FSource);
    box->SetDataField(column);
    return box;
  };
  const auto sheetBox = [&](auto* box, const char* column) {
    boxes[column] = box;
    return bind(box, column);
  };
  const auto edit = [&](const char* column) { return sheetBox(new TDBEdit(this), column); };
  const auto dropDown = [&](const char* column) { return sheetBox(new TDBComboBox(this), column); };
  const auto date = [&](const char* column) { return sheetBox(new TDBDateEdit(this), column); };
  const auto amount = [&](const char* column) { return sheetBox(new TDBNumberEdit(this), column); };

  JvDateEdit3 = new TDateBox(TDateBox::Today, this);
  DBComboBox1 = dropDown("BANCO");
  DBComboBox2 = dropDown("TIPOEMPRESTIMO");
  DBComboBox3 = dropDown("SERPENS");
  DBRadioGroup1 = bind(new TDBRadioGroup(QString::fromUtf8(" Situação Cadastral "), this), "NOVO");
  DBRadioGroup1->SetChoices({"&Candidato (C)", "&Novo (N)", "&Refinanciado (R)", "Contrato em &Vigor (V)"},
                            {"C", "N", "R", "V"});
  DBRadioGroup1->OnClick = [this](int index) { DBRadioGroup1Click(index); };
  DBEdit34 = bind(new TDBEdit(this), "NOVO");
  DBEdit34->setReadOnly(true);
  DBEdit34->setAlignment(Qt::AlignCenter);
  StyleSituationLetter(DBEdit34, Qt::blue);
  DBEdit1 = edit("NOME");
  JvDBDateEdit1 = date("NASCIMENTO");
  DBEdit2 = edit("ANONASCIME");
  DBComboBox10 = dropDown("SEXO");
  DBComboBox10->SetItems({"M", "F"});
  DBComboBox4 = dropDown("NATURAL");
  DBEdit3 = edit("CPF");
  DBComboBox11 = dropDown("ESTADOCIVIL");
  DBComboBox11->SetItems({"Solteiro", "Casado", "Divorciado", "Vi\xFAvo", "Outros"});
  DBEdit4 = edit("RG");
  DBComboBox5 = dropDown("UF");
  JvDBDateEdit2 = date("EMISSAO");
  DBEdit5 = edit("PAI");
  DBEdit6 = edit("MAE");
  DBComboBox13 = dropDown("TIPORESIDEN");
  DBComboBox13->SetItems({"Pr\xF3pria", "Alugada"});
  DBEdit30 = edit("TEMPORESIDEN");
  TKeyFilter::Install(DBEdit30, kDigitKeys);
  DBEdit7 = edit("ENDERECO");
  DBEdit8 = edit("NUM");
  DBEdit9 = edit("COMPLEM");
  DBEdit10 = edit("TELEFONE");
  DBEdit31 = edit("CELULAR");
  DBEdit11 = edit("BAIRRO");
  DBComboBox9 = dropDown("CIDADE");
  DBComboBox6 = dropDown("ESTADO");
  DBEdit12 = edit("CEP");
  DBEdit17 = edit("CARGO");
  DBEdit32 = edit("SETOR");
  JvDBDateEdit3 = date("ADMISSAO");
  DBEdit18 = edit("MATRICULA");
  DBEdit13 = edit("MATSIAPE");
  DBEdit14 = edit("MATINSTIT");
  DBEdit15 = edit("NB");
  DBComboBox7 = dropDown("ORGAO");
  DBEdit16 = edit("ENDTRAB");
  DBEdit33 = edit("TELCOMERCIAL");
  DBComboBox8 = dropDown("BANCOEPOS");
  DBEdit19 = edit("AGENCIA");
  DBEdit20 = edit("CONTA");
  DBEdit21 = edit("TEMPODECONTA");
  TKeyFilter::Install(DBEdit21, kDigitKeys);
  DBEdit22 = edit("CONSULTOR");
  JvDBCalcEdit1 = amount("MARGEM");
  DBEdit23 = edit("EMAIL");
  JvDBCalcEdit2 = amount("SALBRUTO");
  JvDBCalcEdit3 = amount("SALLIQUIDO");
  JvDBCalcEdit4 = amount("VALORSOLICITADO");
  JvDBCalcEdit5 = amount("PARCELA");
  DBComboBox12 = dropDown("PRAZO");
  DBComboBox12->SetItems(Numbers(1, 70));
  TKeyFilter::Install(DBComboBox12, kDigitKeys);
  DBEdit24 = edit("REF01");
  DBEdit25 = edit("NOMEREF01");
  DBEdit26 = edit("REF02");
  DBEdit27 = edit("NOMEREF02");
  DBEdit28 = edit("REF03");
  DBEdit29 = edit("NOMEREF03");
  DBMemo1 = bind(new TDBMemo(this), "OBS");
  JvDateEdit4 = new TDateBox(TDateBox::Today, this);
  Button1 = new QPushButton("Gravar", this);
  connect(Button1, &QPushButton::clicked, Guarded([this] { Button1Click(); }));
  Button2 = new QPushButton("Cancela", this);
  connect(Button2, &QPushButton::clicked, Guarded([this] { Button2Click(); }));

  TSheetParts parts;
  parts.Subtitle = QString::fromUtf8("(Alteração)");
  parts.Editing = true;
  parts.TopDate = JvDateEdit3;
  parts.Situation = DBRadioGroup1;
  parts.Letter = DBEdit34;
  parts.Memo = DBMemo1;
  parts.LastChange = JvDateEdit4;
  parts.Save = Button1;
  parts.Cancel = Button2;
  parts.Boxes = std::move(boxes);
  BuildCustomerSheet(*this, 866, 750, parts);
}

void TFormEditaCli::LoadLists(const std::filesystem::path& dataFolder) {
  const std::pair<TDBComboBox*, TCustomerList> loads[] = {
      {DBComboBox4, TCustomerList::Cidades}, {DBComboBox7, TCustomerList::Orgaos},
      {DBComboBox1, TCustomerList::Bancos},  {DBComboBox8, TCustomerList::Bancos},
      {DBComboBox5, TCustomerList::Estados}, {DBComboBox9, TCustomerList::Cidades},
      {DBComboBox6, TCustomerList::Estados}, {DBComboBox2, TCustomerList::TipoEmpres},
      {DBComboBox3, TCustomerList::TipoFuncionario}};
  std::vector<std::vector<std::string>> entries;
  for (const auto& [box, list] : loads) entries.push_back(ReadListFile(ListFileName(dataFolder, list)));
  for (size_t i = 0; i < entries.size(); ++i) loads[i].first->SetItems(entries[i]);
}

void TFormEditaCli::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TFormEditaCli::FormShow() {
  JvDateEdit3->ShowToday();
  JvDateEdit4->ShowToday();
  TDataSet* query = FSource.DataSet();
  if (query && query->Active() && query->FieldByName("CARGO").AsString().empty())
    DBComboBox3->setEditText(kPensioner);
}

void TFormEditaCli::DBRadioGroup1Click(int index) {
  TDataSet& query = *FSource.DataSet();
  if (query.State() != dsEdit && query.State() != dsInsert) return;
  query.FieldByName("NOVO").SetAsString(std::string(1, "CNRV"[index]));
}

void TFormEditaCli::Button1Click() {
  TDataSet& query = *FSource.DataSet();
  query.UpdateRecord();  // what the boxes hold, the job title included
  if (query.FieldByName("CARGO").AsString().empty())
    query.FieldByName("SERPENS").SetAsString(AnsiOf(DBComboBox3->currentText()));
  query.Post();
  accept();
}

void TFormEditaCli::Button2Click() {
  FSource.DataSet()->Cancel();
  QDialog::reject();
}

void TFormEditaCli::reject() {
  try {
    Button2Click();
  } catch (...) {
    ShowCurrentException();
  }
}
