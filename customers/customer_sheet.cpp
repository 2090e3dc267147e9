// TCustomerSheet: the bound boxes of a customer and their arrangement.
#include "customers/customer_sheet.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "platform/ui/db_controls.h"
#include "platform/ui/db_radio_group.h"

namespace {

const QColor kMaroon(128, 0, 0);
const QColor kNavy(0, 0, 128);

QFont TahomaBold(int pixels) {
  QFont font("Tahoma");
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}

void Colour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

QLabel* Label(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setFont(TahomaBold(11));
  Colour(label, QPalette::WindowText, kMaroon);
  return label;
}

// One line of the form: labels and boxes from left to right; a box's
// stretch tells how much of the spare width it takes.
struct TItem {
  const char* Label;  // nullptr for a box without a label of its own
  QWidget* Box;
  int Stretch = 1;
  const char* After = nullptr;  // a unit written after the box ("ano(s)")
};

}  // namespace

TCustomerSheet::TCustomerSheet(TDataSource* source, QWidget* parent) : QWidget(parent) {
  const auto bind = [&](auto* box, const char* name, const char* field) {
    box->setObjectName(name);
    box->SetDataField(field);
    box->SetDataSource(source);
    box->setFont(TahomaBold(11));
    Colour(box, QPalette::Text, kNavy);
    FBoxes.push_back(box);
    return box;
  };
  const auto edit = [&](const char* name, const char* field) { return bind(new TDBEdit(this), name, field); };
  const auto date = [&](const char* name, const char* field) {
    TDBDateEdit* box = bind(new TDBDateEdit(this), name, field);
    box->setMinimumWidth(105);
    return box;
  };
  const auto number = [&](const char* name, const char* field) { return bind(new TDBNumberEdit(this), name, field); };
  const auto combo = [&](const char* name, const char* field, std::vector<std::string> items = {}) {
    TDBComboBox* box = bind(new TDBComboBox(this), name, field);
    box->SetItems(items);
    return box;
  };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 4, 8, 4);
  column->setSpacing(5);
  const auto line = [&](std::initializer_list<TItem> items) {
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    for (const TItem& item : items) {
      if (item.Label) row->addWidget(Label(item.Label, this));
      row->addWidget(item.Box, item.Stretch);
      if (item.After) row->addWidget(Label(item.After, this));
      row->addSpacing(6);
    }
    column->addLayout(row);
  };

  // The loan at the top, beside the situation.
  auto* top = new QHBoxLayout;
  auto* loan = new QGridLayout;
  loan->addWidget(Label("Banco:", this), 0, 0);
  loan->addWidget(combo("DBComboBox1", "BANCO"), 0, 1);
  loan->addWidget(combo("DBComboBox2", "TIPOEMPRESTIMO"), 0, 2);
  loan->addWidget(combo("DBComboBox3", "SERPENS"), 1, 2);
  loan->setColumnStretch(1, 1);
  loan->setColumnStretch(2, 1);
  loan->setRowStretch(2, 1);
  top->addLayout(loan, 1);
  auto* situation = bind(new TDBRadioGroup(this), "DBRadioGroup1", "NOVO");
  situation->setTitle(QString::fromUtf8(" Situação Cadastral "));
  situation->SetItems({{"&Candidato (C)", "C"}, {"&Novo (N)", "N"}, {"&Refinanciado (R)", "R"},
                       {"Contrato em &Vigor (V)", "V"}});
  Colour(situation, QPalette::WindowText, kMaroon);
  top->addWidget(situation);
  TDBEdit* letter = edit("DBEdit34", "NOVO");
  letter->setReadOnly(true);
  QFont big = TahomaBold(37);
  letter->setFont(big);
  Colour(letter, QPalette::Text, Qt::blue);
  letter->setAlignment(Qt::AlignCenter);
  letter->setFixedSize(56, 56);
  top->addWidget(letter, 0, Qt::AlignVCenter);
  column->addLayout(top);

  line({{"Nome:", edit("DBEdit1", "NOME"), 1}});
  line({{"Data de nascimento:", date("JvDBDateEdit1", "NASCIMENTO"), 0},
        {"Ano Nascimento:", edit("DBEdit2", "ANONASCIME"), 1},
        {"Sexo:", combo("DBComboBox10", "SEXO", {"M", "F"}), 1},
        {"Naturalidade:", combo("DBComboBox4", "NATURAL"), 3}});
  line({{"CPF:", edit("DBEdit3", "CPF"), 2},
        {"Estado Civil:", combo("DBComboBox11", "ESTADOCIVIL", {"Solteiro", "Casado", "Divorciado", "Vi\xFAvo", "Outros"}), 2},
        {"RG:", edit("DBEdit4", "RG"), 2},
        {"UF:", combo("DBComboBox5", "UF"), 1},
        {"Data Emissão:", date("JvDBDateEdit2", "EMISSAO"), 0}});
  line({{"Pai:", edit("DBEdit5", "PAI"), 1}});
  line({{"Mãe:", edit("DBEdit6", "MAE"), 1}});
  line({{"Tipo de Residência:", combo("DBComboBox13", "TIPORESIDEN", {"Pr\xF3pria", "Alugada"}), 2},
        {"Tempo de Residência:", edit("DBEdit30", "TEMPORESIDEN"), 1, "ano(s)"}});
  line({{"Endereço:", edit("DBEdit7", "ENDERECO"), 5},
        {"Nun:", edit("DBEdit8", "NUM"), 1},
        {"Compl:", edit("DBEdit9", "COMPLEM"), 2}});
  line({{"Tel:", edit("DBEdit10", "TELEFONE"), 2},
        {"Cel:", edit("DBEdit31", "CELULAR"), 2},
        {"Bairro:", edit("DBEdit11", "BAIRRO"), 3}});
  line({{"Cidade/Munic:", combo("DBComboBox9", "CIDADE"), 4},
        {"UF:", combo("DBComboBox6", "ESTADO"), 1},
        {"CEP:", edit("DBEdit12", "CEP"), 2}});
  line({{"Mat SIAPE:", edit("DBEdit13", "MATSIAPE"), 1},
        {"Mat. Instituidor:", edit("DBEdit14", "MATINSTIT"), 1},
        {"NB INSS:", edit("DBEdit15", "NB"), 1}});
  line({{"Orgão\nEmpresa:", combo("DBComboBox7", "ORGAO"), 3},
        {"End Trab:", edit("DBEdit16", "ENDTRAB"), 4},
        {"Tel Trab:", edit("DBEdit33", "TELCOMERCIAL"), 2}});
  line({{"Cargo:", edit("DBEdit17", "CARGO"), 3},
        {"Setor:", edit("DBEdit32", "SETOR"), 3},
        {"Admissão:", date("JvDBDateEdit3", "ADMISSAO"), 0},
        {"Matrícula:", edit("DBEdit18", "MATRICULA"), 2}});
  line({{"Banco:", combo("DBComboBox8", "BANCOEPOS"), 3},
        {"Agência:", edit("DBEdit19", "AGENCIA"), 1},
        {"Conta:", edit("DBEdit20", "CONTA"), 2},
        {"Tempo de Conta:", edit("DBEdit21", "TEMPODECONTA"), 1, "Ano(s)"}});
  line({{"Corretor:", edit("DBEdit22", "CONSULTOR"), 3},
        {"Margem Consigna:", number("JvDBCalcEdit1", "MARGEM"), 2},
        {"Email:", edit("DBEdit23", "EMAIL"), 4}});
  std::vector<std::string> months;
  for (int m = 1; m <= 70; ++m) months.push_back(std::to_string(m));
  line({{"Sal Bruto:", number("JvDBCalcEdit2", "SALBRUTO"), 2},
        {"Sal Líq:", number("JvDBCalcEdit3", "SALLIQUIDO"), 2},
        {"Valor Solicitado:", number("JvDBCalcEdit4", "VALORSOLICITADO"), 2},
        {"Parcela:", number("JvDBCalcEdit5", "PARCELA"), 2},
        {"Prazo:", combo("DBComboBox12", "PRAZO", months), 1, "m"}});

  // The references beside the observations.
  auto* bottom = new QHBoxLayout;
  auto* references = new QGridLayout;
  references->addWidget(Label("Referências:", this), 0, 0);
  references->addWidget(Label("telefones", this), 0, 1);
  references->addWidget(Label("NOME", this), 0, 2);
  const char* const names[3][4] = {{"DBEdit24", "REF01", "DBEdit25", "NOMEREF01"},
                                   {"DBEdit26", "REF02", "DBEdit27", "NOMEREF02"},
                                   {"DBEdit28", "REF03", "DBEdit29", "NOMEREF03"}};
  for (int r = 0; r < 3; ++r) {
    references->addWidget(Label(("Ref 0" + std::to_string(r + 1)).c_str(), this), r + 1, 0);
    references->addWidget(edit(names[r][0], names[r][1]), r + 1, 1);
    references->addWidget(edit(names[r][2], names[r][3]), r + 1, 2);
  }
  references->setColumnStretch(1, 2);
  references->setColumnStretch(2, 3);
  bottom->addLayout(references, 3);
  bottom->addWidget(Label("O\nB\nS", this));
  auto* memo = bind(new TDBMemo(this), "DBMemo1", "OBS");
  memo->setMaximumHeight(100);
  bottom->addWidget(memo, 2);
  column->addLayout(bottom);
}

void TCustomerSheet::SetReadOnly(const std::vector<std::string>& exceptNames) {
  for (QWidget* box : FBoxes) {
    const bool readOnly =
        std::find(exceptNames.begin(), exceptNames.end(), box->objectName().toStdString()) == exceptNames.end();
    if (auto* edit = qobject_cast<QLineEdit*>(box)) edit->setReadOnly(readOnly);
    else if (auto* combo = qobject_cast<QComboBox*>(box)) combo->lineEdit()->setReadOnly(readOnly);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(box)) memo->setReadOnly(readOnly);
    else box->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);  // the choices
  }
}
