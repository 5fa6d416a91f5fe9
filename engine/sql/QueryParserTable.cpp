// The parsers of the table statements (CREATE, ALTER, EMPTY, OPTIMIZE,
// EXPORT, IMPORT, VERIFY, REPAIR, UPGRADE, DROP and RENAME TABLE), the index
// statements (CREATE INDEX, DROP INDEX) and the transaction statements
// (START TRANSACTION, ROLLBACK, COMMIT).

#include <cstring>

#include "engine/base/DataTypes.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/expr/ExpressionVerifier.h"
#include "engine/expr/VerifierTypes.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel {

namespace {

// Names and constants are parsed with no permission at all.
const TParseOptions kNoOptions{};

// The token's value as a zero-terminated text.
std::string ValueAsText(const TExpToken* Token) {
  // Both an SQL null and a missing buffer come back as empty text, so callers can't tell them from
  // a real empty string.
  if (Token->FIsNull || Token->FValue == nullptr) return {};
  const auto* text = reinterpret_cast<const char*>(Token->FValue);
  // strnlen stops at the first zero byte or at the end of the value buffer, so a value that fills
  // its buffer without a terminator is not read past.
  return std::string(text, strnlen(text, static_cast<std::size_t>(Token->ValueBufferSize())));
}

}  // namespace

// ---- clause parsers ---------------------------------------------------------------------------

void TDataQuery::ParseIfExists() {
  // Without IF nothing is consumed and the flag stays as it was. Once IF is read, EXISTS is
  // mandatory.
  if (!IsSymbol("IF")) return;
  Next();
  if (!IsSymbol("EXISTS")) Expected("EXISTS");
  Next();
  FOnlyIfExists = true;
}

// The counterpart of ParseIfExists for statements that create something. It sets a flag for the
// whole statement; the IF clauses of single columns in ALTER TABLE are kept on the TCreateField
// instead.
void TDataQuery::ParseIfNotExists() {
  if (!IsSymbol("IF")) return;
  Next();
  if (!IsSymbol("NOT")) Expected("NOT");
  Next();
  if (!IsSymbol("EXISTS")) Expected("EXISTS");
  Next();
  FOnlyIfNotExists = true;
}

// Reads a column name and its data type into Field. It may run twice on the same Field:
// ParseAlterTable calls it again when REDEFINE gives a new name. The first call fills
// FExpressionTokens and FFieldName; the second finds FExpressionTokens set and stores its name in
// FNewExpressionTokens and FNewFieldName, leaving the old name intact.
void TDataQuery::ParseFieldDefinition(TCreateField& Field, bool TypeRequired) {
  auto& p = Parser();
  p.MarkExpression();
  const bool secondName = Field.FExpressionTokens != nullptr;
  TExpToken* name = p.ParseExpression8(kNoOptions);
  if (secondName)
    Field.FNewExpressionTokens = name;
  else
    Field.FExpressionTokens = name;
  // On a second call this replaces the literal of the old name with that of the new one.
  Field.FExpressionLiteral = p.ExpressionAsString();
  Verifier().CheckFieldTokenType(name);
  if (!secondName) Field.FFieldName = name->FFieldName;
  // The type goes onto the first name's tokens in both calls, so after a rename the data type is
  // still found through FExpressionTokens, not FNewExpressionTokens.
  TExpToken* typed = Field.FExpressionTokens;
  // The last argument makes the type optional. When no type is read, the type, length and decimals
  // of Field are left alone.
  if (p.ParseDataTypeExpression(typed, kNoOptions, !TypeRequired)) {
    Verifier().VerifyDataTypeToken(typed);
    Field.FDataType = typed->FDataType;
    Field.FSubType = typed->FSubType;
    // For strings DataSize is one more than the column length, so a DataSize of 21 gives FLength
    // 20. Byte types use DataSize unchanged.
    if (typed->FDataType == dtString)
      Field.FLength = static_cast<std::uint16_t>(typed->DataSize() - 1);
    else if (typed->FDataType == dtBytes || typed->FDataType == dtVarBytes)
      Field.FLength = static_cast<std::uint16_t>(typed->DataSize());
    if (typed->FDataType == dtBCD) Field.FDecimals = typed->FDataDecimals;
  }
  if (secondName) Field.FNewFieldName = name->FFieldName;
}

