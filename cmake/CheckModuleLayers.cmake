# Fails when a module includes a header of a module it may not use: modules only reach down.
#   cmake -DSOURCE_DIR=<tree> -P CheckModuleLayers.cmake
cmake_minimum_required(VERSION 3.20)
#
# Each entry is "<path>: <modules it may include from>". A path is a folder or a single file; a
# file belongs to the longest path that holds it, tests folders to their module. Includes are bare
# file names, so a header is found by its name among all modules; names no module holds (system,
# library headers) are not checked. Folders not in the table are not checked either.
set(module_layers
  "common:"
  "numerics: common"
  "magmodel: numerics common"
  "magfit: magmodel numerics common"
  "sourcefit: magfit magmodel numerics common"
  "arrayfit: magfit magmodel numerics common"
  "polytrace: common"
  "plugins/regexgrid/RegexgridInterface.h:"
  "plugins/regexgrid/builtins: common"
  "plugins/regexgrid/store: plugins/regexgrid/builtins common"
  "plugins/regexgrid/shell: plugins/regexgrid/store plugins/regexgrid/builtins plugins/regexgrid/RegexgridInterface.h common"
  "plugins/regexgrid: plugins/regexgrid/RegexgridInterface.h plugins/regexgrid/shell plugins/regexgrid/store plugins/regexgrid/builtins common"
  "tools/regexgrid-host: plugins/regexgrid/RegexgridInterface.h common"
  "fuzz: sourcefit arrayfit polytrace magfit magmodel numerics common plugins/regexgrid/shell plugins/regexgrid/store plugins/regexgrid/builtins plugins/regexgrid/RegexgridInterface.h"
)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<source tree> -P CheckModuleLayers.cmake")
endif()

set(modules "")
foreach(entry ${module_layers})
  string(REGEX MATCH "^([^:]+):(.*)$" _ "${entry}")
  set(module "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" below)
  separate_arguments(below UNIX_COMMAND "${below}")
  list(APPEND modules "${module}")
  set("allowed_${module}" ${module} ${below})
endforeach()

# owner_of(<relative path> <out>): the longest table path holding the file, or empty.
function(owner_of path out)
  set(best "")
  string(LENGTH "" best_length)
  foreach(module ${modules})
    if(path STREQUAL module OR path MATCHES "^${module}/")
      string(LENGTH "${module}" length)
      if(length GREATER best_length)
        set(best "${module}")
        set(best_length ${length})
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Who holds each header name.
set(files "")
foreach(module ${modules})
  if(IS_DIRECTORY "${SOURCE_DIR}/${module}")
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${module}/*.h"
         "${SOURCE_DIR}/${module}/*.hpp" "${SOURCE_DIR}/${module}/*.cpp")
    list(APPEND files ${found})
  elseif(EXISTS "${SOURCE_DIR}/${module}")
    list(APPEND files "${module}")
  endif()
endforeach()
list(REMOVE_DUPLICATES files)

set(header_names "")
set(faults 0)
foreach(file ${files})
  if(file MATCHES "\\.(h|hpp)$")
    get_filename_component(name "${file}" NAME)
    owner_of("${file}" owner)
    if(DEFINED "header_${name}" AND NOT "${header_${name}}" STREQUAL "${owner}")
      message("${file}: header name also used in ${header_${name}}; bare includes need one owner")
      math(EXPR faults "${faults} + 1")
    endif()
    set("header_${name}" "${owner}")
  endif()
endforeach()

foreach(file ${files})
  owner_of("${file}" owner)
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    get_filename_component(name "${included}" NAME)
    if(NOT DEFINED "header_${name}")
      continue()
    endif()
    set(target "${header_${name}}")
    list(FIND "allowed_${owner}" "${target}" found)
    if(found EQUAL -1)
      message("${file}: includes ${name} of ${target}, which ${owner} may not use")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) reach outside their module's layers")
endif()
list(LENGTH files count)
message(STATUS "module layers hold: ${count} files checked")
