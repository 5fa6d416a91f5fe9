/*
 * Looks a taxpayer number up by two routes that share one window: a request to an XML service, and
 * a web form for which the user types the code shown in an image. PrepararConsulta starts the
 * first through a short timer, while FormShow queues the loading of the second. WebBrowser1 holds
 * the current page: the form is filled in there, and submitting it puts the answer page in its
 * place. Only the second route fills the name, activity, percentage and condition fields from
 * which the result text is built. The buttons share one handler that picks the action by tag, so
 * the tags in the form resource and the cases there must agree.
 */
#include "app/config/ui/Tk7GetXMLRIFSeniat.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QImage>
#include <QStyle>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <cstdlib>
#include <stdexcept>

#include "app/config/core/TaxpayerLookup.h"
#include "app/config/ui/RegistryClient.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/Utf8.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/StatusBar.h"
#include "app/config/ui/UiText.h"
#include "platform/ui/Timer.h"
#include "ui_Tk7GetXMLRIFSeniat.h"

namespace tarvel::config {
namespace {

using text::Q;

constexpr int kLookupPage = 2, kEntryPage = 1, kSummaryPage = 0;
const char* kEmpty = "...";
const char* kUnknownTaxpayer = "No existe el contribuyente solicitado.";

void Inform(const std::string& text) { ui::MessageDlg(text, ui::TMsgDlgType::mtInformation, ui::mbOK); }

}  // namespace

// The maker captures nothing and gets owner and start text with each call, so it can stay
// installed for the whole run. It must be installed before the first look-up is asked for.
void InstallTaxpayerLookup() {
  shell::ShellDialogs().TaxpayerLookup = [](shell::TEForm& owner, const std::string& start) -> ui::TForm* {
    return ui::TForm::Create<Tk7GetXMLRIFSeniat>(&owner, start);
  };
}

Tk7GetXMLRIFSeniat::Tk7GetXMLRIFSeniat(QWidget* owner, const std::string& StartText)
    : TEForm(owner), ui(std::make_unique<Ui::Tk7GetXMLRIFSeniat>()) {
  ui->setupUi(this);
  // Set while the window is still hidden, because Qt hides a visible window when its flags change.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  ui->StatusBar1->AddPanel(350);
  ui->StatusBar1->AddPanel(50);

  WebBrowser1 = new TRegistryClient(this);
  WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
  // Created switched off. PrepararConsulta turns it on, and its handler turns it off again at the
  // first tick, so it acts as a single delay of 250 ms.
  LoadTimer = new ui::TTimer(this);
  LoadTimer->setObjectName(QStringLiteral("LoadTimer"));
  LoadTimer->SetEnabled(false);
  LoadTimer->SetInterval(250);
  LoadTimer->OnTimer = [this] { LoadTimerTimer(); };

  for (QLineEdit* box : {ui->EditCedula, ui->EditCedula2}) {
    box->installEventFilter(this);
    // Upper case, as the boxes show it.
    connect(box, &QLineEdit::textChanged, box, [box](const QString& text) {
      // setText raises textChanged again. The second pass finds the text already in upper case and
      // stops there, so this test is what ends the recursion.
      if (text != text.toUpper()) {
        // setText moves the cursor to the end, so the position is kept and put back. Otherwise a
        // letter typed in the middle would throw the user to the end of the box.
        const int at = box->cursorPosition();
        box->setText(text.toUpper());
        box->setCursorPosition(at);
      }
    });
  }
  // The button is handed on as the sender because the handler reads its tag to know what to do.
  for (QPushButton* b : {ui->btAceptar001, ui->B_Ok001, ui->B_Cancel002, ui->B_Submit001, ui->B_Refrescar023, ui->B_Cargar011, ui->B_Cancelar002})
    connect(b, &QPushButton::clicked, this, [this, b] { btAceptar001Click(b); });
  connect(ui->EditCaptcha, &QLineEdit::textChanged, this, [this] { EditCaptchaChange(); });
  ui->lbNOMBRE->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  for (QToolButton* site : {ui->ButtonSite, ui->fcImageBtn1}) {
    site->setText(QString());
    site->setIcon(QIcon::fromTheme(QStringLiteral("web-browser"), style()->standardIcon(QStyle::SP_DriveNetIcon)));
  }
  connect(ui->ButtonSite, &QToolButton::clicked, this, [this] { ButtonSiteClick(); });
  connect(ui->fcImageBtn1, &QToolButton::clicked, this, [this] { ButtonSiteClick(); });

  // Only the start text is normalized. Numbers typed later are used as they stand in their box.
  FRif = NormalizarRif(StartText);
  FLabel = shell::SessionSettings().IdentidadFiscal2;
  SetCaption(Q("Consulta de " + FLabel));
  ui->LabelRif->setText(Q("Indique " + FLabel));
  ui->Label2->setText(Q(FLabel));
  ui->MainPages->setCurrentIndex(kLookupPage);
}

// Defined here and not in the header, because the unique_ptr needs the complete Ui class to delete
// it and the header only declares that class.
Tk7GetXMLRIFSeniat::~Tk7GetXMLRIFSeniat() = default;

// Call it before the modal run: the timer can tick only once an event loop is running, so the
// service is asked while the window is already open. An empty number leaves the box as it is, and
// the tick then asks the user for one.
void Tk7GetXMLRIFSeniat::PrepararConsulta() {
  ui->MainPages->setCurrentIndex(kLookupPage);
  if (!FRif.empty()) ui->EditCedula->setText(Q(FRif));
  LoadTimer->SetEnabled(true);
}

void Tk7GetXMLRIFSeniat::FormShow() {
  TEForm::FormShow();
  if (ui->MainPages->currentIndex() == kLookupPage) {
    resize(width(), 492);
    // The page stays disabled until the navigation ends. Both outcomes, document arrived and
    // navigation failed, enable it again.
    ui->TabConsulta2->setEnabled(false);
    ShowLoading(true);
    // The page loads once the window is on the screen.
    QMetaObject::invokeMethod(this, [this] { NavigateLookupPage(); }, Qt::QueuedConnection);
  } else {
    resize(width(), 291);
  }
  // The bar is placed by hand, so this must follow the resize: at a height of 492 it starts at
  // 470.
  ui->StatusBar1->setGeometry(0, height() - 22, width(), 22);
}

// Returning true swallows the key, so a refused character never reaches the box. Everything else
// goes on to the base form.
bool Tk7GetXMLRIFSeniat::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == ui->EditCedula || watched == ui->EditCedula2)) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Control keys (Enter, Tab, Escape, shortcuts) go on; typed characters
    // are filtered as typed.
    if (!text.isEmpty() && (text[0].unicode() >= 32 || text[0].unicode() == 8)) {
      // The filter runs before the box handles the key, so this is the text without the new
      // character. Backspace (8) is put to the same test although it is a control key.
      const QString box = static_cast<QLineEdit*>(watched)->text();
      if (!RifKeyAccepted(box.toStdString(), text[0].unicode())) return true;
    }
  }
  return TEForm::eventFilter(watched, event);
}