// Reads the column options in one fixed order, each of them optional: description, nullability,
// key, default, minimum, maximum, character case, compression. An option that comes too early or
// too late is not picked up here and is left to the caller. Each value has its own Set flag, which
// separates an option that was given from one that was left out, as with NULLABLE, which stores
// false but still sets FRequiredSet.
void TDataQuery::ParseFieldOptions(TCreateField& Field) {
  auto& p = Parser();
  if (IsSymbol("DESCRIPTION")) {
    Next();
    Field.FDescription = p.TokenAsString();
    Field.FDescriptionSet = true;
    Next();
  }
  if (IsSymbol("NOT")) {
    Next();
    if (!IsSymbol("NULL")) Expected("NULL");
    Next();
    Field.FRequired = true;
    Field.FRequiredSet = true;
  } else if (IsSymbol("NULLABLE")) {
    Next();
    Field.FRequired = false;
    Field.FRequiredSet = true;
  }
  // A key option on a column is turned into a separate one-column index in FCreateIndexes, the
  // same list that the table-level PRIMARY KEY clause fills. For a column Code marked UNIQUE, the
  // result is a unique index named Code over the field Code. A primary key gets no name here.
  if (IsSymbol("PRIMARY") || IsSymbol("UNIQUE")) {
    auto index = std::make_unique<TCreateIndex>(this);
    index->FLine = p.CurLine();
    index->FColumn = p.CurColumn();
    if (IsSymbol("PRIMARY")) {
      Next();
      if (!IsSymbol("KEY")) Expected("KEY");
      index->FPrimaryKey = true;
    } else {
      index->FUnique = true;
      index->FIndexName = Field.FFieldName;
    }
    // Steps over KEY or UNIQUE, whichever the branch above stopped on.
    Next();
    auto key = std::make_unique<TCreateIndexField>(this);
    // The key needs its own tokens because its arguments are stripped below, while the column must
    // keep the arguments of its own tokens.
    TExpToken* copy = CopyExpTokens(Field.FExpressionTokens);
    key->FExpressionTokens = copy;
    for (TExpToken*& argument : copy->FArgumentExpTokens) FreeExpTokens(argument);
    // The list is emptied right after its entries are freed, so the copy is left as a bare column
    // reference with no freed pointers in it.
    copy->FArgumentExpTokens.clear();
    copy->FLine = Field.FExpressionTokens->FLine;
    copy->FColumn = Field.FExpressionTokens->FColumn;
    key->FFieldName = Field.FFieldName;
    key->FExpressionLiteral = Field.FExpressionLiteral;
    index->FFieldsList.push_back(std::move(key));
    FCreateIndexes.push_back(std::move(index));
  }
  if (IsSymbol("DEFAULT")) {
    Next();
    Field.FDefaultValue = ParseFieldValue("default expression");
    Field.FDefaultValueSet = true;
  }
  if (IsSymbol("MIN") || IsSymbol("MINIMUM")) {
    Next();
    Field.FMinimumValue = ParseFieldValue("minimum expression");
    Field.FMinimumValueSet = true;
  }
  if (IsSymbol("MAX") || IsSymbol("MAXIMUM")) {
    Next();
    Field.FMaximumValue = ParseFieldValue("maximum expression");
    Field.FMaximumValueSet = true;
  }
  if (IsSymbol("CHARCASE")) {
    Next();
    if (IsSymbol("UPPER"))
      Field.FCharCase = ccUpper;
    else if (IsSymbol("LOWER"))
      Field.FCharCase = ccLower;
    else if (IsSymbol("NOCHANGE"))
      Field.FCharCase = ccNoChange;
    else
      Expected("UPPER, LOWER, or NOCHANGE");
    Next();
    Field.FCharCaseSet = true;
  }
  if (IsSymbol("COMPRESS")) {
    Next();
    // 255 is the largest value that fits the one-byte FCompression.
    Field.FCompression = static_cast<std::uint8_t>(ParseInteger(255));
    Field.FCompressionSet = true;
  }
}

