# What keeps a fresh build and the test run short on a small machine.
#
# - The compiler of the test build (the Makefile's TEST_CC/TEST_CXX, clang
#   by default): a sanitized unit at -O0 spends about 70% of GCC's
#   time in code generation, and clang 14 compiles the same units in about
#   half GCC's CPU time. Nothing here depends on it: both compilers build
#   every target.
# - Unity builds (TARVEL_UNITY, on in Debug builds other than the fuzz
#   build): the units of each layer (engine, platform and application), of
#   its test helpers and of its tests are compiled TARVEL_UNITY_BATCH at a
#   time, as one unit that includes them. A sanitized unit at -O0 spends most of its time on what its
#   headers bring in (the standard library, GoogleTest, Qt) and on the code
#   of the inline functions and templates it uses, and a batch does that
#   work once for its units: the compiles of a layer or of its tests take
#   about 60% less CPU time.
#   The units of a batch share one translation unit, so two of them must not
#   define the same file-local name (anonymous namespace, static): a unit
#   that does and is not renamed is listed in its layer's SEPARATE files and
#   compiled on its own; a unit on its own reads its headers once more
#   (tarvel_expr, tarvel_sql and tarvel_records_core, cold, sanitized: 82.2
#   CPU-seconds with 8 units on their own, 56.8 with their file-local names
#   given a prefix of the unit's own and the units in the batches). Release builds (the benchmarks) keep one unit per
#   source, so that what the optimiser inlines stays as it was.
#   The test programs have a batch size of their own
#   (TARVEL_UNITY_TEST_BATCH, 8 as well): under GCC, sanitized, a batch of 16
#   took more CPU time than its two batches of 8 (a unit's time grows faster
#   than its size), and it becomes the one long unit a small build waits for
#   at the end.
# - Precompiled headers (TARVEL_PCH, on): the standard headers the tests use
#   most and GoogleTest are precompiled once for the whole tree, by one host
#   target (tarvel_pch_tests), and the batches of every test program that
#   does not reach Qt reuse its header. Sanitized test batches at -O0 under
#   GCC, compiled in pairs at the same moment with and without it: 191.9 CPU s
#   without, 173.0 with (-10%; an engine batch 50.0 against 37.8), and the
#   header costs about 14 s once. Loading the header (over 100 MB) costs
#   5 to 8 s itself, so small units and the window layers lose: the test
#   helpers' batches stay without it, and so do the programs that reach Qt
#   (a header with Qt's widget headers on top made a window test batch
#   5% slower, 58.1 s against 55.2, and a window helper batch 12% slower).
#   One header per target, as tried before, did not pay: a target has two
#   to five batches. The host takes the flags and definitions its users
#   share; a user's own definitions come on top (none of them is read by the
#   precompiled headers, so GCC keeps using the header: -Winvalid-pch says
#   so when it cannot).
#   Clang loads a precompiled header lazily (what a unit uses), so under
#   clang the small units pay too: in a unity build the logic layers' test
#   helpers reuse the tests' header, and the logic layers' own batches reuse
#   one of the standard headers alone, compiled position-independent as
#   they are (tarvel_pch_layers); the window layers, their helpers and tests
#   reuse one with Qt's widget headers on top (tarvel_pch_windows,
#   tarvel_pch_window_tests). Sanitized, cold, clang 14, each batch compiled
#   without and with its header at the same moment on two cores: the 53
#   logic layer batches 497.7 -> 369.6 CPU-seconds, their 14 helper batches
#   114.1 -> 71.0, the 92 window batches 994.0 -> 678.2; the three new
#   headers cost about 35 once.
#   Clang's -fpch-codegen (the inline functions of a precompiled header and
#   the templates it instantiates compiled once, from the header, into an
#   object every user links; the units only call them) was tried on the
#   test programs' and helpers' headers and did not pay: a test batch still
#   compiled 85 to 92% of its functions (its test bodies, GoogleTest's and
#   the standard templates instantiated with the tree's own types, the
#   tree's headers), and the functions it no longer compiled are the small
#   ones. Sanitized, clang 14, batches compiled in pairs at the same moment
#   without and with it: 9 batches of the engine's tests and helpers
#   192.2 -> 185.7 CPU-seconds, six of them within 4% either way; the two
#   objects of the headers cost 29 once. It also needs every program that
#   links such a header's object to drop, with --gc-sections, the functions
#   that call what the libraries lack (GoogleTest's char8_t printers,
#   libstdc++'s std::filesystem::path::_List::type), which fails when a
#   shared layer exports them, so the layers' own headers could not use it.
#   Nor did explicit instantiation declarations in the tests' header for the
#   classes the batches instantiate most (std::string, whose own ones
#   libstdc++ leaves out in C++20, and std::vector of unsigned char, of
#   std::string and of int): 3 batches 87.0 -> 88.9 CPU-seconds.
# - A faster linker (TARVEL_LINKER): mold or lld when the machine has one;
#   the sanitized test binaries and layers carry a lot of debug information.
# - Lighter debug information in sanitized builds (TARVEL_SANITIZE_DEBUG_INFO,
#   -g1 by default): line tables and function names, which is what the
#   sanitizer's stack traces print; set it to -g to debug locals in gdb.
#   Clang's -g1 is its -gline-tables-only already; -gno-column-info on top
#   made no difference that showed (three pairs of an engine batch at the
#   same moment: 41.2 CPU-seconds with columns, 40.8 without).
# - The address checks stay inline by default (TARVEL_SANITIZE_OUTLINE,
#   off). On, each check is a call into the runtime: the compile is cheaper
#   and the run dearer. Pairs at the same moment on a quiet machine:
#   tarvel_components_tests' heaviest batch 33.5 -> 23.4 CPU-seconds, an
#   engine batch 7.9 -> 7.4; tarvel_sql_tests run whole 71.9 -> 72.9 and
#   93.4 -> 95.7, tarvel_cursor_tests 169.5 -> 173.5. A cold build of five
#   test programs and their layers side by side on a busy machine gave
#   1132.8 -> 1125.6 only; the whole build and run are still to be
#   weighed on a quiet machine before it is turned on.
#   The other knobs are at their cheapest by default under clang 14: the
#   globals' metadata is one array (no dead stripping, no ODR indicators),
#   and use-after-return's fake stacks are left to the runtime.
# - Test programs linked as position-dependent executables
#   (TARVEL_TEST_NO_PIE): every test runs in a process of its own, and most
#   of a sanitized process's start is the dynamic loader relocating the
#   instrumentation data of the program and the layers (the sanitizers'
#   data of every check and global is a pointer table in writable data: each
#   page relocated is a page copied); a fixed-address program needs none of
#   its own relocated. This holds for the window layers' tests too: Qt, built
#   to reduce its relocations, wants every function address taken in the
#   program to be its own (signal connections), and their units are compiled
#   position-independent (-fPIC, which Qt's targets ask for), so such an
#   address is read from the program's address table, filled by the loader
#   with Qt's own, in a fixed-address program as in any other. The programs
#   the system ships stay position-independent.
# - The logic layers' test programs linked with the layers' own objects
#   (TARVEL_TEST_STATIC_LAYERS): in a fixed-address program their data needs
#   no relocation either, so such a process copies no page at its start (a
#   sanitized engine test started in 0.9 CPU-seconds with the layers shared,
#   0.7 with their objects). Their tests load no library that links a layer
#   (only the window layers' tests load the suite's libraries, which must
#   share the program's layers), so nothing needs the layers shared there.
#   The objects are those of the shared layers, not built twice.
# - One test process per test suite (TARVEL_TEST_PER_SUITE): CTest runs
#   each suite of a test program as one test, the program filtered to it,
#   instead of one process per test; a sanitized process costs from 0.3 to
#   over 2 CPU-seconds to start and end, more than most tests take, and a
#   suite of remote cases starts one server host instead of one per case.
#   The tests of a suite do not rely on running alone in their process.
#   The kill and stress suites (TARVEL_TEST_ALONE, a regular expression on
#   suite names) keep a process per test: each of their tests is long, and
#   spread over processes they keep the run's cores busy side by side. So
#   does a suite whose tests look at the process's engine as a fresh start
#   leaves it (EngineTest). Off, every test is a CTest test of its own.
# - moc without headers from outside the tree (TARVEL_LEAN_MOC): AUTOMOC
#   hands moc the target's include folders, Qt's and the compiler's own
#   among them, and moc reads every header a scanned header includes, and
#   theirs, to know the macros. moc needs the project's own headers (a macro
#   such as TARVEL_PLATFORM_PROPERTIES adds properties) and nothing of Qt's
#   or of the standard library: it knows Q_OBJECT, Q_PROPERTY, signals and
#   the like itself. Without the compiler's folders the tree's 141 moc
#   outputs were the same byte for byte, and the 141 runs took 101
#   CPU-seconds instead of 266; without Qt's folders too, the 28 AUTOMOC
#   steps of the sanitized test tree (moc and its scans of the sources) took
#   27.3 CPU-seconds instead of 117.6 (each step run from scratch, old
#   script then new, on a busy machine; tarvel_records_ui 19 -> 4). 132
#   of the outputs stay the same byte for byte; the other 9 lose one line,
#   the #include <QtGui/qtextcursor.h> that Qt's QTextDocument header asks
#   of any moc code read after it (Q_MOC_INCLUDE), which none of the
#   tree's classes needs (they take no QTextCursor), and a unit that does
#   need a header should include it itself. A small script written into
#   the build folder (from cmake/LeanMoc.sh.in) drops those folders and
#   runs moc. Qt's headers not found, moc goes on without them.
#   Each window unit whose header declares a Q_OBJECT class ends with
#   #include "moc_<its name>.cpp": AUTOMOC then leaves that moc code out of
#   the target's mocs_compilation unit, and it is compiled in the unit's own
#   batch, whose Qt headers are already read (tarvel_reports_ui, cold,
#   sanitized: 87.4 CPU-seconds for its batches and mocs_compilation, 76.2
#   with the moc code in the batches). A header without such an include
#   still works: its moc code stays in mocs_compilation.

