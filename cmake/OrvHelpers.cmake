# orv_add_library(<name> [SHARED] DIRS <folder>... [SOURCES <file>...] [EXCLUDE <file>...]
#                 [EXPORTS <folder>...] [DEPS <target>...] [PRIVATE_DEPS <target>...])
# One library from every .cpp (and .qrc) below the given folders plus the listed SOURCES, minus
# EXCLUDE (paths relative to the calling folder). Static unless SHARED. A library without sources
# yet is an INTERFACE target, so dependants link to it the same way either way.
#
# Include paths follow the layers: a library exports only a view of the project that holds its
# own folders (EXPORTS, by default DIRS; project-relative paths keep working, e.g.
# "src/unit/PresetPatch.h"), and sees the views of what it links. A header of a layer a library
# does not link is therefore not found, rather than silently included.
function(orv_add_library name)
    cmake_parse_arguments(ARG "SHARED" "" "DIRS;SOURCES;EXCLUDE;EXPORTS;DEPS;PRIVATE_DEPS" ${ARGN})
    set(sources "")
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
        list(APPEND sources ${found})
    endforeach()
    foreach(file IN LISTS ARG_SOURCES)
        list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
    foreach(file IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
    list(FILTER sources INCLUDE REGEX "\\.(cpp|qrc)$")

    set(view ${CMAKE_BINARY_DIR}/include/${name})
    if(NOT ARG_EXPORTS)
        set(ARG_EXPORTS ${ARG_DIRS})
    endif()
    foreach(dir IN LISTS ARG_EXPORTS)
        get_filename_component(absolute ${dir} ABSOLUTE)
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${absolute})
        get_filename_component(parent ${view}/${relative} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        if(NOT EXISTS ${view}/${relative})
            file(CREATE_LINK ${absolute} ${view}/${relative} SYMBOLIC)
        endif()
    endforeach()

    if(sources)
        if(ARG_SHARED)
            add_library(${name} SHARED ${sources})
        else()
            add_library(${name} STATIC ${sources})
        endif()
        target_include_directories(${name} PUBLIC ${view})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${view})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# orv_add_test_suite(<name> DIRS <folder>... [DEPS <target>...] [GUI])
# One GoogleTest executable `test_<name>` from every .cpp below the folders; skipped when empty.
# GUI suites get a QApplication (offscreen) before the tests run.
function(orv_add_test_suite name)
    cmake_parse_arguments(ARG "GUI" "" "DIRS;DEPS" ${ARGN})
    if(ARG_GUI AND NOT ORV_WITH_GUI)
        return()
    endif()
    set(sources "")
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)
        return()
    endif()
    add_executable(test_${name} ${sources})
    if(ARG_GUI)
        target_link_libraries(test_${name} PRIVATE orv_test_support_gui)
    else()
        target_link_libraries(test_${name} PRIVATE orv_test_support)
    endif()
    target_link_libraries(test_${name} PRIVATE ${ARG_DEPS})
    # Tests of GUI suites (the editor, the container application and what they share) carry the
    # label "gui", so a sanitizer run can pick them as a whole.
    set(label "")
    if(ARG_GUI)
        set(label LABELS gui)
    endif()
    gtest_discover_tests(test_${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORV_AUDIO_OUTPUT=null;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config"
                   TIMEOUT 300 ${label})
endfunction()
