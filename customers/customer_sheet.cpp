// The customer sheet's rows and look.
#include "customers/customer_sheet.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// Lays out a customer window from widgets the caller has already made. BuildCustomerSheet splits
// the window into an upper and a lower panel, and the upper one is filled from top to bottom with
// the header, the record's rows and the references. Those steps look up boxes by column name
// through Box, which also gives them the common look, so a column without a box stops the build.
// As widgets enter a panel's layout, Qt makes them children of that panel. The build runs once for
// a window, before it is shown.
const QColor kMaroon(128, 0, 0);
const QColor kNavy(0, 0, 128);

// One box of a row: the label before it, its width (0: it takes the room
// left) and a text after it.
struct TSheetBox {
  const char* Label;
  const char* Column;
  int Width;
  const char* After = nullptr;
};
using TSheetRow = std::vector<TSheetBox>;

// Rows in display order, each box naming the column under which the caller filed it. The flag
// changes just two texts: the ORGAO label and the capital in "Ano(s)". BANCO, TIPOEMPRESTIMO,
// SERPENS and the references are placed by other functions, so they have no row here.
std::vector<TSheetRow> SheetRows(bool editing) {
  return {
      {{"Nome:", "NOME", 0}},
      {{"Data de nascimento:", "NASCIMENTO", 95},
       {"Ano Nascimento:", "ANONASCIME", 45},
       {"Sexo:", "SEXO", 45},
       {"Naturalidade:", "NATURAL", 0}},
      {{"CPF:", "CPF", 110},
       {"Estado Civil:", "ESTADOCIVIL", 100},
       {"RG:", "RG", 120},
       {"UF:", "UF", 50},
       {"Data Emissão:", "EMISSAO", 95}},
      {{"Pai:", "PAI", 0}},
      {{"Mãe:", "MAE", 0}},
      {{"Tipo de Residência:", "TIPORESIDEN", 90}, {"Tempo de Residência:", "TEMPORESIDEN", 35, "ano(s)"}},
      {{"Endereço:", "ENDERECO", 0}, {"Nun:", "NUM", 60}, {"Compl:", "COMPLEM", 170}},
      {{"Tel:", "TELEFONE", 120}, {"Cel:", "CELULAR", 120}, {"Bairro:", "BAIRRO", 0}},
      {{"Cidade/Munic:", "CIDADE", 0}, {"UF:", "ESTADO", 50}, {"CEP:", "CEP", 90}},
      {{"Cargo:", "CARGO", 0}, {"Setor:", "SETOR", 160}, {"Admissão:", "ADMISSAO", 95}, {"Matrícula:", "MATRICULA", 80}},
      {{"Mat SIAPE:", "MATSIAPE", 130}, {"Mat. Instituidor:", "MATINSTIT", 130}, {"NB INSS:", "NB", 0}},
      {{editing ? "Orgão\nEmpresa:" : "Orgão/\nEmpresa:", "ORGAO", 220},
       {"End Trab:", "ENDTRAB", 0},
       {"Tel Trab:", "TELCOMERCIAL", 120}},
      {{"Banco:", "BANCOEPOS", 0},
       {"Agência:", "AGENCIA", 80},
       {"Conta:", "CONTA", 110},
       {"Tempo de Conta:", "TEMPODECONTA", 35, editing ? "Ano(s)" : "ano(s)"}},
      {{"Corretor:", "CONSULTOR", 0}, {"Margem Consigna:", "MARGEM", 100}, {"Email:", "EMAIL", 230}},
      {{"Sal Bruto:", "SALBRUTO", 100},
       {"Sal Líq:", "SALLIQUIDO", 100},
       {"Valor Solicitado:", "VALORSOLICITADO", 100},
       {"Parcela:", "PARCELA", 90},
       {"Prazo:", "PRAZO", 50, "m"}},
  };
}

QLabel* Label(const char* text, QWidget* parent, int pixels = 11) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  QFont font = label->font();
  font.setBold(true);
  font.setPixelSize(pixels);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, kMaroon);
  label->setPalette(palette);
  return label;
}

