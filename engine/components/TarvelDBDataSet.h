#pragma once
// TTarvelDBDataSet: a cursor dataset bound to a database by two names,
// SessionName (a session component; empty: the default session) and
// DatabaseName (a database component's name, a folder path, or "Memory").
//
// The database is held only while the dataset needs it, counted by 16 use
// flags: 0 an open cursor or a query's execution, 1 a prepared query, 3 a
// table-level operation, 4 reading field definitions, 5 index work, 6 a
// provider transaction. The first flag set opens the database through the
// session (making a temporary one for a path) and registers the dataset as
// its client; the last flag cleared unregisters it and closes the
// database through the session's reference counting. A failure while the
// first flag is set leaves the flag clear.

#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/TarvelDataSet.h"

namespace tarvel {

class TDataDirectory;
class TTarvelDatabase;
class TTarvelSession;

class TTarvelDBDataSet : public TTarvelDataSet {
 public:
  explicit TTarvelDBDataSet(data::TComponent* AOwner) : TTarvelDataSet(AOwner) {}
  ~TTarvelDBDataSet() override;
  std::string ClassName() const override { return "TTarvelDBDataSet"; }

  TTarvelDatabase* Database() const { return FDatabase; }
  // The database's engine directory, or nullptr without a database.
  TDataDirectory* DBHandle() const;
  // The held database's session, else the session named SessionName, else
  // the default session.
  TTarvelSession* DBSession() const;
  const std::string& DatabaseName() const { return FDatabaseName; }
  // '/' becomes '\'; refused on an open dataset; a prepared query is
  // unprepared first; then refused while a database is still held
  // ("Cannot perform this operation on an open database").
  void SetDatabaseName(const std::string& Value);
  const std::string& SessionName() const { return FSessionName; }
  // Refused on an open dataset; a prepared query is unprepared.
  void SetSessionName(const std::string& Value);

  // Answers the flag's previous value; flags outside 0..15 are never set.
  virtual bool SetUseFlag(int Flag, bool Value);
  bool UseFlag(int Flag) const { return Flag >= 0 && Flag < 16 && FDBFlags.test(static_cast<std::size_t>(Flag)); }
  // Closes the dataset (the database is going away).
  virtual void Disconnect() { Close(); }
  // Lets go of a prepared statement before the dataset is bound to another
  // database or session (the query's UnPrepare; nothing here).
  virtual void UnprepareStatement() {}

  // ---- provider operations. A provider's transaction holds the database
  // with use flag 6.
  void PSGetAttributes(std::vector<data::TPacketAttribute>& List) override;
  bool PSIsSQLBased() override { return false; }
  std::string PSGetQuoteChar() override { return "\""; }
  // Whether the database of DatabaseName in the session of SessionName is
  // in a transaction ("Session name '%s' is not valid" for no session).
  bool PSInTransaction() override;
  void PSStartTransaction() override;
  // Commits (flushing) or rolls back without the database's transaction
  // events.
  void PSEndTransaction(bool Commit) override;
  // SQL with Params through the database's Execute; a result is handed
  // back as a TTarvelQuery in ResultSet. Use flag 6 is left as it was.
  int PSExecuteStatement(const std::string& SQL, data::TParams* Params,
                         std::unique_ptr<data::TDataSet>* ResultSet = nullptr) override;

 protected:
  TTarvelDatabase* OpenDatabase();
  void CloseDatabase(TTarvelDatabase* Database);
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;

 private:
  void BindDatabaseSession();

  std::bitset<16> FDBFlags;
  TTarvelDatabase* FDatabase = nullptr;
  std::string FDatabaseName;
  std::string FSessionName;
};

}  // namespace tarvel
