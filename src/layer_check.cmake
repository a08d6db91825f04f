# Checks the includes of every layer's files against the layer table: a
# layer includes the headers of the layers it uses (its own and those below
# it) and no other layer's, no header by a path that climbs out of its
# folder, and an owned outside header only in the layer that owns it.
#
# cmake -DTABLE=layer_table.cmake -DSOURCES=src -P layer_check.cmake
# Fails, naming each file, line and include, when one breaks the order.
cmake_minimum_required(VERSION 3.20)
include(${TABLE})

function(owner_of header result)
  foreach(layer IN LISTS layers)
    foreach(owned IN LISTS owns_${layer})
      if(owned MATCHES "/$")
        string(LENGTH "${owned}" length)
        string(SUBSTRING "${header}" 0 ${length} start)
        if(start STREQUAL owned)
          set(${result} ${layer} PARENT_SCOPE)
          return()
        endif()
      elseif(header STREQUAL owned)
        set(${result} ${layer} PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${result} "" PARENT_SCOPE)
endfunction()

set(faults)
foreach(layer IN LISTS layers)
  file(GLOB files ${SOURCES}/${layer}/*.h ${SOURCES}/${layer}/*.cpp)
  foreach(file IN LISTS files)
    # One list element a line: the characters that mean something to a
    # CMake list (; [ ] and \) are taken out first.
    file(READ ${file} text)
    string(REGEX REPLACE "[][;\\]" "_" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      set(quoted ${CMAKE_MATCH_1})
      set(header ${CMAKE_MATCH_2})
      file(RELATIVE_PATH where ${SOURCES}/.. ${file})
      if(quoted STREQUAL "\"")
        if(header MATCHES "(^|/)\\.\\.(/|$)")
          list(APPEND faults "${where}:${number}: includes \"${header}\", a path out of its folder")
          continue()
        endif()
        string(REGEX MATCH "^[^/]+" folder "${header}")
        if(folder IN_LIST layers AND NOT folder IN_LIST uses_${layer})
          string(REPLACE ";" ", " allowed "${uses_${layer}}")
          list(APPEND faults
               "${where}:${number}: includes \"${header}\", but ${layer} may include only ${allowed}")
        endif()
      else()
        owner_of("${header}" owner)
        if(owner AND NOT owner STREQUAL layer)
          list(APPEND faults "${where}:${number}: includes <${header}>, which only ${owner} may include")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "The layer order is broken:\n  ${listed}\n"
                      "(src/CMakeLists.txt says which layer stands on which.)")
endif()
