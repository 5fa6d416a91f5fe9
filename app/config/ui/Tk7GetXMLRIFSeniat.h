#pragma once
// Tk7GetXMLRIFSeniat ("Consulta de " + the taxpayer label): looks a
// registry number up with the tax authority. It asks the registry's XML
// service first (summary page); the look-up page, where the user types the
// page's image code, is the fallback. The base form opens it with Ctrl+R
// (InstallTaxpayerLookup makes it the ShellDialogs().TaxpayerLookup maker):
// Create with the focused edit's text, SetLoadEnabled with the caller's
// flag, PrepararConsulta, the modal run, then ResultText ("&Pasar" of the
// look-up page fills it; empty otherwise).
//
// Pages of MainPages: 0 TabBasico (summary), 1 TabConsulta (entry),
// 2 TabConsulta2 (look-up page). The look-up page is read by the document
// layer of RegistryClient.h (no browser control, no scripts).
//
// Every text read from the registry is shown as plain text.

#include <QPointer>
#include <string>
#include <memory>

#include "app/shell/ui/EForm.h"
#include "app/shell/ui/ShellDialogs.h"

namespace Ui {
class Tk7GetXMLRIFSeniat;
}

namespace tarvel::ui {
class TTimer;
}  // namespace tarvel::ui

namespace tarvel::config {

class TRegistryClient;

// Makes Tk7GetXMLRIFSeniat the base form's taxpayer lookup.
void InstallTaxpayerLookup();

class Tk7GetXMLRIFSeniat : public shell::TEForm, public shell::ITaxpayerLookup {
  Q_OBJECT
 public:
  Tk7GetXMLRIFSeniat(QWidget* owner, const std::string& StartText);
  ~Tk7GetXMLRIFSeniat() override;

  // ITaxpayerLookup
  void SetLoadEnabled(bool enabled) override { FLookupLoadEnabled = enabled; }
  void PrepararConsulta() override;
  std::string ResultText() const override { return FResultado; }

  // State (see the header comment).
  std::string FRif, FNombre, FActividad, FPorcentaje, FCondicion, FUltimoError;
  std::string FResultado;
  bool FSinRif = false;

  ui::TTimer* LoadTimer = nullptr;
  TRegistryClient* WebBrowser1 = nullptr;  // the client and the look-up page's document

  // Handlers, by their resource names.
  void LoadTimerTimer();
  bool ConsultarRifXML(bool ShowMessages);
  void btAceptar001Click(QWidget* Sender);
  void EditCaptchaChange();
  void ButtonSiteClick();
  // The look-up page's document arrived (or failed) after a navigation.
  void WebBrowser1DocumentComplete();
  void WebBrowser1NavigateError(const QString& Error);

 protected:
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LeerRespuestaXML(const std::string& Body);
  void EnviarConsultaPagina();
  void LeerResultadoPagina();
  void NavigateLookupPage();
  void ResetResultLabels();
  void ShowLoading(bool On);
  void ShowProgramError(const std::string& Message, bool AskRefresh);
  bool FLookupLoadEnabled = false;
  std::string FLabel;     // the taxpayer label
  std::string FPageHtml;  // the answer page's body as read (memoHTML2 shows it)

 private:
  std::unique_ptr<Ui::Tk7GetXMLRIFSeniat> ui;
};

}  // namespace tarvel::config