// repaint draws the panel at once instead of at the next pass of the event loop. The calls that
// follow go straight on to a request, so a normal update could come too late.
void Tk7GetXMLRIFSeniat::ShowLoading(bool On) {
  ui->pnlCarga->setVisible(On);
  if (On) {
    ui->pnlCarga->raise();
    ui->pnlCarga->repaint();
  }
}

// With AskRefresh the user may answer yes, which runs the button handler as if the refresh button
// had been clicked. Without it the message only informs.
void Tk7GetXMLRIFSeniat::ShowProgramError(const std::string& Message, bool AskRefresh) {
  const std::string text = "Se ha presentado un error durante la ejecución del programa : " +
                           ui::TApplication::ExeName().toStdString() + "\rError : " + Message;
  if (!AskRefresh) {
    ui::MessageDlg(text, ui::TMsgDlgType::mtError, ui::mbOK);
    return;
  }
  if (ui::MessageDlg(text, ui::TMsgDlgType::mtError, ui::mbYes | ui::mbNo) == ui::mrYes)
    btAceptar001Click(ui->B_Refrescar023);
}

void Tk7GetXMLRIFSeniat::LoadTimerTimer() {
  // Switched off first, because the request and its message boxes may take longer than 250 ms and
  // a second tick would start another look-up in the middle of this one.
  LoadTimer->SetEnabled(false);
  if (FRif.empty()) {
    // Remembers that the window was opened without a number. Tag 0 then leads to the entry page
    // instead of closing.
    FSinRif = true;
    FocusWithHint(ui->EditCedula);
    return;
  }
  // On failure the look-up page stays in view, so the user can go on with the image code.
  if (ConsultarRifXML(true)) ui->MainPages->setCurrentIndex(kSummaryPage);
}