// Bold navy text in the boxes (and in the situation's choices).
void StyleBox(QWidget* box) {
  // Font and palette are copied, changed and set back, so attributes not named here stay as they
  // were.
  QFont font = box->font();
  // Qt tries the families in order, so the DejaVu ones serve where Tahoma is not installed.
  font.setFamilies({"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans"});
  font.setBold(true);
  font.setPixelSize(11);
  box->setFont(font);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Text, kNavy);
  palette.setColor(QPalette::WindowText, kNavy);
  palette.setColor(QPalette::ButtonText, kNavy);
  box->setPalette(palette);
}

QWidget* Box(const TSheetParts& parts, const std::string& column) {
  const auto found = parts.Boxes.find(column);
  // A missing column is a mistake in the code that fills Boxes, not an operator's error; the
  // exception names it instead of leaving a gap in the sheet.
  if (found == parts.Boxes.end()) throw std::logic_error("the customer sheet has no box for " + column);
  StyleBox(found->second);
  return found->second;
}

QFrame* Panel(QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setLineWidth(2);
  return panel;
}

// Title, date, the loan's bank and kind, the situation and its letter.
QLabel* BuildHeader(QVBoxLayout* column, QWidget* panel, const TSheetParts& parts) {
  auto* top = new QHBoxLayout;
  // TopDate may be null; Situation, Letter, Memo and LastChange are used without a check and must
  // be set.
  if (parts.TopDate) {
    StyleBox(parts.TopDate);
    parts.TopDate->setFixedWidth(95);
    top->addWidget(parts.TopDate);
    top->addSpacing(12);
  }
  QLabel* title = Label("Ficha do Cliente", panel, 20);
  title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  top->addWidget(title);
  QLabel* subtitle = Label("", panel, 13);
  // Label takes UTF-8 characters and the subtitle is a QString, so the label is made empty and
  // filled here. It is returned so that the window can change the text later.
  subtitle->setText(parts.Subtitle);
  top->addWidget(subtitle);
  top->addStretch();
  top->addWidget(Label("Banco:", panel));
  QWidget* bank = Box(parts, "BANCO");
  bank->setFixedWidth(200);
  top->addWidget(bank);
  QWidget* loanKind = Box(parts, "TIPOEMPRESTIMO");
  loanKind->setFixedWidth(150);
  top->addWidget(loanKind);
  column->addLayout(top);

  auto* second = new QHBoxLayout;
  StyleBox(parts.Situation);
  second->addWidget(parts.Situation, 1);
  // Only the size is set: StyleBox would overwrite the large font and the colour that
  // StyleSituationLetter gives.
  parts.Letter->setFixedSize(48, 48);
  second->addWidget(parts.Letter, 0, Qt::AlignVCenter);
  second->addSpacing(24);
  QWidget* employeeKind = Box(parts, "SERPENS");
  employeeKind->setFixedWidth(150);
  second->addWidget(employeeKind, 0, Qt::AlignTop);
  column->addLayout(second);
  return subtitle;
}

void BuildRows(QVBoxLayout* column, QWidget* panel, const TSheetParts& parts) {
  for (const TSheetRow& sheetRow : SheetRows(parts.Editing)) {
    auto* row = new QHBoxLayout;
    bool stretched = false;
    for (const TSheetBox& sheetBox : sheetRow) {
      // The count is 0 only before the first label, so the gap falls between boxes and not at the
      // row's start.
      if (row->count() > 0) row->addSpacing(8);
      row->addWidget(Label(sheetBox.Label, panel));
      QWidget* box = Box(parts, sheetBox.Column);
      if (sheetBox.Width > 0) box->setFixedWidth(sheetBox.Width);
      // Width 0 gives stretch factor 1, so the box takes what the fixed ones leave: in the
      // NASCIMENTO row 95, 45 and 45 are fixed and NATURAL gets the rest.
      row->addWidget(box, sheetBox.Width > 0 ? 0 : 1);
      stretched = stretched || sheetBox.Width == 0;
      if (sheetBox.After) row->addWidget(Label(sheetBox.After, panel));
    }
    // A row of fixed boxes alone, such as the CPF one, ends in an empty stretch; without it the
    // spare width would be spread between them.
    if (!stretched) row->addStretch();
    column->addLayout(row);
  }
}

