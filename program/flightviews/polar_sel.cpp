/*
 * Shows the polar list frame in a tool dialog bound to the given list. Activating a polar closes
 * the dialog as accepted, and GetSelectedPolar then returns the frame's selected polar.
 */
#include "flightviews/polar_sel.h"

#include <QVBoxLayout>

#include "flightviews/polar_list_frame.h"

TPolarSel::TPolarSel(TPolarList* list, QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName(QStringLiteral("TPolarSel"));
  setWindowTitle(tr("Polar list"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FFrame = new TFrmPolarList(this);
  FFrame->setObjectName(QStringLiteral("Frame"));
  layout->addWidget(FFrame);
  FFrame->SetPolarList(list);
  connect(FFrame, &TFrmPolarList::PolarActivated, this, &QDialog::accept);
  resize(460, 420);
}

TPolar* TPolarSel::GetSelectedPolar() const { return FFrame->SelectedPolar(); }
