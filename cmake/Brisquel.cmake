# Build helpers shared by every component.

# Stops the configure step: <what> is missing and the Debian package(s) <package> provide it.
# A component is left out only by naming the others in BRISQUEL_COMPONENTS.
function(brisquel_missing what package)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(rel STREQUAL "")
    set(rel "the build")
  endif()
  message(FATAL_ERROR "${what} not found, needed by ${rel}. Install the Debian package "
                      "${package} (scripts/setup installs every package the suite needs), or "
                      "configure only the components you want with -DBRISQUEL_COMPONENTS=...")
endfunction()

# brisquel_pkg(<prefix> "<Debian packages>" <pkg-config modules>...): the modules as the
# imported target PkgConfig::<prefix>, or a stop naming the packages.
macro(brisquel_pkg prefix debian)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${ARGN})
  if(NOT ${prefix}_FOUND)
    brisquel_missing("pkg-config module(s) ${ARGN}" "${debian}")
  endif()
endmacro()

# brisquel_find(<package> "<Debian packages>" [<target>]): find_package(<package>), or a stop
# naming the Debian packages.
macro(brisquel_find package debian)
  find_package(${package} QUIET)
  if(NOT ${package}_FOUND)
    brisquel_missing("${package}" "${debian}")
  endif()
endmacro()

# The fuzz tree needs clang and its libFuzzer runtime.
function(brisquel_require_fuzzer)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    brisquel_missing("clang (the fuzz tree is built with -DCMAKE_CXX_COMPILER=clang++)" clang)
  endif()
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
  check_cxx_source_compiles([[
    #include <cstddef>
    #include <cstdint>
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }
  ]] BRISQUEL_HAVE_LIBFUZZER)
  if(NOT BRISQUEL_HAVE_LIBFUZZER)
    brisquel_missing("The libFuzzer runtime" libclang-rt-14-dev)
  endif()
endfunction()

function(brisquel_setup_sanitizers)
  if(SANITIZE)
    string(REPLACE "," ";" list "${SANITIZE}")
    foreach(s IN LISTS list)
      add_compile_options(-fsanitize=${s} -fno-omit-frame-pointer)
      add_link_options(-fsanitize=${s})
    endforeach()
  endif()
  if(FUZZ)
    # Fuzz runs are short and their findings need file and line, not variables: light
    # optimisation and line tables only, about half the build of -O2 -g.
    add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -O1 -gline-tables-only)
    add_link_options(-fsanitize=address)
  endif()
endfunction()

# The distribution's usual hardening for every program and library: stack protector, full
# RELRO (relocations made at load, then read-only), position-independent executables, and
# checked string and stdio calls where the compiler optimises (_FORTIFY_SOURCE does nothing
# without optimisation, and the sanitizers' interceptors do its checking in their builds).
# BRISQUEL_FORTIFIED tells the tests whether the checked calls are in.
function(brisquel_setup_hardening)
  include(CheckPIESupported)
  check_pie_supported(OUTPUT_VARIABLE why LANGUAGES C CXX)
  if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
    message(WARNING "Programs are not linked position-independent: ${why}")
  endif()
  add_compile_options(-fstack-protector-strong)
  add_link_options(-Wl,-z,relro,-z,now)
  set(fortified OFF)
  if(NOT SANITIZE AND NOT FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
    set(fortified ON)
  endif()
  set(BRISQUEL_FORTIFIED ${fortified} PARENT_SCOPE)
endfunction()

# Adds every folder below the layout's roots that holds a CMakeLists.txt and whose
# parents (below the root) hold none: a component adds its own subfolders.
function(brisquel_add_components)
  set(roots common platform devicectl driver jobmanager designer sim tools data tests bench)
  set(found "")
  foreach(root IN LISTS roots)
    file(GLOB_RECURSE lists RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${root}/CMakeLists.txt
         ${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt)
    list(APPEND found ${lists})
  endforeach()
  list(SORT found)
  set(added "")
  foreach(file IN LISTS found)
    get_filename_component(dir ${file} DIRECTORY)
    set(covered OFF)
    foreach(a IN LISTS added)
      string(FIND "${dir}/" "${a}/" pos)
      if(pos EQUAL 0)
        set(covered ON)
      endif()
    endforeach()
    if(covered)
      continue()
    endif()
    list(APPEND added ${dir})
    _brisquel_wanted(${dir} wanted)
    if(NOT wanted)
      continue()
    endif()
    if(FUZZ AND dir MATCHES "^(tests/|bench)" AND NOT dir MATCHES "^tests/fuzz")
      continue()
    elseif(FUZZ AND NOT dir MATCHES "^tests/fuzz")
      # The fuzz tree builds only what its targets link.
      add_subdirectory(${dir} EXCLUDE_FROM_ALL)
    elseif(FUZZ)
      add_subdirectory(${dir})
    elseif(dir MATCHES "^tests/fuzz")
      continue()
    elseif(dir MATCHES "^tests/" AND NOT BUILD_TESTING)
      continue()
    else()
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

function(_brisquel_wanted dir out)
  if(NOT BRISQUEL_COMPONENTS OR dir STREQUAL "tests/support" OR dir MATCHES "^tests/fuzz")
    set(${out} ON PARENT_SCOPE)
    return()
  endif()
  foreach(c IN LISTS BRISQUEL_COMPONENTS)
    string(FIND "${dir}/" "${c}/" p1)
    string(FIND "${dir}/" "tests/${c}/" p2)
    string(FIND "${dir}/" "bench/${c}/" p3)
    if(p1 EQUAL 0 OR p2 EQUAL 0 OR p3 EQUAL 0)
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} OFF PARENT_SCOPE)
endfunction()

