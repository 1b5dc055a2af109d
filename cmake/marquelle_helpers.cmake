# Build helpers: one call per library, per test and per benchmark.
#
#   marquelle_add_library(NAME core_geometry SRCS a.h a.cpp ... DEPS core_exception ...)
#   marquelle_add_test(NAME quaternion_test SRCS quaternion_test.cpp DEPS core_geometry
#                      [LABELS tsan ...] [ENV VAR=value ...] [ENV_APPEND VAR=text ...]
#                      [XVFB] [QT_MAIN CORE|WIDGETS] [COST seconds] [RUN_ENV VAR value ...]
#                      [ALONE] [NO_UNITY])
#   marquelle_add_benchmark(NAME fft_bench SRCS fft_bench.cpp DEPS core_numerics [DISPLAY])
#
# Libraries are static. The layer of a library is the subsystem its folder belongs to (see
# docs/architecture.md); a library may link only libraries of its own or a lower layer, and
# core never links app. marquelle_finalize() checks that once everything is declared.
# CTest names are the source folder and the test name: core/geometry/quaternion_test.

include_guard(GLOBAL)

# The synthetic panorama the tests read (testing/CMakeLists.txt paints it).
set(MARQUELLE_PAINTED_PANORAMA ${CMAKE_BINARY_DIR}/testing/painted_panorama.rgb)
# How the sanitizer builds compile the synthetic clip generator (testing/nodal_clip.cpp), in the
# tests' helpers and in the demo maker alike (testing/CMakeLists.txt says why).
set(MARQUELLE_CLIP_GENERATOR_SANITIZER_OPTIONS -O1 -fno-sanitize=all)

# Folder -> layer (subsystem number).
set(MARQUELLE_LAYER_core_exception 1)
set(MARQUELLE_LAYER_core_diagnostics 1)
set(MARQUELLE_LAYER_core_threads 1)
set(MARQUELLE_LAYER_core_fsm 1)
set(MARQUELLE_LAYER_core_xml 1)
set(MARQUELLE_LAYER_core_memory 1)
set(MARQUELLE_LAYER_core_archive 1)
set(MARQUELLE_LAYER_core_utils 1)
set(MARQUELLE_LAYER_core_geometry 2)
set(MARQUELLE_LAYER_core_geometry_region 2)
set(MARQUELLE_LAYER_core_numerics 2)
set(MARQUELLE_LAYER_core_sequence 2)
set(MARQUELLE_LAYER_core_image 2)
set(MARQUELLE_LAYER_core_movie 3)
set(MARQUELLE_LAYER_core_ffmpeg 3)
set(MARQUELLE_LAYER_core_analyser 4)
set(MARQUELLE_LAYER_core_render 5)
set(MARQUELLE_LAYER_core_clip 6)
set(MARQUELLE_LAYER_app_framework 7)
set(MARQUELLE_LAYER_app_ui 7)
set(MARQUELLE_LAYER_app_common 7)
# The clip models and what output clips are made with; the writers of clips; the nodes, their
# persistence and their commands, which need one another: one layer.
set(MARQUELLE_LAYER_app_models_clips 8)
set(MARQUELLE_LAYER_app_models_output 8)
set(MARQUELLE_LAYER_app_models_writers 9)
set(MARQUELLE_LAYER_app_models_nodes 10)
set(MARQUELLE_LAYER_app_models_persistence 10)
set(MARQUELLE_LAYER_app_models_commands 10)
set(MARQUELLE_LAYER_app_qosgutil 12)
set(MARQUELLE_LAYER_app_osggui 12)
# The image widget belongs to the framework's common widgets but is built on the 3-D views.
set(MARQUELLE_LAYER_app_common_imagewidget 12)
set(MARQUELLE_LAYER_app_views 14)
# The views by what they show, each a library of its own above what they share (app_views).
set(MARQUELLE_LAYER_app_views_movieview 14)
set(MARQUELLE_LAYER_app_views_frames 14)
set(MARQUELLE_LAYER_app_views_imagesequenceviewer 14)
# The clip geometry viewers and the 3-D panel that shows them, above the displayed frames.
set(MARQUELLE_LAYER_app_views_clipgeometry 14)
set(MARQUELLE_LAYER_app_handlers 15)
set(MARQUELLE_LAYER_app_help 16)
set(MARQUELLE_LAYER_app 16)
# The shell's own library, of the files directly under app/.
set(MARQUELLE_LAYER_app_shell 16)
set(MARQUELLE_LAYER_app_demo 16)

