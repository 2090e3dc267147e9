// TDBGrid: the data-aware grid. Its model reads the rows of a data source's
// dataset on demand: only the rows the view asks for are read, a block at a
// time, through the dataset's own navigation, and a few blocks are kept, so
// a table of any size is never copied into the view. The grid follows the
// dataset's current row (the record indicator in the left column, the whole
// row selected and kept visible without the focus), and clicking a row makes
// it the dataset's current row. Data cells alternate aqua (odd record
// numbers, the first row included) and white; the selected row keeps the
// highlight colour. Ctrl+Delete deletes the current row after a question.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <map>
#include <string>
#include <vector>

#include "platform/db/data_source.h"

class TDBGridModel : public QAbstractTableModel {
  Q_OBJECT

public:
  // Rows read at a time, and blocks kept.
  static constexpr int kBlockRows = 64;
  static constexpr size_t kBlocksKept = 8;

  explicit TDBGridModel(QObject* parent = nullptr);
  ~TDBGridModel() override;

  void SetDataSource(TDataSource* source) { FLink.SetDataSource(source); }
  TDataSource* DataSource() const { return FLink.DataSource(); }
  // The fields shown, by name, in order; empty shows every visible field.
  void SetColumns(std::vector<std::string> fieldNames);
  TField* ColumnField(int column) const;

  // The dataset's current row (0-based), -1 when none.
  int CurrentRow() const { return FCurrentRow; }
  // Makes the row the dataset's current one.
  void MoveTo(int row);
  // Rows read from the dataset since the model was made; the proof that the
  // view reads only what it shows.
  long long RowsRead() const { return FRowsRead; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
  void CurrentRowChanged(int row);

private:
  class TLink : public TDataLink {
  public:
    explicit TLink(TDBGridModel& model) : FModel(model) {}

  protected:
    void ActiveChanged() override { FModel.Rebuild(); }
    void LayoutChanged() override { FModel.Rebuild(); }
    void DataSetChanged() override { FModel.DataSetChanged(); }
    void DataSetScrolled(int) override { FModel.FollowCursor(); }
    void RecordChanged(TField*) override { FModel.CurrentRecordChanged(); }

  private:
    TDBGridModel& FModel;
  };
  using TRow = std::vector<QString>;

  void Rebuild();
  void DataSetChanged();
  void FollowCursor();
  void CurrentRecordChanged();
  void BindColumns();
  TDataSet* ActiveDataSet() const;
  QString CellText(TField& field) const;
  TRow CurrentRecordRow() const;
  // The block holding the row, read when it is not kept; null when the
  // dataset cannot move now (it is being edited).
  const std::vector<TRow>* Block(int row) const;

  TLink FLink{*this};
  std::vector<std::string> FColumnNames;
  std::vector<TField*> FColumns;
  int FRowCount = 0;
  int FCurrentRow = -1;
  bool FReading = false;  // moving the dataset to read a block
  mutable std::map<int, std::vector<TRow>> FBlocks;
  mutable long long FRowsRead = 0;
};

class TDBGrid : public QTableView {
  Q_OBJECT

public:
  explicit TDBGrid(QWidget* parent = nullptr);

  TDBGridModel& Model() { return FModel; }
  void SetDataSource(TDataSource* source) { FModel.SetDataSource(source); }
  void SetColumns(std::vector<std::string> fieldNames) { FModel.SetColumns(std::move(fieldNames)); }

protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void ShowCurrentRow(int row);
  void SizeColumns();

  TDBGridModel FModel;
  bool FFollowing = false;  // the view is being moved to the dataset's row
};