// Returns a default, minimum or maximum as text rather than as an expression tree. It accepts one
// of the listed keywords, a string, an integer or a decimal, with an optional sign in front. Kind
// is only the wording for the error message.
std::string TDataQuery::ParseFieldValue(const char* Kind) {
  auto& p = Parser();
  const bool sign = p.CheckToken('-') || p.CheckToken('+');
  if (!(IsAnySymbol({"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_GUID", "TRUE",
                     "FALSE"}) ||
        p.TokenIsString() || p.Token() == tkInteger || p.Token() == tkDecimal || sign))
    Expected(Kind);
  std::string value;
  // The sign is a token of its own and is put back in front of the value: '-' followed by 5 gives
  // "-5".
  if (sign) {
    value = p.TokenLiteralString();
    Next();
  }
  value += p.TokenAsString();
  Next();
  return value;
}

// The order is fixed, UNIQUE before NOCASE. The flags are only ever switched on, so values that
// ParseCreateIndex has set beforehand survive when the words are absent.
void TDataQuery::ParseIndexModifiers(TCreateIndex& Index) {
  if (IsSymbol("UNIQUE")) {
    Index.FUnique = true;
    Next();
  }
  if (IsSymbol("NOCASE")) {
    Index.FCaseInsensitive = true;
    Next();
  }
}

void TDataQuery::ParseIndexFields(TCreateIndex& Index) {
  auto& p = Parser();
  p.ErrorIfNotSkipToken('(');
  // The loop body runs before the first comma test, so a field list needs at least one field.
  do ParseIndexField(Index);
  while (p.SkipToken(','));
  p.ErrorIfNotSkipToken(')');
}

void TDataQuery::ParseIndexField(TCreateIndex& Index) {
  auto& p = Parser();
  // The field joins the index before it is parsed, so the index already owns it if a parse step
  // throws.
  Index.FFieldsList.push_back(std::make_unique<TCreateIndexField>(this));
  TCreateIndexField& field = *Index.FFieldsList.back();
  p.MarkExpression();
  field.FExpressionTokens = p.ParseExpression8(kNoOptions);
  // Ascending is the default, so ASC is read and dropped; only DESC leaves a mark on the field.
  if (IsSymbol("ASC") || IsSymbol("ASCENDING")) {
    Next();
  } else if (IsSymbol("DESC") || IsSymbol("DESCENDING")) {
    field.FDescending = true;
    Next();
  }
  field.FExpressionLiteral = p.ExpressionAsString();
  Verifier().CheckFieldTokenType(field.FExpressionTokens);
  field.FFieldName = field.FExpressionTokens->FFieldName;
}

void TDataQuery::ParseIndexCompression(TCreateIndex& Index) {
  // Without COMPRESS the level is left at whatever the index was created with. NONE, by contrast,
  // stores icNone explicitly.
  if (!IsSymbol("COMPRESS")) return;
  Next();
  if (IsSymbol("FULL"))
    Index.FCompressionLevel = icFull;
  else if (IsSymbol("DUPBYTE"))
    Index.FCompressionLevel = icDuplicateByte;
  else if (IsSymbol("TRAILBYTE"))
    Index.FCompressionLevel = icTrailingByte;
  else if (IsSymbol("NONE"))
    Index.FCompressionLevel = icNone;
  else
    Expected("FULL, DUPBYTE, TRAILBYTE, or NONE");
  Next();
}

void TDataQuery::ParseNoKeyStats(TCreateIndex& Index) {
  if (!IsSymbol("NOKEYSTATS")) return;
  Next();
  Index.FNoKeyStats = true;
}