if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT TARVEL_FUZZ)
  set(_tarvel_unity_default ON)
else()
  set(_tarvel_unity_default OFF)
endif()
option(TARVEL_UNITY "Compile the units of each layer and of its tests in batches" ${_tarvel_unity_default})
set(TARVEL_UNITY_BATCH 8 CACHE STRING "Units per batch of a unity build")
set(TARVEL_UNITY_TEST_BATCH 8 CACHE STRING "Units per batch of the test programs in a unity build")
option(TARVEL_PCH "Precompile the common headers of the test targets once for all" ON)
set(TARVEL_LINKER "auto" CACHE STRING "Linker for -fuse-ld= (auto: mold, then lld, else the compiler's default)")
option(TARVEL_TEST_PER_SUITE "Run each test suite in one process of its own" ON)
# Suites whose tests keep a process each (a regular expression). The
# program walk's shards (ProgramWalk/Shard), its edit pass's
# (ProgramWalkEdit/EditShard) and its remote pass's (ProgramWalkRemote/RemoteShard)
# run side by side.
set(TARVEL_TEST_ALONE "Killed$|Stress$|Differential$|^Locales/DataCursor|^Statement(Limits|Memory)$|^ResultMemory$|^EngineTest$|^ProgramWalk(Edit|Remote)?/")
# Suites of kill tests (a regular expression): under the sanitizers their
# processes keep short allocation and free stacks
# (TARVEL_TEST_KILLED_ASAN_OPTIONS in Layer.cmake says why and how short).
set(TARVEL_TEST_KILLED "Killed$")
option(TARVEL_TEST_NO_PIE "Link the test programs as position-dependent executables" ON)
option(TARVEL_TEST_STATIC_LAYERS "Link the logic layers' test programs with the layers' objects" ON)
set(TARVEL_SANITIZE_DEBUG_INFO "-g1" CACHE STRING "Debug information flag of sanitized Debug builds")

