// TAboutBox: the about window and the office details it saves.
#include "app/about_box.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/data_files.h"
#include "platform/ui/application.h"
#include "platform/ui/caption_animation.h"
#include "platform/ui/ini_file.h"
#include "platform/ui/qt_text.h"

namespace {

// Builds a fixed-size dialog in the constructor, fills it from the machine's network addresses and
// the configuration file, and writes the five office texts back when the save button is clicked.
// Captions, edit boxes and kOfficeKeys are matched by index alone, so the three lists must keep
// the same order.
QFont Pixels(QFont font, int pixels, bool bold) {
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle("Inform");
  new TCaptionAnimation(this, QString::fromUtf8("Informações sobre Solvaris"));
  setFixedSize(407, 274);
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  setFont(font);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  auto* panel = new QFrame(this);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setLineWidth(2);
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->setVerticalSpacing(3);

  auto* icon = new QLabel(panel);
  // A window without an icon of its own reports its parent's, and the pixmap is taken here, so the
  // parent needs its icon before this dialog is built.
  icon->setPixmap(windowIcon().pixmap(32, 32));  // the register's icon
  icon->setFixedSize(32, 32);
  grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  ProductName = new QLabel("Solvaris", panel);
  ProductName->setFont(Pixels(font, 19, true));
  grid->addWidget(ProductName, 0, 1, 1, 2);
  Version = new QLabel("Versao 1.0", panel);
  Version->setFont(Pixels(font, 11, true));
  grid->addWidget(Version, 1, 1, 1, 2);
  grid->addWidget(new QLabel("IP deste PC:", panel), 2, 1);
  Label3 = new QLabel(panel);
  Label3->setObjectName("Label3");
  grid->addWidget(Label3, 2, 2);

  const char* const captions[] = {"Apelido:", "Usuário:", "Endereço:", "CNPJ:", "Telefones:"};
  // Box i sits in grid row i + 3, below the icon, version and IP rows: the first in row 3, the
  // fifth in row 7, which leaves row 8 for the save button.
  for (size_t i = 0; i < OfficeDetails.size(); ++i) {
    grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), panel), static_cast<int>(i) + 3, 1);
    OfficeDetails[i] = new QLineEdit(panel);
    OfficeDetails[i]->setObjectName(QString("Edit%1").arg(i + 1));
    grid->addWidget(OfficeDetails[i], static_cast<int>(i) + 3, 2);
  }
  OKButton = new QPushButton("Gravar", panel);
  OKButton->setDefault(true);
  grid->addWidget(OKButton, 8, 2, Qt::AlignRight);
  grid->setColumnStretch(2, 1);
  column->addWidget(panel, 1);

  JvHTButton1 = new QPushButton("Sair", this);
  JvHTButton1->setFont(Pixels(font, 19, true));
  // Without this the button could become the default one while it has the focus, and Enter would
  // close the window instead of saving.
  JvHTButton1->setAutoDefault(false);
  JvHTButton1->setStyleSheet("QPushButton { color: maroon; background: lime; padding: 2px 16px; }");
  column->addWidget(JvHTButton1, 0, Qt::AlignHCenter);

  connect(OKButton, &QPushButton::clicked, Guarded([this] { OKButtonClick(); }));
  connect(JvHTButton1, &QPushButton::clicked, this, &QWidget::close);
  // Comes last because it writes into Label3 and the edit boxes made above.
  FormCreate();
}

QString TAboutBox::LocalIPv4(const QList<QHostAddress>& addresses) {
  QString loopback;
  for (const QHostAddress& address : addresses) {
    if (address.protocol() != QAbstractSocket::IPv4Protocol) continue;
    if (!address.isLoopback()) return address.toString();
    if (loopback.isEmpty()) loopback = address.toString();
  }
  return loopback;
}

// A key absent from the file leaves its box empty.
void TAboutBox::FormCreate() {
  Label3->setText(LocalIPv4(QNetworkInterface::allAddresses()));
  const TIniFile config(ConfigFileName());
  for (size_t i = 0; i < OfficeDetails.size(); ++i)
    OfficeDetails[i]->setText(QAnsi(config.ReadString(kConfigSection, kOfficeKeys[i], "")));
}

// Writes all five keys, the empty boxes too, so clearing a box clears the stored value. The window
// stays open.
void TAboutBox::OKButtonClick() {
  TIniFile config(ConfigFileName());
  for (size_t i = 0; i < OfficeDetails.size(); ++i)
    config.WriteString(kConfigSection, kOfficeKeys[i], AnsiOf(OfficeDetails[i]->text()));
}
