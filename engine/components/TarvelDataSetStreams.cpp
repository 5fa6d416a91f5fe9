// TTarvelDataSet: whole-table import, export and streams, and the engine
// callbacks that report the progress of long table operations.

#include <memory>
#include <vector>

#include "engine/components/TarvelDataSet.h"
#include "engine/cursor/DataCursor.h"
#include "platform/data/DBError.h"
#include "platform/data/Streams.h"
#include "platform/data/Strings.h"

namespace tarvel {

// ---- abstract operations --------------------------------------------------------------

void TTarvelDataSet::ImportTable(const std::string&, char, bool, data::TStrings*, const std::string&,
                                 const std::string&, char) {
  // Raises an error at this level. The shared work is in DoImportTable and its siblings below,
  // which take the cursor to run on as a parameter.
  data::DatabaseError(data::SAbstractError, this);
}

void TTarvelDataSet::ExportTable(const std::string&, char, bool, data::TStrings*, const std::string&,
                                 const std::string&, char) {
  data::DatabaseError(data::SAbstractError, this);
}

void TTarvelDataSet::LoadFromStream(data::TStream&) { data::DatabaseError(data::SAbstractError, this); }

void TTarvelDataSet::SaveToStream(data::TStream&) { data::DatabaseError(data::SAbstractError, this); }

// ---- callbacks ------------------------------------------------------------------------

namespace {

// Shared body of the callbacks that report a percentage only. ClientData must be the
// TTarvelDataSet passed to SetProgressCallback, and Event is a pointer to member that picks which
// of its handlers to call. The result is true with or without a handler.
bool Progress(TClientData ClientData, const TDataSetProgressEvent TTarvelDataSet::*Event,
              std::uint16_t PercentDone) {
  auto* dataSet = static_cast<TTarvelDataSet*>(ClientData);
  if (dataSet->*Event) (dataSet->*Event)(dataSet, PercentDone);
  return true;
}

// As Progress, with a step name that is converted from the engine's text form before the handler
// sees it.
bool Stepped(TClientData ClientData, const TDataSetSteppedProgressEvent TTarvelDataSet::*Event,
             const std::string& Step, std::uint16_t PercentDone) {
  auto* dataSet = static_cast<TTarvelDataSet*>(ClientData);
  if (dataSet->*Event) (dataSet->*Event)(dataSet, FromEngine(Step), PercentDone);
  return true;
}

bool Log(TClientData ClientData, const TDataSetLogEvent TTarvelDataSet::*Event, const std::string& Message) {
  auto* dataSet = static_cast<TTarvelDataSet*>(ClientData);
  if (dataSet->*Event) (dataSet->*Event)(dataSet, FromEngine(Message));
  return true;
}

}  // namespace

bool TTarvelDataSet::IndexProgressCallback(TClientData ClientData, std::uint16_t PercentDone) {
  return Progress(ClientData, &TTarvelDataSet::OnIndexProgress, PercentDone);
}
bool TTarvelDataSet::VerifyProgressCallback(TClientData ClientData, const std::string& Step,
                                            std::uint16_t PercentDone) {
  return Stepped(ClientData, &TTarvelDataSet::OnVerifyProgress, Step, PercentDone);
}
bool TTarvelDataSet::VerifyLogCallback(TClientData ClientData, const std::string& LogMessage) {
  return Log(ClientData, &TTarvelDataSet::OnVerifyLog, LogMessage);
}
bool TTarvelDataSet::RepairProgressCallback(TClientData ClientData, const std::string& Step,
                                            std::uint16_t PercentDone) {
  return Stepped(ClientData, &TTarvelDataSet::OnRepairProgress, Step, PercentDone);
}
bool TTarvelDataSet::RepairLogCallback(TClientData ClientData, const std::string& LogMessage) {
  return Log(ClientData, &TTarvelDataSet::OnRepairLog, LogMessage);
}
bool TTarvelDataSet::UpgradeProgressCallback(TClientData ClientData, const std::string& Step,
                                             std::uint16_t PercentDone) {
  return Stepped(ClientData, &TTarvelDataSet::OnUpgradeProgress, Step, PercentDone);
}
bool TTarvelDataSet::UpgradeLogCallback(TClientData ClientData, const std::string& LogMessage) {
  return Log(ClientData, &TTarvelDataSet::OnUpgradeLog, LogMessage);
}
bool TTarvelDataSet::CopyProgressCallback(TClientData ClientData, std::uint16_t PercentDone) {
  return Progress(ClientData, &TTarvelDataSet::OnCopyProgress, PercentDone);
}
bool TTarvelDataSet::OptimizeProgressCallback(TClientData ClientData, std::uint16_t PercentDone) {
  return Progress(ClientData, &TTarvelDataSet::OnOptimizeProgress, PercentDone);
}
bool TTarvelDataSet::AlterProgressCallback(TClientData ClientData, std::uint16_t PercentDone) {
  return Progress(ClientData, &TTarvelDataSet::OnAlterProgress, PercentDone);
}
bool TTarvelDataSet::DataLostCallback(TClientData ClientData, TDataLossCause Cause, const std::string& ContextInfo,
                                      bool& Continue, bool& StopAsking) {
  auto* dataSet = static_cast<TTarvelDataSet*>(ClientData);
  // Continue and StopAsking are the engine's own variables, passed by reference, so the handler's
  // changes reach it directly. With no handler they keep the values the engine set.
  if (dataSet->OnDataLost) dataSet->OnDataLost(dataSet, Cause, FromEngine(ContextInfo), Continue, StopAsking);
  return true;
}
bool TTarvelDataSet::ImportProgressCallback(TClientData ClientData, std::uint16_t PercentDone) {
  return Progress(ClientData, &TTarvelDataSet::OnImportProgress, PercentDone);
}
bool TTarvelDataSet::ExportProgressCallback(TClientData ClientData, std::uint16_t PercentDone) {
  return Progress(ClientData, &TTarvelDataSet::OnExportProgress, PercentDone);
}
bool TTarvelDataSet::LoadFromStreamProgressCallback(TClientData ClientData, std::uint16_t PercentDone) {
  return Progress(ClientData, &TTarvelDataSet::OnLoadFromStreamProgress, PercentDone);
}
bool TTarvelDataSet::SaveToStreamProgressCallback(TClientData ClientData, std::uint16_t PercentDone) {
  return Progress(ClientData, &TTarvelDataSet::OnSaveToStreamProgress, PercentDone);
}

// ---- bodies ---------------------------------------------------------------------------

namespace {

// Copies of the cursor's field definitions handed to an import or export;
// a null entry is a column the cursor has no field for.
struct TDefinitionList {
  // Owns the copies through unique_ptr so their addresses stay put when the vector grows; Pointers
  // refers to them and is valid only while this list lives.
  std::vector<std::unique_ptr<TFieldDefinition>> Copies;
  std::vector<TFieldDefinition*> Pointers;