option(TARVEL_LEAN_MOC "Run moc with the project's include folders only" ON)

if(TARVEL_SANITIZE AND TARVEL_SANITIZE_DEBUG_INFO)
  add_compile_options($<$<CONFIG:Debug>:${TARVEL_SANITIZE_DEBUG_INFO}>)
endif()
option(TARVEL_SANITIZE_OUTLINE "Address checks of sanitized builds as calls into the runtime" OFF)
if(TARVEL_SANITIZE AND TARVEL_SANITIZE_OUTLINE)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fsanitize-address-outline-instrumentation)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(--param=asan-instrumentation-with-call-threshold=0)
  endif()
endif()

# tarvel_lean_moc(<target>): the target's AUTOMOC runs moc through the
# script that leaves out the include folders from outside the tree
# (TARVEL_LEAN_MOC).
function(tarvel_lean_moc target)
  if(NOT TARVEL_LEAN_MOC OR NOT TARGET Qt6::moc)
    return()
  endif()
  set(script ${CMAKE_BINARY_DIR}/tarvel-moc.sh)
  get_property(written GLOBAL PROPERTY TARVEL_LEAN_MOC_WRITTEN)
  if(NOT written)
    set_property(GLOBAL PROPERTY TARVEL_LEAN_MOC_WRITTEN ON)
    get_target_property(TARVEL_MOC_REAL Qt6::moc LOCATION)
    set(TARVEL_MOC_SOURCE ${PROJECT_SOURCE_DIR})
    set(TARVEL_MOC_BINARY ${PROJECT_BINARY_DIR})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/LeanMoc.sh.in ${script} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
  endif()
  set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${script})