// Parses [CONSTRAINT name] [UNIQUE] [NOCASE] PRIMARY KEY (fields), then the optional compression
// and NOKEYSTATS. CREATE and ALTER TABLE call it when the current token is any of the first words
// of this form, so UNIQUE or NOCASE here must still lead to PRIMARY KEY.
void TDataQuery::ParsePrimaryKeyClause(TCreateIndex& Index) {
  Index.FPrimaryKey = true;
  if (IsSymbol("CONSTRAINT")) {
    Next();
    Next();  // the constraint's name is not kept
  }
  ParseIndexModifiers(Index);
  if (!IsSymbol("PRIMARY")) Expected("PRIMARY");
  Next();
  if (!IsSymbol("KEY")) Expected("KEY");
  Next();
  ParseIndexFields(Index);
  ParseIndexCompression(Index);
  ParseNoKeyStats(Index);
}

// Parses an expression and evaluates it at once, returning the result as text. The tree belongs to
// this method: it is freed on the normal path and also before an exception from verifying or
// evaluating is passed on. The text is copied out first, since the value lives in the tree's
// token.
std::string TDataQuery::ParseConstantText() {
  TExpToken* value = Parser().ParseExpression5(kNoOptions);
  std::string text;
  try {
    Verifier().VerifyExpression(value, false, false);
    EvaluateExpTokens(value, nullptr, nullptr, nullptr, FLocaleID);
    text = ValueAsText(value);
  } catch (...) {
    Parser().FreeParsedTree(value);
    throw;
  }
  Parser().FreeParsedTree(value);
  return text;
}

// Unlike ParseConstantText, this evaluates nothing: it checks that the token is a string constant
// and reads its value directly. Only the first character counts, so 'ab' gives 'a'.
char TDataQuery::ParseCharacterConstant() {
  TExpToken* value = Parser().ParseExpression8(kNoOptions);
  char c = 0;
  try {
    Verifier().CheckConstantTokenType(value);
    Verifier().CheckTypes(value, TDataTypeSet{dtString}, TSubTypeSet{stNone}, false);
    c = ValueAsText(value).c_str()[0];
  } catch (...) {
    Parser().FreeParsedTree(value);
    throw;
  }
  Parser().FreeParsedTree(value);
  return c;
}

// Parses TEXT INDEX (fields) and the word and character lists that may follow it. STOP WORDS,
// SPACE CHARS and INCLUDE CHARS are looked for in that order, and only after TEXT INDEX has been
// read, because the method returns at once without it.
void TDataQuery::ParseTextIndex() {
  auto& p = Parser();
  if (!IsSymbol("TEXT")) return;
  Next();
  if (!IsSymbol("INDEX")) Expected("INDEX");
  Next();
  FCreateTextIndex = std::make_unique<TCreateIndex>(this);
  FCreateTextIndex->FLine = p.CurLine();
  FCreateTextIndex->FColumn = p.CurColumn();
  p.ErrorIfNotSkipToken('(');
  // An empty pair of parentheses is accepted. FCreateTextIndex then exists with no fields, which
  // differs from the null pointer of a statement that has no such clause.
  if (!p.SkipToken(')')) {
    do ParseIndexField(*FCreateTextIndex);
    while (p.SkipToken(','));
    p.ErrorIfNotSkipToken(')');
  }
  if (IsSymbol("STOP")) {
    Next();
    if (!IsSymbol("WORDS")) Expected("WORDS");
    Next();
    const std::string words = ParseConstantText();
    FStopWords.clear();
    std::size_t start = 0;
    // Splits the text at blanks. For "and  the" with two blanks, the pieces are "and", an empty
    // one from 4 to 4 that is skipped, and "the" from 5 to 8; start then becomes 9, past the size
    // of 8, and the loop ends.
    while (start <= words.size()) {
      std::size_t end = words.find(' ', start);
      if (end == std::string::npos) end = words.size();
      if (end > start) FStopWords.push_back(words.substr(start, end - start));
      start = end + 1;
    }
    // Set even when no words were found, so an empty list can be told from a missing clause.
    FStopWordsSet = true;
  }
  if (IsSymbol("SPACE")) {
    Next();
    if (!IsSymbol("CHARS")) Expected("CHARS");
    Next();
    FSpaceChars.reset();
    // Taking each character as unsigned keeps bytes above 127 from becoming negative indexes.
    for (unsigned char c : ParseConstantText()) FSpaceChars.set(c);
    FSpaceCharsSet = true;
  }
  if (IsSymbol("INCLUDE")) {
    Next();
    if (!IsSymbol("CHARS")) Expected("CHARS");
    Next();
    FIncludeChars.reset();
    for (unsigned char c : ParseConstantText()) FIncludeChars.set(c);
    FIncludeCharsSet = true;
  }
}