// Makes up to four requests and stops at the first good reply. The result is also true for an
// empty number, so callers that show the summary page on true must check the number first, as both
// callers here do.
bool Tk7GetXMLRIFSeniat::ConsultarRifXML(bool ShowMessages) {
  FUltimoError.clear();
  int tries = 0;
  bool done = false;
  while (tries < 4 && !done) {
    if (FRif.empty()) {
      FSinRif = true;
      ui->MainPages->setCurrentIndex(kEntryPage);
      FocusWithHint(ui->EditCedula);
      done = true;
      break;
    }
    ui->StatusBar1->SetPanelText(0, QStringLiteral("Espere conectando ..."));
    // Draws the waiting text before the request starts. The text is cleared after each attempt,
    // whatever its outcome.
    ui->StatusBar1->repaint();
    // The number is one query value, percent-encoded whole: what it holds
    // cannot add keys or change the path.
    const QUrl url = TRegistryClient::RegistryUrl(
        kRifServicePath, QStringLiteral("rif=") + QString::fromLatin1(QByteArray::fromStdString(FRif).toPercentEncoding()));
    const TRegistryReply reply = WebBrowser1->Get(url);
    ui->StatusBar1->SetPanelText(0, QString());
    if (reply.Ok) {
      LeerRespuestaXML(reply.Text());
      done = true;
      break;
    }
    ++tries;
    FUltimoError = reply.Error.toStdString();
    // The first three failures stay silent and only the fourth is reported, so a short
    // interruption goes unnoticed. The error text decides the message: "450" or "452" anywhere in
    // it means an unknown number, anything else a connection problem.
    if (ShowMessages && tries == 4) {
      if (FUltimoError.find("450") != std::string::npos || FUltimoError.find("452") != std::string::npos)
        Inform(FLabel + " desconocido. Intente de nuevo.");
      else
        ui::MessageDlg("No se puede conectar al servidor." + FUltimoError, ui::TMsgDlgType::mtError, ui::mbOK);
    }
  }
  return done;
}

void Tk7GetXMLRIFSeniat::LeerRespuestaXML(const std::string& Body) {
  // The qualifier is needed: without it the name would find this member function instead of the
  // parser. The number shown below is the one asked for, not one read from the reply.
  const TRifServiceReply r = config::LeerRespuestaXML(Body);
  ui->lbRIF->setText(Q(FRif));
  ui->lbNOMBRE->setText(Q(r.Nombre));
  ui->lbAgente->setVisible(r.Agente);
  ui->lbContrib->setVisible(r.Contribuyente);
  ui->lbPorcent->setText(Q(r.Porcentaje));
}

// Used for both the first load and a refresh. Exactly one of the two handlers runs after each
// navigation, and each of them removes the loading panel.
void Tk7GetXMLRIFSeniat::NavigateLookupPage() {
  QString error;
  if (WebBrowser1->Navigate(TRegistryClient::RegistryUrl(kRifPagePath), error)) WebBrowser1DocumentComplete();
  else WebBrowser1NavigateError(error);
}

