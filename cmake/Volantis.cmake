# Shared helpers of the build. Each source folder is globbed, so adding a file
# to a folder needs no edit of a CMakeLists.txt.

# volantis_sources(<out-var> <dir>): the .cpp/.c files of one folder (not recursive).
function(volantis_sources out dir)
  file(GLOB _src CONFIGURE_DEPENDS
       "${dir}/*.cpp" "${dir}/*.c")
  set(${out} ${_src} PARENT_SCOPE)
endfunction()

# Precompiled headers, one copy per kind of target: the first target of a
# kind makes a small target of its own that builds the header, and every
# target of that kind reuses it. A copy per target parsed Qt once per library
# and test program. The owner has exactly the flags and definitions the
# headers see in its users (a header built with other flags is not used).
#   QT       program libraries: cmake/pch_qt.h
#   TEST_QT  test programs of the program: GoogleTest and cmake/pch_qt.h
#   TEST     other test programs: GoogleTest
function(volantis_precompiled target kind)
  set(_owner volantis_pch_${kind})
  if(NOT TARGET ${_owner})
    set(_source ${PROJECT_BINARY_DIR}/pch/${kind}.cpp)
    if(kind STREQUAL "QT")
      file(CONFIGURE OUTPUT ${_source} CONTENT "// builds the precompiled header of its kind\n")
      add_library(${_owner} STATIC ${_source})
      target_link_libraries(${_owner} PRIVATE Qt6::Core Qt6::Gui)
      target_compile_definitions(${_owner} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
      target_precompile_headers(${_owner} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_qt.h)
    else()
      file(CONFIGURE OUTPUT ${_source} CONTENT "int main() { return 0; }\n")
      add_executable(${_owner} ${_source})
      target_link_libraries(${_owner} PRIVATE GTest::gtest Threads::Threads)
      set(_headers ${PROJECT_SOURCE_DIR}/cmake/pch_test.h)
      if(kind STREQUAL "TEST_QT")
        target_link_libraries(${_owner} PRIVATE Qt6::Widgets Qt6::Gui Qt6::Core)
        target_compile_definitions(${_owner} PRIVATE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
        list(APPEND _headers ${PROJECT_SOURCE_DIR}/cmake/pch_qt.h)
      endif()
      target_precompile_headers(${_owner} PRIVATE ${_headers})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${_owner})
endfunction()

# volantis_test_binary(<name> <dir> LIBS <libs...> [ENV <k=v>...]):
# one GoogleTest executable from every *_test.cpp below <dir>.
function(volantis_test_binary name dir)
  cmake_parse_arguments(T "QT" "EXCLUDE" "LIBS;ENV;LABELS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  if(NOT _src)
    return()
  endif()
  if(T_QT)
    set(_main ${PROJECT_SOURCE_DIR}/tests/support/qt_test_main.cpp)
  else()
    set(_main ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
  endif()
  add_executable(${name} ${_src} ${_main})
  if(T_QT)
    volantis_precompiled(${name} TEST_QT)
  else()
    volantis_precompiled(${name} TEST)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
      VOLANTIS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      VOLANTIS_SHARED_DATA="${PROJECT_SOURCE_DIR}/../shared/data")
  set(_env QT_QPA_PLATFORM=offscreen ${T_ENV})
  if(T_QT)
    # The test entry pins fontconfig's rendering defaults for test pictures.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
    target_link_libraries(${name} PRIVATE Qt6::Widgets PkgConfig::FONTCONFIG)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  # EXCLUDE: a gtest filter of tests left to a ctest entry of their own.
  set(_filter "")
  if(T_EXCLUDE)
    set(_filter TEST_FILTER "-${T_EXCLUDE}")
  endif()
  gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60 ${_filter}
      PROPERTIES ENVIRONMENT "${_env}" LABELS "${T_LABELS}")
endfunction()
