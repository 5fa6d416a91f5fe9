#pragma once
// The HTTP client of the taxpayer lookup, on Qt Network, and the document
// layer that stands in for a browser control: a page is fetched keeping the
// registry's cookies, read with the tolerant HTML reader (HtmlPage.h), its
// images fetched with the same cookies, and its forms submitted by their
// method and action.
//
// Every request waits for its reply inside a local event loop that takes
// no user input, at most kRegistryTimeoutMs without a byte moving (connect
// and read alike); a reply longer than RegistrySettings().MaxReplyBytes, an
// HTTP status of 400 or more, or any network error is a failed request
// with a message: for a status, "HTTP/1.1 <code> <reason>".
//
// Request headers: Accept "text/html, */*", User-Agent
// "Mozilla/3.0 (compatible; Indy Library)".
//
// Threads: main thread only.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>

#include "app/config/core/HtmlPage.h"

class QNetworkAccessManager;
class QNetworkRequest;

namespace tarvel::config {

struct TRegistryReply {
  bool Ok = false;
  QString Error;    // when not Ok
  QByteArray Body;
  QString ContentType;
  QUrl Url;         // the final address (after redirections)
  // The body as UTF-8: decoded from the charset of the content type,
  // Windows-1252 when it names none.
  std::string Text() const;
};

class TRegistryClient : public QObject {
  Q_OBJECT
 public:
  explicit TRegistryClient(QObject* parent = nullptr);
  ~TRegistryClient() override;

  TRegistryReply Get(const QUrl& Url);
  TRegistryReply Post(const QUrl& Url, const QByteArray& FormBody);

  // The document layer: the last page loaded (by Navigate or Submit).
  bool Navigate(const QUrl& Url, QString& Error);
  // Submits Form by its method to its action, resolved against the page;
  // the reply becomes the page.
  bool Submit(const THtmlForm& Form, QString& Error);
  THtmlPage* Document() { return FDocument.get(); }
  const QUrl& DocumentUrl() const { return FDocumentUrl; }
  // An image of the page by its src, fetched with the page's cookies.
  TRegistryReply FetchImage(const std::string& Src);

  // The registry's URL of a path (and an encoded query).
  static QUrl RegistryUrl(const char* Path, const QString& EncodedQuery = QString());

 private:
  TRegistryReply Run(QNetworkRequest Request, const QByteArray* PostBody);
  bool Load(const TRegistryReply& Reply, QString& Error);
  QNetworkAccessManager* FManager;
  std::unique_ptr<THtmlPage> FDocument;
  QUrl FDocumentUrl;
  bool FDocumentUtf8 = false;
};

}  // namespace tarvel::config