endfunction()

include(CheckLinkerFlag)
if(TARVEL_LINKER STREQUAL "auto")
  set(_tarvel_linkers mold lld)
elseif(TARVEL_LINKER)
  set(_tarvel_linkers ${TARVEL_LINKER})
else()
  set(_tarvel_linkers "")
endif()
foreach(_linker IN LISTS _tarvel_linkers)
  if(_linker STREQUAL "default")
    break()
  endif()
  check_linker_flag(CXX "-fuse-ld=${_linker}" TARVEL_HAS_LD_${_linker})
  if(TARVEL_HAS_LD_${_linker})
    add_link_options(-fuse-ld=${_linker})
    message(STATUS "Linking with ${_linker}")
    break()
  endif()
endforeach()

if(TARVEL_TEST_NO_PIE)
  check_linker_flag(CXX "-no-pie" TARVEL_HAS_NO_PIE)
endif()

# tarvel_test_program(<target> [QT]): the link of a test program; QT for
# one that links a window layer.
function(tarvel_test_program target)
  cmake_parse_arguments(P "QT" "" "" ${ARGN})
  # the stamp its shared test templates are named after, current
  if(TARGET tarvel_test_template_stamp)
    add_dependencies(${target} tarvel_test_template_stamp)
  endif()
  if(TARVEL_TEST_NO_PIE AND TARVEL_HAS_NO_PIE)
    target_link_options(${target} PRIVATE -no-pie)
    if(TARVEL_TEST_STATIC_LAYERS AND NOT P_QT)
      set_property(GLOBAL APPEND PROPERTY TARVEL_STATIC_TEST_PROGRAMS ${target})
    endif()
  endif()
endfunction()

