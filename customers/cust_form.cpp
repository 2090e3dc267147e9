// TCustForm: the customer card window.
#include "customers/cust_form.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "customers/customer_sheet.h"
#include "customers/documentation_folder.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/text/format_settings.h"
#include "platform/ui/application.h"
#include "platform/ui/qt_text.h"

namespace {

QFont Bold(const char* family, int pixels) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}

void TextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::ButtonText, colour);
  widget->setPalette(palette);
}

}  // namespace

TCustForm::TCustForm(TDataSource* source, std::filesystem::path* documentDialogFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                          Qt::WindowTitleHint),
      FSource(source),
      FDocumentDialogFolder(documentDialogFolder) {
  setWindowTitle("Ficha do Cliente");
  setFixedSize(860, 751);
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  setFont(font);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  auto* title = new QHBoxLayout;
  auto* caption = new QLabel("Ficha do Cliente", this);
  caption->setFont(Bold("Tahoma", 24));
  TextColour(caption, QColor(0, 0, 128));
  title->addWidget(caption);
  Label30 = new QLabel("(Visualizando)", this);
  Label30->setFont(Bold("Tahoma", 13));
  TextColour(Label30, QColor(128, 0, 0));
  title->addWidget(Label30, 0, Qt::AlignBottom);
  title->addStretch();
  column->addLayout(title);

  Sheet = new TCustomerSheet(source, this);
  Sheet->SetReadOnly({"DBEdit33", "JvDBDateEdit3"});
  column->addWidget(Sheet, 1);

  auto* buttons = new QHBoxLayout;
  auto* changed = new QLabel(QString::fromUtf8("Última Alter:"), this);
  changed->setFont(Bold("Tahoma", 11));
  TextColour(changed, QColor(128, 0, 0));
  buttons->addWidget(changed);
  JvDateEdit4 = new QLineEdit(this);
  JvDateEdit4->setObjectName("JvDateEdit4");
  JvDateEdit4->setReadOnly(true);
  JvDateEdit4->setFixedWidth(90);
  buttons->addWidget(JvDateEdit4);
  buttons->addStretch();
  const auto button = [&](const char* text, int width) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setFont(Bold("MS Sans Serif", 13));
    b->setFixedSize(width, 35);
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  Button4 = button("Imprime", 120);
  Button5 = button("Scanear Documentação do cliente", 270);
  Button3 = button("Cancela", 120);
  connect(Button4, &QPushButton::clicked, Guarded([this] { Button1Click(); }));
  connect(Button5, &QPushButton::clicked, Guarded([this] { Button5Click(); }));
  connect(Button3, &QPushButton::clicked, Guarded([this] { Button2Click(); }));
  column->addLayout(buttons);
}

void TCustForm::Button1Click() {
  // The card preview comes with the card layouts; refreshing rewrites the
  // register's count.
  FSource->DataSet()->Refresh();
  accept();
}

void TCustForm::Button2Click() { reject(); }

void TCustForm::Button5Click() {
  TDataSet* dataSet = FSource->DataSet();
  if (const auto folder = EnsureCustomerFolder(dataSet->FieldByName("CPF").AsString()))
    *FDocumentDialogFolder = *folder;
}

void TCustForm::showEvent(QShowEvent* event) {
  const TDateTime today = QDate(1899, 12, 30).daysTo(QDate::currentDate());
  JvDateEdit4->setText(QAnsi(DateToStr(today)));
  QDialog::showEvent(event);
}

// However the window closes, a pending change of the register query is
// cancelled.
void TCustForm::done(int result) {
  TDataSet* dataSet = FSource->DataSet();
  if (dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert)) dataSet->Cancel();
  QDialog::done(result);
}