void Tk7GetXMLRIFSeniat::WebBrowser1DocumentComplete() {
  ShowLoading(false);
  ui->TabConsulta2->setEnabled(true);
  ui->B_Submit001->setEnabled(true);
  // The old image goes first, so a failure below cannot leave a code on show that belongs to an
  // earlier page.
  ui->ImgCaptcha->clear();
  try {
    THtmlPage* page = WebBrowser1->Document();
    if (!page) throw std::runtime_error("Invalid HTML document");
    if (!page->HasBody()) throw std::runtime_error("Can't find <body> element");
    // The code image is taken to be the first one without an id. The pointer leads into the held
    // document and is read again for the size after the fetch, so the fetch must not replace that
    // document.
    const THtmlElement* captcha = nullptr;
    for (const THtmlElement* img : page->Images())
      if (img->Attribute("id").empty()) {
        captcha = img;
        break;
      }
    // A page without such an image is no error: it stays usable, just with no picture.
    if (!captcha) return;
    const TRegistryReply image = WebBrowser1->FetchImage(captcha->Attribute("src"));
    if (!image.Ok) throw std::runtime_error(image.Error.toStdString());
    QImage picture;
    if (!picture.loadFromData(image.Body)) throw std::runtime_error("Invalid image");
    // The element's own size where it gives one ("120", "120px"), else the picture's.
    const auto size = [&](const char* name, int fallback) {
      // atoi gives 0 for a missing or non-numeric value such as "auto", which falls back to the
      // picture's size. So does a value above 2000, which keeps a page from asking for a huge
      // bitmap.
      const int n = std::atoi(captcha->Attribute(name).c_str());
      return n > 0 && n <= 2000 ? n : fallback;
    };
    const int w = size("width", picture.width());
    const int h = size("height", picture.height());
    ui->ImgCaptcha->resize(w, h);
    ui->ImgCaptcha->setPixmap(QPixmap::fromImage(picture.scaled(w, h)));
  } catch (const std::exception& e) {
    ShowLoading(false);
    ShowProgramError(e.what(), true);
  }
}

void Tk7GetXMLRIFSeniat::WebBrowser1NavigateError(const QString& Error) {
  ShowLoading(false);
  ui->TabConsulta2->setEnabled(true);
  // The detail is not shown here but kept. EnviarConsultaPagina adds it to its message when no
  // proper answer arrives.
  FUltimoError = Error.toStdString();
  ui::MessageDlg(std::string("Se ha presentado un error de conexión, refresque la conexión"), ui::TMsgDlgType::mtError,
                 ui::mbOK);
}

// Blanks alone do not count as a code. Clearing the box from code raises this as well, which
// switches the submit button off after each submission.
void Tk7GetXMLRIFSeniat::EditCaptchaChange() { ui->B_Submit001->setEnabled(!ui->EditCaptcha->text().trimmed().isEmpty()); }

void Tk7GetXMLRIFSeniat::EnviarConsultaPagina() {
  QString error;
  try {
    THtmlForm* form = WebBrowser1->Document() ? WebBrowser1->Document()->Form(0) : nullptr;
    if (!form) throw std::runtime_error("Can't find <form> element");
    AsignarCampoFormulario(*form, "p_rif", ui->EditCedula2->text().toStdString());
    AsignarCampoFormulario(*form, "codigo", ui->EditCaptcha->text().toStdString());
    ShowLoading(true);
    // A copy, because the form belongs to the page that the submission replaces, and a reference
    // into it would not outlive that.
    const THtmlForm submitted = *form;
    ui->EditCaptcha->clear();
    // The answer page is the submission's reply.
    if (!WebBrowser1->Submit(submitted, error)) {
      ShowLoading(false);
      ui::MessageDlg("No se puede conectar al servidor, intente de nuevo." + error.toStdString(),
                     ui::TMsgDlgType::mtError, ui::mbOK);
      return;
    }
  } catch (const std::exception& e) {
    ShowLoading(false);
    ShowProgramError(e.what(), false);
    return;
  }
  // Fetched again, since the document is now the answer page and the earlier form pointer no
  // longer applies.
  THtmlPage* page = WebBrowser1->Document();
  const std::string html = page->HasBody() ? page->BodyHtml() : std::string();
  // The parser gets the body with its original case, so names come out as the registry writes
  // them. The lower-case copy goes only to the second memo.
  FPageHtml = html;
  ui->memoHTML2->setPlainText(Q(html));
  ui->memoHTML->setPlainText(Q(LowerAZ(html)));
  ShowLoading(false);
  // A reply can arrive and still not be the expected answer, so the body is checked against the
  // number asked for before it is read.
  if (!AnswerPageArrived(html, ui->EditCedula2->text().toStdString())) {
    ui::MessageDlg("No se puede conectar al servidor, intente de nuevo." + FUltimoError, ui::TMsgDlgType::mtError,
                   ui::mbOK);
    return;
  }
  LeerResultadoPagina();
}

