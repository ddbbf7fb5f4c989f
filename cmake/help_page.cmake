# cmake -DSOURCE=app/help.htm -DSYSTEM=linux|windows -DOUTPUT=FILE -P help_page.cmake
#
# Writes one system's help page from the one source. What only one system's
# users need (its paths, drives, commands) stands in the source between
# <!--linux--> and <!--/linux-->, or <!--windows--> and <!--/windows-->; the
# other system's parts are dropped and the markers with them. A marker left
# open, or one inside another, fails the build rather than the page.
cmake_minimum_required(VERSION 3.22)

if(NOT SYSTEM MATCHES "^(linux|windows)$")
    message(FATAL_ERROR "help_page: SYSTEM is linux or windows, not '${SYSTEM}'")
endif()
file(READ "${SOURCE}" text)

set(page "")
while(TRUE)
    string(REGEX MATCH "<!--(linux|windows)-->" opening "${text}")
    if(opening STREQUAL "")
        break()
    endif()
    set(system "${CMAKE_MATCH_1}")
    string(FIND "${text}" "${opening}" start)
    string(SUBSTRING "${text}" 0 ${start} before)
    string(APPEND page "${before}")
    string(LENGTH "${opening}" length)
    math(EXPR start "${start} + ${length}")
    string(SUBSTRING "${text}" ${start} -1 text)

    set(closing "<!--/${system}-->")
    string(FIND "${text}" "${closing}" end)
    if(end LESS 0)
        message(FATAL_ERROR "help_page: ${SOURCE}: ${opening} is never closed")
    endif()
    string(SUBSTRING "${text}" 0 ${end} part)
    if(part MATCHES "<!--/?(linux|windows)-->")
        message(FATAL_ERROR "help_page: ${SOURCE}: ${CMAKE_MATCH_0} inside ${opening}")
    endif()
    if(system STREQUAL SYSTEM)
        string(APPEND page "${part}")
    endif()
    string(LENGTH "${closing}" length)
    math(EXPR end "${end} + ${length}")
    string(SUBSTRING "${text}" ${end} -1 text)
endwhile()
if(text MATCHES "<!--/(linux|windows)-->")
    message(FATAL_ERROR "help_page: ${SOURCE}: ${CMAKE_MATCH_0} closes nothing")
endif()
string(APPEND page "${text}")

# Only a changed page is written, so what depends on it is not rebuilt.
set(old "")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL page)
    file(WRITE "${OUTPUT}" "${page}")
endif()