void TDataQuery::ParseDescription() {
  if (!IsSymbol("DESCRIPTION")) return;
  Next();
  FDescription = Parser().TokenAsString();
  FDescriptionSet = true;
  Next();
}

void TDataQuery::ParseIndexPageSize() {
  if (!IsSymbol("INDEX")) return;
  Next();
  if (!IsSymbol("PAGE")) Expected("PAGE");
  Next();
  if (!IsSymbol("SIZE")) Expected("SIZE");
  Next();
  FIndexPageSize = ParseInteger();
  FIndexPageSizeSet = true;
}

void TDataQuery::ParseBlobBlockSize() {
  if (!IsSymbol("BLOB")) return;
  Next();
  if (!IsSymbol("BLOCK")) Expected("BLOCK");
  Next();
  if (!IsSymbol("SIZE")) Expected("SIZE");
  Next();
  FBlobBlockSize = ParseInteger();
  FBlobBlockSizeSet = true;
}

// Handles one USER MAJOR VERSION or USER MINOR VERSION clause per call; ParseTableOptions calls it
// twice to take both.
void TDataQuery::ParseUserVersion() {
  if (!IsSymbol("USER")) return;
  Next();
  const bool major = IsSymbol("MAJOR");
  if (!major && !IsSymbol("MINOR")) Expected("MAJOR or MINOR");
  Next();
  if (!IsSymbol("VERSION")) Expected("VERSION");
  Next();
  // The limit of 65535 is what the 16-bit version fields can hold, so the cast loses nothing.
  const auto value = static_cast<std::uint16_t>(ParseInteger(65535));
  if (major) {
    FUserMajorVersion = value;
    FUserMajorVersionSet = true;
  } else {
    FUserMinorVersion = value;
    FUserMinorVersionSet = true;
  }
}

void TDataQuery::ParseLastAutoInc() {
  if (!IsSymbol("LAST")) return;
  Next();
  if (!IsSymbol("AUTOINC")) Expected("AUTOINC");
  Next();
  FLastAutoInc = ParseInteger();
  // This option has no Set flag of its own; it raises FStructureAltered instead.
  FStructureAltered = true;
}

void TDataQuery::ParseNoBackup() {
  if (!IsSymbol("NOBACKUP")) return;
  Next();
  FNoBackups = true;
}

// Runs the option parsers in the order the grammar demands. Each returns without consuming
// anything when its first keyword is absent, so options can be left out but not swapped. Only
// ALTER TABLE passes true for WithNoBackup.
void TDataQuery::ParseTableOptions(bool WithNoBackup) {
  ParseTextIndex();
  ParseDescription();
  ParseIndexPageSize();
  ParseBlobBlockSize();
  ParseLocale();
  ParseEncryption();
  ParseUserVersion();
  // The second call picks up the other half of the version, so MAJOR and MINOR may come in either
  // order. If the same half is given twice, the later value wins.
  ParseUserVersion();
  ParseLastAutoInc();
  if (WithNoBackup) ParseNoBackup();
}

void TDataQuery::ParseDelimiter() {
  // The comma is set before the keyword test, so it applies whenever DELIMITER is missing and
  // doesn't carry over an earlier value.
  FDelimiter = ',';
  if (!IsSymbol("DELIMITER")) return;
  Next();
  FDelimiter = ParseCharacterConstant();
}

