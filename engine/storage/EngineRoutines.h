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

#include "engine/storage/AnsiLiterals.h"
#include "engine/storage/ConvertError.h"
#include "engine/storage/DateRoutines.h"
#include "engine/storage/DateTimeCore.h"
#include "engine/storage/DateTimeFormat.h"
#include "engine/storage/FormatSettings.h"
#include "engine/storage/LocaleStringList.h"
#include "engine/storage/NumberText.h"
#include "engine/storage/OSFileRoutines.h"
#include "engine/storage/OSRoutines.h"
#include "engine/storage/PathRoutines.h"
#include "engine/storage/TextRoutines.h"
#include "engine/storage/Wildcard.h"
