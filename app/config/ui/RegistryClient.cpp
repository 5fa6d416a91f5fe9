/*
 * Fetches web pages synchronously and keeps the last one as the current document. Get and Post
 * both go through Run, which waits in a local event loop and turns the outcome into a reply; Load
 * makes a successful reply the document. Submit and FetchImage resolve their addresses against
 * that document, so a page must be loaded before they are used. One network manager with its
 * cookie jar serves all requests, which carries the session from page to page.
 */
#include "app/config/ui/RegistryClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include "app/config/core/TaxpayerLookup.h"
#include "platform/os/CodePage.h"

namespace tarvel::config {
namespace {

bool Utf8Charset(const QString& ContentType) {
  return ContentType.contains(QStringLiteral("charset=utf-8"), Qt::CaseInsensitive) ||
         ContentType.contains(QStringLiteral("charset=\"utf-8\""), Qt::CaseInsensitive);
}

// A form value in the page's own code page, percent-encoded.
QByteArray FormValue(const std::string& Utf8Value, bool Utf8Page) {
  std::string bytes = Utf8Value;
  // Text that does not convert to the page's Windows-1252 is sent as its UTF-8 bytes. An "ñ" goes
  // out as %F1 for such a page and as %C3%B1 for a UTF-8 one.
  if (!Utf8Page && !os::Utf8ToCp1252(Utf8Value, bytes)) bytes = Utf8Value;
  return QByteArray::fromStdString(bytes).toPercentEncoding();
}

}  // namespace

std::string TRegistryReply::Text() const {
  const std::string bytes = Body.toStdString();
  return Utf8Charset(ContentType) ? bytes : os::Cp1252ToUtf8(bytes);
}

TRegistryClient::TRegistryClient(QObject* parent) : QObject(parent), FManager(new QNetworkAccessManager(this)) {
  // The jar is a child of the manager, which is a child of this client, so Qt frees both.
  FManager->setCookieJar(new QNetworkCookieJar(FManager));
}

TRegistryClient::~TRegistryClient() = default;

QUrl TRegistryClient::RegistryUrl(const char* Path, const QString& EncodedQuery) {
  QUrl url(QStringLiteral("http://") + QString::fromStdString(RegistrySettings().Host) + QString::fromLatin1(Path));
  // The query must already be percent-encoded; strict mode does not repair it.
  if (!EncodedQuery.isEmpty()) url.setQuery(EncodedQuery, QUrl::StrictMode);
  return url;
}

// A null PostBody means GET. The body must outlive the call, which it does because Run returns
// after the reply has finished.
TRegistryReply TRegistryClient::Run(QNetworkRequest Request, const QByteArray* PostBody) {
  Request.setRawHeader("Accept", "text/html, */*");
  Request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
  Request.setTransferTimeout(kRegistryTimeoutMs);
  if (PostBody) Request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  QNetworkReply* reply = PostBody ? FManager->post(Request, *PostBody) : FManager->get(Request);
  const qint64 max = static_cast<qint64>(RegistrySettings().MaxReplyBytes);
  bool tooLong = false;
  QEventLoop loop;
  connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
    // The announced total counts too, so an oversized reply is stopped before its bytes arrive.
    // The flag keeps abort() from being called again.
    if (!tooLong && (received > max || total > max)) {
      tooLong = true;
      reply->abort();
    }
  });
  // If the reply has already finished, its signal will not come again and the loop would never
  // end.
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  TRegistryReply r;
  r.Url = reply->url();
  r.ContentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Comes before the cancel test, since abort() also ends in OperationCanceledError and would read
  // as a timeout.
  if (tooLong) {
    r.Error = QStringLiteral("La respuesta excede %1 bytes.").arg(max);
  } else if (status >= 400) {
    r.Error = QStringLiteral("HTTP/1.1 %1 %2")
                  .arg(status)
                  .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
  } else if (reply->error() == QNetworkReply::OperationCanceledError) {
    r.Error = QStringLiteral("Tiempo de espera agotado (%1 ms).").arg(kRegistryTimeoutMs);
  } else if (reply->error() != QNetworkReply::NoError) {
    r.Error = reply->errorString();
  } else {
    r.Body = reply->readAll();
    // Measured again on the bytes really read, in case no progress signal reported them.
    if (r.Body.size() > max) r.Error = QStringLiteral("La respuesta excede %1 bytes.").arg(max);
    else r.Ok = true;
  }
  // Deleted later by the event loop, as Qt asks for a reply whose signals may still be in
  // progress.
  reply->deleteLater();
  return r;
}

TRegistryReply TRegistryClient::Get(const QUrl& Url) { return Run(QNetworkRequest(Url), nullptr); }

TRegistryReply TRegistryClient::Post(const QUrl& Url, const QByteArray& FormBody) {
  return Run(QNetworkRequest(Url), &FormBody);
}

bool TRegistryClient::Load(const TRegistryReply& Reply, QString& Error) {
  // On failure the earlier document stays loaded and current.
  if (!Reply.Ok) {
    Error = Reply.Error;
    return false;
  }
  FDocumentUrl = Reply.Url;
  // Remembered because Submit must encode the form's values in the charset of the page they came
  // from.
  FDocumentUtf8 = Utf8Charset(Reply.ContentType);
  FDocument = std::make_unique<THtmlPage>(Reply.Text());
  return true;
}

bool TRegistryClient::Navigate(const QUrl& Url, QString& Error) { return Load(Get(Url), Error); }

bool TRegistryClient::Submit(const THtmlForm& Form, QString& Error) {
  QByteArray body;
  for (const auto& [name, value] : Form.Submission()) {
    if (!body.isEmpty()) body += '&';
    body += FormValue(name, FDocumentUtf8) + '=' + FormValue(value, FDocumentUtf8);
  }
  const QUrl action = FDocumentUrl.resolved(QUrl(QString::fromStdString(Form.Action)));
  // Compared in lower case; any other method is sent as GET.
  if (Form.Method == "post") return Load(Post(action, body), Error);
  QUrl url = action;
  // Replaces a query the action already had: "find?x=1" submitted with a=2 asks for "find?a=2".
  url.setQuery(QString::fromLatin1(body), QUrl::StrictMode);
  return Load(Get(url), Error);
}

TRegistryReply TRegistryClient::FetchImage(const std::string& Src) {
  return Get(FDocumentUrl.resolved(QUrl(QString::fromStdString(Src))));
}

}  // namespace tarvel::config

#include "moc_RegistryClient.cpp"
