# Each layer library sees only its own headers and those of the layers it
# links. A header keeps its source-root-relative name ("platform/rtl/Utf8.h"),
# so every layer gets an include folder of its own in the build tree that
# holds links to its headers under that name:
#
#   <build>/include/rtl/platform/rtl/Utf8.h -> <source>/platform/rtl/Utf8.h
#
# That folder is the layer's only PUBLIC include directory; linking a lower
# layer brings the lower layer's folder along, and nothing above it.
# tools/check-layers reads the manifest written by uhr_write_layer_manifest()
# to check every include, link and call of the layers against their order.

include_guard(GLOBAL)

# uhr_link_header(<include folder> <header>)
#
# Puts a link to <header> (an absolute path) into <include folder> under its
# name from the source root.
function(uhr_link_header includeRoot header)
  file(RELATIVE_PATH name ${UHR_SOURCE_ROOT} ${header})
  get_filename_component(folder ${includeRoot}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK ${header} ${includeRoot}/${name} SYMBOLIC)
endfunction()

# uhr_include_folder(<target> HEADERS <pattern>...)
#
# Makes <build>/include/<target> the PUBLIC include directory of <target>,
# holding a link to every header that the patterns (globs, relative to the
# calling file's folder unless absolute) match, under its name from the
# source root. A header belongs to one target: one that another target names
# already is refused, so each library keeps its headers in a folder of its
# own. Returns the headers in <target>_HEADERS.
function(uhr_include_folder target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_HEADERS)
    message(FATAL_ERROR "uhr_include_folder(${target} HEADERS <pattern>...): got ${ARGN}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "uhr_include_folder(${target}): no such target")
  endif()

  set(includeRoot ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${includeRoot})
  file(MAKE_DIRECTORY ${includeRoot})
  get_property(claimed GLOBAL PROPERTY UHR_CLAIMED_HEADERS)
  set(headers "")
  foreach(pattern IN LISTS arg_HEADERS)
    cmake_path(ABSOLUTE_PATH pattern BASE_DIRECTORY ${CMAKE_CURRENT_LIST_DIR} NORMALIZE)
    file(GLOB matches CONFIGURE_DEPENDS ${pattern})
    if(NOT matches)
      message(FATAL_ERROR "uhr_include_folder(${target}): no header matches ${pattern}")
    endif()
    get_property(private GLOBAL PROPERTY UHR_PRIVATE_HEADERS)
    foreach(header IN LISTS matches)
      if(header IN_LIST headers OR header IN_LIST private)
        continue()
      endif()
      if(header IN_LIST claimed)
        message(FATAL_ERROR "uhr_include_folder(${target}): ${header} belongs to another target already")
      endif()
      uhr_link_header(${includeRoot} ${header})
      list(APPEND headers ${header})
    endforeach()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY UHR_CLAIMED_HEADERS ${headers})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${includeRoot}>)
  set(${target}_HEADERS ${headers} PARENT_SCOPE)
endfunction()

# uhr_layer(<target> [HEADERS <pattern>...] [PRIVATE_HEADERS <header>...])
#
# Makes <target> a layer: its headers go into its include folder as
# uhr_include_folder() puts them, and the layer is listed in the manifest.
# A target without headers (the executable) is listed all the same.
# PRIVATE_HEADERS (relative to the calling file's folder) are for the layer's
# own units and its tests: they are left out of the include folder, even where
# a pattern matches them, and go into <build>/include/<target>_private, which
# is PRIVATE to the layer; a test target adds it with
# uhr_use_private_headers(). The manifest lists them as the layer's private
# headers, which tools/check-layers refuses to every other layer.
function(uhr_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS;PRIVATE_HEADERS")
  set(${target}_HEADERS "")
  set(private "")
  foreach(header IN LISTS arg_PRIVATE_HEADERS)
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_LIST_DIR} NORMALIZE)
    if(NOT EXISTS ${header})
      message(FATAL_ERROR "uhr_layer(${target}): no private header ${header}")
    endif()
    list(APPEND private ${header})
  endforeach()
  if(private)
    # Set aside first, so that no pattern of the public headers takes them.
    set(privateRoot ${CMAKE_BINARY_DIR}/include/${target}_private)
    file(REMOVE_RECURSE ${privateRoot})
    foreach(header IN LISTS private)
      uhr_link_header(${privateRoot} ${header})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY UHR_PRIVATE_HEADERS ${private})
    target_include_directories(${target} PRIVATE $<BUILD_INTERFACE:${privateRoot}>)
  endif()
  if(arg_HEADERS)
    uhr_include_folder(${target} HEADERS ${arg_HEADERS})
  elseif(NOT TARGET ${target})
    message(FATAL_ERROR "uhr_layer(${target}): no such target")
  endif()
  set_property(GLOBAL APPEND PROPERTY UHR_CLAIMED_HEADERS ${private})
  set_property(GLOBAL APPEND PROPERTY UHR_LAYERS ${target})
  set_property(GLOBAL PROPERTY UHR_LAYER_HEADERS_${target} ${${target}_HEADERS})
  set_property(GLOBAL PROPERTY UHR_LAYER_PRIVATE_${target} ${private})
