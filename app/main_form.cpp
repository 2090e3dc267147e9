// TMainForm: layout, start-up, counts, search and filtering, location and exit.
#include "app/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QValidator>
#include <QVBoxLayout>
#include <filesystem>

#include "app/about_box.h"
#include "app/customer_database.h"
#include "app/data_files.h"
#include "app/record_count_text.h"
#include "app/progress_form.h"
#include "app/register_sql.h"
#include "customers/cust_novo.h"
#include "customers/customer_lists.h"
#include "customers/form_edita_cli.h"
#include "customers/cust_form.h"
#include "customers/documentation_folder.h"
#include "customers/leitor_form.h"
#include "engine/access/customer_table.h"
#include "platform/db/field_kinds.h"
#include "platform/sys/exception.h"
#include "platform/ui/application.h"
#include "platform/ui/calculator_dialog.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ini_file.h"
#include "platform/ui/qt_text.h"

// The resources of a static library are registered by hand, outside any
// namespace.
static void InitResources() { Q_INIT_RESOURCE(solvaris); }

namespace {

// 25 letters, without Y. BuildHeader makes one button for each and counts to 25 itself, so the
// string, that loop and LetterButtons have to change together.
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXZ";
constexpr char kNotFound[] = "Nenhum Registro encontrado";
// The grid shows the first 60 columns of the customer record.
constexpr int kGridColumns = 60;

const QColor kSkyBlue(166, 202, 240);
const QColor kMaroon(128, 0, 0);

// The font comes by value, so a caller can pass the window's own font() and leave it unchanged.
QFont Bold(QFont font, int pixels) {
  font.setBold(true);
  font.setPixelSize(pixels);
  return font;
}

QLabel* Caption(const QString& text, QWidget* parent, const QFont& font, const QColor& colour) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

// A plain child widget does not paint its Window brush unless autoFillBackground is on, so both
// settings are needed for the colour to show.
void Fill(QWidget* widget, const QBrush& brush) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setBrush(QPalette::Window, brush);
  widget->setPalette(palette);
}

// The search text is typed in capitals.
class TUpperCase : public QValidator {
public:
  using QValidator::QValidator;
  // Rewrites the text in place and accepts whatever it gets, so nothing typed is refused: "silva"
  // simply becomes "SILVA".
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

// The program's icon, from the resources of this library.
QIcon ProgramIcon() {
  // Must run before the path below is looked up; an unregistered resource would give an empty
  // icon.
  InitResources();
  return QIcon(":/solvaris.svg");
}

// Lets the windows handle what is pending (the pressed button repaints).
void HandlePendingMessages() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

}  // namespace