# Sanitizer builds carry line tables only (-g1): enough for the sanitizers' stack traces to name
# file and line, inlined frames included, at a fraction of the full debug information's compile
# and link time. The ThreadSanitizer build has its assertions off, as a Release build has: the
# threaded tests then also run the code users get, while the AddressSanitizer build keeps every
# assertion. It is optimised less than a Release build (-O1; the application's libraries -O0, see
# _marquelle_library_compile_options): on two cores -O2 made its build a third longer and its
# tests no faster.
function(marquelle_setup_sanitizers)
  if(MARQUELLE_SANITIZE STREQUAL "address")
    set(flags -O1 -g1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  elseif(MARQUELLE_SANITIZE STREQUAL "thread")
    set(flags -O1 -DNDEBUG -g1 -fno-omit-frame-pointer -fsanitize=thread)
  elseif(NOT MARQUELLE_SANITIZE STREQUAL "")
    message(FATAL_ERROR "MARQUELLE_SANITIZE must be empty, 'address' or 'thread'")
  endif()
  if(flags)
    add_compile_options(${flags})
    add_link_options(${flags})
  endif()
endfunction()

# Links with lld when MARQUELLE_FAST_LINKER is on and the compiler can use it; otherwise with the
# compiler's default linker. The choice is made once per build tree.
function(marquelle_setup_linker)
  if(NOT MARQUELLE_FAST_LINKER)
    message(STATUS "Linker: the default (MARQUELLE_FAST_LINKER is off)")
    return()
  endif()
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld MARQUELLE_HAVE_LLD)
  if(MARQUELLE_HAVE_LLD)
    message(STATUS "Linker: lld")
    add_link_options(-fuse-ld=lld)
  else()
    message(STATUS "Linker: the default (lld not found)")
  endif()
endfunction()

# Precompiled headers, one header per kind of target (cmake/precompiled/<kind>.h): "library" for
# the libraries, "test" for the test executables, "qt_library" and "qt_test" for those that use
# Qt (its macros and -fPIC differ), and "core_*", "models_*" and "scene_*" for those of the folders
# that include Boost's serialization, the clip models' and the scene graph's headers
# (_marquelle_precompiled_kind). The header is compiled once per kind, by a target of its own,
# and every target of that kind reuses its result, so a kind's targets must agree on the compile
# flags and on every macro the header mentions (GCC refuses a mismatching one with a warning and
# parses the text instead: slower, never wrong). Off with -DMARQUELLE_PRECOMPILED_HEADERS=OFF.
set(_MARQUELLE_PRECOMPILED_DIR ${CMAKE_CURRENT_LIST_DIR}/precompiled)

# The macros the precompiled headers read that link dependencies define on some targets only:
# Boost's imported targets define their link macros (which change nothing on this platform, where
# every Boost library is shared and imports need no attribute), Qt's define a macro per module
# linked. Every target of a kind is given the whole set, so that one whose dependencies differ from
# the donor's still finds the header valid.
set(_MARQUELLE_PRECOMPILED_DEFINITIONS BOOST_ALL_NO_LIB BOOST_ATOMIC_DYN_LINK BOOST_CHRONO_DYN_LINK
  BOOST_SERIALIZATION_DYN_LINK BOOST_THREAD_DYN_LINK)
set(_MARQUELLE_PRECOMPILED_QT_DEFINITIONS QT_CORE_LIB QT_GUI_LIB)

