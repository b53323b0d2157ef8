#include "shell/main_form.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("TMainForm"));
  setWindowTitle(QStringLiteral("Volantis"));
  FMdiArea = new QMdiArea(this);
  FMdiArea->setViewMode(QMdiArea::TabbedView);
  FMdiArea->setTabsClosable(true);
  FMdiArea->setTabsMovable(true);
  FMdiArea->setDocumentMode(true);
  setCentralWidget(FMdiArea);
  createMenus();
  statusBar()->showMessage(tr("Ready"));
  resize(1200, 800);
}

TMainForm::~TMainForm() = default;

void TMainForm::createMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  QAction* quit = file->addAction(tr("E&xit"));
  quit->setShortcut(QKeySequence::Quit);
  connect(quit, &QAction::triggered, this, &QWidget::close);

  QMenu* window = menuBar()->addMenu(tr("&Window"));
  connect(window->addAction(tr("&Cascade")), &QAction::triggered, FMdiArea,
          &QMdiArea::cascadeSubWindows);
  connect(window->addAction(tr("&Tile")), &QAction::triggered, FMdiArea,
          &QMdiArea::tileSubWindows);

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  connect(help->addAction(tr("&About Volantis")), &QAction::triggered, this, [this] {
    QMessageBox::about(this, tr("About Volantis"),
                       tr("Volantis %1\nFlight planning, flight analysis and competition scoring "
                          "for glider pilots.")
                           .arg(QApplication::applicationVersion()));
  });
}