# brisquel_require_qt([<Qt module>...]): a Qt component needs these Qt 6 modules (Core, Gui
# and Widgets when none is named); a missing one stops the configure step.
macro(brisquel_require_qt)
  set(_brisquel_qt ${ARGN})
  if(NOT _brisquel_qt)
    set(_brisquel_qt Core Gui Widgets)
  endif()
  foreach(_brisquel_m IN LISTS _brisquel_qt)
    if(NOT TARGET Qt6::${_brisquel_m})
      find_package(Qt6 COMPONENTS ${_brisquel_m} QUIET GLOBAL)
    endif()
    if(NOT TARGET Qt6::${_brisquel_m})
      if(_brisquel_m STREQUAL "Svg")
        brisquel_missing("Qt 6 Svg" qt6-svg-dev)
      endif()
      brisquel_missing("Qt 6 ${_brisquel_m}" qt6-base-dev)
    endif()
  endforeach()
endmacro()

# brisquel_test(<target> SOURCES ... [LIBS ...] [LABEL label] [QT] [SCALED])
# SCALED: every test runs a second time with the windows drawn at twice the size
# (QT_SCALE_FACTOR=2), its name ending in ".scale2", under the same label. (A property's value
# cannot hold a list here, so the second run takes the platform as a modification and goes
# without the thread checker's suppressions: the first run is the one for threads.)
# One GoogleTest program; its tests are registered one by one under the label of the
# folder below tests/ ('/' written as '-'), so ctest -L <label> runs a component.
# brisquel_isa_source(<target> <source> <define> <flags>...): builds <source> into <target> with
# the extra instruction-set flags where the compiler takes them on x86-64, and defines <define>
# for the target's other files, which choose that build at run time where the processor has
# those instructions. The file stays out of unity builds so that no other code gets the flags.
function(brisquel_isa_source target source define)
  include(CheckCXXCompilerFlag)
  string(MAKE_C_IDENTIFIER "BRISQUEL_FLAGS_${ARGN}" flagsVar)
  list(JOIN ARGN " " flagText)
  check_cxx_compiler_flag("${flagText}" ${flagsVar})
  if(${flagsVar} AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    target_sources(${target} PRIVATE ${source})
    set_source_files_properties(${source} PROPERTIES
      COMPILE_OPTIONS "${ARGN}"
      SKIP_UNITY_BUILD_INCLUSION ON)
    target_compile_definitions(${target} PRIVATE ${define}=1)
  endif()
endfunction()

function(brisquel_test target)
  cmake_parse_arguments(T "QT;SCALED" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  if(NOT T_LABEL)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "-" T_LABEL "${rel}")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} brisquel_test_support GTest::gmock GTest::gtest_main)
  # A test program is built for a short build, not for speed: most of its time is spent in the
  # headers it reads, and what it tests is built as the product is.
  # Without optimisation the checked calls of _FORTIFY_SOURCE are not made, and the C
  # library warns of it in every file. (Spelt apart: CMake drops an option it already has.)
  target_compile_options(${target} PRIVATE -O0 "SHELL:-U _FORTIFY_SOURCE")
  # Its files are compiled in batches (a unity build): they read the same GoogleTest and Qt
  # headers, which then are parsed once per batch instead of once per file.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  # The scripted prompter and the manual clock, doubles that many tests use.
  foreach(double brisquel_prompter_scripted brisquel_manual_clock)
    if(TARGET ${double})
      target_link_libraries(${target} PRIVATE ${double})
    endif()
  endforeach()
  # Where the test's own fixtures and the build's programs are (tests/support/TempRoot.h).
  target_compile_definitions(${target} PRIVATE
    BRISQUEL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}" BRISQUEL_TEST_BUILD_DIR="${CMAKE_BINARY_DIR}")
  set(extra "")
  if(SANITIZE MATCHES "thread")
    # Qt's libraries are not instrumented; their internal threads are not ours to report.
    # A test folder's own tsan.supp (the burning library's threads for the e2e runs) is added
    # to it; TSan reads one suppressions file.
    set(supp ${CMAKE_SOURCE_DIR}/tests/support/tsan-qt.supp)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tsan.supp)
      file(READ ${supp} qt_supp)
      file(READ ${CMAKE_CURRENT_SOURCE_DIR}/tsan.supp own_supp)
      set(supp ${CMAKE_CURRENT_BINARY_DIR}/tsan.supp)
      file(WRITE ${supp} "${qt_supp}${own_supp}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                   ${CMAKE_SOURCE_DIR}/tests/support/tsan-qt.supp ${CMAKE_CURRENT_SOURCE_DIR}/tsan.supp)
    endif()
    set(extra ENVIRONMENT_MODIFICATION "TSAN_OPTIONS=set:suppressions=${supp}")
  endif()
  # The cost orders a parallel run, highest first: a program given a longer time-out holds the
  # long runs (the end-to-end ones), which then start first instead of last on a busy machine.
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT} COST ${T_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${extra})
  if(T_SCALED)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_SUFFIX .scale2
      PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT} COST ${T_TIMEOUT}
                 ENVIRONMENT "QT_SCALE_FACTOR=2" ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
  endif()