void TDataQuery::ParseHeaders() {
  if (!IsSymbol("WITH")) return;
  Next();
  if (!IsSymbol("HEADERS")) Expected("HEADERS");
  Next();
  FHeaders = true;
}

void TDataQuery::ParseColumnList() {
  auto& p = Parser();
  if (!IsSymbol("COLUMNS")) return;
  Next();
  p.ErrorIfNotSkipToken('(');
  // FFields stays null when there is no COLUMNS clause, provided nothing has created it before.
  // Names are appended in the order written.
  if (!FFields) FFields = std::make_unique<std::vector<std::string>>();
  do {
    if (!p.TokenIsSymbol()) Expected("column name");
    FFields->push_back(p.TokenAsString());
    Next();
  } while (p.SkipToken(','));
  p.ErrorIfNotSkipToken(')');
}

// DATE, TIME and DECIMAL may each be omitted but must keep this order. The two formats must be
// string tokens, while the decimal separator goes through ParseCharacterConstant and keeps a
// single character.
void TDataQuery::ParseFormats() {
  auto& p = Parser();
  if (IsSymbol("DATE")) {
    Next();
    if (!p.TokenIsString()) Expected("date format string");
    FDateFormat = p.TokenAsString();
    Next();
  }
  if (IsSymbol("TIME")) {
    Next();
    if (!p.TokenIsString()) Expected("time format string");
    FTimeFormat = p.TokenAsString();
    Next();
  }
  if (IsSymbol("DECIMAL")) {
    Next();
    FDecSeparator = ParseCharacterConstant();
  }
}

// ---- statements ---------------------------------------------------------------------------------

void TDataQuery::ParseCreateTable() {
  auto& p = Parser();
  ParseIfNotExists();
  FResultTableName = ParseTableName();
  p.ErrorIfNotSkipToken('(');
  // Reads columns until a word that starts a table-level clause, or the closing parenthesis. The
  // comma therefore matters: in (A INTEGER DESCRIPTION 'x') the description belongs to column A,
  // while in (A INTEGER, DESCRIPTION 'x') it stops this loop and belongs to the table.
  while (!IsAnySymbol({"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE", "TEXT", "DESCRIPTION", "BLOB",
                       "LOCALE", "ENCRYPTED", "USER"}) &&
         !p.CheckToken(')')) {
    FCreateFields.push_back(std::make_unique<TCreateField>(this));
    TCreateField& field = *FCreateFields.back();
    ParseFieldDefinition(field, true);
    if (!p.CheckToken(',')) ParseFieldOptions(field);
    if (!p.SkipToken(',')) break;
  }
  if (IsAnySymbol({"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE"})) {
    auto index = std::make_unique<TCreateIndex>(this);
    index->FLine = p.CurLine();
    index->FColumn = p.CurColumn();
    // The reference stays valid after the move, because moving the unique_ptr into the list
    // doesn't move the index it points to.
    TCreateIndex& ref = *index;
    FCreateIndexes.push_back(std::move(index));
    ParsePrimaryKeyClause(ref);
  }
  ParseTableOptions(false);
  p.ErrorIfNotSkipToken(')');
  ParseEndOfStatement();
}

