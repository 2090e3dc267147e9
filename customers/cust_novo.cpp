// TCustNovo: the boxes, the lists, the save order and the situation letter.
#include "customers/cust_novo.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <algorithm>

#include "customers/customer_lists.h"
#include "customers/customer_sheet.h"
#include "customers/key_filter.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/text/ansi.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_text.h"

namespace {

// Builds the entry window for a new customer and, on saving, copies its boxes into the fields of
// the dataset's record. The boxes are plain widgets apart from the memo, so typing in them does
// not touch the record; FSaveOrder pairs each column with a function that reads its box at the
// moment of saving. Button1Click drives this: it checks the typed dates and amounts, runs the
// copies in order, posts and closes. LoadNewCustomerLists fills the drop-down lists separately and
// leaves the shown texts alone.
constexpr char kSituationLetters[] = "CNRV";

// Makes a box that takes free text as well as listed entries; NoInsert keeps typed text from being
// added to the list. The initial text is set last because adding items to an empty combo box
// selects the first one: the list 1 to 70 would otherwise show "1" instead of "12". It need not be
// among the items.
QComboBox* DropDown(QWidget* parent, const char* initialText, const QStringList& items = {}) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->addItems(items);
  box->setEditText(QString::fromUtf8(initialText));
  return box;
}

// 32767 is QLineEdit's own default limit, so only callers that pass a length narrow the box.
QLineEdit* TextBox(QWidget* parent, int maxLength = 32767) {
  auto* box = new QLineEdit(parent);
  box->setMaxLength(maxLength);
  return box;
}

// The box must be an editable QComboBox or a QLineEdit, since anything that is not a combo box is
// cast without a check. The validator is a child of the box and is deleted with it.
void Capitals(QWidget* box) {
  if (auto* combo = qobject_cast<QComboBox*>(box))
    combo->setValidator(new TLetterCase(TLetterCase::Upper, combo));
  else
    static_cast<QLineEdit*>(box)->setValidator(new TLetterCase(TLetterCase::Upper, box));
}

// Both ends are included: Numbers(1, 70) gives 70 entries, "1" to "70". A start above the end
// gives an empty list.
QStringList Numbers(int from, int to) {
  QStringList numbers;
  for (int n = from; n <= to; ++n) numbers << QString::number(n);
  return numbers;
}

