// TDBGrid and its model: rows read on demand through the dataset.
#include "platform/ui/db_grid.h"

#include <QColor>
#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_text.h"

// Feeds a table view from a dataset without copying the table. The view asks data() for cells,
// which come from kept blocks of row texts; a block not kept is read by moving the dataset's own
// cursor and putting it back, with FReading muting the model's reaction to those moves. Changes in
// the dataset arrive through the link, drop stale blocks and, when the current row moves, reach
// the grid as CurrentRowChanged. A row picked in the view goes the other way through MoveTo, and
// FFollowing keeps the two directions from answering each other.
TDBGridModel::TDBGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// FLink is declared before the columns and blocks, so it is destroyed after them. Detaching it
// here keeps a late notification from reaching containers that are already gone.
TDBGridModel::~TDBGridModel() { FLink.SetDataSource(nullptr); }

// The names are kept and looked up again at each Rebuild, so they may be set before the dataset is
// open.
void TDBGridModel::SetColumns(std::vector<std::string> fieldNames) {
  FColumnNames = std::move(fieldNames);
  Rebuild();
}

TField* TDBGridModel::ColumnField(int column) const {
  return column >= 0 && column < static_cast<int>(FColumns.size()) ? FColumns[column] : nullptr;
}

TDataSet* TDBGridModel::ActiveDataSet() const { return FLink.Active() ? FLink.DataSet() : nullptr; }

// The field pointers are borrowed from the dataset and hold only until its fields change, so this
// runs at every Rebuild. A name without a field is skipped, which means a column number need not
// match the name's position in FColumnNames.
void TDBGridModel::BindColumns() {
  FColumns.clear();
  TDataSet* dataSet = ActiveDataSet();
  if (!dataSet) return;
  if (FColumnNames.empty()) {
    for (int i = 0; i < dataSet->FieldCount(); ++i)
      if (dataSet->Fields(i).Visible) FColumns.push_back(&dataSet->Fields(i));
  } else {
    for (const std::string& name : FColumnNames)
      if (TField* field = dataSet->FindField(name)) FColumns.push_back(field);
  }
}

// The dataset opened, closed or changed its fields: everything anew.
void TDBGridModel::Rebuild() {
  if (FReading) return;
  beginResetModel();
  FBlocks.clear();
  BindColumns();
  TDataSet* dataSet = ActiveDataSet();
  // A negative record count is taken as no rows.
  FRowCount = dataSet ? std::max(dataSet->RecordCount(), 0) : 0;
  // RecNo is 1-based and rows are 0-based: record 5 of 10 is row 4. A RecNo past the end, say 11
  // of 10, is held to row 9, and RecNo 0 gives -1, no row.
  FCurrentRow = dataSet && FRowCount > 0 ? std::min(dataSet->RecNo(), FRowCount) - 1 : -1;
  endResetModel();
  // Sent after the reset has ended and even when the row number is the same, because a reset makes
  // the view lose its selection and current cell.
  emit CurrentRowChanged(FCurrentRow);
}

// Rows were added, removed or changed: the kept blocks are stale.
void TDBGridModel::DataSetChanged() {
  if (FReading) return;
  TDataSet* dataSet = ActiveDataSet();
  // A different row count needs a full reset. With the same count the cells are only repainted, so
  // the view keeps its scroll position and column widths.
  if (!dataSet || dataSet->RecordCount() != FRowCount) return Rebuild();
  FBlocks.clear();
  if (FRowCount > 0) emit dataChanged(index(0, 0), index(FRowCount - 1, columnCount() - 1));
  FollowCursor();
}

void TDBGridModel::FollowCursor() {
  if (FReading) return;
  TDataSet* dataSet = ActiveDataSet();
  const int row = dataSet && FRowCount > 0 ? std::min(dataSet->RecNo(), FRowCount) - 1 : -1;
  // Without a change of row nothing is sent, so the view is not scrolled back for nothing.
  if (row == FCurrentRow) return;
  const int old = FCurrentRow;
  FCurrentRow = row;
  // Only the indicator cells of the row left and the row entered need repainting; the data cells
  // have not changed.
  if (old >= 0) emit headerDataChanged(Qt::Vertical, old, old);
  if (row >= 0) emit headerDataChanged(Qt::Vertical, row, row);
  emit CurrentRowChanged(row);
}