// Reads a comma-separated list of ADD, REDEFINE and DROP actions, followed by the table options.
// Primary key actions are collected in FCreateIndexes and column actions in FCreateFields, each
// entry flagged with its action. A comma may also stand before the first table option: the loop
// then ends because no action word follows.
void TDataQuery::ParseAlterTable() {
  auto& p = Parser();
  ParseIfExists();
  FResultTableName = ParseTableName();
  while (IsAnySymbol({"ADD", "REDEFINE", "DROP"})) {
    const bool add = IsSymbol("ADD");
    const bool redefine = IsSymbol("REDEFINE");
    Next();
    if ((add || redefine) && IsAnySymbol({"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE"})) {
      auto index = std::make_unique<TCreateIndex>(this);
      index->FAddIndex = add;
      index->FRedefineIndex = redefine;
      index->FLine = p.CurLine();
      index->FColumn = p.CurColumn();
      TCreateIndex& ref = *index;
      FCreateIndexes.push_back(std::move(index));
      ParsePrimaryKeyClause(ref);
    } else if (!add && !redefine && IsAnySymbol({"CONSTRAINT", "PRIMARY"})) {
      auto index = std::make_unique<TCreateIndex>(this);
      index->FDropIndex = true;
      index->FPrimaryKey = true;
      index->FLine = p.CurLine();
      index->FColumn = p.CurColumn();
      FCreateIndexes.push_back(std::move(index));
      if (IsSymbol("CONSTRAINT")) {
        // Two steps: over CONSTRAINT, then over the name, which is not stored.
        Next();
        Next();
      }
      if (!IsSymbol("PRIMARY")) Expected("PRIMARY");
      Next();
      if (!IsSymbol("KEY")) Expected("KEY");
      Next();
    } else {
      // COLUMN is optional; ADD A and ADD COLUMN A mean the same.
      if (IsSymbol("COLUMN")) Next();
      FCreateFields.push_back(std::make_unique<TCreateField>(this));
      TCreateField& field = *FCreateFields.back();
      field.FAddField = add;
      field.FRedefineField = redefine;
      field.FDropField = !add && !redefine;
      if (IsSymbol("IF")) {
        Next();
        // ADD takes IF NOT EXISTS, while REDEFINE and DROP take IF EXISTS. The flag applies to
        // this one column.
        if (add) {
          if (!IsSymbol("NOT")) Expected("NOT");
          Next();
        }
        if (!IsSymbol("EXISTS")) Expected("EXISTS");
        Next();
        if (add)
          field.FOnlyIfNotExists = true;
        else
          field.FOnlyIfExists = true;
      }
      // Only ADD insists on a data type.
      ParseFieldDefinition(field, add);
      // Detects a rename by exclusion: whatever follows REDEFINE's first definition and isn't an
      // end, a comma or a known option word must be the new name. In REDEFINE A B INTEGER, B is
      // none of these, so the second call reads it with its type. A new option keyword has to be
      // added to this list, or it would be taken for a column name.
      if (redefine && p.Token() != tkEndOfText && !p.CheckToken(';') && !p.CheckToken(',') &&
          !IsAnySymbol({"AT", "DESCRIPTION", "NOT", "NULLABLE", "DEFAULT", "MIN", "MINIMUM", "MAX",
                        "MAXIMUM", "CHARCASE", "COMPRESS", "TEXT", "STOP", "SPACE", "INCLUDE",
                        "INDEX", "BLOB", "LOCALE", "ENCRYPTED", "USER", "LAST", "NOBACKUP"}))
        ParseFieldDefinition(field, false);
      if ((add || redefine) && !p.CheckToken(',')) {
        if (IsSymbol("AT")) {
          Next();
          // The position is limited to what the 16-bit FAtPos can hold.
          field.FAtPos = static_cast<std::uint16_t>(ParseInteger(65535));
        }
        ParseFieldOptions(field);
      }
    }
    if (!p.SkipToken(',')) break;
  }
  ParseTableOptions(true);
  ParseEndOfStatement();
}

// Shared by the statements that are little more than a table name. FQueryType must be set before
// the call, as it selects the extra clause; types without a case accept only IF EXISTS and the
// name.
void TDataQuery::ParseTableStatement() {
  auto& p = Parser();
  ParseIfExists();
  FResultTableName = ParseTableName();
  switch (FQueryType) {
    case qtOptimizeTable:
      // Cleared first, so that without ON no index name from before remains.
      FResultIndexName.clear();
      if (IsSymbol("ON")) {
        Next();
        if (!p.TokenIsSymbol()) Expected("index name");
        FResultIndexName = p.TokenAsString();
        Next();
      }
      ParseNoBackup();
      break;
    case qtRepairTable:
      if (IsSymbol("FORCEINDEXREBUILD")) {
        FForceIndexRebuild = true;
        Next();
      }
      break;
    case qtRenameTable:
      if (!IsSymbol("TO")) Expected("TO");
      Next();
      FNewResultTableName = ParseTableName();
      break;
    default:
      break;
  }
  ParseEndOfStatement();
}

