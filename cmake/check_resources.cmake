# Checks that a built projdup.exe carries its resources:
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DEXECUTABLE=projdup.exe -DVERSION=<version> -P this file
# objdump must list a version (type 16) and a manifest (type 24) resource; the manifest must ask
# for asInvoker and name Windows 7 to 11; the version texts must give the product and version.
execute_process(COMMAND "${OBJDUMP}" -p "${EXECUTABLE}" OUTPUT_VARIABLE dump
                RESULT_VARIABLE objdump_result)
if(NOT objdump_result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXECUTABLE} failed")
endif()
string(FIND "${dump}" "The .rsrc Resource Directory section" resources)
if(resources LESS 0)
  message(FATAL_ERROR "${EXECUTABLE} has no resources")
endif()
string(SUBSTRING "${dump}" ${resources} -1 resource_dump)
# The entries of the type table are those indented by three blanks.
foreach(type IN ITEMS 0x000010 0x000018)
  if(NOT resource_dump MATCHES "\n[0-9a-f]+   Entry: ID: ${type},")
    message(FATAL_ERROR "${EXECUTABLE} has no resource of type ${type}:\n${resource_dump}")
  endif()
endforeach()

file(STRINGS "${EXECUTABLE}" manifest REGEX "requestedExecutionLevel|supportedOS")
set(expected_manifest
    "level=\"asInvoker\""
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"  # Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"  # Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"  # Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")  # Windows 10 and 11
foreach(entry IN LISTS expected_manifest)
  string(FIND "${manifest}" "${entry}" found)
  if(found LESS 0)
    message(FATAL_ERROR "the manifest of ${EXECUTABLE} lacks ${entry}:\n${manifest}")
  endif()
endforeach()

# Only plain texts: a bracket in an element would break the list.
file(STRINGS "${EXECUTABLE}" texts ENCODING UTF-16LE REGEX "^[A-Za-z0-9 .,()_-]+$")
foreach(pair IN ITEMS "ProductName=projdup" "ProductVersion=${VERSION}" "FileVersion=${VERSION}"
                      "OriginalFilename=projdup.exe")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 key)
  list(GET pair 1 value)
  list(FIND texts "${key}" at)
  math(EXPR value_at "${at} + 1")
  list(LENGTH texts count)
  if(at LESS 0 OR value_at GREATER_EQUAL count)
    message(FATAL_ERROR "the version information of ${EXECUTABLE} lacks ${key}")
  endif()
  list(GET texts ${value_at} found)
  if(NOT found STREQUAL value)
    message(FATAL_ERROR "${key} of ${EXECUTABLE} is '${found}', not '${value}'")
  endif()
endforeach()
list(FIND texts "FileDescription" at)
if(at LESS 0)
  message(FATAL_ERROR "the version information of ${EXECUTABLE} lacks FileDescription")
endif()
message(STATUS "${EXECUTABLE}: manifest and version ${VERSION} present")
