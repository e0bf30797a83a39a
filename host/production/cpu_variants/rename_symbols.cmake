# Gives every symbol that a static library defines the prefix PREFIX, in its definitions and in
# every reference to it inside the library, so that two builds of the same sources can be
# linked into one program side by side. Run after the library is archived:
#   cmake -DARCHIVE=lib.a -DPREFIX=name_ -DNM=nm -DOBJCOPY=objcopy [-DOBJDUMP=objdump] -P rename_symbols.cmake
# (OBJDUMP for PE/COFF archives only.)
foreach(variable ARCHIVE PREFIX NM OBJCOPY)
  if(NOT ${variable})
    message(FATAL_ERROR "rename_symbols.cmake: ${variable} is not set")
  endif()
endforeach()

# The symbols to rename: every global (and weak) definition, and the local symbols that name
# COMDAT groups (such as the D5 group of a destructor's variants), or the linker would keep one
# copy's group for both and leave the other's references pointing at nothing.
execute_process(COMMAND "${NM}" --defined-only --format=posix "${ARCHIVE}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${ARCHIVE}")
endif()

# POSIX lines are "name type value size"; member headers end with ":". Upper-case types and "u"
# are global, "n" marks a symbol of a non-code, non-data section (the group signatures).
string(REPLACE "\n" ";" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES ":$" AND line MATCHES "^([^ ]+) [A-Zun] ")
    list(APPEND names "${CMAKE_MATCH_1}")  # the last MATCHES sets CMAKE_MATCH_1
  endif()
endforeach()
list(REMOVE_DUPLICATES names)  # a weak symbol may be defined by several members
set(map "")
foreach(name IN LISTS names)
  string(FIND "${name}" "${PREFIX}" at)
  if(NOT at EQUAL 0)
    string(APPEND map "${name} ${PREFIX}${name}\n")
  endif()
endforeach()
if(map STREQUAL "")
  # Renamed already (the archive was not rebuilt) or empty: nothing to do.
  return()
endif()

file(WRITE "${ARCHIVE}.symbols" "${map}")
set(extra_options)
if(OBJDUMP)
  # PE/COFF (MinGW): an inline function's or a vtable's COMDAT group is chosen by its section's
  # name (".text$<symbol>", ".rdata$.refptr.<symbol>"), not by its symbol, so the linker would
  # keep one copy's section for both and leave the other's renamed references pointing at
  # nothing. Those sections get the prefix too.
  execute_process(COMMAND "${OBJDUMP}" -h "${ARCHIVE}" OUTPUT_VARIABLE sections RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${ARCHIVE}")
  endif()
  string(REGEX MATCHALL "[ \t]\\.[a-z]+\\$[^ \t\n]+" sections "${sections}")
  list(TRANSFORM sections STRIP)
  list(REMOVE_DUPLICATES sections)
  set(renames "")
  foreach(section IN LISTS sections)
    string(REGEX REPLACE "^(\\.[a-z]+)\\$(.*)$" "\\1$${PREFIX}\\2" renamed "${section}")
    string(APPEND renames "--rename-section ${section}=${renamed}\n")
    # The group's own symbol bears the section's name; it follows the section.
    string(APPEND map "${section} ${renamed}\n")
  endforeach()
  file(WRITE "${ARCHIVE}.sections" "${renames}")
  file(WRITE "${ARCHIVE}.symbols" "${map}")
  set(extra_options "@${ARCHIVE}.sections")
endif()
execute_process(COMMAND "${OBJCOPY}" "--redefine-syms=${ARCHIVE}.symbols" ${extra_options} "${ARCHIVE}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJCOPY} could not rename the symbols of ${ARCHIVE}")
endif()