endfunction()

# brisquel_fuzz(<target> SOURCES ... [LIBS ...]): a libFuzzer target; its seed corpus is
# tests/fuzz/corpus/<target>/.
function(brisquel_fuzz target)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT FUZZ)
    return()
  endif()
  # Fuzz folders come after every component; one whose libraries are not configured (a tree
  # limited by BRISQUEL_COMPONENTS) is left out.
  foreach(lib IN LISTS F_LIBS)
    if(NOT TARGET ${lib})
      return()
    endif()
  endforeach()
  add_executable(${target} ${F_SOURCES})
  target_link_libraries(${target} PRIVATE ${F_LIBS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address)
  set_property(GLOBAL APPEND PROPERTY BRISQUEL_FUZZ_TARGETS ${target})
endfunction()

# brisquel_bench(<target> SOURCES ... [LIBS ...])
# The program ends in brisquel::bench::RunBenchmarks (bench/support/RunBenchmarks.h), which
# refuses an option it does not know: through the shared main() when the sources have none, or
# called by their own main().
function(brisquel_bench target)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    brisquel_missing("Google Benchmark" libbenchmark-dev)
  endif()
  if(NOT TARGET brisquel_bench_main)
    add_library(brisquel_bench_main STATIC ${CMAKE_SOURCE_DIR}/bench/support/RunBenchmarks.cpp
                                           ${CMAKE_SOURCE_DIR}/bench/support/BenchMain.cpp)
    target_include_directories(brisquel_bench_main PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(brisquel_bench_main PUBLIC benchmark::benchmark)
    # Apart, so that a benchmark with a main of its own takes the runner without this main.
    set_target_properties(brisquel_bench_main PROPERTIES UNITY_BUILD OFF)
  endif()
  add_executable(${target} ${B_SOURCES})
  target_link_libraries(${target} PRIVATE ${B_LIBS} brisquel_bench_main)
  set_property(GLOBAL APPEND PROPERTY BRISQUEL_BENCH_TARGETS ${target})
endfunction()

# brisquel_test_only(<library>...): marks libraries that only tests, benchmarks and tools may
# link (test doubles). brisquel_check_test_only(), at the end of the configure step, fails it
# when a product or simulator library or program links one, or a library of tools/, directly
# or through others.
function(brisquel_test_only)
  set_target_properties(${ARGN} PROPERTIES BRISQUEL_TEST_ONLY ON)
endfunction()

function(_brisquel_targets_of dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _brisquel_targets_of(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The chain "a -> b -> double" from `target` to the first test-only or tools' library it links
# ("" when none). Results are kept per target in global properties.
function(_brisquel_test_only_chain target out)
  get_property(known GLOBAL PROPERTY _BRISQUEL_CHAIN_${target} SET)
  if(known)
    get_property(chain GLOBAL PROPERTY _BRISQUEL_CHAIN_${target})
    set(${out} "${chain}" PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY _BRISQUEL_CHAIN_${target} "")  # a cycle ends here
  set(chain "")
  get_target_property(only ${target} BRISQUEL_TEST_ONLY)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
  if(only OR rel MATCHES "^tools(/|$)")
    set(chain ${target})
  else()
    get_target_property(type ${target} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${target} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" link "${link}")
      if(link MATCHES "\\$<" OR NOT TARGET "${link}")
        continue()
      endif()
      get_target_property(aliased ${link} ALIASED_TARGET)
      if(aliased)
        set(link ${aliased})
      endif()
      get_target_property(imported ${link} IMPORTED)
      if(imported)
        continue()
      endif()
      _brisquel_test_only_chain(${link} sub)
      if(sub)
        set(chain "${target} -> ${sub}")
        break()
      endif()
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY _BRISQUEL_CHAIN_${target} "${chain}")
  set(${out} "${chain}" PARENT_SCOPE)
endfunction()

function(brisquel_check_test_only)
  _brisquel_targets_of(${CMAKE_SOURCE_DIR} targets)
  set(faults "")
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    get_target_property(only ${target} BRISQUEL_TEST_ONLY)
    if(only OR rel MATCHES "^(tests|tools|bench)(/|$)")
      continue()
    endif()
    _brisquel_test_only_chain(${target} chain)
    if(chain)
      string(APPEND faults "\n  ${chain}")
    endif()
  endforeach()
  if(faults)
    message(FATAL_ERROR "Product targets link test-only libraries (test doubles) or tools' libraries:${faults}")
  endif()
endfunction()
