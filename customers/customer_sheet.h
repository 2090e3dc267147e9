// The customer sheet: the arrangement and look that the new-customer, the
// edit and the card windows share. Both show the same labels in the same places, "Ficha
// do Cliente" with the window's subtitle at the top, the situation with its
// large letter, the record's boxes row by row, the three references beside
// the observations, and "Última Alter:" and the window's buttons in the lower
// panel. Each window makes its own boxes (plain or bound) and hands them in
// by the column they fill; the sheet places them, with bold maroon labels
// and bold navy "Tahoma" text in the boxes.
#pragma once

#include <QDialog>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

struct TSheetParts {
  QString Subtitle;        // "(Inclusão de Registro)", "(Alteração)", ...
  bool Editing = false;    // the few label differences of the bound windows
  // Borderless, or a dialog's frame with its own title bar.
  Qt::WindowFlags Frame = Qt::Dialog | Qt::FramelessWindowHint;
  QWidget* TopDate = nullptr;     // the read-only date beside the title, if any
  QWidget* Situation = nullptr;   // the group of situation choices
  QWidget* Letter = nullptr;      // the large letter of the situation
  QWidget* Memo = nullptr;        // the observations
  QWidget* LastChange = nullptr;  // the date of "Última Alter:"
  std::vector<QPushButton*> Buttons;  // at the lower right, in order
  std::map<std::string, QWidget*> Boxes;  // by the column each fills
};

// Sets up the window (its frame, fixed size, centred by its owner) and lays
// out the parts; every column of the sheet needs its box. Returns the
// subtitle's label.
QLabel* BuildCustomerSheet(QDialog& window, int width, int height, const TSheetParts& parts);

// The large letter box beside the situation choices: 37-pixel bold capitals,
// passed by the Tab key.
void StyleSituationLetter(QWidget* box, const QColor& colour);
