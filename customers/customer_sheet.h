// TCustomerSheet: the boxes of one customer bound to the register's data
// source, arranged as the customer's paper form: personal data, documents,
// address, employment, bank, loan, references, observations and the
// situation. The edit and card windows show the current customer through it.
// Each box keeps its designer name as its object name ("DBEdit3" is the
// CPF), so a window finds a box with findChild.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

class TDataSource;
class QWidget;

class TCustomerSheet : public QWidget {
  Q_OBJECT

public:
  explicit TCustomerSheet(TDataSource* source, QWidget* parent = nullptr);

  // Marks every box read-only but the named ones.
  void SetReadOnly(const std::vector<std::string>& exceptNames);
  // The bound boxes, in the order of the form.
  const std::vector<QWidget*>& Boxes() const { return FBoxes; }

private:
  std::vector<QWidget*> FBoxes;
};
