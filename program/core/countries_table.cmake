# volantis_write_country_table(<iso_3166-1.json> <out>): the country table of
# the program, one line per country and continent (CR LF):
#   <continent> <alpha-2> <alpha-3> <numeric> <short name>[, <prefix of the full name>]
# Names come from iso-codes; the continents from the table below (a country on
# two continents has two entries and so two lines).

set(VOLANTIS_CONTINENTS
  # Africa
  AO:AF BF:AF BI:AF BJ:AF BW:AF CD:AF CF:AF CG:AF CI:AF CM:AF CV:AF DJ:AF DZ:AF EG:AF EH:AF ER:AF
  ET:AF GA:AF GH:AF GM:AF GN:AF GQ:AF GW:AF KE:AF KM:AF LR:AF LS:AF LY:AF MA:AF MG:AF ML:AF MR:AF
  MU:AF MW:AF MZ:AF NA:AF NE:AF NG:AF RE:AF RW:AF SC:AF SD:AF SH:AF SL:AF SN:AF SO:AF SS:AF ST:AF
  SZ:AF TD:AF TG:AF TN:AF TZ:AF UG:AF YT:AF ZA:AF ZM:AF ZW:AF
  # Antarctica
  AQ:AN BV:AN GS:AN HM:AN TF:AN
  # Asia
  AE:AS AF:AS AM:AS AZ:AS BD:AS BH:AS BN:AS BT:AS CC:AS CN:AS CX:AS CY:AS GE:AS HK:AS ID:AS IL:AS
  IN:AS IO:AS IQ:AS IR:AS JO:AS JP:AS KG:AS KH:AS KP:AS KR:AS KW:AS KZ:AS LA:AS LB:AS LK:AS MM:AS
  MN:AS MO:AS MV:AS MY:AS NP:AS OM:AS PH:AS PK:AS PS:AS QA:AS RU:AS SA:AS SG:AS SY:AS TH:AS TJ:AS
  TL:AS TM:AS TR:AS TW:AS UZ:AS VN:AS YE:AS
  # Europe
  AD:EU AL:EU AM:EU AT:EU AX:EU AZ:EU BA:EU BE:EU BG:EU BY:EU CH:EU CY:EU CZ:EU DE:EU DK:EU EE:EU
  ES:EU FI:EU FO:EU FR:EU GB:EU GE:EU GG:EU GI:EU GR:EU HR:EU HU:EU IE:EU IM:EU IS:EU IT:EU JE:EU
  KZ:EU LI:EU LT:EU LU:EU LV:EU MC:EU MD:EU ME:EU MK:EU MT:EU NL:EU NO:EU PL:EU PT:EU RO:EU RS:EU
  RU:EU SE:EU SI:EU SJ:EU SK:EU SM:EU TR:EU UA:EU VA:EU
  # North America
  AG:NA AI:NA AW:NA BB:NA BL:NA BM:NA BQ:NA BS:NA BZ:NA CA:NA CR:NA CU:NA CW:NA DM:NA DO:NA GD:NA
  GL:NA GP:NA GT:NA HN:NA HT:NA JM:NA KN:NA KY:NA LC:NA MF:NA MQ:NA MS:NA MX:NA NI:NA PA:NA PM:NA
  PR:NA SV:NA SX:NA TC:NA TT:NA UM:NA US:NA VC:NA VG:NA VI:NA
  # Oceania
  AS:OC AU:OC CK:OC FJ:OC FM:OC GU:OC KI:OC MH:OC MP:OC NC:OC NF:OC NR:OC NU:OC NZ:OC PF:OC PG:OC
  PN:OC PW:OC SB:OC TK:OC TO:OC TV:OC UM:OC VU:OC WF:OC WS:OC
  # South America
  AR:SA BO:SA BR:SA CL:SA CO:SA EC:SA FK:SA GF:SA GY:SA PE:SA PY:SA SR:SA UY:SA VE:SA
)

function(_volantis_json_optional out json key)
  string(JSON _v ERROR_VARIABLE _err GET "${json}" ${key})
  if(_err)
    set(_v "")
  endif()
  set(${out} "${_v}" PARENT_SCOPE)
endfunction()

# The name field of a table line: "Short, prefix" when the full name is the
# prefix followed by the short name, else the short name alone.
function(_volantis_country_name out name official common)
  if(common)
    set(_short "${common}")
  else()
    set(_short "${name}")
  endif()
  string(FIND "${_short}" ", " _comma)
  if(_comma GREATER -1)
    # iso-codes' own inverted form ("Korea, Republic of") is already ours,
    # unless the comma separates a list ("Bonaire, Sint Eustatius and Saba").
    string(SUBSTRING "${_short}" 0 ${_comma} _head)
    math(EXPR _rest_at "${_comma} + 2")
    string(SUBSTRING "${_short}" ${_rest_at} -1 _rest)
    if(_rest MATCHES " and ")
      string(REPLACE ", " " - " _short "${_short}")
    endif()
    set(${out} "${_short}" PARENT_SCOPE)
    return()
  endif()
  string(LENGTH "${official}" _ol)
  string(LENGTH " ${_short}" _sl)
  if(_ol GREATER _sl)
    math(EXPR _at "${_ol} - ${_sl}")
    string(SUBSTRING "${official}" ${_at} -1 _tail)
    if(_tail STREQUAL " ${_short}")
      string(SUBSTRING "${official}" 0 ${_at} _prefix)
      set(${out} "${_short}, ${_prefix}" PARENT_SCOPE)
      return()
    endif()
  endif()
  set(${out} "${_short}" PARENT_SCOPE)
endfunction()

function(volantis_write_country_table json_file out_file)
  file(READ ${json_file} _json)
  string(JSON _entries GET "${_json}" "3166-1")
  string(JSON _count LENGTH "${_entries}")
  math(EXPR _last "${_count} - 1")
  set(_text "")
  foreach(_i RANGE ${_last})
    string(JSON _e GET "${_entries}" ${_i})
    string(JSON _a2 GET "${_e}" alpha_2)
    string(JSON _a3 GET "${_e}" alpha_3)
    string(JSON _num GET "${_e}" numeric)
    string(JSON _name GET "${_e}" name)
    _volantis_json_optional(_official "${_e}" official_name)
    _volantis_json_optional(_common "${_e}" common_name)
    string(REGEX REPLACE "^0+([0-9])" "\\1" _num "${_num}")  # "040" -> 40
    _volantis_country_name(_field "${_name}" "${_official}" "${_common}")
    set(_found FALSE)
    foreach(_pair ${VOLANTIS_CONTINENTS})
      if(_pair MATCHES "^${_a2}:(..)$")
        string(APPEND _text "${CMAKE_MATCH_1} ${_a2} ${_a3} ${_num} ${_field}\r\n")
        set(_found TRUE)
      endif()
    endforeach()
    if(NOT _found)
      message(WARNING "Country ${_a2} has no continent; left out of the country table")
    endif()
  endforeach()
  file(WRITE ${out_file}.tmp "${_text}")
  file(COPY_FILE ${out_file}.tmp ${out_file} ONLY_IF_DIFFERENT)
  file(REMOVE ${out_file}.tmp)
endfunction()
