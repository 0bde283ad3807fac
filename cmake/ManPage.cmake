# cmake -DHELP2MAN=... -DPROGRAM=... -DINCLUDE=... -DREADME=... -DVERSION=... -DOUT_DIR=... -P ManPage.cmake
# A program's manual page made from its own --help, so the page cannot drift from what the
# program prints. INCLUDE adds the sections --help has no room for; the README's shell
# examples that run the program become its EXAMPLES.
get_filename_component(name ${PROGRAM} NAME)
get_filename_component(bin ${PROGRAM} DIRECTORY)
# Writes OUT_DIR/PROGRAM.1.gz.
set(work ${OUT_DIR}/${name})
file(MAKE_DIRECTORY ${OUT_DIR})

# Split into lines by hand: a CMake list would take a line's closing backslash (a shell line
# continued) or an unmatched bracket as part of its own syntax.
file(READ ${README} text)
string(REPLACE "\\" "@backslash@" text "${text}")
string(REPLACE "[" "@open@" text "${text}")
string(REPLACE "]" "@close@" text "${text}")
string(REPLACE ";" "@semicolon@" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(examples "")
set(block "")
set(in_block FALSE)
foreach(line IN LISTS lines)
    if(line MATCHES "^```sh")
        set(in_block TRUE)
        set(block "")
        set(uses FALSE)
    elseif(in_block AND line MATCHES "^```")
        set(in_block FALSE)
        if(uses)
            string(APPEND examples ".nf\n${block}.fi\n.PP\n")
        endif()
    elseif(in_block)
        string(FIND "${line}" "bin/${name} " at)
        if(at GREATER -1)
            set(uses TRUE)
        endif()
        # Installed, the programs are on the PATH; roff wants its escape character, minus signs
        # and a leading dot spelt out.
        string(REPLACE "build/bin/" "" line "${line}")
        string(REPLACE "-" "\\-" line "${line}")
        string(REGEX REPLACE "^([.'])" "\\\\&\\1" line "${line}")
        string(REPLACE "@backslash@" "\\e" line "${line}")
        string(REPLACE "@open@" "[" line "${line}")
        string(REPLACE "@close@" "]" line "${line}")
        string(REPLACE "@semicolon@" ";" line "${line}")
        string(APPEND block "${line}\n")
    endif()
endforeach()
set(includes --include=${INCLUDE})
if(examples)
    file(WRITE ${work}.examples.h2m "[EXAMPLES]\n${examples}")
    list(APPEND includes --include=${work}.examples.h2m)
endif()

# Run by name from its folder, so the usage line names the program as a user types it.
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PATH=${bin}:$ENV{PATH}" QT_QPA_PLATFORM=offscreen
            ${HELP2MAN} --no-info --version-string=${VERSION} ${includes} --output=${work}.1 ${name}
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "help2man could not make the manual page of ${name}")
endif()
execute_process(COMMAND gzip -9 -n -f ${work}.1 RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "gzip could not compress ${work}.1")
endif()
