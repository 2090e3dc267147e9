// TAboutBox: the about window, "Inform": the program's name and version,
// this machine's IPv4 address, and the office's details from the
// configuration file in five boxes that "Gravar" saves back (the customer
// card prints them from the next start on).
#pragma once

#include <QDialog>
#include <QHostAddress>
#include <QList>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

class TAboutBox : public QDialog {
  Q_OBJECT

public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QLabel* ProductName;
  QLabel* Version;
  QLabel* Label3;  // the IP address
  std::array<QLineEdit*, 5> OfficeDetails;  // Edit1 to Edit5: Apelido, Usuario, Endereco, CNPJ, Telefones
  QPushButton* OKButton;
  QPushButton* JvHTButton1;  // "Sair"

  void FormCreate();
  void OKButtonClick();

  // The address shown: the first IPv4 address that is not the loopback,
  // else the first loopback one, as dotted text; empty when there is none.
  static QString LocalIPv4(const QList<QHostAddress>& addresses);
};
