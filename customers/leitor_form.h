// TLeitorForm: the PDF viewer window, "Leitor de Acrobat Reader (PD". It
// shows one PDF file, given by its path, in a view filling the window; the
// register sets the path and shows the window without making it modal.
#pragma once

#include <QWidget>
#include <string>

class QPdfDocument;
class QPdfView;

class TLeitorForm : public QWidget {
  Q_OBJECT

public:
  explicit TLeitorForm(QWidget* parent = nullptr);

  // The document's path (native); an empty path shows nothing. A file that
  // cannot be read as PDF is reported in an error box.
  void SetSrc(const std::string& path);
  const std::string& Src() const { return FSrc; }

  QPdfView* AcroPDF1;

private:
  QPdfDocument* FDocument;
  std::string FSrc;
};
