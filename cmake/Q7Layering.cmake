# q7_forbid_widgets(folder...): fails the configure when a target defined in one of the folders
# links Qt Widgets or Qt PrintSupport, directly or through another of our targets. The dialogs
# a layer keeps beside it live in a library named *_widgets, which only the application links;
# those are exempt.
function(q7_forbid_widgets)
    foreach(folder IN LISTS ARGN)
        get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            if(target MATCHES "_widgets$")
                continue()
            endif()
            set(pending ${target})
            set(seen "")
            while(pending)
                list(POP_FRONT pending current)
                string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" current "${current}")
                if(current IN_LIST seen)
                    continue()
                endif()
                list(APPEND seen ${current})
                if(current MATCHES "^Qt6?::(Widgets|PrintSupport)$")
                    message(FATAL_ERROR "${target} (${folder}/) links ${current}: only the application "
                                        "and the *_widgets libraries may")
                endif()
                # Names that are not targets (system libraries, link flags) end the walk.
                if(NOT TARGET ${current})
                    continue()
                endif()
                get_target_property(imported ${current} IMPORTED)
                if(imported)
                    continue()
                endif()
                get_target_property(direct ${current} LINK_LIBRARIES)
                get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
                foreach(lib IN LISTS direct interface)
                    if(lib AND NOT lib MATCHES "-NOTFOUND$")
                        list(APPEND pending ${lib})
                    endif()
                endforeach()
            endwhile()
        endforeach()
    endforeach()
endfunction()

# The folders of the code and what each may use. A folder is one library (a dialogs/ folder is
# the Widgets library beside its layer); a folder may include and link only the folders listed
# for it, and only folders listed before it, so the graph can have no cycle. Tests, benchmarks
# and the fuzz targets sit on top and may use any folder.
#
#   folder              may use
set(Q7_FOLDER_GRAPH
    "platform            :"
    "records             : platform"
    "archive             : platform records"
    "link                : platform records"
    "link/dialogs        : platform link"
    "sim                 :"
    "reportengine        : platform"
    "reportengine/dialogs: platform reportengine"
    "report              : platform records link reportengine"
    "workbench           : platform records link"
    "files               : platform records workbench"
    "workflows           : platform records link report workbench files"
    "workflows/dialogs   : platform records workbench workflows"
    "flows               : platform records link report workbench files workflows archive"
    "app                 : platform records archive link link/dialogs reportengine reportengine/dialogs report workbench files workflows workflows/dialogs flows"
    "tools/q7ctl         : platform records link reportengine report workbench files workflows flows archive"
    "tools/q7-board-sim  : platform sim"
    "tools/q7-demo       : platform records archive link sim reportengine report workbench files workflows flows app"
)

# The folder a source folder belongs to: a system's own sources (platform/linux) are part of
# their layer.
function(_q7_folder_of path out)
    string(REGEX REPLACE "^platform/(linux|windows)(/.*)?$" "platform" path "${path}")
    set(${out} "${path}" PARENT_SCOPE)
endfunction()

# Fails the configure unless folder may use the folder of path; what names the use. Reads the
# table q7_check_folder_graph has parsed.
macro(_q7_require_use folder path what)
    _q7_folder_of(${path} _q7_used)
    if(NOT _q7_used STREQUAL ${folder} AND NOT _q7_used IN_LIST uses_${folder})
        message(FATAL_ERROR "${what}: ${folder}/ may not use ${_q7_used}/ (it may use: ${uses_${folder}})")
    endif()
endmacro()

# q7_check_folder_graph(): fails the configure when the table above has a cycle, when a source
# includes a header of a folder its own may not use, names a header of ours without its folder,
# or when a library links another folder's library it may not use.
function(q7_check_folder_graph)
    set(known "")
    foreach(row IN LISTS Q7_FOLDER_GRAPH)
        string(REGEX MATCH "^([^ :]+) *:(.*)$" _ "${row}")
        set(folder "${CMAKE_MATCH_1}")
        string(STRIP "${CMAKE_MATCH_2}" uses)
        separate_arguments(uses)
        foreach(used IN LISTS uses)
            if(NOT used IN_LIST known)
                message(FATAL_ERROR "folder graph: ${folder} uses ${used}, which is not listed before it")
            endif()
        endforeach()
        list(APPEND known ${folder})
        set(uses_${folder} ${uses})
    endforeach()

    foreach(folder IN LISTS known)
        if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
            continue()
        endif()
        file(GLOB_RECURSE sources RELATIVE ${PROJECT_SOURCE_DIR}
             ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
        foreach(source IN LISTS sources)
            get_filename_component(dir ${source} DIRECTORY)
            _q7_folder_of(${dir} owner)
            if(NOT owner STREQUAL folder)
                continue() # a sub-folder with a row of its own
            endif()
            file(STRINGS ${PROJECT_SOURCE_DIR}/${source} includes REGEX "^#include \"")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" header "${line}")
                get_filename_component(header_dir ${header} DIRECTORY)
                if(header_dir STREQUAL "")
                    # Generated files (moc output, the build version) have no folder of ours.
                    if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/${header})
                        message(FATAL_ERROR "${source}: #include \"${header}\" names no folder; "
                                            "write \"${dir}/${header}\"")
                    endif()
                    continue()
                endif()
                _q7_require_use(${folder} ${header_dir} "${source} includes ${header}")
            endforeach()
        endforeach()

        get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(libs ${target} LINK_LIBRARIES)
            get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
            foreach(lib IN LISTS libs interface)
                string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
                if(NOT lib MATCHES "^q7_" OR NOT TARGET ${lib})
                    continue()
                endif()
                get_target_property(lib_dir ${lib} SOURCE_DIR)
                file(RELATIVE_PATH lib_folder ${PROJECT_SOURCE_DIR} ${lib_dir})
                _q7_require_use(${folder} ${lib_folder} "${target} links ${lib}")
            endforeach()
        endforeach()
    endforeach()
endfunction()
