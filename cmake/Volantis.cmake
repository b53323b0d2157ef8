# Shared helpers of the build. Each source folder is globbed, so adding a file
# to a folder needs no edit of a CMakeLists.txt.

# volantis_sources(<out-var> <dir>): the .cpp/.c files of one folder (not recursive).
function(volantis_sources out dir)
  file(GLOB _src CONFIGURE_DEPENDS
       "${dir}/*.cpp" "${dir}/*.c")
  set(${out} ${_src} PARENT_SCOPE)
endfunction()

# volantis_test_binary(<name> <dir> LIBS <libs...> [ENV <k=v>...]):
# one GoogleTest executable from every *_test.cpp below <dir>.
function(volantis_test_binary name dir)
  cmake_parse_arguments(T "QT" "" "LIBS;ENV;LABELS" ${ARGN})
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
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
      VOLANTIS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      VOLANTIS_SHARED_DATA="${PROJECT_SOURCE_DIR}/../shared/data")
  set(_env QT_QPA_PLATFORM=offscreen ${T_ENV})
  if(T_QT)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${_env}" LABELS "${T_LABELS}")
endfunction()