// Builds the widgets first, then wires query, data source and grid, and opens the database near
// the end through FormCreate. The order matters: the opening code writes to labels, menu items and
// buttons, so these must exist by then. Failures in writing the list files or in opening are shown
// and do not stop the window from appearing.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), EasyQuery1(this) {
  setWindowTitle("Cadastro de Solvaris");
  setWindowIcon(ProgramIcon());
  QFont font("MS Sans Serif");
  font.setPixelSize(11);
  setFont(font);
  resize(764, 563 + menuBar()->sizeHint().height());

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* panel2 = new QWidget(central);
  panel2->setFixedHeight(63);
  BuildHeader(panel2);
  auto* groupBox1 = new QGroupBox("Solvaris", central);
  auto* gridBox = new QVBoxLayout(groupBox1);
  gridBox->setContentsMargins(2, 2, 2, 2);
  DBGrid1 = new TDBGrid(groupBox1);
  gridBox->addWidget(DBGrid1);
  auto* panel1 = new QWidget(central);
  panel1->setFixedHeight(151);
  auto* bottom = new QVBoxLayout(panel1);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  auto* panel3 = new QWidget(panel1);
  panel3->setFixedHeight(46);
  BuildButtons(panel3);
  auto* groupBox2 = new QGroupBox("  Pesquisando / Filtrando  ", panel1);
  BuildSearch(groupBox2);
  bottom->addWidget(panel3);
  bottom->addWidget(groupBox2);
  column->addWidget(panel2);
  // The header and the bottom panel have fixed heights of 63 and 151 pixels, so the grid, with the
  // one stretch factor, takes up the change when the window is resized.
  column->addWidget(groupBox1, 1);
  column->addWidget(panel1);
  setCentralWidget(central);
  BuildMenu();

  EasyDatabase1.SetDatabaseName(kDatabaseName);
  EasyQuery1.Name = "EasyQuery1";
  EasyQuery1.SetDatabaseName(kDatabaseName);
  EasyQuery1.RequestLive = true;
  EasyQuery1.SetParamCheck(false);
  EasyQuery1.AutoCalcFields = false;
  // A refresh rewrites the total as well, without the code that asked for it having to do so.
  EasyQuery1.BeforeRefresh = [this](TDataSet&) { ShowRecordCount(); };
  // The fields are added while the query is still closed; it is first opened in OpenDatabase,
  // called from FormCreate.
  DefineFields();
  DataSource1.AutoEdit = false;
  DataSource1.SetDataSet(&EasyQuery1);
  std::vector<std::string> gridColumns;
  // Columns are taken by position, 0 to 59, so CustomerColumns() must hold at least 60 entries,
  // and reordering it changes what the grid shows.
  for (int i = 0; i < kGridColumns; ++i) gridColumns.push_back(CustomerColumns()[i].Name);
  DBGrid1->SetColumns(gridColumns);
  DBGrid1->SetDataSource(&DataSource1);
  // Sets the text without opening anything. OpenDatabase opens the query with whatever text it
  // finds, so the first view shows all customers.
  SetQueryText(AllCustomersSql());

  // Kept as a replaceable function, called from closeEvent. The process is detached, so it goes on
  // after this program ends, and it is looked for beside the executable whatever the working
  // directory is.
  StartBackup = [] {
    QProcess::startDetached(QCoreApplication::applicationDirPath() + "/solvaris-backup", {});
  };

  // The window sees the keys before its controls.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  // The customer windows see their own keys, so they come after the filter.
  CustNovo = new TCustNovo(DataSource1, this);
  // Made before the connections below, whose handlers use both customer windows.
  FormEditaCli = new TFormEditaCli(DataSource1, this);
  connect(NewCustBtn, &QPushButton::clicked, Guarded([this] { NewCustBtnClick(); }));
  connect(EditCustBtn, &QPushButton::clicked, Guarded([this] { EditCustBtnClick(); }));
  connect(Editar1, &QAction::triggered, Guarded([this] { EditCustBtnClick(); }));
  try {
    // Done before the database is opened; if it fails, the error is shown and start-up goes on.
    WriteMissingListFiles(DataFolder());
  } catch (...) {
    ShowCurrentException();
  }

  // An error here must not leave the constructor, or there would be no window from which to pick
  // another database. If the query did open and a later step failed, the error alone is shown; the
  // advice about choosing another file is for a register that stayed closed.
  try {
    FormCreate();
  } catch (...) {
    ShowCurrentException();
    if (!EasyQuery1.Active()) ShowWayOn();
  }

  // This constructor reads the configuration file, which on a first start is written by FormCreate
  // above.
  AboutBox = new TAboutBox(this);
  // Gets the address of the dialog's folder setting, the same one Button4Click changes, not the
  // value it has now.
  CustForm = new TCustForm(&DataSource1, &OpenDialog1.InitialDir, this);
  LeitorForm = new TLeitorForm(this);
  FormProgressCancel = new TFormProgressCancel(this);
  OpenDialog1.Title = Utf8ToAnsi("Abri arquivos de Documentação...");
  OpenDialog1.Filter = "PDF (*.pdf)";
}

// Members are destroyed before the QMainWindow base deletes the child widgets, so anything bound
// to DataSource1 has to let go here. Deleting a child by hand also takes it off its parent's list,
// so Qt does not delete it a second time.
TMainForm::~TMainForm() {
  // The edit and card windows' boxes are bound to the data source, which
  // goes before Qt deletes the child windows.
  delete FormEditaCli;
  delete CustForm;
  // The grid is a child widget and outlives the data source, so it is detached instead of deleted.
  // Links are undone from the outside in: grid from source, source from query, then the query is
  // closed.
  DBGrid1->SetDataSource(nullptr);
  DataSource1.SetDataSet(nullptr);
  EasyQuery1.Close();
}

