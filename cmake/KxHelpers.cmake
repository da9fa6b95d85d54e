# With Ninja, CMake 3.25 does not rerun moc for a header added after the
# first build, so a new Q_OBJECT class fails to link. When the globbed file
# list of a target changes, drop its autogen stamp so that moc runs again.
function(kx_refresh_autogen target)
  string(SHA1 listhash "${ARGN}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.sha1)
  if(EXISTS ${stamp})
    file(READ ${stamp} oldhash)
  endif()
  if(NOT "${oldhash}" STREQUAL "${listhash}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    file(WRITE ${stamp} "${listhash}")
  endif()
endfunction()

# Most of a compile is parsing the Qt and standard headers that nearly every
# file includes. With KX_PCH=ON two targets build them once as precompiled
# headers: one with the libraries' flags, one with the tests' (tests are
# compiled at another optimisation level, which a precompiled header must
# match), and every area and test program reuses them. Off by default: each
# compile then maps a 110 MB header, and where page faults are dear (virtual
# machines) that costs what the parsing saves; see README.md, "Building".
option(KX_PCH "Use shared precompiled headers for Qt and the standard library" OFF)
set(KX_PCH_HEADERS
    <algorithm> <cmath> <functional> <memory> <utility> <vector>
    <QByteArray> <QCoreApplication> <QDebug> <QDir> <QFile> <QFileInfo> <QHash> <QImage> <QList> <QMap>
    <QObject> <QPainter> <QPainterPath> <QSet> <QString> <QStringList> <QTransform> <QVariant> <QVector>
    <QWidget>)
function(kx_pch_target target)
  add_library(${target} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/empty.cpp)
  target_link_libraries(${target} PRIVATE Qt5::Core Qt5::Gui Qt5::Widgets)
  target_precompile_headers(${target} PRIVATE ${KX_PCH_HEADERS} ${ARGN})
endfunction()
if(KX_PCH)
  kx_pch_target(kx_pch_lib)
endif()

# kx_unity(<target>)
#   Compiles the target's own .cpp files in batches of KX_UNITY_BATCH (0: all
#   in one) when KX_UNITY is on, as CMake's unity build would, except that a
#   batch includes its files by their path below the project folder where
#   CMake writes absolute paths. A batch then reads the same in every clone,
#   and a compiler cache told where the clone is (scripts/test sets
#   CCACHE_BASEDIR) finds the batches another clone compiled. The batches are
#   written at the end of the calling folder, so that the folder's
#   SKIP_UNITY_BUILD_INCLUSION properties (files compiled on their own) are
#   known; a batch file is rewritten only when its list changes.
function(kx_unity target)
  if(KX_UNITY)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL kx_write_unity_batches [[${target}]])")
  endif()
endfunction()

function(kx_write_unity_batches target)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(srcdir ${target} SOURCE_DIR)
  get_target_property(bindir ${target} BINARY_DIR)
  set(members)
  foreach(src IN LISTS srcs)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${src}")
      set(src ${srcdir}/${src})
    endif()
    get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(generated ${src} GENERATED)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(skip OR generated OR rel MATCHES "^\\.\\.")
      continue()
    endif()
    list(APPEND members ${src})
  endforeach()
  list(LENGTH members count)
  set(size ${KX_UNITY_BATCH})
  if(size LESS_EQUAL 0)
    set(size ${count})
  endif()
  set(batches)
  set(text "")
  set(filled 0)
  set(index 0)
  foreach(src IN LISTS members)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR filled "${filled} + 1")
    if(filled EQUAL size)
      set(batch ${bindir}/kx_unity/${target}_${index}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
      list(APPEND batches ${batch})
      set(text "")
      set(filled 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  if(filled GREATER 0)
    set(batch ${bindir}/kx_unity/${target}_${index}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
    list(APPEND batches ${batch})
  endif()
  if(members)
    set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batches})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  endif()
endfunction()

# kx_area(<name> [LIBS <targets...>])
#   One static library kx_<name> from every source below the calling folder.
#   Sources are globbed so that parallel work on one area never fights over
#   a hand-kept file list.
function(kx_area name)
  cmake_parse_arguments(KXA "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  add_library(kx_${name} STATIC ${srcs})
  kx_refresh_autogen(kx_${name} ${srcs})
  target_include_directories(kx_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(KXA_LIBS)
    target_link_libraries(kx_${name} PUBLIC ${KXA_LIBS})
  endif()
  if(KX_PCH)
    target_precompile_headers(kx_${name} REUSE_FROM kx_pch_lib)
  endif()
  kx_unity(kx_${name})
endfunction()

# The tests' precompiled header; made once, on the first kx_test call.
function(kx_test_pch target)
  if(NOT KX_PCH)
    return()
  endif()
  if(NOT TARGET kx_pch_test)
    kx_pch_target(kx_pch_test <gtest/gtest.h> <gmock/gmock.h>)
    target_link_libraries(kx_pch_test PRIVATE GTest::gtest GTest::gmock)
    if(KX_SANITIZE)
      target_compile_options(kx_pch_test PRIVATE -O0)
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM kx_pch_test)
endfunction()

# Each test suite is a process of its own. A position-independent test
# program makes the loader apply about 350,000 relocations at every start;
# linked at a fixed address it starts in about a quarter less processor time.
# The code is still compiled position-independent, as Qt requires.
function(kx_test_link target)
  target_link_options(${target} PRIVATE -no-pie)
endfunction()

option(KX_TEST_UBSAN "Compile the tests' own code with UndefinedBehaviorSanitizer too (sanitizer tree)" OFF)

# kx_test_compile(<target> [UNITY])
#   How every test program is compiled and linked; kx_test calls it, and a
#   test program with a hand-made target (test_app) calls it too. UNITY
#   compiles its sources in batches, as the area libraries are (the folder's
#   file-local helpers then need names of their own).
function(kx_test_compile target)
  cmake_parse_arguments(KXC "UNITY" "" "" ${ARGN})
  if(KX_SANITIZE)
    # The tests' own code is mostly assertions; with the sanitizers it takes
    # about 40% less processor time to compile unoptimised, and the code under
    # test (the area libraries) keeps the tree's optimisation level.
    target_compile_options(${target} PRIVATE -O0)
    # The undefined-behaviour checks double the compile time of a test
    # batch. The code under test keeps them (the libraries are compiled with
    # both sanitizers, and the program links both runtimes); the tests' own
    # code keeps AddressSanitizer. KX_TEST_UBSAN=ON checks the tests' code
    # for undefined behaviour too.
    if(NOT KX_TEST_UBSAN)
      target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
    endif()
  endif()
  kx_test_pch(${target})
  kx_test_link(${target})
  if(KXC_UNITY)
    kx_unity(${target})
    # A fixture in a file's anonymous namespace is a base of its tests; in a
    # batch GCC takes the included file for a header and warns about that.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# kx_test_timeout(<var> <seconds>)
#   Sets <var> to ctest's last-guard TIMEOUT for a test whose own waits are
#   bounded for a quiet machine: <seconds> times the project-wide time scale
#   KX_TEST_TIME_SCALE (environment at configure time, default 1; the test
#   programs and the checks' scripts read the same variable when they run).
#   The scale is read to two decimals; one that is not a positive number
#   counts as 1, with a warning.
function(kx_test_timeout var seconds)
  set(scale "$ENV{KX_TEST_TIME_SCALE}")
  if(scale STREQUAL "")
    set(scale 1)
  endif()
  if(NOT scale MATCHES "^[0-9]*\\.?[0-9]*$" OR NOT scale MATCHES "[1-9]")
    message(WARNING "KX_TEST_TIME_SCALE=\"${scale}\" is not a positive number; the time scale stays 1")
    set(scale 1)
  endif()
  # Fixed point with two decimals: math() knows only integers.
  string(REGEX REPLACE "\\..*$" "" whole "${scale}")
  if(scale MATCHES "\\.")
    string(REGEX REPLACE "^[0-9]*\\." "" fraction "${scale}")
  else()
    set(fraction "")
  endif()
  string(SUBSTRING "${fraction}00" 0 2 fraction)
  string(REGEX REPLACE "^0+" "" whole "${whole}")
  string(REGEX REPLACE "^0" "" fraction "${fraction}")
  if(whole STREQUAL "")
    set(whole 0)
  endif()
  if(fraction STREQUAL "")
    set(fraction 0)
  endif()
  math(EXPR scaled "(${seconds} * (${whole} * 100 + ${fraction}) + 99) / 100")
  if(scaled LESS seconds)
    set(scaled ${seconds})
  endif()
  set(${var} ${scaled} PARENT_SCOPE)
endfunction()

# kx_x_checks_take_slots()
#   At the end of a test folder: its checks of the real program (named
#   <area>.X<Name>) each take one "xchecks" slot of ctest's resources. Each
#   runs a sanitizer build of the whole window, a virtual X server and
#   screen grabs; more of them at once than there are processors starve
#   each other's programs, and a program that answers an event seconds late
#   turns a check's ordered X events into a race. scripts/test gives ctest
#   a slot a processor (KX_X_SLOTS); a plain ctest without that resource
#   file runs them as before.
function(kx_x_checks_take_slots)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t IN LISTS tests)
    if(t MATCHES "^[a-z]+\\.X[A-Z][A-Za-z0-9]*$")
      set_property(TEST ${t} PROPERTY RESOURCE_GROUPS "xchecks:1")
    endif()
  endforeach()
endfunction()

# The environment every test program runs in: offscreen, and the sanitizers'
# reports as the suppressions and the first fault leave them.
set(KX_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
# The suites' runner needs only Python's standard library; Debian's own
# interpreter starts at once, where a version manager's shim on PATH costs
# a tenth of a second at each of the hundreds of suites.
find_program(KX_TEST_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT KX_TEST_PYTHON)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(KX_TEST_PYTHON ${Python3_EXECUTABLE})
endif()

# kx_discover_suites(<target> PREFIX <prefix> [CASE_TIMEOUT <s>])
#   Registers the GoogleTest program <target> with ctest when ctest runs (so
#   building never runs a test program): each suite runs in one process as
#   the test "<prefix><Suite>", and each case is still a test of its own,
#   "<prefix><Suite>.<Case>", that passes or fails as the case did in that
#   process and shows its output (cmake/KxSuiteTests.cmake). A case that
#   crashes or hangs fails by name and the rest of its suite runs again;
#   each case has its own settings and XDG folders (tests/support/testmain.cpp).
#   The program's CROSSCOMPILING_EMULATOR, if any, lists and runs it.
#   CASE_TIMEOUT (default 300, times KX_TEST_TIME_SCALE) bounds each case.
function(kx_discover_suites target)
  cmake_parse_arguments(KXD "" "PREFIX;CASE_TIMEOUT" "" ${ARGN})
  if(NOT KXD_CASE_TIMEOUT)
    set(KXD_CASE_TIMEOUT 300)
  endif()
  kx_test_timeout(case_timeout ${KXD_CASE_TIMEOUT})
  # Listing the tests starts the program under the sanitizers; on a busy
  # machine that can take longer than the 5 s CMake allows by default.
  kx_test_timeout(discovery_timeout 120)
  get_property(executor TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(tests_file "${base}_tests.cmake")
  set(writer "${PROJECT_SOURCE_DIR}/cmake/KxSuiteTests.cmake")
  string(CONCAT content
    "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
    "  if(NOT EXISTS \"${tests_file}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"${writer}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include(\"${writer}\")\n"
    "    kx_suite_tests_write(\n"
    "      EXECUTABLE [==[$<TARGET_FILE:${target}>]==]\n"
    "      EXECUTOR [==[${executor}]==]\n"
    "      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      PREFIX [==[${KXD_PREFIX}]==]\n"
    "      CTEST_FILE [==[${tests_file}]==]\n"
    "      RESULTS [==[${base}_results]==]\n"
    "      PYTHON [==[${KX_TEST_PYTHON}]==]\n"
    "      RUNNER [==[${PROJECT_SOURCE_DIR}/tests/support/suiterun.py]==]\n"
    "      REPORTER [==[${PROJECT_SOURCE_DIR}/tests/support/caseresult.sh]==]\n"
    "      CASE_TIMEOUT ${case_timeout}\n"
    "      DISCOVERY_TIMEOUT ${discovery_timeout}\n"
    "      ENVIRONMENT [==[${KX_TEST_ENVIRONMENT}]==])\n"
    "  endif()\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# kx_test(<name> [UNITY] [LIBS <targets...>])
#   One GoogleTest binary test_<name> from every source below the calling
#   folder, compiled as kx_test_compile says (UNITY: in batches), registered
#   by kx_discover_suites: test names are prefixed with "<name>." so
#   `ctest -R '^<name>\.'` picks an area. Tests run offscreen, each case with
#   its own settings folder set by the test program itself, and under the
#   sanitizer options of the tree.
function(kx_test name)
  cmake_parse_arguments(KXT "UNITY" "" "LIBS" ${ARGN})
  if(KXT_UNITY)
    set(KXT_UNITY_FLAG UNITY)
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_executable(test_${name} ${srcs})
  kx_refresh_autogen(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${KXT_LIBS} GTest::gtest GTest::gmock kx_testsupport)
  target_compile_definitions(test_${name} PRIVATE
      KX_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
      KX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  kx_test_compile(test_${name} ${KXT_UNITY_FLAG})
  kx_discover_suites(test_${name} PREFIX "${name}.")
endfunction()

# kx_icon_resource(<target> <name> TABLE <file> OWN <folder>)
#   Compiles the pictures an icon table names into <target> as the resource
#   <name> (register it with Q_INIT_RESOURCE(<name>)). Each line of the table
#   is the file name the program asks for (under ":/res/icons/" unless it
#   starts with "graphics/") and where the picture comes from: "breeze:<path>"
#   in Debian's breeze icon theme, or "own:<file>" in the <folder> of pictures
#   drawn for this program. A file name that starts with ":/res/" is a full
#   resource path. "recolour" after the source compiles in a copy whose ink
#   colour #232629 (breeze's text colour) is turned into the selection blue
#   #3daee9: the checked-state picture of a checkable tool. Lines starting
#   with "#" are comments.
set(KX_BREEZE_DIR /usr/share/icons/breeze CACHE PATH "Folder of the breeze icon theme")
function(kx_icon_resource target name)
  cmake_parse_arguments(KXI "" "TABLE;OWN" "" ${ARGN})
  if(NOT KXI_TABLE OR NOT KXI_OWN)
    message(FATAL_ERROR "kx_icon_resource(${target} ${name}): TABLE and OWN are required")
  endif()
  get_filename_component(table_name ${KXI_TABLE} NAME)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KXI_TABLE})
  file(STRINGS ${KXI_TABLE} lines)
  set(qrc "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/res\">\n")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#" OR line MATCHES "^[ \t]*$")
      continue()
    endif()
    string(REGEX MATCH "^([^ \t]+)[ \t]+(breeze|own):([^ \t]+)([ \t]+recolour)?[ \t]*$" ok "${line}")
    if(NOT ok)
      message(FATAL_ERROR "${KXI_TABLE}: cannot read line: ${line}")
    endif()
    set(picture ${CMAKE_MATCH_1})
    set(recolour "${CMAKE_MATCH_4}")
    if(CMAKE_MATCH_2 STREQUAL "breeze")
      set(file ${KX_BREEZE_DIR}/${CMAKE_MATCH_3})
    else()
      set(file ${KXI_OWN}/${CMAKE_MATCH_3})
    endif()
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "${table_name}: picture ${picture}: ${file} is missing (package breeze-icon-theme, see scripts/setup)")
    endif()
    if(picture MATCHES "^graphics/")
      set(alias ${picture})
    elseif(picture MATCHES "^:/res/")
      string(SUBSTRING "${picture}" 6 -1 alias)
    else()
      set(alias icons/${picture})
    endif()
    if(recolour)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
      file(READ ${file} svg)
      string(FIND "${svg}" "#232629" ink)
      if(ink EQUAL -1)
        message(FATAL_ERROR "${table_name}: picture ${picture}: ${file} has no ink colour #232629 to recolour")
      endif()
      string(REPLACE "#232629" "#3daee9" svg "${svg}")
      string(MAKE_C_IDENTIFIER "${alias}" stem)
      set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_recoloured/${stem}.svg)
      file(CONFIGURE OUTPUT ${file} CONTENT "${svg}" @ONLY)
    endif()
    string(APPEND qrc "    <file alias=\"${alias}\">${file}</file>\n")
  endforeach()
  string(APPEND qrc "  </qresource>\n</RCC>\n")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc CONTENT "${qrc}")
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc)
endfunction()

