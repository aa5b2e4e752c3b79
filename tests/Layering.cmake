# The rooms' rules of use, held against every include of the tree: a room uses only the rooms below
# it (docs/architecture.md). Run as a test: cmake -DSOURCE_DIR=... -P Layering.cmake
# Each rule: the folder, then what no file in it may include (the start of an include's text),
# separated by commas.
set(rules
  "platform|\"MetronomeWidgets/,\"host/,\"app/"
  "platform/ui|\"platform/widgetkit/"
  "MetronomeWidgets|\"host/,\"app/,<cairo,<pango,<sqlite3,<systemd/,<unicode/,<simdjson"
  "host|\"app/,<simdjson"
  "app|\"host/,<simdjson"
  "host/render|\"host/core/,\"host/tools/,\"host/fronts/,\"platform/cli/,\"platform/http/,<CLI/,<httplib"
  "host/core|\"host/tools/,\"host/fronts/,\"platform/cli/,\"platform/http/,<CLI/,<httplib"
  "host/tools|\"host/fronts/,\"platform/cli/,\"platform/http/,<CLI/,<httplib"
  "app/core|\"app/fronts/,\"platform/cli/,\"platform/http/,<CLI/,<httplib"
  # The cores' tests build their world as the core sees it, in their own process, not through a front.
  "tests/host/core|\"host/fronts/,\"platform/cli/"
  "tests/app/core|\"app/fronts/,\"platform/cli/"
)
set(broken 0)
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  string(REPLACE "," ";" parts "${parts}")
  list(GET parts 0 folder)
  list(SUBLIST parts 1 -1 forbidden)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" target "${line}")
      foreach(prefix IN LISTS forbidden)
        string(FIND "${target}" "${prefix}" at)
        if(at EQUAL 0)
          file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
          message("${name} includes ${target}: nothing under ${folder}/ may include ${prefix}...")
          math(EXPR broken "${broken} + 1")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(broken GREATER 0)
  message(FATAL_ERROR "${broken} includes break the rooms' rules")
endif()
message("every include keeps the rooms' rules")