// Fills the header and creates the labels that the rest of the class uses as state: Label9,
// Label7, Label4 and the hidden Quem.
void TMainForm::BuildHeader(QWidget* panel) {
  QLinearGradient gradient(0, 0, 1, 0);
  // In object mode the coordinates 0 to 1 span the painted widget, so the gradient always runs
  // from the left edge to the right at any window width.
  gradient.setCoordinateMode(QGradient::ObjectMode);
  gradient.setColorAt(0, QColor(153, 180, 209));
  gradient.setColorAt(1, QColor(185, 209, 234));
  Fill(panel, gradient);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(6, 3, 6, 3);

  row->addWidget(Caption("Filtro e\nPesquisa", panel, Bold(font(), 13), kMaroon));
  Image1 = new QLabel(panel);
  Image1->setPixmap(ProgramIcon().pixmap(32, 32));
  Image1->setCursor(Qt::PointingHandCursor);
  Image1->setToolTip(QString::fromUtf8("Informações sobre o Programa"));
  row->addWidget(Image1);

  auto* middle = new QVBoxLayout;
  auto* connection = new QHBoxLayout;
  connection->addWidget(Caption("Conectado ao banco ", panel, Bold(font(), 11), Qt::red));
  // More than a display: the text here is compared with kLocal and kServer to set the menu items
  // and to decide on a backup at exit, so changing what it shows changes both.
  Label9 = Caption("", panel, Bold(font(), 11), Qt::red);
  connection->addWidget(Label9);
  ReadOnlyLabel = Caption("(somente leitura: o banco está aberto em outro programa)", panel, Bold(font(), 11),
                          kMaroon);
  ReadOnlyLabel->hide();
  connection->addWidget(ReadOnlyLabel);
  connection->addStretch();
  middle->addLayout(connection);
  middle->addStretch();
  auto* letters = new QHBoxLayout;
  letters->setSpacing(0);
  Button10 = new QPushButton("Todos", panel);
  Button10->setFixedSize(41, 25);
  connect(Button10, &QPushButton::clicked, Guarded([this] { Button10Click(); }));
  letters->addWidget(Button10);
  for (int i = 0; i < 25; ++i) {
    const char letter = kLetters[i];
    auto* button = new QPushButton(QString(QChar(letter)), panel);
    button->setFixedSize(20, 25);
    button->setFont(Bold(font(), 11));
    // The letter is captured by value because the handler runs long after this loop variable is
    // gone.
    connect(button, &QPushButton::clicked, Guarded([this, letter] { LetterClick(letter); }));
    LetterButtons[i] = button;
    letters->addWidget(button);
  }
  letters->addStretch();
  middle->addLayout(letters);
  row->addLayout(middle, 1);

  auto* right = new QVBoxLayout;
  auto* total = new QHBoxLayout;
  total->addWidget(Caption("Total de Registros:", panel, Bold(font(), 13), Qt::black));
  Label7 = Caption("TODOS", panel, Bold(font(), 11), Qt::black);
  Label7->setMinimumWidth(Label7->fontMetrics().horizontalAdvance("LETRA W") + 4);
  total->addWidget(Label7);
  right->addLayout(total);
  QFont countFont("Arial Rounded MT Bold");
  countFont.setPixelSize(24);
  countFont.setBold(true);
  Label4 = Caption("", panel, countFont, Qt::red);
  Label4->setFixedSize(149, 28);
  Label4->setAlignment(Qt::AlignCenter);
  right->addWidget(Label4, 0, Qt::AlignRight);
  row->addLayout(right);

  // A hidden flag held as text. It starts as "Quem" and becomes "SOLVARIS" at the end of
  // FormCreate; until then the column search does nothing and an empty result does not fall back
  // to all customers.
  Quem = new QLabel("Quem", panel);
  Quem->hide();
  // The loop variable is a reference to the pointer, so the assignment fills the array itself.
  // These boxes stay hidden and carry the office details that FormCreate reads.
  for (QLineEdit*& detail : OfficeDetails) {
    detail = new QLineEdit(panel);
    detail->hide();
  }
}

void TMainForm::BuildButtons(QWidget* panel) {
  Fill(panel, kSkyBlue);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(6, 5, 6, 6);
  // Creates, styles and appends a button in one step, so the order of the calls below is the order
  // on screen. With withPicture false the picture argument is ignored.
  const auto button = [&](const char* caption, int width, QStyle::StandardPixmap picture, bool withPicture = true) {
    auto* b = new QPushButton(QString::fromUtf8(caption), panel);
    b->setFixedSize(width, 35);
    b->setFont(Bold(font(), 13));
    // Blue while enabled; a disabled button keeps the grey text.
    QPalette palette = b->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, Qt::blue);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::blue);
    b->setPalette(palette);
    if (withPicture) b->setIcon(style()->standardIcon(picture));
    row->addWidget(b);
    return b;
  };
  NewCustBtn = button("Novo Registro", 135, QStyle::SP_FileIcon);
  EditCustBtn = button("Editar", 135, QStyle::SP_FileDialogDetailedView);
  DeleteCustBtn = button("Deletar", 135, QStyle::SP_TrashIcon);
  connect(DeleteCustBtn, &QPushButton::clicked, Guarded([this] { DeleteCustBtnClick(); }));
  BitBtn1 = button("Ficha do Cliente", 145, QStyle::SP_FileDialogInfoView);
  connect(BitBtn1, &QPushButton::clicked, Guarded([this] { BitBtn1Click(); }));
  BitBtn2 = button("Relatórios", 135, QStyle::SP_CustomBase, false);
  row->addStretch();
}

