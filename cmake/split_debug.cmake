# Windows executables ship without debug sections: each one is linked through
# link_and_split_debug.cmake, which moves its debug sections and symbols into "<exe>.debug"
# beside it and leaves a debug link in the stripped file, so a crash address can still be read.
include_guard(GLOBAL)

# Every executable target of `dir` and the directories below it (call it once all are read).
function(tirzel_collect_executables dir out)
    set(found "")
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        tirzel_collect_executables(${subdir} below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# CMake adds build steps only to targets of the current directory, so the split rides on the
# link itself: a linker launcher, which a target of any directory can be given.
function(tirzel_split_debug_info target)
    if(NOT CMAKE_OBJCOPY)
        message(FATAL_ERROR "objcopy of the toolchain not found (x86_64-w64-mingw32-objcopy)")
    endif()
    foreach(lang C CXX)
        get_target_property(launcher ${target} ${lang}_LINKER_LAUNCHER)
        if(NOT launcher)
            set(launcher "")
        endif()
        set_property(TARGET ${target} PROPERTY ${lang}_LINKER_LAUNCHER
            ${CMAKE_COMMAND} -DOBJCOPY=${CMAKE_OBJCOPY}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/link_and_split_debug.cmake -- ${launcher})
    endforeach()
    set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES "$<TARGET_FILE:${target}>.debug")
endfunction()

function(tirzel_split_debug_info_of_all_executables)
    tirzel_collect_executables(${PROJECT_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        tirzel_split_debug_info(${target})
    endforeach()
endfunction()
