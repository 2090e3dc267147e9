// TLeitorForm: the PDF viewer window, on QtPdf.
#include "customers/leitor_form.h"

#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

#include "platform/text/ansi.h"
#include "platform/ui/caption_animation.h"
#include "platform/ui/dialog_service.h"

// Shows a PDF by pairing one document object with one view that fills the window. The constructor
// binds the two once; later paths load into the same document, so the view needs no new binding.
TLeitorForm::TLeitorForm(QWidget* parent) : QWidget(parent, Qt::Window), FDocument(new QPdfDocument(this)) {
  setWindowTitle("Leitor de Acrobat Reader (PD");
  new TCaptionAnimation(this, "Leitor de Acrobat Reader (PDF)");
  resize(984, 811);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  AcroPDF1 = new QPdfView(this);
  AcroPDF1->setPageMode(QPdfView::PageMode::MultiPage);
  AcroPDF1->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  AcroPDF1->setDocument(FDocument);
  layout->addWidget(AcroPDF1);
}

// The path is kept before loading, so Src() returns it even when the load fails.
void TLeitorForm::SetSrc(const std::string& path) {
  FSrc = path;
  FDocument->close();
  if (path.empty()) return;
  if (FDocument->load(QString::fromStdString(path)) != QPdfDocument::Error::None)
    DialogService().Message(TMessageKind::Error, Utf8ToAnsi("O arquivo " + path + " não pôde ser aberto como PDF."));
}