void TMainForm::BuildSearch(QWidget* box) {
  Fill(box, kSkyBlue);
  box->setFont(Bold(font(), 11));
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(6, 4, 6, 4);
  auto* first = new QHBoxLayout;
  first->addWidget(new QLabel(QString::fromUtf8("Expressão:"), box));
  FilterCondition = new QComboBox(box);
  FilterCondition->setEditable(true);
  FilterCondition->setInsertPolicy(QComboBox::NoInsert);
  FilterCondition->addItem("");
  // The validator is owned by the combo box and goes with it.
  FilterCondition->setValidator(new TUpperCase(FilterCondition));
  FilterCondition->setMinimumWidth(260);
  first->addWidget(FilterCondition, 1);
  first->addSpacing(12);
  first->addWidget(new QLabel("Escolha do campo", box));
  ComboBox1 = new QComboBox(box);
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  // The chosen name is passed on as the column to search, so the entries are column names, not
  // captions for display. The last entry is empty.
  for (const char* name : {"NOME", "CPF", "RG", "PAI", "MAE", "TELEFONE", "ENDERECO", "CIDADE", "ESTADO", "CEP",
                           "MATRICULA", "ORGAO", "MATSIAPE", "MATINSTIT", "NB", "EMAIL", ""})
    ComboBox1->addItem(name);
  ComboBox1->setCurrentIndex(0);
  ComboBox1->setMinimumWidth(130);
  first->addWidget(ComboBox1);
  Button6 = new QPushButton("Localizar", box);
  connect(Button6, &QPushButton::clicked, Guarded([this] { Button6Click(); }));
  first->addWidget(Button6);
  first->addStretch();
  rows->addLayout(first);

  auto* second = new QHBoxLayout;
  const auto button = [&](const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), box);
    b->setFont(Bold(font(), 13));
    b->setMinimumHeight(40);
    second->addWidget(b);
    return b;
  };
  Button2 = button("Libera Pesquisa");
  connect(Button2, &QPushButton::clicked, Guarded([this] { Button2Click(); }));
  Button4 = button("Visualizar Documentação do cliente");
  Button4->setToolTip(QString::fromUtf8("Cria pasta de documentação do cliente.\nSe houver documentos mostra arquivos."));
  connect(Button4, &QPushButton::clicked, Guarded([this] { Button4Click(); }));
  Button3 = button("Construtor\nde Relatórios");
  Button1 = button("Sair");
  // Goes through close(), so leaving by this button asks the same question in closeEvent as the
  // menu item and the window's own close button.
  connect(Button1, &QPushButton::clicked, this, &QWidget::close);
  second->addStretch();
  rows->addLayout(second);
}

// Creates the actions and connects most of them; Editar1 is connected in the constructor, once the
// edit window exists.
void TMainForm::BuildMenu() {
  const auto item = [this](QMenu* menu, const char* caption) {
    return menu->addAction(QString::fromUtf8(caption));
  };
  QMenu* arquivo = menuBar()->addMenu("Arquivo");
  Editar1 = item(arquivo, "Editar");
  arquivo->addSeparator();
  Sair1 = item(arquivo, "Sair");
  connect(Sair1, &QAction::triggered, this, &QWidget::close);
  QMenu* relatorios = menuBar()->addMenu(QString::fromUtf8("Relatórios"));
  GeradordeRelatrios1 = item(relatorios, "Gerador de Relatórios");
  ScanerTwain1 = item(relatorios, "Scaner (Twain)");
  ScanerTwain1->setEnabled(false);  // the imaging workspace is not there yet
  FichaClienteemBranco1 = item(relatorios, "Ficha Cliente em Branco");
  FichaClienteorrente1 = item(relatorios, "Ficha Cliente Corrente");
  QMenu* ferramentas = menuBar()->addMenu("Ferramentas");
  ConfigurarServidor1 = item(ferramentas, "Configurar Servidor");
  connect(ConfigurarServidor1, &QAction::triggered, Guarded([this] { ConfigurarServidor1Click(); }));
  ConfigurarLocal1 = item(ferramentas, "Configurar Local");
  connect(ConfigurarLocal1, &QAction::triggered, Guarded([this] { ConfigurarLocal1Click(); }));
  ferramentas->addSeparator();
  ManutenodaTabela1 = item(ferramentas, "Manutenção da Tabela");
  connect(ManutenodaTabela1, &QAction::triggered, Guarded([this] { ManutenodaTabela1Click(); }));
  CpiadeSegurana1 = item(ferramentas, "Cópia de Segurança");
  connect(CpiadeSegurana1, &QAction::triggered, Guarded([this] { CpiadeSegurana1Click(); }));
  Calculadora1 = item(ferramentas, "Calculadora");
  Calculadora1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  // Limits the shortcut to this window, so an open dialog keeps Ctrl+C for copying. Inside this
  // window the text boxes would take the key first, which eventFilter prevents.
  Calculadora1->setShortcutContext(Qt::WindowShortcut);
  connect(Calculadora1, &QAction::triggered, Guarded([this] { Calculadora1Click(); }));
  SobreoSolvaris101 = item(ferramentas, "Sobre o Solvaris 1.0");
  connect(SobreoSolvaris101, &QAction::triggered, Guarded([this] { SobreoSolvaris101Click(); }));
}