# The shared layers a target links, directly or through the libraries it
# links, lowest first (each after the layers it links).
function(_tarvel_shared_layers target out)
  set(order "")
  set(seen "")
  # Depth first, a layer is listed once all it links is.
  macro(_tarvel_visit lib)
    if(NOT "${lib}" IN_LIST seen AND TARGET ${lib})
      list(APPEND seen ${lib})
      get_target_property(imported ${lib} IMPORTED)
      if(NOT imported)
        get_target_property(libs ${lib} LINK_LIBRARIES)
        get_target_property(ilibs ${lib} INTERFACE_LINK_LIBRARIES)
        foreach(l IN LISTS libs ilibs)
          if(l AND NOT l MATCHES "-NOTFOUND$" AND NOT l MATCHES "^\\$<" AND TARGET ${l})
            _tarvel_visit(${l})
          endif()
        endforeach()
        get_target_property(type ${lib} TYPE)
        if(type STREQUAL "SHARED_LIBRARY")
          list(APPEND order ${lib})
        endif()
      endif()
    endif()
  endmacro()
  _tarvel_visit(${target})
  set(${out} ${order} PARENT_SCOPE)
endfunction()

# Once every layer is known: each test program of TARVEL_STATIC_TEST_PROGRAMS
# takes the objects of the shared layers it links. Its own units come first
# in the program and the layers after, lowest first; --as-needed leaves the
# shared layers, whose every name the objects now define, out of the
# program's list of libraries, so that no layer is loaded twice.
function(tarvel_link_test_programs_static)
  get_property(programs GLOBAL PROPERTY TARVEL_STATIC_TEST_PROGRAMS)
  foreach(program IN LISTS programs)
    _tarvel_shared_layers(${program} layers)
    foreach(layer IN LISTS layers)
      target_sources(${program} PRIVATE $<TARGET_OBJECTS:${layer}>)
    endforeach()
    target_link_options(${program} PRIVATE LINKER:--as-needed)
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tarvel_link_test_programs_static)

# tarvel_unity(<target> [BATCH <n>]): the units of <target> compiled in
# batches of <n> (TARVEL_UNITY_BATCH by default).
function(tarvel_unity target)
  cmake_parse_arguments(U "" "BATCH" "" ${ARGN})
  if(NOT U_BATCH)
    set(U_BATCH ${TARVEL_UNITY_BATCH})
  endif()
  if(TARVEL_UNITY)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${U_BATCH})
  endif()
endfunction()