// A list replaces the box's entries; the box keeps the text it shows.
void SetList(QComboBox* box, std::vector<std::string> entries, bool sorted) {
  // The sort works on the ANSI bytes, before the conversion to QString, and on this function's own
  // copy of the entries. Being stable, it keeps entries that compare equal in file order.
  if (sorted)
    std::stable_sort(entries.begin(), entries.end(),
                     [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
  // The text has to be read before clear, which empties the edit line too, and put back after
  // addItems, which selects the first entry. A box showing "DIGITE" still shows it once its list
  // is loaded.
  const QString shown = box->currentText();
  QStringList list;
  for (const std::string& entry : entries) list << QAnsi(entry);
  box->clear();
  box->addItems(list);
  box->setEditText(shown);
}

}  // namespace

TCustNovo::TCustNovo(TDataSource& source, QWidget* parent) : TCustomerDialog(source, parent) {
  setWindowTitle("Cliente Novo");
  // The boxes come first because the functions in FSaveOrder capture the box pointers by value;
  // built earlier, they would hold pointers that are not yet set.
  BuildBoxes();
  BuildSaveOrder();
}

void TCustNovo::BuildBoxes() {
  // The order must match kSituationLetters, as a button's position is the index of its letter:
  // "Refinanciado (R)" is at 2, and so is R in "CNRV". Reordering one without the other would
  // store the wrong situation.
  const QStringList situations = {"Candidato (C)", "Novo (N)", "Refinanciado (R)", "Contrato em Vigor (V)"};
  ComboBox4 = DropDown(this, "DIGITE");
  Capitals(ComboBox4);
  ComboBox8 = DropDown(this, "CONSIGNACAO");
  ComboBox9 = DropDown(this, "SERVIDOR");
  RadioGroup1 = new QGroupBox(QString::fromUtf8(" Situação Cadastral "), this);
  RadioGroup1Choices = new QButtonGroup(RadioGroup1);
  auto* choices = new QHBoxLayout(RadioGroup1);
  for (int i = 0; i < situations.size(); ++i) {
    auto* choice = new QRadioButton(situations[i], RadioGroup1);
    // The id is given explicitly because QButtonGroup otherwise hands out negative ids, which
    // could not index the letters.
    RadioGroup1Choices->addButton(choice, i);
    choices->addWidget(choice);
  }
  RadioGroup1Choices->button(0)->setChecked(true);
  connect(RadioGroup1Choices, &QButtonGroup::idClicked, Guarded([this] { RadioGroup1Click(); }));
  Edit19 = TextBox(this, 1);
  // Checking a button from code does not emit idClicked, so the letter of the first choice is set
  // here by hand.
  Edit19->setText("C");
  Edit19->setReadOnly(true);
  Edit19->setAlignment(Qt::AlignCenter);
  StyleSituationLetter(Edit19, QColor(0, 0, 128));
  JvDateEdit3 = new TDateBox(TDateBox::Today, this);

  Edit2 = TextBox(this);
  Capitals(Edit2);
  JvDateEdit1 = new TDateBox(TDateBox::Typed, this);
  Edit23 = TextBox(this, 4);
  Edit23->setAlignment(Qt::AlignRight);
  TKeyFilter::Install(Edit23, kDigitKeys);
  ComboBox10 = DropDown(this, "M", {"M", "F"});
  ComboBox1 = DropDown(this, "DIGITE");
  Capitals(ComboBox1);
  Edit3 = TextBox(this);
  ComboBox11 = DropDown(this, "Solteiro", {"Solteiro", "Casado", "Divorciado", QString::fromUtf8("Viúvo"), "Outros"});
  Edit4 = TextBox(this);
  ComboBox5 = DropDown(this, "AC");
  Capitals(ComboBox5);
  JvDateEdit2 = new TDateBox(TDateBox::Typed, this);
  Edit6 = TextBox(this);
  Capitals(Edit6);
  Edit7 = TextBox(this);
  Capitals(Edit7);
  ComboBox13 = DropDown(this, "Própria", {QString::fromUtf8("Própria"), "Alugada"});
  Edit21 = TextBox(this, 2);
  TKeyFilter::Install(Edit21, kDigitKeys);
  Edit8 = TextBox(this);
  Capitals(Edit8);
  Edit24 = TextBox(this);
  Edit25 = TextBox(this);
  Capitals(Edit25);
  Edit9 = TextBox(this);
  TKeyFilter::Install(Edit9, kTelephoneKeys);
  Edit22 = TextBox(this);
  TKeyFilter::Install(Edit22, kTelephoneKeys);
  Edit10 = TextBox(this);
  Capitals(Edit10);
  ComboBox6 = DropDown(this, "DIGITE");
  Capitals(ComboBox6);
  ComboBox7 = DropDown(this, "AC");
  Capitals(ComboBox7);
  Edit12 = TextBox(this, 10);
  TKeyFilter::Install(Edit12, kPostalCodeKeys);
  Edit31 = TextBox(this);
  Capitals(Edit31);
  Edit33 = TextBox(this);
  Capitals(Edit33);
  JvDateEdit5 = new TDateBox(TDateBox::Typed, this);
  Edit32 = TextBox(this);
  Edit13 = TextBox(this);
  Capitals(Edit13);
  Edit14 = TextBox(this);
  Capitals(Edit14);
  Edit15 = TextBox(this);
  Capitals(Edit15);
  ComboBox2 = DropDown(this, "DIGITE");
  Capitals(ComboBox2);
  Edit20 = TextBox(this);
  Capitals(Edit20);
  Edit34 = TextBox(this);
  TKeyFilter::Install(Edit34, kTelephoneKeys);
  ComboBox3 = DropDown(this, "DIGITE");
  Capitals(ComboBox3);
  Edit16 = TextBox(this);
  Capitals(Edit16);
  Edit17 = TextBox(this);
  Capitals(Edit17);
  Edit5 = TextBox(this, 2);
  TKeyFilter::Install(Edit5, kDigitKeys);
  Edit18 = TextBox(this);
  Capitals(Edit18);
  JvCalcEdit1 = new TNumberBox(this);
  JvCalcEdit1->setReadOnly(true);
  Edit1 = TextBox(this);
  Edit1->setValidator(new TLetterCase(TLetterCase::Lower, Edit1));
  JvCalcEdit4 = new TNumberBox(this);
  JvCalcEdit4->setReadOnly(true);
  JvCalcEdit5 = new TNumberBox(this);
  JvCalcEdit2 = new TNumberBox(this);
  JvCalcEdit3 = new TNumberBox(this);
  ComboBox12 = DropDown(this, "12", Numbers(1, 70));
  // A combo box has no length limit of its own, so the limit goes on its edit line. Two characters
  // are enough for the longest entry, "70".
  ComboBox12->lineEdit()->setMaxLength(2);
  TKeyFilter::Install(ComboBox12, kDigitKeys);
  Edit11 = TextBox(this);
  TKeyFilter::Install(Edit11, kReferenceTelephoneKeys);
  Edit26 = TextBox(this);
  Capitals(Edit26);
  Edit27 = TextBox(this);
  TKeyFilter::Install(Edit27, kReferenceTelephoneKeys);
  Edit28 = TextBox(this);
  Capitals(Edit28);
  Edit29 = TextBox(this);
  TKeyFilter::Install(Edit29, kReferenceTelephoneKeys);
  Edit30 = TextBox(this);
  Capitals(Edit30);
  DBMemo1 = new TDBMemo(this);
  // The memo is the one box here bound to the data source. That is why OBS has no entry in
  // FSaveOrder.
  DBMemo1->SetDataSource(&FSource);
  DBMemo1->SetDataField("OBS");
  JvDateEdit4 = new TDateBox(TDateBox::Today, this);
  MakeButtons();

  TSheetParts parts;
  parts.Subtitle = QString::fromUtf8("(Inclusão de Registro)");
  parts.TopDate = JvDateEdit3;
  parts.Situation = RadioGroup1;
  parts.Letter = Edit19;
  parts.Memo = DBMemo1;
  parts.LastChange = JvDateEdit4;
  parts.Buttons = {Button1, Button2};
  // The keys are the column names used in FSaveOrder. NOVO, DATACAD and ULTDATALT are absent
  // because their boxes go into parts of their own above, and MUNICIPIO because it has no box. A
  // new column with a box needs an entry both here and in the save order.
  parts.Boxes = {{"BANCO", ComboBox4},         {"NOME", Edit2},           {"NASCIMENTO", JvDateEdit1},
                 {"ANONASCIME", Edit23},       {"SEXO", ComboBox10},      {"TIPOEMPRESTIMO", ComboBox8},
                 {"SERPENS", ComboBox9},       {"NATURAL", ComboBox1},    {"CPF", Edit3},
                 {"ESTADOCIVIL", ComboBox11},  {"RG", Edit4},             {"UF", ComboBox5},
                 {"EMISSAO", JvDateEdit2},     {"PAI", Edit6},            {"MAE", Edit7},
                 {"TIPORESIDEN", ComboBox13},  {"TEMPORESIDEN", Edit21},  {"ENDERECO", Edit8},
                 {"NUM", Edit24},              {"COMPLEM", Edit25},       {"TELEFONE", Edit9},
                 {"CELULAR", Edit22},          {"BAIRRO", Edit10},        {"CIDADE", ComboBox6},
                 {"ESTADO", ComboBox7},        {"CEP", Edit12},           {"CARGO", Edit31},
                 {"SETOR", Edit33},            {"ADMISSAO", JvDateEdit5}, {"MATRICULA", Edit32},
                 {"MATSIAPE", Edit13},         {"MATINSTIT", Edit14},     {"NB", Edit15},
                 {"ORGAO", ComboBox2},         {"ENDTRAB", Edit20},       {"TELCOMERCIAL", Edit34},
                 {"BANCOEPOS", ComboBox3},     {"AGENCIA", Edit16},       {"CONTA", Edit17},
                 {"TEMPODECONTA", Edit5},      {"CONSULTOR", Edit18},     {"MARGEM", JvCalcEdit1},
                 {"EMAIL", Edit1},             {"SALBRUTO", JvCalcEdit4}, {"SALLIQUIDO", JvCalcEdit5},
                 {"VALORSOLICITADO", JvCalcEdit2}, {"PARCELA", JvCalcEdit3}, {"PRAZO", ComboBox12},
                 {"REF01", Edit11},            {"NOMEREF01", Edit26},     {"REF02", Edit27},
                 {"NOMEREF02", Edit28},        {"REF03", Edit29},         {"NOMEREF03", Edit30}};
  BuildCustomerSheet(*this, 866, 738, parts);
}

// The small functions text, choice, date and amount each take a box and return the function that
// copies it into a field. Only the pointer is captured, so the value stored is the one in the box
// when Button1Click runs the copies, not the one present now.
void TCustNovo::BuildSaveOrder() {
  const auto text = [](QLineEdit* box) {
    return [box](TField& field) { field.SetAsString(AnsiOf(box->text())); };
  };
  // The visible text is stored, not the selected index, so a value typed outside the list is saved
  // as well.
  const auto choice = [](QComboBox* box) {
    return [box](TField& field) { field.SetAsString(AnsiOf(box->currentText())); };
  };
  // Date and amount boxes are known readable when the copy starts.
  const auto date = [](TDateBox* box) {
    return [box](TField& field) {
      TDateTime value = 0;
      box->ReadDate(value);
      field.SetAsDateTime(value);
    };
  };
  const auto amount = [](TNumberBox* box) {
    return [box](TField& field) {
      double value = 0;
      box->ReadValue(value);
      field.SetAsFloat(value);
    };
  };
  const auto situation = [this](TField& field) {
    // checkedId gives -1 when no button is checked; max turns that into 0, the letter C, instead
    // of reading before the start of the array.
    const int index = std::max(RadioGroup1Choices->checkedId(), 0);
    field.SetAsString(std::string(1, kSituationLetters[index]));
  };
  // Button1Click assigns in this order. ComboBox6 appears twice, so the one city entered goes into
  // both CIDADE and MUNICIPIO.
  FSaveOrder = {{"BANCO", choice(ComboBox4)},         {"NOVO", situation},
                {"DATACAD", date(JvDateEdit3)},       {"NOME", text(Edit2)},
                {"NASCIMENTO", date(JvDateEdit1)},    {"ANONASCIME", text(Edit23)},
                {"SEXO", choice(ComboBox10)},         {"TIPOEMPRESTIMO", choice(ComboBox8)},
                {"SERPENS", choice(ComboBox9)},       {"NATURAL", choice(ComboBox1)},
                {"CPF", text(Edit3)},                 {"ESTADOCIVIL", choice(ComboBox11)},
                {"RG", text(Edit4)},                  {"UF", choice(ComboBox5)},
                {"EMISSAO", date(JvDateEdit2)},       {"PAI", text(Edit6)},
                {"MAE", text(Edit7)},                 {"TIPORESIDEN", choice(ComboBox13)},
                {"TEMPORESIDEN", text(Edit21)},       {"ENDERECO", text(Edit8)},
                {"NUM", text(Edit24)},                {"COMPLEM", text(Edit25)},
                {"TELEFONE", text(Edit9)},            {"CELULAR", text(Edit22)},
                {"BAIRRO", text(Edit10)},             {"CIDADE", choice(ComboBox6)},
                {"MUNICIPIO", choice(ComboBox6)},     {"ESTADO", choice(ComboBox7)},
                {"CEP", text(Edit12)},                {"CARGO", text(Edit31)},
                {"SETOR", text(Edit33)},              {"ADMISSAO", date(JvDateEdit5)},
                {"MATRICULA", text(Edit32)},          {"MATSIAPE", text(Edit13)},
                {"MATINSTIT", text(Edit14)},          {"NB", text(Edit15)},
                {"ORGAO", choice(ComboBox2)},         {"ENDTRAB", text(Edit20)},
                {"TELCOMERCIAL", text(Edit34)},       {"BANCOEPOS", choice(ComboBox3)},
                {"AGENCIA", text(Edit16)},            {"CONTA", text(Edit17)},
                {"TEMPODECONTA", text(Edit5)},        {"CONSULTOR", text(Edit18)},
                {"MARGEM", amount(JvCalcEdit1)},      {"EMAIL", text(Edit1)},
                {"SALBRUTO", amount(JvCalcEdit4)},    {"SALLIQUIDO", amount(JvCalcEdit5)},
                {"VALORSOLICITADO", amount(JvCalcEdit2)}, {"PARCELA", amount(JvCalcEdit3)},
                {"PRAZO", choice(ComboBox12)},        {"REF01", text(Edit11)},
                {"NOMEREF01", text(Edit26)},          {"REF02", text(Edit27)},
                {"NOMEREF02", text(Edit28)},          {"REF03", text(Edit29)},
                {"NOMEREF03", text(Edit30)},          {"ULTDATALT", date(JvDateEdit4)}};
}

void TCustNovo::LoadNewCustomerLists(const std::filesystem::path& dataFolder) {
  struct TLoad {
    QComboBox* Box;
    TCustomerList List;
    bool Sorted;
  };
  // A list can serve several boxes, each with its own order: the cities stay in file order in
  // ComboBox1 but are sorted in ComboBox6. The file is read once for each box that uses it.
  const TLoad loads[] = {{ComboBox1, TCustomerList::Cidades, false},   {ComboBox2, TCustomerList::Orgaos, false},
                         {ComboBox3, TCustomerList::Bancos, true},     {ComboBox4, TCustomerList::Bancos, true},
                         {ComboBox5, TCustomerList::Estados, true},    {ComboBox6, TCustomerList::Cidades, true},
                         {ComboBox7, TCustomerList::Estados, true},    {ComboBox8, TCustomerList::TipoEmpres, false},
                         {ComboBox9, TCustomerList::TipoFuncionario, false}};
  std::vector<std::vector<std::string>> entries;
  // Every file is read before the first box changes, so an exception while reading leaves all the
  // lists as they were. The entries are added in the order of loads, which lets the next loop
  // match the two by index.
  for (const TLoad& load : loads) entries.push_back(ReadListFile(ListFileName(dataFolder, load.List)));
  for (size_t i = 0; i < entries.size(); ++i) SetList(loads[i].Box, std::move(entries[i]), loads[i].Sorted);
}

void TCustNovo::showEvent(QShowEvent* event) {
  // Both dates are renewed each time the window is shown, so a window built on one day and shown
  // on the next does not keep the old date.
  JvDateEdit3->ShowToday();
  JvDateEdit4->ShowToday();
  QDialog::showEvent(event);
}

void TCustNovo::RadioGroup1Click() {
  const int index = RadioGroup1Choices->checkedId();
  // With no button checked the id is -1, and the letter already shown stays.
  if (index >= 0) Edit19->setText(QString(QChar(kSituationLetters[index])));
}

// Stops at the first box that cannot be read, so the user gets one message at a time, and returns
// true only when all six can be read. The read-only amounts JvCalcEdit1 and JvCalcEdit4 are left
// out, as nothing can be typed into them.
bool TCustNovo::AllBoxesReadable() {
  const auto refuse = [](QLineEdit* box, const char* label, const char* what) {
    // The whole sentence is put together in UTF-8, which toStdString also returns, and converted
    // to ANSI once at the end; joining ANSI pieces to UTF-8 ones would garble the accents. A
    // refused text abc in the birth date box reads: "abc" não é uma data válida em "Data de
    // nascimento:".
    DialogService().Message(TMessageKind::Warning, Utf8ToAnsi("\"" + box->text().toStdString() + "\" não é " +
                                                              what + " em \"" + label + "\"."));
    // Focus and selection come after the message, so the next key typed replaces the refused text.
    box->setFocus();
    box->selectAll();
    return false;
  };
  TDateTime date;
  for (auto [box, label] : {std::pair{JvDateEdit1, "Data de nascimento:"}, std::pair{JvDateEdit2, "Data Emissão:"},
                            std::pair{JvDateEdit5, "Admissão:"}})
    if (!box->ReadDate(date)) return refuse(box, label, "uma data válida");
  double amount;
  for (auto [box, label] : {std::pair{JvCalcEdit5, "Sal Líq:"}, std::pair{JvCalcEdit2, "Valor Solicitado:"},
                            std::pair{JvCalcEdit3, "Parcela:"}})
    if (!box->ReadValue(amount)) return refuse(box, label, "um valor válido");
  return true;
}

void TCustNovo::Button1Click() {
  // The check comes before the first assignment, so a refused box leaves the record's fields
  // untouched and the window open.
  if (!AllBoxesReadable()) return;
  TDataSet& query = *FSource.DataSet();
  for (const TCopy& copy : FSaveOrder) copy.Assign(query.FieldByName(copy.Column));
  query.Post();
  // After saving, the dataset stands on its first record, which need not be the new customer. An
  // exception from an assignment or from Post skips this and accept, so the window stays open with
  // the typed data.
  query.First();
  accept();
}