// A field of the current record changed (while editing, or a posted row).
void TDBGridModel::CurrentRecordChanged() {
  if (FReading || FCurrentRow < 0) return;
  // Only the block with the current row is dropped: row 130 is in block 130 / 64 = 2, which holds
  // rows 128 to 191.
  FBlocks.erase(FCurrentRow / kBlockRows);
  emit dataChanged(index(FCurrentRow, 0), index(FCurrentRow, columnCount() - 1));
  // The indicator depends on the dataset's state, so it is repainted along with the cells.
  emit headerDataChanged(Qt::Vertical, FCurrentRow, FCurrentRow);
}

// FCurrentRow is not set here; it follows when the link reports the move. A row out of range is
// ignored.
void TDBGridModel::MoveTo(int row) {
  TDataSet* dataSet = ActiveDataSet();
  if (dataSet && row >= 0 && row < FRowCount) dataSet->SetRecNo(row + 1);
}

// A memo shows a marker, in capitals when it holds text, as grids do.
QString TDBGridModel::CellText(TField& field) const {
  if (field.IsBlob()) return field.IsNull() ? "(memo)" : "(MEMO)";
  return QAnsi(field.DisplayText());
}

// Takes the texts of whatever record the dataset stands on, in column order; the caller places the
// cursor first.
TDBGridModel::TRow TDBGridModel::CurrentRecordRow() const {
  TRow row;
  row.reserve(FColumns.size());
  for (TField* field : FColumns) row.push_back(CellText(*field));
  return row;
}

// Returns a pointer into FBlocks, good only until that block is dropped, so it must be used at
// once and not stored.
const std::vector<TDBGridModel::TRow>* TDBGridModel::Block(int row) const {
  const int block = row / kBlockRows;
  if (const auto kept = FBlocks.find(block); kept != FBlocks.end()) return &kept->second;
  TDataSet* dataSet = ActiveDataSet();
  if (!dataSet || dataSet->State() != dsBrowse) return nullptr;
  // The block farthest from this one makes room.
  if (FBlocks.size() >= kBlocksKept) {
    // Distance is counted in blocks: with blocks 0 to 7 kept and block 8 wanted, block 0 is 8 away
    // and goes. Rows near the visible ones therefore stay.
    auto farthest = std::max_element(FBlocks.begin(), FBlocks.end(), [&](const auto& a, const auto& b) {
      return std::abs(a.first - block) < std::abs(b.first - block);
    });
    FBlocks.erase(farthest);
  }
  // Read through the dataset's own navigation, the controls told nothing,
  // and go back to the row that was current.
  auto& self = const_cast<TDBGridModel&>(*this);
  std::vector<TRow> rows;
  // Must be set before the first move: the link's notifications would otherwise clear FBlocks or
  // change FCurrentRow in the middle of the read.
  self.FReading = true;
  dataSet->DisableControls();
  try {
    const int saved = dataSet->RecNo();
    const int first = block * kBlockRows;
    // The last block may be short: with 130 rows, block 2 ends at row 130 and holds just rows 128
    // and 129.
    const int last = std::min(first + kBlockRows, FRowCount);
    dataSet->SetRecNo(first + 1);
    for (int r = first; r < last; ++r) {
      if (r > first) {
        dataSet->Next();
        // The dataset may end before the counted rows do; the block is then shorter, and data()
        // shows the remaining rows empty.
        if (dataSet->Eof()) break;
      }
      rows.push_back(CurrentRecordRow());
    }
    if (saved > 0) dataSet->SetRecNo(saved);
  } catch (...) {
    // A row that cannot be read is shown empty; painting cannot report it.
  }
  // Comes before FReading is cleared, so that a notification sent on enabling the controls is
  // still ignored by this model.
  dataSet->EnableControls();
  self.FReading = false;
  FRowsRead += static_cast<long long>(rows.size());
  // A short or empty block is kept too, so a row that could not be read is not tried again at
  // every repaint, only after the block has been dropped.
  return &(FBlocks[block] = std::move(rows));
}

int TDBGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRowCount; }

int TDBGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= FRowCount) return {};
  const int row = index.row(), column = index.column();
  switch (role) {
    case Qt::DisplayRole: {
      TDataSet* dataSet = ActiveDataSet();
      // While the dataset is edited or inserting, the current row is taken straight from the
      // fields, so values not yet posted are seen. Other rows come from blocks already kept, or
      // stay empty, since Block does not move the dataset in that state.
      if (row == FCurrentRow && dataSet && dataSet->State() != dsBrowse) return CellText(*FColumns[column]);
      const std::vector<TRow>* block = Block(row);
      const size_t at = static_cast<size_t>(row % kBlockRows);
      return block && at < block->size() ? (*block)[at][column] : QString();
    }
    case Qt::BackgroundRole:
      // Record numbers are 1-based: the first row has an odd one.
      return row % 2 == 0 ? QColor(0, 255, 255) : QColor(Qt::white);
    case Qt::ForegroundRole:
      return QColor(Qt::black);
    case Qt::TextAlignmentRole: {
      const TFieldType type = FColumns[column]->DataType();
      const bool number = type == ftSmallint || type == ftInteger || type == ftWord || type == ftFloat ||
                          type == ftCurrency || type == ftLargeint || type == ftAutoInc;
      return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    default:
      return {};
  }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    TField* field = ColumnField(section);
    return field ? QAnsi(field->DisplayName()) : QVariant();
  }
  if (section != FCurrentRow) return QString();
  TDataSet* dataSet = ActiveDataSet();
  const TDataSetState state = dataSet ? dataSet->State() : dsInactive;
  return state == dsInsert ? QString("*") : state == dsEdit ? QString("I") : QString(QChar(0x25B6));
}

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent) {
  setModel(&FModel);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  verticalHeader()->setMinimumWidth(12);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  // The selected row stays in the highlight colour without the focus.
  QPalette colours = palette();
  colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   colours.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(colours);
  // Needs setModel to have run, since ShowCurrentRow works on the selection model created there.
  connect(&FModel, &TDBGridModel::CurrentRowChanged, this, [this](int row) { ShowCurrentRow(row); });
  // The reset signal comes before Rebuild sends CurrentRowChanged, so the columns have their
  // widths when the current row is scrolled into view.
  connect(&FModel, &QAbstractItemModel::modelReset, this, [this] { SizeColumns(); });
}

void TDBGrid::ShowCurrentRow(int row) {
  // Setting the current index below calls currentChanged, which must not send the move back to the
  // dataset.
  FFollowing = true;
  if (row < 0) {
    selectionModel()->clearSelection();
  } else {
    // Keeps the column the operator was in; without a current cell the column is -1 and the first
    // one is used.
    const int column = std::max(currentIndex().column(), 0);
    selectionModel()->setCurrentIndex(FModel.index(row, column),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(FModel.index(row, column));
  }
  FFollowing = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Moving between columns of the dataset's current row also comes here and must not move the
  // dataset.
  if (FFollowing || !current.isValid() || current.row() == FModel.CurrentRow()) return;
  Guarded([this, row = current.row()] { FModel.MoveTo(row); })();
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
  TDataSet* dataSet = FModel.DataSource() ? FModel.DataSource()->DataSet() : nullptr;
  // The modifiers must be exactly Ctrl: Ctrl+Shift+Delete, like Delete alone, goes to the view's
  // own handling.
  if (event->key() != Qt::Key_Delete || event->modifiers() != Qt::ControlModifier || !dataSet ||
      !dataSet->Active() || dataSet->IsEmpty() || !dataSet->CanModify())
    return QTableView::keyPressEvent(event);
  if (DialogService().Question("Excluir registro?", "Confirma") == TDialogAnswer::Yes) dataSet->Delete();
}

// Each column as wide as its field's values or its title, whichever is wider.
void TDBGrid::SizeColumns() {
  const int digit = fontMetrics().horizontalAdvance('0');
  // The column count is the size of the bound field list, so ColumnField cannot return null in
  // this loop.
  for (int column = 0; column < FModel.columnCount(); ++column) {
    TField* field = FModel.ColumnField(column);
    int characters = 10;
    if (field->DataType() == ftString) characters = field->Size();
    // A wide string's size counts bytes, two to a character.
    if (field->DataType() == ftWideString) characters = field->Size() / 2;
    if (field->DataType() == ftCurrency || field->DataType() == ftFloat) characters = 14;
    const int title = fontMetrics().horizontalAdvance(QAnsi(field->DisplayName()));
    // With digits 7 pixels wide, a text field of size 20 gets 140 + 8 = 148 pixels; a title 160
    // pixels wide makes it 168.
    setColumnWidth(column, std::max(characters * digit, title) + 8);
  }
}
