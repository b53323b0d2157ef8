# Build-time additions to volantis_core, included by program/CMakeLists.txt:
# the zip library of the archive helpers, the version for the build stamp, and
# the country table and flag archive made from Debian data (iso-codes,
# famfamfam-flag-png) into a Qt resource in the build tree.

find_package(PkgConfig REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
target_link_libraries(volantis_core PUBLIC PkgConfig::MINIZIP)
# Raw deflate of password-protected zip entries (the zip library's own
# encryption is unusable on this platform).
find_package(ZLIB REQUIRED)
target_link_libraries(volantis_core PUBLIC ZLIB::ZLIB)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/date_utils.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS VOLANTIS_CORE_VERSION="${PROJECT_VERSION}")

set(VOLANTIS_ISO3166_JSON /usr/share/iso-codes/json/iso_3166-1.json CACHE FILEPATH
    "Country names and codes (Debian package iso-codes)")
set(VOLANTIS_FLAGS_DIR /usr/share/flags/countries/16x11 CACHE PATH
    "16x11 country flags (Debian package famfamfam-flag-png)")

set(_gen ${CMAKE_CURRENT_BINARY_DIR}/core_data)
file(MAKE_DIRECTORY ${_gen})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/build_data.cmake ${CMAKE_CURRENT_LIST_DIR}/countries_table.cmake)

if(NOT EXISTS ${VOLANTIS_ISO3166_JSON} OR NOT IS_DIRECTORY ${VOLANTIS_FLAGS_DIR})
  message(FATAL_ERROR "Country data missing (${VOLANTIS_ISO3166_JSON}, ${VOLANTIS_FLAGS_DIR}): "
                      "run scripts/setup (packages iso-codes and famfamfam-flag-png)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VOLANTIS_ISO3166_JSON})

include(${CMAKE_CURRENT_LIST_DIR}/countries_table.cmake)
if(NOT EXISTS ${_gen}/cont_ctry.txt
   OR ${VOLANTIS_ISO3166_JSON} IS_NEWER_THAN ${_gen}/cont_ctry.txt
   OR ${CMAKE_CURRENT_LIST_DIR}/countries_table.cmake IS_NEWER_THAN ${_gen}/cont_ctry.txt)
  volantis_write_country_table(${VOLANTIS_ISO3166_JSON} ${_gen}/cont_ctry.txt)
endif()

# Flags as the archive the table loads: "16/" + code + "_16.png".
file(GLOB _flags ${VOLANTIS_FLAGS_DIR}/??.png)
if(NOT EXISTS ${_gen}/flags.zip OR ${CMAKE_CURRENT_LIST_DIR}/build_data.cmake IS_NEWER_THAN ${_gen}/flags.zip)
  file(REMOVE_RECURSE ${_gen}/flags)
  file(MAKE_DIRECTORY ${_gen}/flags/16)
  foreach(_f ${_flags})
    get_filename_component(_code ${_f} NAME_WE)
    file(COPY_FILE ${_f} ${_gen}/flags/16/${_code}_16.png)
  endforeach()
  execute_process(
      COMMAND ${CMAKE_COMMAND} -E tar cf ${_gen}/flags.zip --format=zip --mtime=2000-01-01 16
      WORKING_DIRECTORY ${_gen}/flags
      RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "Could not pack the flag archive")
  endif()
endif()

file(CONFIGURE OUTPUT ${_gen}/core_countries.qrc CONTENT [[
<!DOCTYPE RCC>
<RCC version="1.0">
  <qresource prefix="/">
    <file alias="CONT_CTRY">cont_ctry.txt</file>
    <file alias="FLAGS">flags.zip</file>
  </qresource>
</RCC>
]])
target_sources(volantis_core PRIVATE ${_gen}/core_countries.qrc)
