#pragma once
// TSistemaFiles (global instance SistemaFiles()): the central data module
// through which every table of the application is reached.
//
// It owns the engine component, the main session "k7Session", the query
// session "k7QuerySession", the five databases ("k7DBData" the company's
// data, "k7DBConfig" the system configuration folder, "k7DBHist" the
// history tables, "k7DBAnul" voided documents, "k7DbHistCaja" the cash
// history), the system tables and the company table. It sets the
// connection up on local folders or against a database server as the
// company record says, and binds every table through OpenTable:
//
//   local mode   a table of the company data folder (k7DataBaseI's
//                Directory, compared without regard to letter case and
//                trailing delimiter) opens in "k7Session" / "k7DBData";
//                a table given one of the other databases (k7DBConfig,
//                k7DBHist, k7DBAnul, k7DbHistCaja) opens in "k7Session"
//                on that database, which is bound to the table's folder
//                (BindLocalDatabase), so that a transaction of the
//                database covers the tables of its folder; a table of any
//                other folder, or one whose database is still bound to
//                another folder with open tables, opens on the bare
//                folder in the default session.
//   remote mode  a table given a database opens in "k7Session" on that
//                database's server database, only when the server has it.
//
// A missing local table file stops the program: one message per run, then
// the terminate request (OnTerminate, installed by the program).
//
// Creation order (and so, reversed, destruction order): engine, sessions,
// databases, tables. The destructor closes the system tables and the
// system configuration table first.
//
// Threads: main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/Component.h"
#include "platform/data/DataSet.h"

namespace tarvel {
class TTarvelEngine;
class TTarvelSession;
class TTarvelDatabase;
class TTarvelTable;
}  // namespace tarvel

namespace tarvel::shell {

// The picture control LoadBlobImage shows a picture in (the window layer
// implements it over its image widget).
class IImageControl {
 public:
  virtual ~IImageControl() = default;
  virtual void SetVisible(bool Visible) = 0;
  // Loads Bytes as a picture of the format Extension names (".jpg", ".bmp",
  // ".Ico", ".Gif", ".Png"); false when they are no picture of that format.
  virtual bool LoadPicture(const std::string& Bytes, const std::string& Extension) = 0;
};

// The standard timer of the data module: 10,000 ms, disabled, no handler.
struct TSystemTimer {
  int Interval = 10000;
  bool Enabled = false;
};

class TSistemaFiles : public data::TComponent {
 public:
  explicit TSistemaFiles(data::TComponent* AOwner);
  ~TSistemaFiles() override;
  std::string ClassName() const override { return "TSistemaFiles"; }

  // ---- components
  TTarvelEngine* k7ServerComp;
  TTarvelSession* k7SessionComponent;
  TTarvelSession* LocalQuerySession;
  TTarvelDatabase* k7DataBaseI;    // "k7DBData"
  TTarvelDatabase* k7DataBaseII;   // "k7DBConfig"
  TTarvelDatabase* k7DataBaseIII;  // "k7DBHist"
  TTarvelDatabase* k7DataBaseIV;   // "k7DBAnul"
  TTarvelDatabase* k7DataBaseV;    // "k7DbHistCaja"
  TTarvelTable *FE_EMPRESA, *F_USUARIOS, *FX_FIXED, *F_CONFIGINIT, *F_FormasPago, *FUsersFlag, *F_CONFIGINITCON,
      *F_CONFIGFILE, *DbCONFIG, *DbCentros, *FManager, *FReverso, *FAuditoria;
  TSystemTimer SystemTimer;

  // ---- hooks the program installs
  // Asks the application to end (after the missing-table message).
  std::function<void()> OnTerminate;
  // Removes the application's message hook (the record editors'
  // inactivity watch).
  std::function<void()> OnRemoveMessageHook;

  // ---- open-table routine and connection
  // Binds Table to FileName (base name + extension) in Directory (a full
  // folder path text; callers pass DirectorioBase + a company folder) or,
  // in remote mode, to Database's server database; opens it when Open.
  // See the header comment; an open table is left alone in local mode.
  void OpenTable(TTarvelTable* Table, const std::string& FileName, const std::string& Directory,
                 TTarvelDatabase* Database, bool Open);
  // Local mode: binds Database (one of k7DataBaseII..V) to Directory in
  // "k7Session", opening it there; false (nothing changed) for
  // k7DataBaseI, before the session is active, and while the database is
  // bound to another folder and has open tables or a transaction.
  bool BindLocalDatabase(TTarvelDatabase& Database, const std::string& Directory);
  // Opens the company table, sets the remote mode from AllowRemote and
  // FE_TIPOCONEXION, runs LocalSetup or RemoteSetup and closes the company
  // table again (also when a step fails).
  void Connect(bool AllowRemote);
  void LocalSetup();
  // False after the connection message when the server cannot be reached,
  // refuses the log-in or the stored port is outside 1..65535. A session
  // already connected with the same settings stays connected (its remote
  // tables stay open), and so does a database already bound to its name.
  bool RemoteSetup();
  // True while the company is reached through a server whose connection
  // could not be set up.
  bool RemoteSetupFailed() const;
  // True while the program's session works through a server that no longer
  // has it (the server was started again since): every request is refused
  // until the session is set up anew.
  bool RemoteSessionLost();