  void Add(const TFieldDefinition* Definition) {
    if (Definition == nullptr) {
      // A null takes a place in Pointers but not in Copies. The names Codigo, Falta, Nombre, with
      // Falta unknown, give a Count of 3 and two copies, so Nombre still matches the third column
      // of the file.
      Pointers.push_back(nullptr);
      return;
    }
    Copies.push_back(std::make_unique<TFieldDefinition>(*Definition));
    Pointers.push_back(Copies.back().get());
  }
  // The narrowing loses nothing here, because the loops that fill the list stop at 1024 entries.
  std::uint16_t Count() const { return static_cast<std::uint16_t>(Pointers.size()); }
};

// The cursor's fields in field order, leaving out the hidden ones a query
// result keeps for itself (the dataset has no field for them either).
void AddEveryField(TDataCursor& Cursor, TDefinitionList& List) {
  // Field numbers start at 1. The limit is on entries added, so hidden fields do not use up any of
  // the 1024.
  for (std::uint16_t i = 1; i <= Cursor.FieldCount() && List.Pointers.size() < 1024; ++i) {
    const TFieldDefinition* definition = Cursor.GetFieldDefinition(i);
    if (definition->Hidden == 0) List.Add(definition);
  }
}

// The engine's one-byte form of a delimiter or separator character.
char EngineChar(char Value) { return Value; }

}  // namespace

// Frame for the four operations below. On an open dataset it settles pending edits and moves the
// cursor to the dataset's current record, runs Body, then brings cursor and dataset together
// again. On a closed dataset it just runs Body.
template <class F>
void TTarvelDataSet::RunOnCursor(bool ResyncAfter, F&& Body) {
  // Taken once at the start, so the steps before and after Body agree on whether the dataset was
  // open.
  const bool open = Active();
  if (open) {
    CheckBrowseMode();
    UpdateCursorPos();
  }
  // Body may have moved the cursor, so its position is marked as changed and set again from the
  // dataset. Import and load ask for a resync because they add records the buffers have not seen;
  // export and save do not, which spares attached controls a change event.
  auto settle = [&] {
    if (!open) return;
    CursorPosChanged();
    UpdateCursorPos();
    if (ResyncAfter) Resync(0);
  };
  try {
    Body();
  } catch (...) {
    // Also needed on failure, since Body may have moved the cursor or added records before it
    // threw.
    settle();
    throw;
  }
  settle();
}

void TTarvelDataSet::DoImportTable(TDataCursor& Cursor, const std::string& FileToImport, char Delimiter,
                                   bool ReadHeaders, data::TStrings* FieldsToImport, const std::string& DateFormat,
                                   const std::string& TimeFormat, char DecSeparator) {
  RunOnCursor(true, [&] {
    TDefinitionList list;
    // With ReadHeaders the list stays empty and the engine is given a count of 0, so the columns
    // are matched by the file's header line and FieldsToImport is ignored.
    if (!ReadHeaders) {
      if (FieldsToImport == nullptr) {
        AddEveryField(Cursor, list);
      } else {
        for (int i = 0; i < FieldsToImport->Count() && list.Pointers.size() < 1024; ++i) {
          const std::string name = ToEngine(FieldsToImport->Get(i));
          // The existence check makes an unknown name a null entry, whose column is left unread.
          // With the list Codigo, Falta, Nombre, Precio, the line X1,ignorado,Silla,4.5 stores X1,
          // Silla and 4.5 and skips ignorado.
          list.Add(Cursor.FieldExists(name) ? Cursor.GetFieldDefinitionByName(name) : nullptr);
        }
      }
    }
    Cursor.SetProgressCallback(this, &TTarvelDataSet::ImportProgressCallback);
    // The list is local to the lambda and so outlives the call that reads its pointers. The last
    // argument tells the engine whether a progress handler is assigned.
    Cursor.ImportTable(ToEngine(FileToImport), EngineChar(Delimiter), ReadHeaders ? 0 : list.Count(),
                       list.Pointers.data(), ToEngine(DateFormat), ToEngine(TimeFormat), EngineChar(DecSeparator),
                       ReadHeaders, static_cast<bool>(OnImportProgress));
  });
}

void TTarvelDataSet::DoExportTable(TDataCursor& Cursor, const std::string& ExportToFile, char Delimiter,
                                   bool WriteHeaders, data::TStrings* FieldsToExport, const std::string& DateFormat,
                                   const std::string& TimeFormat, char DecSeparator) {
  RunOnCursor(false, [&] {
    TDefinitionList list;
    if (FieldsToExport == nullptr) {
      AddEveryField(Cursor, list);
    } else {
      // Columns are written in the order of the list. Unlike import there is no existence check:
      // an unknown name raises the engine's invalid-field error here, before ExportTable is
      // called.
      for (int i = 0; i < FieldsToExport->Count() && list.Pointers.size() < 1024; ++i)
        list.Add(Cursor.GetFieldDefinitionByName(ToEngine(FieldsToExport->Get(i))));
    }
    Cursor.SetProgressCallback(this, &TTarvelDataSet::ExportProgressCallback);
    Cursor.ExportTable(ToEngine(ExportToFile), EngineChar(Delimiter), list.Count(), list.Pointers.data(),
                       ToEngine(DateFormat), ToEngine(TimeFormat), EngineChar(DecSeparator), WriteHeaders,
                       static_cast<bool>(OnExportProgress));
  });
}

void TTarvelDataSet::DoLoadFromStream(TDataCursor& Cursor, data::TStream& SourceStream) {
  RunOnCursor(true, [&] {
    Cursor.SetProgressCallback(this, &TTarvelDataSet::LoadFromStreamProgressCallback);
    const std::int64_t size = SourceStream.Size();
    // The engine takes a stream of at most 2 GiB - 1 bytes.
    if (size < 0 || size > INT32_MAX) data::DatabaseError(data::SStreamReadError, this);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
    // The stream is read whole from its beginning, wherever the caller left its position.
    SourceStream.SetPosition(0);
    SourceStream.ReadBuffer(buffer.data(), size);
    Cursor.LoadFromStream(buffer.data(), static_cast<std::int32_t>(size), 0,
                          static_cast<bool>(OnLoadFromStreamProgress), false);
  });
}

void TTarvelDataSet::DoSaveToStream(TDataCursor& Cursor, data::TStream& DestStream) {
  RunOnCursor(false, [&] {
    Cursor.SetProgressCallback(this, &TTarvelDataSet::SaveToStreamProgressCallback);
    // The engine fills a memory buffer first, so an error while saving leaves DestStream as it
    // was.
    std::vector<std::uint8_t> buffer;
    Cursor.SaveToStream(buffer, 0, static_cast<bool>(OnSaveToStreamProgress));
    // Truncating first removes the old contents. Without it, a stream that held 100000 bytes would
    // keep its old tail after a shorter table was written.
    DestStream.SetSize(0);
    DestStream.SetPosition(0);
    DestStream.WriteBuffer(buffer.data(), static_cast<std::int64_t>(buffer.size()));
  });
}

}  // namespace tarvel