// The persistent fields: one per column of the customer record, named after
// the query and the column.
void TMainForm::DefineFields() {
  // For the column CPF the field is named "EasyQuery1CPF" and its FieldName is "CPF". The query
  // takes ownership of each field.
  for (const TFieldDef& column : CustomerColumns()) {
    std::unique_ptr<TField> field = CreateFieldOfType(column.DataType, column.Size);
    field->FieldName = column.Name;
    field->Name = "EasyQuery1" + column.Name;
    EasyQuery1.AddField(std::move(field));
  }
}

// Replaces the whole statement; an empty string leaves the query without text. It does not open
// the query, so a caller has to do that for the new text to take effect.
void TMainForm::SetQueryText(const std::string& sql) {
  EasyQuery1.SQL().Clear();
  if (!sql.empty()) EasyQuery1.SQL().Add(sql);
}

void TMainForm::ShowRecordCount() { Label4->setText(QAnsi(RecordCountText(EasyQuery1.RecordCount()))); }

// Chooses between a configured start and a first start by whether the configuration file exists,
// then sets the state common to both. An error from opening skips the common part, and the
// constructor deals with it.
void TMainForm::FormCreate() {
  if (std::filesystem::exists(ConfigFileName())) {
    TIniFile config(ConfigFileName());
    // Despite its name this key holds the path of the database file, also when the local one is in
    // use. The kind of location is in "Base".
    const std::string server = config.ReadString(kConfigSection, "Servidor", "");
    Label9->setText(QAnsi(config.ReadString(kConfigSection, "Base", "")));
    for (size_t i = 0; i < OfficeDetails.size(); ++i)
      OfficeDetails[i]->setText(QAnsi(config.ReadString(kConfigSection, kOfficeKeys[i], "")));
    // Needs Label9 filled, and runs before the opening so that the menu items already match the
    // configuration if that fails.
    ShowLocationState();
    // The file stores ANSI text, while paths are handled as UTF-8 inside the program; OpenDatabase
    // compares the name with the local path, so it must be converted first.
    OpenDatabase(AnsiToUtf8(server));
    // The file's permissions back to normal: the owner may write it.
    std::error_code ignored;
    // Adds the owner's write permission and leaves the others as they are. A failure is ignored,
    // since the database is already open by now.
    std::filesystem::permissions(FDatabaseFile, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
  } else {
    // The database is opened, and made if missing, before the configuration is written. If that
    // throws, no settings are saved by this branch and the next start can try the same again.
    OpenDatabase(LocalDatabaseFile().string());
    TIniFile config(ConfigFileName());
    config.WriteString(kConfigSection, "Servidor", Utf8ToAnsi(LocalDatabaseFile().string()));
    config.WriteString(kConfigSection, "Base", kLocal);
    ConfigurarLocal1->setEnabled(false);
    ConfigurarServidor1->setEnabled(true);
  }
  Quem->setText("SOLVARIS");
  ShowRecordCount();
  UpdateEditButtons();
}

// Turns off the item for the location already in use: with "Local" shown, Configurar Local is off
// and Configurar Servidor on. Any other text, such as an empty one, leaves both on.
void TMainForm::ShowLocationState() {
  const QString base = Label9->text();
  ConfigurarServidor1->setEnabled(base != kServer);
  ConfigurarLocal1->setEnabled(base != kLocal);
}

// Switches the register to another file. The query is closed first, so an error on the way leaves
// the register closed, not showing rows of the old file. The callers save the new location after
// this returns, so a failed switch is not remembered.
void TMainForm::OpenDatabase(const std::string& fileName) {
  EasyQuery1.Close();
  if (!fileName.empty()) {
    // A missing local file is made, empty, while another missing file is an error, so a mistyped
    // or unreachable path does not turn into a new empty register. The test is an exact comparison
    // of the path text.
    if (fileName == LocalDatabaseFile().string()) {
      CreateCustomerDatabase(fileName);
    } else if (!std::filesystem::exists(fileName)) {
      throw Exception(Utf8ToAnsi("O arquivo do banco de dados não existe: " + fileName));
    }
  }
  EasyDatabase1.SetDatabaseFileName(fileName);
  EasyDatabase1.SetDatabaseName(kDatabaseName);
  // Asks for write access again on each opening, since the previous file may have ended up
  // read-only. The property is read back once connected to learn what was obtained.
  EasyDatabase1.SetReadOnly(false);
  EasyDatabase1.SetConnected(true);
  // Set after the connection succeeded, so it names the last file that could be connected.
  FDatabaseFile = fileName;
  const bool readOnly = EasyDatabase1.ReadOnly();
  ReadOnlyLabel->setVisible(readOnly);
  setWindowTitle(readOnly ? "Cadastro de Solvaris (somente leitura)" : "Cadastro de Solvaris");
  // Uses the statement set last, so a letter or search filter in force stays in force on the new
  // file.
  EasyQuery1.Open();
  // Shown last, when the label, title and rows behind the message are already up to date.
  if (readOnly)
    DialogService().Message(TMessageKind::Information,
                            Utf8ToAnsi("O banco de dados está aberto em outro programa: o cadastro mostra os "
                                       "clientes, mas não grava alterações."));
}

void TMainForm::ShowWayOn() {
  DialogService().Message(
      TMessageKind::Warning,
      Utf8ToAnsi("O banco de dados não pôde ser aberto. Escolha outro arquivo em Ferramentas > Configurar "
                 "Servidor ou use o banco local em Ferramentas > Configurar Local."));
  // Both are turned on whatever the configuration says, since ShowLocationState may have turned
  // off the very item needed to try the same location again.
  ConfigurarServidor1->setEnabled(true);
  ConfigurarLocal1->setEnabled(true);
}

// Called wherever the number of rows may have changed. An empty writable register allows a new
// record but no editing or deleting; a read-only one turns all three buttons off.
void TMainForm::UpdateEditButtons() {
  const bool writable = EasyQuery1.Active() && !EasyDatabase1.ReadOnly();
  // The count is asked for only when the query is open, thanks to the order of the two tests.
  const bool any = EasyQuery1.Active() && EasyQuery1.RecordCount() > 0;
  NewCustBtn->setEnabled(writable);
  EditCustBtn->setEnabled(any && writable);
  DeleteCustBtn->setEnabled(any && writable);
}

// The lists are read before the new row is begun, so that a list that
// cannot be read leaves the register as it was.
void TMainForm::NewCustBtnClick() {
  CustNovo->LoadNewCustomerLists(DataFolder());
  EasyQuery1.Insert();
  // Modal: the line after it runs when the window has closed, and by then the first customer may
  // have been added.
  CustNovo->exec();
  UpdateEditButtons();
}

// On an empty register the query begins a new row instead.
void TMainForm::EditCustBtnClick() {
  // Read before the row goes into editing, so a list that fails to load does not leave the record
  // in edit state.
  FormEditaCli->LoadLists(DataFolder());
  EasyQuery1.Edit();
  FormEditaCli->exec();
  UpdateEditButtons();
}

// Leaves the captions and the count alone; the callers update them.
void TMainForm::ShowAll() {
  EasyQuery1.Close();
  SetQueryText(AllCustomersSql());
  EasyQuery1.Open();
}

void TMainForm::Button10Click() {
  // Lets the button repaint before the query blocks. User input stays queued, so a second click
  // cannot start another query inside this one.
  HandlePendingMessages();
  Button2Click();
}

// Clears every sign of a filter together: caption, rows, total and the typed expression.
void TMainForm::Button2Click() {
  Label7->setText("TODOS");
  ShowAll();
  ShowRecordCount();
  FilterCondition->setEditText("");
}

// Shows the customers for one letter. With none found, the operator is told and the full list
// returns, so the caption set at the start has to be put back too.
void TMainForm::LetterClick(char letter) {
  HandlePendingMessages();
  Label7->setText(QString("LETRA ") + letter);
  EasyQuery1.Close();
  SetQueryText(LetterSql(letter));
  EasyQuery1.Open();
  if (EasyQuery1.RecordCount() == 0) {
    FallBackWhenEmpty();
    if (Quem->text() == "SOLVARIS") Label7->setText("TODOS");
  }
  ShowRecordCount();
}

// Searches the chosen column for the typed expression; with no match it falls back to the full
// list, which also empties the expression.
void TMainForm::Button6Click() {
  HandlePendingMessages();
  if (Quem->text() != "SOLVARIS") return;
  SetQueryText("");
  SetQueryText(ColumnSearchSql(AnsiOf(ComboBox1->currentText()), AnsiOf(FilterCondition->currentText())));
  EasyQuery1.Open();
  if (EasyQuery1.RecordCount() == 0) FallBackWhenEmpty();
  ShowRecordCount();
}

void TMainForm::FallBackWhenEmpty() {
  // Puts the empty result's count on screen before the message, so the operator sees it behind the
  // box; the second call below shows the count of the full list.
  ShowRecordCount();
  DialogService().Message(TMessageKind::Information, kNotFound);
  if (Quem->text() != "SOLVARIS") return;
  ShowAll();
  ShowRecordCount();
  FilterCondition->setEditText("");
}

void TMainForm::ConfigurarServidor1Click() {
  TOpenFileOptions options;
  options.Title = "Configurar Servidor";
  options.InitialDir = "/";
  options.FileName = "Solvaris.edb";
  const std::optional<std::filesystem::path> chosen = DialogService().OpenFile(options);
  // Cancelling leaves the open database and the settings untouched.
  if (!chosen) return;
  // If this throws, none of the lines below run, and the configuration file still names the former
  // database.
  OpenDatabase(chosen->string());
  ConfigurarLocal1->setEnabled(true);
  ConfigurarServidor1->setEnabled(false);
  TIniFile config(ConfigFileName());
  config.WriteString(kConfigSection, "Servidor", Utf8ToAnsi(FDatabaseFile));
  config.WriteString(kConfigSection, "Base", kServer);
  // Also decides that closeEvent starts no backup, which is reserved for the local database.
  Label9->setText(kServer);
  ShowRecordCount();
}

// The counterpart for the local file, without a question; OpenDatabase makes the file if it is
// missing. Setting Label9 to kLocal brings back the backup at exit.
void TMainForm::ConfigurarLocal1Click() {
  OpenDatabase(LocalDatabaseFile().string());
  ConfigurarLocal1->setEnabled(false);
  ConfigurarServidor1->setEnabled(true);
  TIniFile config(ConfigFileName());
  config.WriteString(kConfigSection, "Servidor", Utf8ToAnsi(FDatabaseFile));
  config.WriteString(kConfigSection, "Base", kLocal);
  Label9->setText(kLocal);
  ShowRecordCount();
}

// Acts on the query's current row. If the deletion throws, the confirmation is skipped.
void TMainForm::DeleteCustBtnClick() {
  switch (DialogService().Question(Utf8ToAnsi("Você quer realmente deletar ?"), Utf8ToAnsi("Informação"), true)) {
    case TDialogAnswer::Yes:
      EasyQuery1.Delete();
      DialogService().Message(TMessageKind::Information, "Registro DELETADO...");
      break;
    case TDialogAnswer::No:
      DialogService().Message(TMessageKind::Information, "NAO");
      break;
    case TDialogAnswer::Cancel:
      DialogService().Message(TMessageKind::Information, "CANCELADO");
      break;
  }
  // Deleting the last customer leaves nothing to edit or delete, so those two buttons go off here.
  UpdateEditButtons();
}

void TMainForm::BitBtn1Click() {
  CustForm->Label30->setText("(Visualizando)");
  CustForm->exec();
  UpdateEditButtons();
}

// The customer's documents: a missing folder is made and nothing more; in an
// existing one the operator picks a PDF file for the viewer.
void TMainForm::Button4Click() {
  const std::optional<std::filesystem::path> folder = FindCustomerFolder(EasyQuery1.FieldByName("CPF").AsString());
  // No folder could be determined for this customer, so there is nothing to make or show.
  if (!folder) return;
  if (!std::filesystem::exists(*folder)) {
    CreateCustomerFolder(*folder);
    return;
  }
  // Stays set afterwards, and CustForm was given the address of this same setting.
  OpenDialog1.InitialDir = *folder;
  const std::optional<std::filesystem::path> chosen = DialogService().OpenFile(OpenDialog1);
  // Cancelling gives an empty name: the viewer still receives it, but is not brought up.
  const std::string document = chosen ? chosen->string() : std::string();
  LeitorForm->SetSrc(document);
  if (!document.empty()) LeitorForm->show();
}

// Compaction with the register closed, under the progress window; the
// register opens again when it went through (a failure leaves it closed and
// shows why). A database another program holds is not compacted: the file
// may not be rewritten under it.
void TMainForm::ManutenodaTabela1Click() {
  // Connected() comes first because the read-only state matters only for a database that is open.
  if (EasyDatabase1.Connected() && EasyDatabase1.ReadOnly()) {
    DialogService().Message(TMessageKind::Warning,
                            Utf8ToAnsi("O banco de dados está aberto em outro programa: a compactação não foi feita."));
    return;
  }
  // The query goes before the connection it reads through.
  EasyQuery1.Close();
  EasyDatabase1.SetConnected(false);
  TFormProgressCancel& progress = *FormProgressCancel;
  progress.setWindowTitle("Compactando Tabela de Solvaris");
  progress.SetIndicator(0);
  progress.Indicator->setMaximum(100);
  progress.lbCaption->setText("Compacting database ...");
  progress.SetIndicator(0);
  progress.show();
  HandlePendingMessages();  // the window is drawn before the work blocks
  try {
    std::string report;
    // A false result means problems were reported, not that the work was broken off: the report is
    // shown and the register opens again below. An exception takes the other way and skips the
    // reopening.
    if (!EasyDatabase1.CompactDatabase(report))
      DialogService().Message(TMessageKind::Warning, "Alguns problemas foram encontrados. Lista:" + report);
    progress.SetIndicator(100);
    HandlePendingMessages();
  } catch (...) {
    // The progress window is closed before the error travels on, or it would stay on screen behind
    // the message.
    progress.close();
    throw;
  }
  progress.close();
  EasyDatabase1.SetConnected(true);
  EasyQuery1.Open();
}

// Shown without blocking the register; the same window is reused, so text typed but not saved is
// still there next time.
void TMainForm::SobreoSolvaris101Click() { AboutBox->show(); }

void TMainForm::Calculadora1Click() {
  TCalculatorDialog calculator(this);
  calculator.exec();
}

void TMainForm::CpiadeSegurana1Click() {
  DialogService().Message(TMessageKind::Information, Utf8ToAnsi("Ainda não Implementdado..."));
}

// Every way of closing the window ends here. Any answer but Yes keeps it open.
void TMainForm::closeEvent(QCloseEvent* event) {
  if (DialogService().Question("Deseja mesmo sair ?", Utf8ToAnsi("Atenção...")) != TDialogAnswer::Yes) {
    event->ignore();
    return;
  }
  // Tests the label's text, so the backup starts for the local database alone, and only after the
  // operator has confirmed.
  if (Label9->text() == kLocal) StartBackup();
  event->accept();
  // Ends the loop that main waits in, even if another window is still open.
  QCoreApplication::quit();
}

// A click on the icon shows the about window; a double click on the grid
// edits the customer. Enter moves the focus to the next control, as Tab
// would; Ctrl+C is the calculator's shortcut even where a box would copy.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
    SobreoSolvaris101Click();
    return true;
  }
  // A double click on the grid, on a row or on its empty part, edits; its
  // errors are shown here, before they could pass through Qt's frames.
  if (event->type() == QEvent::MouseButtonDblClick && watched == DBGrid1->viewport()) {
    // Guarded returns a callable, which is run at once; this path does not come from a button's
    // signal, so it needs its own wrapping.
    Guarded([this] { EditCustBtnClick(); })();
    return true;
  }
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+C comes in two steps. A text box would claim the ShortcutOverride in order to copy, so
    // it is stopped here and the shortcut stays free; if the key still arrives as a key press, the
    // action is triggered by hand.
    if (key->matches(QKeySequence::Copy) || (key->key() == Qt::Key_C && key->modifiers() == Qt::ControlModifier)) {
      if (event->type() == QEvent::KeyPress) Calculadora1->trigger();
      return true;
    }
    // Enter on the number pad carries KeypadModifier, which is masked out, so both Enter keys move
    // the focus. With Shift, Ctrl or Alt held the key goes on to the control. A focused button is
    // not pressed by Enter either, since the key never reaches it.
    if (event->type() == QEvent::KeyPress && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        !(key->modifiers() & ~Qt::KeypadModifier)) {
      focusNextChild();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}