# kx_translations(<target> OUTDIR <folder> TS <file.ts> ...)
#   Compiles each Qt translation source with lrelease (package
#   qttools5-dev-tools) into <folder>/<name>.qm, built with <target>. The
#   program looks for its translations in "languages" beside its executable.
find_program(KX_LRELEASE NAMES lrelease PATHS /usr/lib/qt5/bin NO_DEFAULT_PATH)
find_program(KX_LRELEASE NAMES lrelease-qt5 lrelease)
function(kx_translations target)
  cmake_parse_arguments(KXT "" "OUTDIR" "TS" ${ARGN})
  if(NOT KX_LRELEASE)
    message(FATAL_ERROR "kx_translations(${target}): lrelease is missing (package qttools5-dev-tools, see scripts/setup)")
  endif()
  set(outputs)
  foreach(ts IN LISTS KXT_TS)
    get_filename_component(stem ${ts} NAME_WE)
    set(qm ${KXT_OUTDIR}/${stem}.qm)
    add_custom_command(OUTPUT ${qm}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KXT_OUTDIR}
      COMMAND ${KX_LRELEASE} -silent ${ts} -qm ${qm}
      DEPENDS ${ts}
      COMMENT "Compiling translation ${stem}"
      VERBATIM)
    list(APPEND outputs ${qm})
  endforeach()
  add_custom_target(${target}_translations DEPENDS ${outputs})
  add_dependencies(${target} ${target}_translations)
endfunction()