function(marquelle_precompile_headers target kind)
  if(NOT MARQUELLE_PRECOMPILED_HEADERS)
    return()
  endif()
  target_compile_definitions(${target} PRIVATE ${_MARQUELLE_PRECOMPILED_DEFINITIONS})
  if(kind MATCHES "^(qt|models|scene)_")
    target_compile_definitions(${target} PRIVATE ${_MARQUELLE_PRECOMPILED_QT_DEFINITIONS})
  endif()
  set(header ${_MARQUELLE_PRECOMPILED_DIR}/${kind}.h)
  if(NOT EXISTS ${header})
    message(FATAL_ERROR "no precompiled headers of kind '${kind}' (${header})")
  endif()
  # A kind's header is compiled by a target of its own, of one empty file, with the flags and
  # macros every target of the kind has and no more: GCC refuses a precompiled header to a file
  # that lacks a macro defined where the header was compiled (one test's Qt modules or its
  # QTest source folder), and a library that reused another's would depend on it, so that
  # libraries that need one another (the clip models' three) would form a cycle CMake refuses.
  set(donor marquelle_precompiled_${kind})
  # The unoptimised glue of the engine gets the header of its kind compiled as it is compiled:
  # GCC refuses a header compiled at another optimisation level.
  set(unoptimised OFF)
  if(MARQUELLE_SANITIZE AND target IN_LIST MARQUELLE_UNOPTIMISED_SANITIZER_LIBRARIES)
    set(donor ${donor}_unoptimised)
    set(unoptimised ON)
  endif()
  if(NOT TARGET ${donor})
    set(source ${CMAKE_BINARY_DIR}/precompiled/${kind}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the precompiled headers of kind ${kind}.\n")
    add_library(${donor} OBJECT ${source})
    set_target_properties(${donor} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_compile_definitions(${donor} PRIVATE ${_MARQUELLE_PRECOMPILED_DEFINITIONS})
    if(kind MATCHES "^(qt|models|scene)_")
      target_compile_definitions(${donor} PRIVATE ${_MARQUELLE_PRECOMPILED_QT_DEFINITIONS})
      target_link_libraries(${donor} PRIVATE Qt6::Core)
    endif()
    if(kind MATCHES "test$")
      target_link_libraries(${donor} PRIVATE GTest::gtest)
      _marquelle_test_compile_options(${donor})
    else()
      _marquelle_library_compile_options(${donor} ${kind})
    endif()
    if(unoptimised)
      target_compile_options(${donor} PRIVATE -O0)
    endif()
    target_precompile_headers(${donor} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
endfunction()

# ccache caches what is compiled with a precompiled header only when told to overlook the
# header's macros and time stamps, and to see it through the preprocessor (-fpch-preprocess). A
# build tree that uses ccache as its compiler launcher gets that here; one without runs as is.
macro(marquelle_setup_ccache_for_precompiled_headers)
  if(MARQUELLE_PRECOMPILED_HEADERS)
    foreach(_lang C CXX)
      if(CMAKE_${_lang}_COMPILER_LAUNCHER MATCHES "ccache" AND
         NOT CMAKE_${_lang}_COMPILER_LAUNCHER MATCHES "CCACHE_SLOPPINESS")
        set(CMAKE_${_lang}_COMPILER_LAUNCHER
          env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
          ${CMAKE_${_lang}_COMPILER_LAUNCHER})
        add_compile_options($<$<COMPILE_LANGUAGE:${_lang}>:-fpch-preprocess>)
      endif()
    endforeach()
  endif()
endmacro()

# The folders whose files include Boost's serialization nearly everywhere (the core's archived
# classes), those that include the clip models' headers besides (Boost's threads, Qt's item
# models), and those that build scene graphs besides; their targets get the core_*, models_* and
# scene_* kinds of precompiled headers. Only these: the larger headers cost every file that loads
# them (a file of a folder outside pays more to load them than it saves).
set(_MARQUELLE_CORE_FOLDERS core/movie core/analyser core/render core/clip)
set(_MARQUELLE_MODELS_FOLDERS app/models)
set(_MARQUELLE_SCENE_FOLDERS app/osggui app/qosgutil app/views app/common/imagewidget)

# The kind of precompiled headers for a target of the base kind ("library" or "test") linking the
# given libraries, declared in the current folder: the core's, the models' or the scene graph's
# form in their folders, otherwise the Qt form when any of them is Qt or an application library
# (which links Qt).
function(_marquelle_precompiled_kind out base)
  set(kind ${base})
  foreach(dep ${ARGN})
    if(dep MATCHES "^Qt[0-9]*::" OR dep MATCHES "^app_" OR dep STREQUAL "app")
      set(kind qt_${base})
    endif()
  endforeach()
  _marquelle_folder_id(folder)
  foreach(group CORE MODELS SCENE)
    foreach(root ${_MARQUELLE_${group}_FOLDERS})
      if(folder STREQUAL root OR folder MATCHES "^${root}/")
        string(TOLOWER ${group} prefix)
        set(kind ${prefix}_${base})
      endif()
    endforeach()
  endforeach()
  # The ThreadSanitizer tree builds few of the scene folders' targets (the libraries under the two
  # threaded views' tests, 13 files, and those tests' two programs), too few to pay for
  # precompiling the scene graph's headers: they take the models' kinds, which that tree compiles
  # anyway. Their files then cost 5 processor-seconds more in all, where the two scene kinds cost
  # 24 and 25.
  if(MARQUELLE_SANITIZE STREQUAL "thread")
    string(REGEX REPLACE "^scene_" "models_" kind ${kind})
  endif()
  set(${out} ${kind} PARENT_SCOPE)
endfunction()

function(_marquelle_folder_id out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

# Qt's meta-object compiler runs for a target only where one of its sources, or the header beside a
# source, declares a meta-object: everywhere else its scan and the compile of its empty output
# would be two more build steps of every target (most tests declare none).
function(_marquelle_limit_automoc target)
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(src ${sources})
    get_filename_component(path ${src} ABSOLUTE)
    get_filename_component(dir ${path} DIRECTORY)
    get_filename_component(stem ${path} NAME_WE)
    foreach(file ${path} ${dir}/${stem}.h)
      if(EXISTS ${file})
        file(STRINGS ${file} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(hits)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# Unity builds: the sources of a target are compiled in batches, each batch one translation unit
# that includes its files in turn, so that the heavy headers every file of a folder loads (Boost's
# serialization, Qt, the scene graph) are parsed, and their inline code generated, once per batch
# instead of once per file. Every source a target gets joins its batches, new ones too; a source
# with flags of its own (COMPILE_DEFINITIONS, COMPILE_OPTIONS) is compiled alone, and so is one
# marked SKIP_UNITY_BUILD_INCLUSION. The files of a batch share one scope: names in unnamed
# namespaces and file-static names must differ between the files of a target.
# Off with -DMARQUELLE_UNITY_BUILD=OFF (every file compiled alone, as it must also compile).
function(_marquelle_unity_build target batch_size)
  if(MARQUELLE_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${batch_size})
  endif()
endfunction()

function(marquelle_add_library)
  cmake_parse_arguments(ARG "" "NAME" "SRCS;DEPS;PUBLIC_DEPS" ${ARGN})
  if(NOT ARG_NAME)
    message(FATAL_ERROR "marquelle_add_library needs NAME")
  endif()
  add_library(${ARG_NAME} STATIC ${ARG_SRCS})
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} ${ARG_PUBLIC_DEPS})
  set_property(GLOBAL APPEND PROPERTY MARQUELLE_LIBRARIES ${ARG_NAME})
  _marquelle_limit_automoc(${ARG_NAME})
  _marquelle_unity_build(${ARG_NAME} ${MARQUELLE_UNITY_BATCH_SIZE})
  set_property(TARGET ${ARG_NAME} PROPERTY MARQUELLE_DEPS ${ARG_DEPS} ${ARG_PUBLIC_DEPS})
  _marquelle_precompiled_kind(kind library ${ARG_DEPS} ${ARG_PUBLIC_DEPS})
  _marquelle_library_compile_options(${ARG_NAME} ${kind})
  marquelle_precompile_headers(${ARG_NAME} ${kind})
endfunction()

# The libraries of the application (the kinds of precompiled headers that bring Qt, and those
# headers themselves, which must match) are compiled without optimisation in both sanitizer
# builds, with every check of the sanitizers as before: their code is the glue of windows, trees,
# commands and project files, whose tests spend their time in the engine (still at -O1), Qt and
# Mesa, while optimising it under AddressSanitizer (Boost's serialization, Qt's and the scene
# graph's templates) cost a third of their compile time, some 330 processor-seconds of the build,
# and under ThreadSanitizer a tenth, 19 of the 212 its tree spends on them, with the threaded
# tests' processor time unchanged. The engine's libraries keep -O1, where the tests' pixel and
# frame loops and the engine's threads run.
# The engine's own glue (paths, strings and file lists, the state machines, logging, frame
# sequences) is likewise unoptimised in the sanitizer builds: the tests spend no time in it to
# speak of, and -O1 doubled its compile. The region algebra and the archives stay optimised:
# unoptimised, the region's Boost.Polygon templates made the tests that mask frames take twice as
# long, and the archives and the XML reader the tests of hostile texts and project files up to a
# quarter longer, for more than their compile saved. The task queue stays optimised with the
# engine whose threads it runs.
set(MARQUELLE_UNOPTIMISED_SANITIZER_LIBRARIES core_exception core_utils core_fsm core_diagnostics
  core_sequence)
function(_marquelle_library_compile_options target kind)
  if(MARQUELLE_SANITIZE AND (kind MATCHES "^(qt|models|scene)_library$"
      OR target IN_LIST MARQUELLE_UNOPTIMISED_SANITIZER_LIBRARIES))
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# The compile flags of test code (and of the test kinds' precompiled headers, which must match).
# Position-independent code as in the libraries (-fPIC, linked as the toolchain's default
# position-independent executable) rather than -fPIE: Qt requires -fPIC of whatever uses it, and
# one kind of code lets every test share the test kind's precompiled headers.
# Test code is compiled without optimisation in the sanitizer builds: the code under test is in
# the libraries, optimised as ever, and a test's own code (mostly inlined templates of GoogleTest,
# Qt and the standard library) costs half as much to compile. Of the undefined-behaviour checks,
# test code leaves out the three that instrument every member access and pointer use (null,
# alignment, dynamic type): they cost a quarter of a test file's compile, AddressSanitizer
# reports the null and stray accesses they would, and the libraries keep all of them. Nor does
# test code poison each local variable at the end of its scope (AddressSanitizer's
# use-after-scope check): unoptimised, every local of GoogleTest's and Qt's inlined templates
# is a stack slot to poison and unpoison, a tenth of a test file's compile; the libraries keep
# the check, and every other check of AddressSanitizer stays on test code.
function(_marquelle_test_compile_options target)
  set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE -fPIC)
  if(MARQUELLE_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(MARQUELLE_SANITIZE STREQUAL "address")
    target_compile_options(${target} PRIVATE -fno-sanitize=alignment,null,vptr
      -fno-sanitize-address-use-after-scope)
  endif()
endfunction()

# The CTest runs of a test (one, or one per RUN_ENV value) of the command cmd, in the scope of
# marquelle_add_test.
macro(_marquelle_add_test_runs)
  if(ARG_XVFB)
    set(cmd ${PROJECT_SOURCE_DIR}/testing/on_own_display.sh 1280x1024x24 ${cmd})
  endif()
  # RUN_ENV VAR v1 v2 ...: the program runs once per value, as <name>.<value> with VAR=value.
  set(runs ${ARG_NAME})
  set(run_values "")
  if(ARG_RUN_ENV)
    list(POP_FRONT ARG_RUN_ENV run_variable)
    set(runs)
    foreach(value ${ARG_RUN_ENV})
      list(APPEND runs ${ARG_NAME}.${value})
    endforeach()
    set(run_values ${ARG_RUN_ENV})
  endif()
  foreach(run ${runs})
    set(test_name ${folder}/${run})
    add_test(NAME ${test_name} COMMAND ${cmd})
    if(NOT ARG_TIMEOUT)
      set(ARG_TIMEOUT 600)
    endif()
    set_tests_properties(${test_name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    if(ARG_LABELS)
      set_tests_properties(${test_name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    # ctest starts the dearest tests first (the seconds they take under the sanitizers, about), so a
    # long one does not start last and keep a parallel run waiting; later runs use measured times.
    if(ARG_COST)
      set_tests_properties(${test_name} PROPERTIES COST ${ARG_COST})
    endif()
    set(env "MARQUELLE_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      "MARQUELLE_PAINTED_PANORAMA=${MARQUELLE_PAINTED_PANORAMA}" ${ARG_ENV})
    if(run_values)
      list(POP_FRONT run_values value)
      list(APPEND env ${run_variable}=${value})
    endif()
    set(appended ${ARG_ENV_APPEND})
    if(ARG_XVFB)
      list(APPEND env LIBGL_ALWAYS_SOFTWARE=1 MARQUELLE_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots
        LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testing/display_leaks.supp)
      # Mesa's software driver brings LLVM, whose thread-local block, made when the driver is
      # loaded, lies in the heap. Following each such block through __tls_get_addr, the leak
      # checker guesses its bounds from the 16 bytes before it when it starts 16 bytes into a
      # page: there it reads the allocator's own header, scans from a small number and dies
      # ("Tracer caught signal 11"), a few times in a thousand runs. Not followed, the block stays
      # reachable through the thread's block table, which the checker reads with its static TLS.
      list(APPEND appended ASAN_OPTIONS=:strict_string_checks=0:intercept_tls_get_addr=0)
    endif()
    set_tests_properties(${test_name} PROPERTIES ENVIRONMENT "${env}")
    set(modifications)
    foreach(item ${appended})
      string(REGEX REPLACE "^([^=]+)=(.*)$" "\\1=string_append:\\2" modification "${item}")
      list(APPEND modifications "${modification}")
    endforeach()
    if(modifications)
      set_tests_properties(${test_name} PROPERTIES ENVIRONMENT_MODIFICATION "${modifications}")
    endif()
  endforeach()
endmacro()

# Tests grouped into one program per folder and kind of main (and apart, those labelled tsan): a
# program's link and its heavy headers are paid once for a folder's tests instead of once per
# test, and its sources compile in unity batches as the libraries' do (NO_UNITY keeps a test's files out of the batches, where its
# file-local names would clash with another file's). Each test still runs on its own: CTest runs the
# program with MARQUELLE_TEST_SOURCES naming the test's files (testing/source_filter.h). The program
# is made once the folder's CMakeLists is read, from every test that joined it. A folder may hand
# its sub-folders' tests to its own programs by setting MARQUELLE_TEST_PROGRAM_FOLDER to itself
# before adding them (app/models, whose tests are spread over the folders of its parts): the tests
# keep their folders' names, and the programs are made once that folder's CMakeLists is read.
function(_marquelle_join_test_group out program_folder qt_main threaded srcs deps)
  set(no_unity ${ARGN})
  string(REPLACE "/" "_" prefix ${program_folder})
  if(qt_main STREQUAL "CORE")
    set(group ${prefix}_core)
  elseif(qt_main STREQUAL "WIDGETS")
    set(group ${prefix}_widgets)
  elseif(qt_main STREQUAL "")
    set(group ${prefix})
  else()
    message(FATAL_ERROR "marquelle_add_test QT_MAIN must be CORE or WIDGETS")
  endif()
  if(threaded)
    set(group ${group}_threaded_tests)
  else()
    set(group ${group}_tests)
  endif()
  get_property(known GLOBAL PROPERTY MARQUELLE_TEST_GROUP_${group} SET)
  if(NOT known)
    set_property(GLOBAL PROPERTY MARQUELLE_TEST_GROUP_${group} "${qt_main}")
    if(threaded)
      set_property(GLOBAL APPEND PROPERTY MARQUELLE_TSAN_TARGETS ${group})
    endif()
    # A deferred call reads its arguments' variables when it runs: the name goes in as text.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}/${program_folder}]]
      CALL _marquelle_make_test_group [[${group}]])")
  endif()
  foreach(src ${srcs})
    get_filename_component(path ${src} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY MARQUELLE_TEST_GROUP_${group}_SRCS ${path})
    if(no_unity)
      set_property(GLOBAL APPEND PROPERTY MARQUELLE_TEST_GROUP_${group}_ALONE ${path})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY MARQUELLE_TEST_GROUP_${group}_DEPS ${deps})
  set(${out} ${group} PARENT_SCOPE)
endfunction()

function(_marquelle_make_test_group group)
  get_property(qt_main GLOBAL PROPERTY MARQUELLE_TEST_GROUP_${group})
  get_property(srcs GLOBAL PROPERTY MARQUELLE_TEST_GROUP_${group}_SRCS)
  get_property(alone GLOBAL PROPERTY MARQUELLE_TEST_GROUP_${group}_ALONE)
  get_property(deps GLOBAL PROPERTY MARQUELLE_TEST_GROUP_${group}_DEPS)
  list(REMOVE_DUPLICATES srcs)
  list(REMOVE_DUPLICATES deps)
  add_executable(${group} ${srcs})
  if(alone)
    set_source_files_properties(${alone} TARGET_DIRECTORY ${group} PROPERTIES
      SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  _marquelle_unity_build(${group} ${MARQUELLE_UNITY_BATCH_SIZE})
  _marquelle_setup_test_program(${group} "${qt_main}" OFF "${deps}")
endfunction()

# What every test program gets: its main (Qt-free, QT_MAIN CORE or WIDGETS, or the display main),
# its libraries, the compile flags of test code and the test kind's precompiled headers.
function(_marquelle_setup_test_program target qt_main xvfb deps)
  _marquelle_limit_automoc(${target})
  if(xvfb)
    if(qt_main)
      message(FATAL_ERROR "marquelle_add_test XVFB brings its own main: no QT_MAIN")
    endif()
    set(main marquelle_testing_qt_main_display)
  elseif(qt_main STREQUAL "")
    set(main marquelle_testing_main)
  elseif(qt_main STREQUAL "CORE")
    set(main marquelle_testing_qt_main_core)
  elseif(qt_main STREQUAL "WIDGETS")
    set(main marquelle_testing_qt_main_widgets)
  else()
    message(FATAL_ERROR "marquelle_add_test QT_MAIN must be CORE or WIDGETS")
  endif()
  target_link_libraries(${target} PRIVATE ${deps} ${main})
  # The Qt main registers the meta-types of the application libraries the test links.
  if((qt_main OR xvfb) AND deps MATCHES "(^|;)app_models_")
    target_link_libraries(${target} PRIVATE marquelle_testing_models_meta_types)
  endif()
  _marquelle_test_compile_options(${target})
  _marquelle_precompiled_kind(kind test ${deps})
  marquelle_precompile_headers(${target} ${kind})
endfunction()

# Adds a GoogleTest executable linked with the shared test main. QT_MAIN CORE runs the tests
# inside a QCoreApplication, QT_MAIN WIDGETS inside a QApplication; without it the main is Qt-free.
# ENV_APPEND appends the text to the variable as the test starts (":quarantine_size_mb=8" to
# ASAN_OPTIONS). XVFB makes a display test: it runs under its own Xvfb (testing/on_own_display.sh, whose
# server picks a free display number itself, so display tests run side by side; Mesa's software
# renderer) inside a QApplication on the platform its ENV names (QT_QPA_PLATFORM=xcb), links the
# display helpers (testing/display.h), and runs without the string checks of AddressSanitizer,
# which fail inside libxkbcommon-x11 at every start of xcb.
function(marquelle_add_test)
  if(NOT MARQUELLE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "XVFB;ALONE;NO_UNITY" "NAME;TIMEOUT;QT_MAIN;COST" "SRCS;DEPS;LABELS;ENV;ENV_APPEND;RUN_ENV" ${ARGN})
  _marquelle_folder_id(folder)
  string(REPLACE "/" "_" prefix ${folder})
  set(target ${prefix}_${ARG_NAME})
  # A test joins its folder's program of its kind unless it draws or asks for a program of its
  # own (ALONE: its CMakeLists adds to its target). The tests that also run under ThreadSanitizer
  # have programs of their own kind, so that its build compiles them alone.
  if(MARQUELLE_GROUP_TESTS AND NOT ARG_XVFB AND NOT ARG_ALONE)
    if("tsan" IN_LIST ARG_LABELS)
      set(threaded ON)
    else()
      set(threaded OFF)
    endif()
    set(program_folder ${folder})
    if(MARQUELLE_TEST_PROGRAM_FOLDER)
      set(program_folder ${MARQUELLE_TEST_PROGRAM_FOLDER})
    endif()
    _marquelle_join_test_group(group ${program_folder} "${ARG_QT_MAIN}" ${threaded} "${ARG_SRCS}"
      "${ARG_DEPS}" ${ARG_NO_UNITY})
    set(cmd $<TARGET_FILE:${group}>)
    set(names)
    foreach(src ${ARG_SRCS})
      if(src MATCHES "\\.cpp$")
        get_filename_component(name ${src} NAME)
        list(APPEND names ${name})
      endif()
    endforeach()
    string(REPLACE ";" "," names "${names}")
    list(APPEND ARG_ENV "MARQUELLE_TEST_SOURCES=${names}")
    _marquelle_add_test_runs()
    return()
  endif()
  add_executable(${target} ${ARG_SRCS})
  _marquelle_setup_test_program(${target} "${ARG_QT_MAIN}" "${ARG_XVFB}" "${ARG_DEPS}")
  set(cmd $<TARGET_FILE:${target}>)
  _marquelle_add_test_runs()
  if("tsan" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY MARQUELLE_TSAN_TARGETS ${target})
  endif()
endfunction()

# DISPLAY makes a benchmark that draws: it runs inside a QApplication (bench/display_main.cpp) and
# ./run.sh runs it under Xvfb (bench/display_benchmarks.txt lists these).
function(marquelle_add_benchmark)
  if(NOT MARQUELLE_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "DISPLAY" "NAME" "SRCS;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SRCS})
  # Benchmarks reach the tests' helpers (testing/...) by their paths from the top folder.
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_DISPLAY)
    target_sources(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/bench/display_main.cpp)
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark Qt6::Widgets)
    set_property(GLOBAL APPEND PROPERTY MARQUELLE_DISPLAY_BENCHMARKS ${ARG_NAME})
  else()
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
    set_property(GLOBAL APPEND PROPERTY MARQUELLE_BENCHMARKS ${ARG_NAME})
  endif()
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Refuses a link from a library to one of a higher layer (or from core to app).
function(marquelle_check_layers)
  get_property(libs GLOBAL PROPERTY MARQUELLE_LIBRARIES)
  foreach(lib ${libs})
    set(own ${MARQUELLE_LAYER_${lib}})
    if(NOT own)
      message(FATAL_ERROR "library ${lib} has no layer in cmake/marquelle_helpers.cmake")
    endif()
    get_property(deps TARGET ${lib} PROPERTY MARQUELLE_DEPS)
    foreach(dep ${deps})
      if(dep MATCHES "^(core|app)_" OR dep STREQUAL "app")
        set(theirs ${MARQUELLE_LAYER_${dep}})
        if(theirs GREATER own)
          message(FATAL_ERROR "layer violation: ${lib} (layer ${own}) links ${dep} (layer ${theirs})")
        endif()
        if(lib MATCHES "^core_" AND dep MATCHES "^app")
          message(FATAL_ERROR "layer violation: ${lib} links the application library ${dep}")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# Called once at the end of the top-level CMakeLists: the list of benchmarks that ./run.sh runs,
# the target that builds just the ThreadSanitizer tests, and the layer check.
function(marquelle_finalize)
  get_property(benches GLOBAL PROPERTY MARQUELLE_BENCHMARKS)
  string(REPLACE ";" "\n" text "${benches}")
  file(WRITE ${CMAKE_BINARY_DIR}/bench/benchmarks.txt "${text}\n")
  get_property(benches GLOBAL PROPERTY MARQUELLE_DISPLAY_BENCHMARKS)
  string(REPLACE ";" "\n" text "${benches}")
  file(WRITE ${CMAKE_BINARY_DIR}/bench/display_benchmarks.txt "${text}\n")
  get_property(tsan GLOBAL PROPERTY MARQUELLE_TSAN_TARGETS)
  add_custom_target(marquelle_tsan_tests)
  if(tsan)
    add_dependencies(marquelle_tsan_tests ${tsan})
  endif()
  if(TARGET marquelle_painted_panorama_file)
    add_dependencies(marquelle_tsan_tests marquelle_painted_panorama_file)
  endif()
  string(REPLACE ";" "\n" text "${tsan}")
  file(WRITE ${CMAKE_BINARY_DIR}/tsan_tests.txt "${text}\n")
  marquelle_check_layers()
endfunction()