// The three references at the left, the observations at the right.
void BuildReferences(QVBoxLayout* column, QWidget* panel, const TSheetParts& parts) {
  auto* row = new QHBoxLayout;
  auto* grid = new QGridLayout;
  grid->addWidget(Label("Referências:", panel), 0, 0);
  grid->addWidget(Label("telefones", panel), 0, 1);
  grid->addWidget(Label("NOME", panel), 0, 2);
  const char* captions[] = {"Ref 01", "Ref 02", "Ref 03"};
  for (int line = 0; line < 3; ++line) {
    const std::string number = "0" + std::to_string(line + 1);
    grid->addWidget(Label(captions[line], panel), line + 1, 0);
    QWidget* telephone = Box(parts, "REF" + number);
    telephone->setFixedWidth(150);
    grid->addWidget(telephone, line + 1, 1);
    grid->addWidget(Box(parts, "NOMEREF" + number), line + 1, 2);
  }
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(4, 1);  // the lines stay together at the top
  row->addLayout(grid, 1);
  row->addSpacing(12);
  row->addWidget(Label("O\nB\nS", panel, 13));
  StyleBox(parts.Memo);
  parts.Memo->setFixedWidth(300);
  row->addWidget(parts.Memo);
  column->addLayout(row);
}

}  // namespace

void StyleSituationLetter(QWidget* box, const QColor& colour) {
  box->setFocusPolicy(Qt::NoFocus);  // it only shows the chosen letter
  QFont font = box->font();
  font.setBold(true);
  // Has to fit the 48-pixel square that BuildHeader gives the letter.
  font.setPixelSize(37);
  box->setFont(font);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Text, colour);
  box->setPalette(palette);
}

QLabel* BuildCustomerSheet(QDialog& window, int width, int height, const TSheetParts& parts) {
  // Changing the flags hides a window that is already showing, so this belongs before it is shown.
  window.setWindowFlags(parts.Frame);
  window.setFixedSize(width, height);
  // A widget holds one layout, so a second call on the same window could not install its own.
  auto* outer = new QVBoxLayout(&window);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  QFrame* upper = Panel(&window);
  auto* column = new QVBoxLayout(upper);
  column->setContentsMargins(10, 8, 10, 8);
  column->setSpacing(5);
  QLabel* subtitle = BuildHeader(column, upper, parts);
  BuildRows(column, upper, parts);
  column->addSpacing(4);
  BuildReferences(column, upper, parts);
  column->addStretch();
  // With stretch 1 the upper panel gets the height left over by the lower one's fixed 50 pixels.
  outer->addWidget(upper, 1);

  QFrame* lower = Panel(&window);
  lower->setFixedHeight(50);
  auto* bottom = new QHBoxLayout(lower);
  bottom->setContentsMargins(10, 6, 10, 6);
  bottom->addWidget(Label("Última Alter:", lower));
  StyleBox(parts.LastChange);
  parts.LastChange->setFixedWidth(95);
  bottom->addWidget(parts.LastChange);
  bottom->addStretch();
  for (QPushButton* button : parts.Buttons) {
    QFont font = button->font();
    font.setBold(true);
    font.setPixelSize(13);
    button->setFont(font);
    // The size hint depends on the font, so it is read after the bold 13-pixel font is set. A hint
    // of 80 gives 96 and is raised to 110; a hint of 120 gives 136.
    button->setFixedSize(std::max(110, button->sizeHint().width() + 16), 32);
    // Enter in a box must not press a button (and store half a record).
    button->setAutoDefault(false);
    bottom->addWidget(button);
  }
  outer->addWidget(lower);
  return subtitle;
}
