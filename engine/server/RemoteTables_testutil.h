#pragma once
// Test helpers for work through a database server: a table "Cuentas" (or
// any name) of accounts keyed by a unique number, with a name that follows
// from the number and a memo, and the record steps the multi-client, crash
// and load tests share.
//
// Fields: 1 Name (string of 20), 2 Value (integer), 3 Notes (memo).
// Indexes: 0 automatic primary, 1 "ByName" (Name), 2 "ByValue" (Value,
// unique).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"

namespace tarvel::testing {

constexpr std::uint16_t kAccountName = 1;
constexpr std::uint16_t kAccountValue = 2;
constexpr std::uint16_t kAccountNotes = 3;
constexpr std::uint8_t kByValue = 2;

// Creates the table (replacing none: 13060 when it exists).
void CreateAccounts(TDataDirectory& Directory, const std::string& TableName = "Cuentas");
// A shared cursor on the table in ByValue order.
std::unique_ptr<TDataCursor> OpenAccounts(TDataDirectory& Directory,
                                          const std::string& TableName = "Cuentas");

// The account of a number: its name and memo text.
std::string AccountName(std::int32_t Value);
std::string AccountNotes(std::int32_t Value, std::int32_t Version);

// Appends the account Value with Name and its memo (Notes empty: none).
void AppendAccount(TDataCursor& Cursor, std::int32_t Value, const std::string& Name,
                   const std::string& Notes = {});
// Places the cursor on the account Value and copies it into Record; false
// when there is none.
bool FindAccount(TDataCursor& Cursor, std::int32_t Value, std::vector<std::uint8_t>& Record);
std::string NameIn(TDataCursor& Cursor, const std::uint8_t* Record);
std::string NotesIn(TDataCursor& Cursor, std::uint8_t* Record);
void SetName(TDataCursor& Cursor, std::uint8_t* Record, const std::string& Name);
void SetNotes(TDataCursor& Cursor, std::uint8_t* Record, const std::string& Notes);

// Every account of the table, number to name, read in ByValue order.
std::map<std::int32_t, std::string> AllAccounts(TDataCursor& Cursor);
// The table's verification through Directory (an exclusive cursor of its
// own): "" when clean, else the first finding or the error.
std::string VerifyFindings(TDataDirectory& Directory, const std::string& TableName = "Cuentas");
// Runs a SELECT whose first column is an integer: that column of every
// row, in the result's order.
std::vector<std::int32_t> SelectIntegers(TDataDirectory& Directory, const std::string& Sql);

// The engine error code of Step, 0 when it raised none.
int ErrorOf(const std::function<void()>& Step);

}  // namespace tarvel::testing