endfunction()

# uhr_use_private_headers(<test target> <layer>)
#
# Lets a test of <layer> include the layer's private headers.
function(uhr_use_private_headers testTarget layer)
  target_include_directories(${testTarget} PRIVATE ${CMAKE_BINARY_DIR}/include/${layer}_private)
endfunction()

# uhr_layer_seams(<layer> <testing library> HEADERS <header>...)
#
# The seams of a layer: the overrides, observers and teardowns that its tests
# set it up with. The layer defines them and declares them in headers of its
# own that only its own sources and the tests see: they go into an include
# folder of their own (<build>/include/<layer>_seams), PRIVATE to the layer
# and PUBLIC to its testing library, which the program does not link; the
# manifest lists them as the layer's seams, which tools/check-layers refuses
# to every other layer.
function(uhr_layer_seams layer testing)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "HEADERS")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_HEADERS OR NOT TARGET ${layer} OR NOT TARGET ${testing})
    message(FATAL_ERROR "uhr_layer_seams(${layer} ${testing} HEADERS <header>...): got ${ARGN}")
  endif()
  set(includeRoot ${CMAKE_BINARY_DIR}/include/${layer}_seams)
  file(REMOVE_RECURSE ${includeRoot})
  set(headers "")
  foreach(header IN LISTS arg_HEADERS)
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_LIST_DIR} NORMALIZE)
    if(NOT EXISTS ${header})
      message(FATAL_ERROR "uhr_layer_seams(${layer}): no header ${header}")
    endif()
    uhr_link_header(${includeRoot} ${header})
    list(APPEND headers ${header})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY UHR_CLAIMED_HEADERS ${headers})
  set_property(GLOBAL PROPERTY UHR_LAYER_SEAMS_${layer} ${headers})
  target_include_directories(${layer} PRIVATE $<BUILD_INTERFACE:${includeRoot}>)
  target_include_directories(${testing} PUBLIC $<BUILD_INTERFACE:${includeRoot}>)
endfunction()

# uhr_write_layer_manifest(<file>)
#
# Writes, for every layer, its sources, its headers and the libraries it
# names for linking, one line each:
#
#   layer <target>
#   source <absolute path>
#   header <absolute path>
#   private <absolute path>     (a header for the layer's own units and tests)
#   seam <absolute path>        (a header of the layer's seams, for its tests)
#   link <library as written in CMake>
#
# and in <file>.binaries each layer's library file, "<target> <path>".
# Call it once every layer is defined.
function(uhr_write_layer_manifest file)
  get_property(layers GLOBAL PROPERTY UHR_LAYERS)
  set(text "")
  foreach(target IN LISTS layers)
    string(APPEND text "layer ${target}\n")
    get_target_property(sourceDir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|h)$")
        continue()
      endif()
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${sourceDir})
      string(APPEND text "source ${source}\n")
    endforeach()
    get_property(headers GLOBAL PROPERTY UHR_LAYER_HEADERS_${target})
    foreach(header IN LISTS headers)
      string(APPEND text "header ${header}\n")
    endforeach()
    get_property(private GLOBAL PROPERTY UHR_LAYER_PRIVATE_${target})
    foreach(header IN LISTS private)
      string(APPEND text "private ${header}\n")
    endforeach()
    get_property(seams GLOBAL PROPERTY UHR_LAYER_SEAMS_${target})
    foreach(header IN LISTS seams)
      string(APPEND text "seam ${header}\n")
    endforeach()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libraries ${target} ${property})
      foreach(library IN LISTS libraries)
        if(library)
          string(APPEND text "link ${library}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  file(WRITE ${file} "${text}")

  # The library files exist only once generated: a file of their own.
  set(binaries "")
  foreach(target IN LISTS layers)
    string(APPEND binaries "${target} $<TARGET_FILE:${target}>\n")
  endforeach()
  file(GENERATE OUTPUT ${file}.binaries CONTENT "${binaries}")
endfunction()