void Tk7GetXMLRIFSeniat::ResetResultLabels() {
  for (QLabel* l : {ui->lblNombre2, ui->lblActEco2, ui->lblCondicion2, ui->lblPorcent2}) l->setText(QString::fromLatin1(kEmpty));
}

void Tk7GetXMLRIFSeniat::LeerResultadoPagina() {
  const std::string rif = ui->EditCedula2->text().toStdString();
  const TRifPageResult r = config::LeerResultadoPagina(FPageHtml, rif);
  // Returns before any label or field changes, so an unknown number does not disturb the results
  // of an earlier look-up.
  if (r.Unknown) {
    ShowLoading(false);
    ui->B_Submit001->setEnabled(false);
    Inform(kUnknownTaxpayer);
    return;
  }
  // Values missing from the answer keep the placeholder, so nothing from an earlier number stays
  // on show.
  ResetResultLabels();
  FRif = rif;
  if (r.Found) {
    FNombre = r.Nombre;
    ui->lblNombre2->setText(Q(FNombre));
  }
  if (r.Actividad) {
    FActividad = *r.Actividad;
    ui->lblActEco2->setText(Q(FActividad));
  }
  if (r.Porcentaje) {
    FPorcentaje = *r.Porcentaje;
    ui->lblPorcent2->setText(Q(FPorcentaje));
  }
  if (r.Condicion) {
    FCondicion = *r.Condicion;
    ui->lblCondicion2->setText(Q(FCondicion));
  }
  if (r.Found) {
    // A found taxpayer can be handed over only if the caller allowed it through SetLoadEnabled.
    // Submitting stays off until a new code is typed or the page is loaded again.
    ui->B_Cargar011->setEnabled(FLookupLoadEnabled);
    ui->B_Submit001->setEnabled(false);
  } else {
    ShowLoading(false);
    Inform(kUnknownTaxpayer);
  }
}

void Tk7GetXMLRIFSeniat::ButtonSiteClick() {
  QDesktopServices::openUrl(TRegistryClient::RegistryUrl(kRifPagePath));
}

void Tk7GetXMLRIFSeniat::btAceptar001Click(QWidget* Sender) {
  switch (ui::TagOf(Sender)) {
    case 0:
      if (FSinRif) ui->MainPages->setCurrentIndex(kEntryPage);
      else Close();
      break;
    case 1:
      if (!ui->EditCedula->text().isEmpty()) {
        FRif = ui->EditCedula->text().toStdString();  // as typed
        if (ConsultarRifXML(true)) ui->MainPages->setCurrentIndex(kSummaryPage);
      }
      break;
    case 2: Close(); break;
    case 3: EnviarConsultaPagina(); break;
    case 4:
      // Puts the page back to its state before loading. The submit button is switched off
      // explicitly because clearing a code box that is already empty raises no change event.
      ui->TabConsulta2->setEnabled(false);
      ShowLoading(true);
      ui->B_Submit001->setEnabled(false);
      ui->B_Cargar011->setEnabled(false);
      ResetResultLabels();
      ui->EditCaptcha->clear();
      NavigateLookupPage();
      break;
    case 5:
      // The text is built before the modal run ends, as the caller reads it afterwards. The
      // closing branches never set it, so leaving that way hands over nothing.
      FResultado = RifLookupResult(FRif, FNombre, FPorcentaje, FActividad, FCondicion);
      SetModalResult(ui::mrOk);
      break;
    default: break;
  }
}

}  // namespace tarvel::config

#include "moc_Tk7GetXMLRIFSeniat.cpp"