void TDataQuery::ParseExportImportTable() {
  auto& p = Parser();
  ParseIfExists();
  FResultTableName = ParseTableName();
  if (IsSymbol("EXCLUSIVE")) {
    FResultExclusive = true;
    Next();
  }
  // The two statements differ only in this word: EXPORT writes TO a file and IMPORT reads FROM
  // one. The same text serves for the test and for the error message.
  const char* direction = FQueryType == qtExportTable ? "TO" : "FROM";
  if (!IsSymbol(direction)) Expected(direction);
  Next();
  if (!p.TokenIsSymbol()) Expected("file name");
  FResultFile = p.TokenAsString();
  Next();
  // From here on the clauses are optional but ordered: DELIMITER, WITH HEADERS, COLUMNS, then the
  // formats.
  ParseDelimiter();
  ParseHeaders();
  ParseColumnList();
  ParseFormats();
  ParseEndOfStatement();
}

void TDataQuery::ParseCreateIndex() {
  auto& p = Parser();
  auto index = std::make_unique<TCreateIndex>(this);
  TCreateIndex& ref = *index;
  FCreateIndexes.push_back(std::move(index));
  // Starts from the modifiers that were read before this method was called, then adds those still
  // ahead. In CREATE UNIQUE NOCASE INDEX, UNIQUE arrives through FUniqueIndex and NOCASE is read
  // by ParseIndexModifiers.
  ref.FUnique = FUniqueIndex;
  ref.FCaseInsensitive = FNoCaseIndex;
  ParseIndexModifiers(ref);
  // The dispatcher consumed UNIQUE or NOCASE, not INDEX.
  if (ref.FUnique || ref.FCaseInsensitive) {
    if (!IsSymbol("INDEX")) Expected("INDEX");
    Next();
  }
  ParseIfNotExists();
  if (!p.TokenIsSymbol()) Expected("index name");
  // The recorded position is that of the index name, so it is taken before the name is consumed.
  ref.FLine = p.CurLine();
  ref.FColumn = p.CurColumn();
  ref.FIndexName = p.TokenAsString();
  Next();
  if (!IsSymbol("ON")) Expected("ON");
  Next();
  FResultTableName = ParseTableName();
  ParseIndexFields(ref);
  ParseIndexCompression(ref);
  ParseNoKeyStats(ref);
  ParseEndOfStatement();
}

void TDataQuery::ParseDropIndex() {
  auto& p = Parser();
  ParseIfExists();
  FResultTableName = ParseTableName();
  // The index is written after its table, as in Orders.ByDate, which gives the table Orders and
  // the index ByDate. The part after the dot is optional here, and without it FResultIndexName is
  // not touched.
  if (p.SkipToken('.')) {
    if (!p.TokenIsSymbol()) Expected("index name");
    FResultIndexName = p.TokenAsString();
    Next();
  }
  ParseEndOfStatement();
}

void TDataQuery::ParseStartTransaction() {
  auto& p = Parser();
  if (IsSymbol("WITH")) {
    Next();
    // An existing list is emptied rather than extended, so after WITH it holds just the tables
    // named in this statement.
    if (FTransactionTables)
      FTransactionTables->clear();
    else
      FTransactionTables = std::make_unique<std::vector<std::string>>();
    do FTransactionTables->push_back(ParseTableName());
    while (p.SkipToken(','));
  }
  ParseEndOfStatement();
}

void TDataQuery::ParseRollback() {
  if (IsSymbol("WORK")) Next();
  ParseEndOfStatement();
}

void TDataQuery::ParseCommit() {
  if (IsSymbol("WORK")) Next();
  // WORK is a filler word that changes nothing, so COMMIT FLUSH and COMMIT WORK FLUSH both set
  // FCommitFlush. FLUSH before WORK is not accepted.
  if (IsSymbol("FLUSH")) {
    FCommitFlush = true;
    Next();
  }
  ParseEndOfStatement();
}

}  // namespace tarvel
