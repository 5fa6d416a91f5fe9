#pragma once
// The two grid windows over a reference table of the company, edited in
// place through a data-aware grid and its navigator (no include or save
// buttons of their own):
//
// TQuenzMainFileInstitucionesForm, the financial institutions
// (SInstitucion): columns "Descripción", "Comisión T.Débito" (shown and
// typed as "##.##"; a typed value is kept only strictly between 0 and 100),
// "Banco Asociado" (the FB_DESCRIPCION of the Sbancos account whose number
// FIF_BANCOEQUIVALENTE holds; choosing one stores its number) and
// "Teléfonos". A blank description typed is ignored; one posted blank
// becomes "Institución Financiera". The opener gives the title
// (ITitledWindow): the caption and the heading Label_Descripcion.
//
// TQuenzMainFileClasificacionesForm, the operation classifications
// (Sclasificacion) in FCL_KEYNOMBRE order: one column "Descripción"; a
// name posted blank becomes "Clasificación"; caption and heading are the
// session's classification label without a trailing ':'.
//
// Both: a navigator that deletes without asking, and " Registros : " + the
// row count in the status bar's second panel after every post and delete.
// Closing closes their tables.
//
// Threads: main thread only.

#include <QLabel>
#include <memory>

#include "app/shell/ui/EForm.h"
#include "app/shell/ui/WindowContracts.h"

namespace Ui {
class TReferenceGridForm;
}

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::data {
class TComponent;
class TDataSource;
}
namespace tarvel::ui {
}  // namespace tarvel::ui

namespace tarvel::config {

// What both windows share: heading, navigator, grid and status bar over
// TableSource.
class TReferenceGridForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TReferenceGridForm(QWidget* owner);
  ~TReferenceGridForm() override;

  TTarvelTable* TableSource = nullptr;

  // " Registros : " + the row count, in the second panel.
  void ShowCount();

 protected:
  void FormClose(ui::TCloseAction& action) override;
  // Refreshes and shows the count (after post and delete).
  void TableSourceAfterPost();

  std::unique_ptr<data::TComponent> FTables;  // owns the table components
  std::unique_ptr<data::TDataSource> FSource;

 protected:
  std::unique_ptr<Ui::TReferenceGridForm> ui;
};

class TQuenzMainFileInstitucionesForm : public TReferenceGridForm, public shell::ITitledWindow {
  Q_OBJECT
 public:
  explicit TQuenzMainFileInstitucionesForm(QWidget* owner);
  void SetTitle(const std::string& Title) override;

  TTarvelTable* TableBanco = nullptr;

 protected:
  void FormCreate() override;
  void FormClose(ui::TCloseAction& action) override;
};

class TQuenzMainFileClasificacionesForm : public TReferenceGridForm {
  Q_OBJECT
 public:
  explicit TQuenzMainFileClasificacionesForm(QWidget* owner);

 protected:
  void FormCreate() override;
  void FormShow() override;
};

// The commission's "##.##" text: at most two decimals, no trailing zeros,
// no digit before the separator for values below 1, empty for 0.
std::string CommissionText(double Value);

}  // namespace tarvel::config
