#pragma once
// The engine's classless routines, by theme. Include the themed header a
// unit needs; this one gathers them all.
//
//   TextRoutines.h      counted and zero-terminated texts, character sets,
//                       plan and SQL type texts, identifier characters,
//                       numbers and their texts, validity tests, buffers
//   PathRoutines.h      path texts and file names
//   OSRoutines.h        critical sections, events, machine facts, ticks,
//                       UTC clock, GUID texts
//   OSFileRoutines.h    file services over the operating system
//   Wildcard.h          LIKE and wildcard matching
//   DateRoutines.h      date and time routines and field conversions
//   AnsiLiterals.h      the ANSI text forms of values
//   ConvertError.h      the conversion error of text readers
//   LocaleStringList.h  locale-ordered string lists
//   DateTimeCore.h, DateTimeFormat.h, NumberText.h, FormatSettings.h:
//                       calendar arithmetic, user-format texts, number
//                       texts and the process-wide formats beneath them

#include "engine/base/AnsiLiterals.h"
#include "engine/base/ConvertError.h"
#include "engine/base/DateRoutines.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"
#include "engine/base/LocaleStringList.h"
#include "platform/os/NumberText.h"
#include "engine/base/OSFileRoutines.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/base/Wildcard.h"