  void SistemaOpenFiles();
  void SistemaCloseFiles();
  void EmpresaOpenFiles();
  void EmpresaCloseFiles();
  void ConfigOpenFiles(const std::string& Name);
  void ConfigCloseFiles();
  void ConfigInitConOpenFiles();
  void ConfigInitConCloseFiles();

  // The missing-table message for Path. While EndOnMissingTable is set
  // (start-up and each session start, before the log-in is through) it is
  // shown once per run and the program is asked to end; while a session
  // runs it is shown for each missing table and the program goes on (the
  // table stays closed and the action that wanted it fails).
  void MissingTableAbort(const std::string& Path);
  bool EndOnMissingTable = true;
  bool TableMissing() const { return FTableMissing; }
  bool MissingMessageShown() const { return FMissingMessageShown; }

  // ---- routines used across the program
  // Makes the data file (path text) and its ".IDX" and ".BLB" companions
  // writable for their owner where they exist; never fails visibly.
  static void ClearTableAttributes(const std::string& DataPath);
  // The native paths of a data file (path text) and of its ".IDX" and
  // ".BLB" companions, each as NativePathFromUtf8 gives it, and which of
  // them exist.
  struct TTableFileNatives {
    std::string Data;
    bool DataExists = false;
    std::string Companions[2];  // ".IDX", ".BLB"
    bool CompanionExists[2] = {false, false};
  };
  static TTableFileNatives TableFileNatives(const std::string& DataPath);
  // ClearTableAttributes for files already looked up.
  static void ClearTableAttributesOf(const TTableFileNatives& Natives);
  // "Error:#11010" from a message holding "# 11010 ..."; a message without
  // "#" unchanged.
  static std::string ExtractErrorCode(const std::string& Message);
  // The accounting package's account format with its separator (the cache
  // FormatoCuentaContable(), filled once per log-in).
  std::string GetAccountFormat();
  // Size bytes of Buffer: zeros, then at most Size bytes of the BLOB
  // FieldName of Table's current record. An unknown field raises.
  void ReadBlobField(TTarvelTable* Table, const std::string& FieldName, int Size, void* Buffer);
  // Shows the picture of the BLOB field Field (of a TTarvelTable) in
  // Imager: hidden first; the bytes tried as ".jpg", ".bmp", ".Ico",
  // ".Gif", ".Png" in this order; shown on the first that loads. An empty
  // BLOB or five failures leave it hidden.
  void LoadBlobImage(data::TField* Field, IImageControl& Imager);
  // Appends a deposit incident to "k7AuditDepositos.Dat" of the data
  // folder, only when Value is not above 0 and that file exists.
  void AuditDeposit(const std::string& Module, int Line, int OperationType, int IncidentType, double Value);

  // ---- cost records (RegCostos, 2,307 bytes; see CostRecord.h)
  void FillRandomPriceRecord(std::uint8_t* Record);
  void ApplyPriceSelector(std::uint8_t* Record);
  void RecomputeLevelPrices(std::uint8_t* Record);

  // ---- event handlers
  void F_USUARIOSEditError(data::TDataSet* DataSet, data::EDatabaseError& E, data::TDataAction& Action);
  void F_USUARIOSAfterPost(data::TDataSet* DataSet);
  void F_USUARIOSBeforeEdit(data::TDataSet* DataSet) {}
  void FX_FIXEDPostError(data::TDataSet* DataSet, data::EDatabaseError& E, data::TDataAction& Action);
  void FX_FIXEDAfterPost(data::TDataSet* DataSet) {}

 private:
  bool FTableMissing = false;
  bool FMissingMessageShown = false;
  // Binds the five databases to the remote session by their server names.
  bool BindRemoteDatabases();
  // The settings the connected remote session was set up with (the stored
  // password in its stored, scrambled form); empty when none.
  std::string FRemoteSettings;
  // The settings a set-up last failed with (told once; not tried again
  // until the company record changes); empty when none.
  std::string FFailedRemoteSettings;
};

// The program's one central data module (nullptr before the program makes
// it). The constructor registers itself, the destructor unregisters.
TSistemaFiles* SistemaFiles();

// The working-date text ("dd/mm/yyyy") of a UTC date-time by the machine's
// time-zone rules, daylight saving included.
std::string LocalDateTextOfUtc(double UtcDateTime);

inline constexpr const char* kConexionServidorMensaje = "No es posible establecer la conexión con el servidor de datos. <";

}  // namespace tarvel::shell
