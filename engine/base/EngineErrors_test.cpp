/*
 * Checks the engine's error path from RaiseError to the caught exception: message formatting, the
 * context copied into the exception, the operating-system numbers and the code translations. Most
 * tests build their own TDataEngine, raise through RaiseAndCatch and compare the returned
 * exception with values worked out separately from the message table. Operating-system and socket
 * numbers have to be set before a raise, since the raise takes them over and zeroes them. The last
 * test shares one engine between threads to check that the error lock keeps contexts apart.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorTable.h"

namespace tarvel {
namespace {

// Context values that are all different, so that a message shows which item
// filled which placeholder.
struct TContext {
  std::string remote = "SRV", user = "USR", database = "DB", table = "TBL", field = "FLD",
              index = "IDX", message = "MSG", procedure = "PRC", event = "EVT";
  std::int32_t line = 31, column = 47;
};

// Returns the exception by value, so a test can raise again on the same engine and still compare
// the earlier context. Without a TContext argument the distinct default values are used.
ETarvelEngineError RaiseAndCatch(TDataEngine& engine, TEngineErrorCode code,
                                 const TContext& c = {}) {
  try {
    engine.RaiseError(code, c.remote, c.user, c.database, c.table, c.field, c.index, c.message,
                      c.procedure, c.event, c.line, c.column);
  } catch (const ETarvelEngineError& e) {
    return e;
  }
  // A logic_error is not an ETarvelEngineError, so a raise that returns normally fails the test
  // instead of passing as a caught error.
  throw std::logic_error("RaiseError returned");
}

// What each context item shows in a message of this fixture.
std::string Shown(ErrorContextItem item, const TContext& c, int nativeErrno) {
  switch (item) {
    case ErrorContextItem::ctxTable: return c.table;
    case ErrorContextItem::ctxIndex: return c.index;
    case ErrorContextItem::ctxField: return c.field;
    case ErrorContextItem::ctxDatabase: return c.database;
    case ErrorContextItem::ctxUser: return c.user;
    case ErrorContextItem::ctxProcedure: return c.procedure;
    case ErrorContextItem::ctxEvent: return c.event;
    case ErrorContextItem::ctxRemote: return c.remote;
    case ErrorContextItem::ctxMessage: return c.message;
    // The engine prints line and column as unsigned 32-bit values; the signed text here matches it
    // as long as the context holds no negative number.
    case ErrorContextItem::ctxLine: return std::to_string(c.line);
    case ErrorContextItem::ctxColumn: return std::to_string(c.column);
    case ErrorContextItem::ctxOSError: return std::to_string(nativeErrno);
  }
  return "?";
}

// Every code of the table: the exception carries the code and the context,
// its text is "TARVEL Engine Error # <code> <message>", and the message is
// the table's text with its placeholders filled, in order, by the items the
// table names (the native errno for the operating-system number).
TEST(EngineErrors, EveryCodeFormatsItsMessageWithItsContext) {
  TDataEngine engine;
  const TContext c;
  for (const TErrorTableEntry& entry : ErrorTableEntries()) {
    SCOPED_TRACE(entry.code);
    // Repeated for each entry because every raise consumes the pending number; set once before the
    // loop, it would reach only the first exception.
    engine.OSError(EIO);
    const ETarvelEngineError e = RaiseAndCatch(engine, entry.code, c);

    std::string expected;
    int next = 0;
    for (const char* p = entry.message; *p; ++p) {
      if (p[0] == '%' && (p[1] == 's' || p[1] == 'u')) {
        // ASSERT leaves the test at once, so fills is not read past the entry's count on the next
        // line.
        ASSERT_LT(next, entry.fillCount) << "placeholder without a context item";
        expected += Shown(entry.fills[next++], c, EIO);
        ++p;
      } else {
        expected += *p;
      }
    }
    EXPECT_EQ(next, entry.fillCount) << "context item without a placeholder";
    // All context values are non-empty, so the expected text is empty only for an entry whose own
    // message is empty, the case where GetErrorString falls back to this text.
    if (expected.empty()) expected = "An unknown error occurred";
    // The limit applies to the message after filling; the prefix in what() comes on top of the 254
    // characters.
    if (expected.size() > 254) expected.resize(254);

    EXPECT_EQ(e.ErrorCode, entry.code);
    EXPECT_EQ(e.EngineMessage, expected);
    EXPECT_EQ(std::string(e.what()),
              "TARVEL Engine Error # " + std::to_string(entry.code) + " " + expected);
    EXPECT_EQ(e.ErrorRemoteName, c.remote);
    EXPECT_EQ(e.ErrorUserName, c.user);
    EXPECT_EQ(e.ErrorDatabaseName, c.database);
    EXPECT_EQ(e.ErrorTableName, c.table);
    EXPECT_EQ(e.ErrorFieldName, c.field);
    EXPECT_EQ(e.ErrorIndexName, c.index);
    EXPECT_EQ(e.ErrorMessage, c.message);
    EXPECT_EQ(e.ErrorProcedureName, c.procedure);
    EXPECT_EQ(e.ErrorEventName, c.event);
    EXPECT_EQ(e.ErrorLine, c.line);
    EXPECT_EQ(e.ErrorColumn, c.column);
    // EIO translates to TARVEL_OSUNKNOWN whichever code is raised, while the native field keeps
    // the errno itself.
    EXPECT_EQ(e.OSErrorCode, TARVEL_OSUNKNOWN);
    EXPECT_EQ(e.NativeOSErrorCode, EIO);
    EXPECT_EQ(engine.LastErrorNumber(), entry.code);
  }
}

struct ExactMessageCase {
  TEngineErrorCode code;
  TContext context;
  const char* text;
};

TEST(EngineErrors, MessagesPutEachNameInItsPlace) {
  // Fields not set here keep their defaults, so an item in the wrong place would show up as "TBL"
  // or "IDX". The key violation names the index before the table, which checks that the fill order
  // comes from the table entry.
  TContext keyViolation;
  keyViolation.table = "CUSTOMER";
  keyViolation.index = "ByName";
  TContext parse;
  parse.message = "Expected FROM";
  parse.line = 3;
  parse.column = 7;
  TContext procedureUser;
  procedureUser.user = "ann";
  procedureUser.procedure = "Post";
  procedureUser.remote = "host1";
  // The last three cases expect the fallback text, which GetErrorString gives both for a code
  // without an entry and for an entry with an empty message.
  const ExactMessageCase cases[] = {
      {TARVEL_KEYVIOL, keyViolation,
       "Duplicate key found in the index 'ByName' of the table 'CUSTOMER'"},
      {TARVEL_SQLPARSE, parse, "SQL parsing error - Expected FROM at line 3, column 7"},
      {11303, procedureUser,
       "The procedure user 'ann' is not authorized to run the procedure 'Post' on the database "
       "server at 'host1'"},
      {TARVEL_REMOTECALLBACK, {}, "An unknown error occurred"},
      {1, {}, "An unknown error occurred"},
      {TARVEL_NONE, {}, "An unknown error occurred"},
  };
  TDataEngine engine;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const ETarvelEngineError e = RaiseAndCatch(engine, c.code, c.context);
    EXPECT_EQ(e.ErrorCode, c.code);
    EXPECT_EQ(e.EngineMessage, c.text);
    EXPECT_EQ(std::string(e.what()),
              "TARVEL Engine Error # " + std::to_string(c.code) + " " + c.text);
  }
}

TEST(EngineErrors, LongMessagesAreCutTo254Characters) {
  TDataEngine engine;
  TContext c;
  // The opening "The table '" takes 11 characters, so 243 of the 400 letters fit before the cut at
  // 254.
  c.table = std::string(400, 'T');
  const ETarvelEngineError e = RaiseAndCatch(engine, TARVEL_TABLEOPEN, c);
  EXPECT_EQ(e.EngineMessage.size(), 254u);
  EXPECT_EQ(e.EngineMessage.substr(0, 11), "The table '");

  char buffer[256];
  std::memset(buffer, 'x', sizeof(buffer));
  // The last-error context outlives the throw, so this later call formats the same long table name
  // again.
  engine.GetErrorString(TARVEL_TABLEOPEN, buffer);
  EXPECT_EQ(std::strlen(buffer), 254u);
  // The text fills bytes 0 to 253 and the terminator byte 254, so the last byte must still hold
  // the 'x' from memset.
  EXPECT_EQ(buffer[255], 'x') << "wrote past the 255-byte message buffer";
}

TEST(EngineErrors, PendingOSNumberIsTakenOverOnceAndCleared) {
  TDataEngine engine;
  // OSError only stores the pending numbers and returns the engine code; they become the last
  // error's numbers at the next RaiseError.
  EXPECT_EQ(engine.OSError(ENOENT), TARVEL_OSENOENT);
  engine.SetSocketErrorNumber(104);
  ETarvelEngineError first = RaiseAndCatch(engine, TARVEL_READERR);
  EXPECT_EQ(first.OSErrorCode, TARVEL_OSENOENT);
  EXPECT_EQ(first.NativeOSErrorCode, ENOENT);
  EXPECT_EQ(first.SocketErrorCode, 104);
  EXPECT_EQ(engine.LastOSErrorNumber(), TARVEL_OSENOENT);

  // Nothing was reported since the first raise, so stale numbers here would blame this error on an
  // earlier system failure.
  ETarvelEngineError second = RaiseAndCatch(engine, TARVEL_READERR);
  EXPECT_EQ(second.OSErrorCode, 0);
  EXPECT_EQ(second.NativeOSErrorCode, 0);
  EXPECT_EQ(second.SocketErrorCode, 0);
  EXPECT_EQ(engine.LastOSErrorNumber(), 0);
}

TEST(EngineErrors, UnknownOSErrorShowsTheSystemsOwnNumber) {
  TDataEngine engine;
  // The overload without an argument reads errno, so no call that might change it may come between
  // these two lines.
  errno = EIO;
  EXPECT_EQ(engine.OSError(), TARVEL_OSUNKNOWN);
  TContext c;
  c.table = "orders";
  const ETarvelEngineError e = RaiseAndCatch(engine, TARVEL_OSUNKNOWN, c);
  EXPECT_EQ(e.OSErrorCode, TARVEL_OSUNKNOWN);
  // The message shows the native errno, not the engine code 11047, which would only repeat the
  // error's own number.
  EXPECT_EQ(e.EngineMessage, "An unknown operating system error " + std::to_string(EIO) +
                                 " occurred with the table or backup file 'orders'");
}

TEST(EngineErrors, OSErrorTranslation) {
  // Several errnos share one engine code, such as ENOENT and ENOTDIR with 11010, so the errno
  // cannot be recovered from the code. An errno of 0 also gives 11047, not a success value.
  const struct {
    int native;
    std::int32_t code;
  } cases[] = {
      {ENOENT, 11010}, {ENOTDIR, 11010}, {EMFILE, 11012}, {ENFILE, 11012}, {EACCES, 11013},
      {EPERM, 11013},  {EROFS, 11013},   {EEXIST, 11013}, {EBUSY, 11013},  {EAGAIN, 11013},
      {EBADF, 11014},  {ENOMEM, 11016},  {ENODEV, 11023}, {EXDEV, 11025},  {EIO, 11047},
      {ENOSPC, 11047}, {0, 11047},    {ENAMETOOLONG, 11013},
  };
  TDataEngine engine;
  for (const auto& c : cases) EXPECT_EQ(engine.OSError(c.native), c.code) << c.native;
}

TEST(EngineErrors, ShortFormNamesOnlyTheTable) {
  TDataEngine engine;
  try {
    RaiseAndCatch(engine, TARVEL_KEYVIOL);  // its context must not leak into the next
    engine.RaiseError(TARVEL_TABLEFULL, "big");
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorTableName, "big");
    EXPECT_EQ(e.ErrorIndexName, "");
    EXPECT_EQ(e.ErrorLine, 0);
    EXPECT_EQ(e.OSErrorCode, 0);
    EXPECT_EQ(engine.LastErrorIndexName(), "");
    return;
  }
  // Reached only when no exception arrived, because the handler returns.
  FAIL() << "RaiseError returned";
}

TEST(EngineErrors, ConvertExceptionToCode) {
  TDataEngine engine;
  EXPECT_EQ(TDataEngine::ConvertExceptionToCode(RaiseAndCatch(engine, TARVEL_KEYORRECDELETED)),
            TARVEL_KEYORRECDELETED);
  // Any exception that is not an ETarvelEngineError maps to TARVEL_OSUNKNOWN; its text plays no
  // part.
  EXPECT_EQ(TDataEngine::ConvertExceptionToCode(std::runtime_error("x")), TARVEL_OSUNKNOWN);
}

TEST(EngineErrors, Translations) {
  // Zero is answered before the table lookup. Codes without an entry or a constant name give an
  // empty string, not an error.
  EXPECT_EQ(TDataEngine::TranslateErrorConstant(0), "TARVEL_NONE");
  EXPECT_EQ(TDataEngine::TranslateErrorConstant(9729), "TARVEL_KEYVIOL");
  EXPECT_EQ(TDataEngine::TranslateErrorConstant(15878), "TARVEL_CANNOTLOADLDDRV");
  EXPECT_EQ(TDataEngine::TranslateErrorConstant(1), "");
  EXPECT_EQ(TDataEngine::TranslateErrorConstant(11300), "");
  EXPECT_EQ(TDataEngine::TranslateRequestConstant(0), "REQUEST_CONNECTPARAMS");
  EXPECT_EQ(TDataEngine::TranslateRequestConstant(1251), "REQUEST_PROCEDURE");
  EXPECT_EQ(TDataEngine::TranslateRequestConstant(1360), "REQUEST_DELETERECORDBLOCK");
  EXPECT_EQ(TDataEngine::TranslateRequestConstant(840), "");
  EXPECT_EQ(TDataEngine::TranslateRequestConstant(65535), "");
}

TEST(EngineErrors, RaiseEngineErrorGoesThroughTheProcessEngine) {
  try {
    // This goes to the process-wide engine, so the error stays recorded there after the test,
    // unlike with the local engines above.
    RaiseEngineError(TARVEL_TABLEEXISTS);
  } catch (const ETarvelEngineError& e) {
    EXPECT_EQ(e.ErrorCode, TARVEL_TABLEEXISTS);
    EXPECT_EQ(GetDataEngine().LastErrorNumber(), TARVEL_TABLEEXISTS);
    return;
  }
  FAIL();
}

// Errors raised at once by many threads: each exception carries its own
// thread's context, never a mix with another thread's.
TEST(EngineErrors, ConcurrentErrorsKeepTheirOwnContext) {
  TDataEngine engine;
  std::vector<std::thread> threads;
  std::atomic<int> mixed{0};
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop changes it while threads run; engine
    // and mixed are captured by reference and must outlive the join.
    threads.emplace_back([&engine, &mixed, t] {
      const std::string table = "table" + std::to_string(t);
      const std::string index = "index" + std::to_string(t);
      for (int i = 0; i < 200; ++i) {
        try {
          engine.RaiseError(TARVEL_KEYVIOL, {}, {}, {}, table, {}, index, {}, {}, {}, t, i);
        } catch (const ETarvelEngineError& e) {
          if (e.ErrorTableName != table || e.ErrorIndexName != index || e.ErrorLine != t ||
              e.ErrorColumn != i ||
              e.EngineMessage != "Duplicate key found in the index '" + index +
                                     "' of the table '" + table + "'")
            ++mixed;
        }
      }
    });
  }
  // Joining first makes the count final before it is read.
  for (auto& th : threads) th.join();
  EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
}  // namespace tarvel
