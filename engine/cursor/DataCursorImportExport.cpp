// TDataCursor: delimited text import and export.
//
// Delimited table text, as written and read here (8-bit text):
// - one record per line; export ends every line with CR LF, import takes
//   CR LF or LF alone;
// - values separated by the delimiter, none after the last value;
// - optionally a first line of field names, unquoted, separated by the
//   delimiter;
// - export writes string values between double quotes with every double
//   quote inside doubled, every other value unquoted, NULL and BLOB values
//   as empty text; import takes values unquoted or in single or double
//   quotes (TImportParser);
// - floats and BCD values use the chosen decimal separator, dates, times
//   and timestamps the chosen formats, every other type the engine's value
//   conversion to and from text.
//
// Import reads the file in chunks of 65,536 bytes; a line must fit in one
// chunk. Export collects output in a buffer written out whenever the next
// piece would take it past 65,535 bytes.

#include <cstring>
#include <deque>

#include "engine/base/DateRoutines.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/CursorProgress.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ImportParser.h"
#include "engine/expr/ValueConversion.h"
#include "engine/files/FileHandle.h"

namespace tarvel {

using cursorcalls::RemoteCall;
using cursorcalls::SendFlag;

namespace {

constexpr std::int32_t kImportChunkSize = 65536;
constexpr std::size_t kExportBufferLimit = 65535;
// The longest value text taken from or given to a line.
constexpr std::size_t kMaxValueText = 512;

bool IsDateTimeField(std::uint8_t DataType) {
  return DataType == dtDate || DataType == dtTime || DataType == dtTimeStamp;
}

bool IsSeparatorField(std::uint8_t DataType) { return DataType == dtFloat || DataType == dtBCD; }

// A work buffer for one value: its stored bytes or its text.
std::vector<std::uint8_t> ValueBuffer(const TFieldDefinition& Field) {
  return std::vector<std::uint8_t>(
      std::max<std::size_t>({Field.DataSize, kMaxValueText, static_cast<std::size_t>(kValueTextSize)}) +
          2,
      0);
}

// The request of both remote forms; the server reads or writes the file.
void RemoteImportExport(TDataCursor& Cursor, std::uint16_t Code, const std::string& FileName,
                        char Delimiter, std::uint16_t FieldCount,
                        TFieldDefinition** FieldDefinitions, const std::string& DateFormat,
                        const std::string& TimeFormat, char DecSeparator, bool Headers,
                        bool SendProgress) {
  RemoteCall(
      Cursor, Code,
      [&] {
        Cursor.PackPositionBlock();
        Cursor.PackString(FileName);
        const std::uint16_t delimiter = static_cast<std::uint8_t>(Delimiter);
        Cursor.Pack(&delimiter, 2);
        Cursor.Pack(&FieldCount, 2);
        for (std::uint16_t i = 0; i < FieldCount; ++i) {
          TFieldDefinition definition{};
          if (FieldDefinitions != nullptr && FieldDefinitions[i] != nullptr)
            definition = *FieldDefinitions[i];
          Cursor.Pack(&definition, sizeof(definition));
        }
        Cursor.PackString(DateFormat);
        Cursor.PackString(TimeFormat);
        const std::uint16_t separator = static_cast<std::uint8_t>(DecSeparator);
        Cursor.Pack(&separator, 2);
        SendFlag(Cursor, Headers);
        SendFlag(Cursor, SendProgress);
      },
      [&] { Cursor.UnpackCursorInfo(); });
}

// The cursor's position of each given definition (0: skip the column).
std::vector<std::uint16_t> ColumnsOf(TDataCursor& Cursor, std::uint16_t FieldCount,
                                     TFieldDefinition** FieldDefinitions) {
  std::vector<std::uint16_t> columns(FieldCount, 0);
  for (std::uint16_t i = 0; i < FieldCount; ++i) {
    if (FieldDefinitions == nullptr || FieldDefinitions[i] == nullptr) continue;
    columns[i] = Cursor
                     .GetFieldDefinitionByName(
                         GetShortString(FieldDefinitions[i]->FieldName, kMaxFieldNameLength))
                     ->FieldPos;
  }
  return columns;
}

}  // namespace

// ---- import ------------------------------------------------------------------------------------

std::int32_t TDataCursor::ImportTable(const std::string& FileName, char Delimiter,
                                      std::uint16_t FieldCount, TFieldDefinition** FieldDefinitions,
                                      const std::string& DateFormat, const std::string& TimeFormat,
                                      char DecSeparator, bool Headers, bool SendProgress) {
  if (IsRemote()) {
    RemoteImportExport(*this, REQUEST_IMPORTTABLE, FileName, Delimiter, FieldCount,
                       FieldDefinitions, DateFormat, TimeFormat, DecSeparator, Headers,
                       SendProgress);
    return 0;
  }
  std::int32_t appended = 0;
  TEngineFile file(this);
  file.SetFileName(FileName);
  file.SetExclusive(true);
  file.SetReadOnly(true);
  try {
    file.OpenFile();
    const std::int64_t fileSize = file.GetSize();
    std::int64_t bytesRead = 0;
    TCursorProgress progress(*this);

    // The chunk: Length bytes of text followed by zeros.
    std::vector<char> buffer(static_cast<std::size_t>(kImportChunkSize) + 1, 0);
    std::size_t length = 0;
    // The file goes on past the buffer. (A file of a whole number of chunks
    // ends with a full read: a short read alone would not tell.)
    bool moreData = true;
    auto fill = [&](std::size_t Keep) {
      const std::int32_t wanted = kImportChunkSize - static_cast<std::int32_t>(Keep);
      const std::int32_t got = wanted > 0 ? file.Read(buffer.data() + Keep, wanted, true) : 0;
      length = Keep + static_cast<std::size_t>(got);
      std::memset(buffer.data() + length, 0, buffer.size() - length);
      bytesRead += got;
      moreData = got == wanted && bytesRead < fileSize;
      progress.Report(bytesRead, fileSize);
    };

    std::vector<std::uint16_t> columns = ColumnsOf(*this, FieldCount, FieldDefinitions);
    std::vector<std::uint8_t> record(FRecordSize);
    InitRecord(record.data());

    TImportParser parser(this);
    std::int32_t line = 1;
    auto start = [&](const char* Text) {
      parser.FFieldDelimiter = Delimiter;
      parser.FErrorCode = TARVEL_IMPORTERROR;
      parser.FErrorDBName = ProperDataDirectoryName();
      parser.FErrorTableName = ProperTableName();
      parser.FErrorContext = "import data";
      parser.SetExpression(Text);
      for (std::int32_t i = 1; i < line; ++i) parser.IncLine();
    };
    fill(0);
    start(buffer.data());
    std::uint8_t token = parser.NextToken();
    if (columns.empty() && !Headers) parser.InvalidError("No fields specified");

    bool headerLine = Headers;
    bool lineHasData = false;
    std::size_t column = 0;
    auto endLine = [&] {
      if (lineHasData) {
        if (!headerLine) {
          AppendRecord(record.data(), false, true, false, false, false);
          ++appended;
        }
      } else if (headerLine) {
        parser.InvalidError("No fields specified");
      }
      headerLine = false;
      lineHasData = false;
      column = 0;
      InitRecord(record.data());
    };

    for (;;) {
      if (token == TImportParser::tkCarriageReturn || token == TImportParser::tkLineFeed) {
        if (token == TImportParser::tkCarriageReturn &&
            parser.NextToken() != TImportParser::tkLineFeed)
          parser.ExpectedTokenError('\n');
        endLine();
        parser.IncLine();
        ++line;
        // The next line must lie whole in the buffer: when no further line
        // end follows and the file goes on, read on from the line's start.
        const char* next = parser.TokenPtr() + 1;
        const std::size_t offset = static_cast<std::size_t>(next - buffer.data());
        if (moreData && std::memchr(next, '\n', length - offset) == nullptr) {
          const std::size_t keep = length - offset;
          std::memmove(buffer.data(), next, keep);
          fill(keep);
          start(buffer.data());
        }
        token = parser.NextToken();
        continue;
      }
      if (token == TImportParser::tkEnd) {
        // A zero byte inside the text, or a line longer than the buffer.
        const std::size_t at = static_cast<std::size_t>(parser.TokenPtr() - buffer.data());
        if (moreData || at < length) parser.InvalidExpressionError();
        endLine();
        break;
      }
      if (parser.CheckToken(Delimiter)) {
        lineHasData = true;
        ++column;
        token = parser.NextToken();
        continue;
      }
      lineHasData = true;
      if (headerLine) {
        const TFieldDefinition* field = GetFieldDefinitionByName(parser.TokenAsString());
        if (column >= columns.size()) columns.resize(column + 1, 0);
        columns[column] = field->FieldPos;
      } else {
        if (column >= columns.size()) parser.InvalidError("Invalid number of fields");
        if (columns[column] != 0) {
          const std::uint16_t pos = columns[column];
          const TFieldDefinition& field = *GetFieldDefinitionByPos(pos);
          std::string text = parser.TokenAsString();
          if (text.size() > kMaxValueText) text.resize(kMaxValueText);
          if (field.DataType == dtBlob) {
            PutField(pos, record.data(), nullptr, false, false);
          } else {
            std::vector<std::uint8_t> value = ValueBuffer(field);
            std::memcpy(value.data(), text.data(), text.size());
            bool converted;
            if (IsSeparatorField(field.DataType))
              converted = StrToValueWithSeparator(value.data(), field.DataType,
                                                  field.DataDecimals, DecSeparator);
            else if (IsDateTimeField(field.DataType))
              converted = FormatStrToDateTimeField(value.data(), value.size(), field.DataType,
                                                   DateFormat, TimeFormat);
            else
              converted = ConvertDataValue(dtString, static_cast<std::uint16_t>(text.size() + 1), 0,
                                           field.DataType, field.DataSize, field.DataDecimals,
                                           value.data());
            if (!converted) parser.InvalidExpressionError();
            PutField(pos, record.data(), value.data(), false, false);
          }
        }
      }
      token = parser.NextToken();
    }
    progress.Finish();
  } catch (...) {
    try {
      file.CloseFile();
      ForceRefresh();
    } catch (...) {
      // The import's own failure is the one reported.
    }
    throw;
  }
  file.CloseFile();
  ForceRefresh();
  return appended;
}

// ---- export ------------------------------------------------------------------------------------

std::int32_t TDataCursor::ExportTable(const std::string& FileName, char Delimiter,
                                      std::uint16_t FieldCount, TFieldDefinition** FieldDefinitions,
                                      const std::string& DateFormat, const std::string& TimeFormat,
                                      char DecSeparator, bool Headers, bool SendProgress) {
  if (FieldCount == 0)
    RaiseCursorError(TARVEL_EXPORTERROR, {}, {}, "No fields specified for export data");
  if (IsRemote()) {
    RemoteImportExport(*this, REQUEST_EXPORTTABLE, FileName, Delimiter, FieldCount,
                       FieldDefinitions, DateFormat, TimeFormat, DecSeparator, Headers,
                       SendProgress);
    return 0;
  }
  const std::vector<std::uint16_t> columns = ColumnsOf(*this, FieldCount, FieldDefinitions);
  TEngineFile file(this);
  file.SetFileName(FileName);
  file.SetExclusive(true);
  file.CreateFile();
  std::int32_t written = 0;
  std::string out;
  out.reserve(kExportBufferLimit + 1);
  auto put = [&](const std::string& Piece) {
    if (out.size() + Piece.size() > kExportBufferLimit && !out.empty()) {
      file.Write(out.data(), static_cast<std::int32_t>(out.size()));
      out.clear();
    }
    if (Piece.size() > kExportBufferLimit) file.Write(Piece.data(), static_cast<std::int32_t>(Piece.size()));
    else out += Piece;
  };
  auto endOf = [&](std::size_t Column) {
    return Column + 1 == columns.size() ? std::string("\r\n") : std::string(1, Delimiter);
  };
  try {
    SetToBegin();
    if (Headers) {
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string name =
            columns[i] != 0
                ? GetShortString(GetFieldDefinitionByPos(columns[i])->FieldName, kMaxFieldNameLength)
                : std::string();
        put(name + endOf(i));
      }
    }
    TCursorProgress progress(*this);
    const std::int32_t total = RecordCount();
    std::vector<std::uint8_t> record(FRecordSize);
    while (GetNextRecord(record.data()) == 0) {
      for (std::size_t i = 0; i < columns.size(); ++i) {
        std::string text;
        if (columns[i] != 0) {
          const TFieldDefinition& field =
              CheckedField(GetFieldDefinitionByPos(columns[i]), FRecordSize);
          const std::string name = GetShortString(field.FieldName, kMaxFieldNameLength);
          bool isBlank = false;
          GetField(columns[i], record.data(), nullptr, isBlank);
          if (!isBlank && field.DataType != dtBlob) {
            std::vector<std::uint8_t> value = ValueBuffer(field);
            GetField(columns[i], record.data(), value.data(), isBlank);
            bool converted;
            if (IsSeparatorField(field.DataType))
              converted = ValueToStrWithSeparator(value.data(), field.DataType, DecSeparator);
            else if (IsDateTimeField(field.DataType))
              converted = DateTimeFieldToFormatStr(value.data(), value.size(), field.DataType,
                                                   DateFormat, TimeFormat);
            else
              converted = ConvertDataValue(field.DataType, field.DataSize, field.DataDecimals,
                                           dtString, kMaxValueText + 1, 0, value.data());
            if (!converted)
              RaiseCursorError(TARVEL_EXPORTERROR, name, {}, "Error exporting data value");
            text.assign(reinterpret_cast<const char*>(value.data()),
                        strnlen(reinterpret_cast<const char*>(value.data()), kMaxValueText));
            if (field.DataType == dtString) {
              std::string quoted = "\"";
              for (char c : text) {
                if (c == '"') quoted += '"';
                quoted += c;
              }
              text = quoted + "\"";
            }
          }
        }
        put(text + endOf(i));
      }
      ++written;
      progress.Report(written, total);
    }
    if (!out.empty()) file.Write(out.data(), static_cast<std::int32_t>(out.size()));
    progress.Finish();
  } catch (...) {
    try {
      file.CloseFile();
    } catch (...) {
      // The export's own failure is the one reported.
    }
    throw;
  }
  file.CloseFile();
  return written;
}

}  // namespace tarvel