# ccache caches units built on a precompiled header only with these
# sloppinesses (the header comes in through -include and its .gch).
if(TARVEL_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# The headers precompiled for the test programs.
set(TARVEL_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional>
  <set> <sstream> <stdexcept> <string> <string_view> <thread> <utility>
  <vector>)
set(TARVEL_PCH_TEST <gtest/gtest.h>)
# Under clang, the Qt headers the window units include most, precompiled
# with the standard ones for the window layers, their helpers and tests.
set(TARVEL_PCH_QT
  <QAction> <QApplication> <QCheckBox> <QColor> <QComboBox> <QCoreApplication>
  <QDate> <QDateTime> <QDialog> <QEvent> <QFile> <QFrame> <QGroupBox>
  <QHBoxLayout> <QIcon> <QImage> <QKeyEvent> <QLabel> <QLineEdit>
  <QListWidget> <QMainWindow> <QMenu> <QMouseEvent> <QObject> <QPainter>
  <QPixmap> <QPlainTextEdit> <QPointer> <QProgressBar> <QPushButton>
  <QRadioButton> <QRegularExpression> <QScrollArea> <QScrollBar> <QSpinBox>
  <QString> <QStringList> <QStyle> <QStyledItemDelegate> <QTabBar>
  <QTabWidget> <QTimer> <QToolBar> <QToolButton> <QVBoxLayout> <QVariant>
  <QWidget>)

# tarvel_precompile_tests(<target>): the batches of test program <target>
# reuse the shared precompiled header unless it links Qt, directly or
# through the libraries it links (decided once every target exists).
function(tarvel_precompile_tests target)
  if(TARVEL_PCH)
    set_property(GLOBAL APPEND PROPERTY TARVEL_PCH_TARGETS ${target})
  endif()
endfunction()

# Under clang, in a unity build, the logic layers' test helpers reuse it too,
# and the logic layers' own batches reuse a header of the standard part
# alone, compiled position-independent like them (tarvel_pch_layers).
function(tarvel_precompile_test_targets)
  get_property(targets GLOBAL PROPERTY TARVEL_PCH_TARGETS)
  set(layers "")
  if(TARVEL_PCH AND TARVEL_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    get_property(layers GLOBAL PROPERTY TARVEL_LOGIC_LAYERS)
    foreach(layer IN LISTS layers)
      if(TARGET ${layer}_testutil)
        list(APPEND targets ${layer}_testutil)
      endif()
    endforeach()
  endif()
  foreach(layer IN LISTS layers)
    get_target_property(type ${layer} TYPE)
    if(NOT type STREQUAL "SHARED_LIBRARY")
      continue()
    endif()
    tarvel_linked_libraries(${layer} libs)
    list(FILTER libs INCLUDE REGEX "^Qt6?::")
    if(libs)
      continue()
    endif()
    if(NOT TARGET tarvel_pch_layers)
      add_library(tarvel_pch_layers OBJECT ${PROJECT_SOURCE_DIR}/cmake/PchHost.cpp)
      set_target_properties(tarvel_pch_layers PROPERTIES POSITION_INDEPENDENT_CODE ON)
      target_precompile_headers(tarvel_pch_layers PRIVATE ${TARVEL_PCH_STD})
    endif()
    target_precompile_headers(${layer} REUSE_FROM tarvel_pch_layers)
  endforeach()
  # Every window layer links platform/ui's Qt libraries (Widgets,
  # PrintSupport, Charts): the hosts take their definitions and include
  # folders, the one of the helpers and tests GoogleTest's as well. A test's
  # own Qt definitions (QtTest's) come on top. Qt's keyword macros (slots,
  # signals, emit, foreach, forever) are then defined in every unit of those
  # targets, also in those that include no Qt header: no other name may be
  # one of them there.
  if(TARVEL_PCH AND TARVEL_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    get_property(windows GLOBAL PROPERTY TARVEL_WINDOW_LAYERS)
    foreach(layer IN LISTS windows)
      foreach(target IN ITEMS ${layer} ${layer}_testutil ${layer}_tests)
        if(NOT TARGET ${target})
          continue()
        endif()
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY")
          continue()
        endif()
        if(target STREQUAL layer)
          set(host tarvel_pch_windows)
          set(headers ${TARVEL_PCH_STD} ${TARVEL_PCH_QT})
          set(libs "")
        else()
          set(host tarvel_pch_window_tests)
          set(headers ${TARVEL_PCH_STD} ${TARVEL_PCH_TEST} ${TARVEL_PCH_QT})
          set(libs GTest::gtest)
        endif()
        if(NOT TARGET ${host})
          add_library(${host} OBJECT ${PROJECT_SOURCE_DIR}/cmake/PchHost.cpp)
          set_target_properties(${host} PROPERTIES POSITION_INDEPENDENT_CODE ON)
          target_link_libraries(${host} PRIVATE Qt6::Widgets Qt6::PrintSupport Qt6::Charts ${libs})
          target_precompile_headers(${host} PRIVATE ${headers})
        endif()
        target_precompile_headers(${target} REUSE_FROM ${host})
      endforeach()
    endforeach()
  endif()
  foreach(target IN LISTS targets)
    tarvel_linked_libraries(${target} libs)
    list(FILTER libs INCLUDE REGEX "^Qt6?::")
    if(libs)
      continue()
    endif()
    if(NOT TARGET tarvel_pch_tests)
      add_library(tarvel_pch_tests OBJECT ${PROJECT_SOURCE_DIR}/cmake/PchHost.cpp)
      target_link_libraries(tarvel_pch_tests PRIVATE GTest::gtest)
      target_precompile_headers(tarvel_pch_tests PRIVATE ${TARVEL_PCH_STD} ${TARVEL_PCH_TEST})
    endif()
    target_precompile_headers(${target} REUSE_FROM tarvel_pch_tests)
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tarvel_precompile_test_targets)
