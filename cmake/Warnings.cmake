# SPDX-License-Identifier: MIT
# Project-wide warning set; -Werror is switched on by the ci preset.
set(DICTRA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
if(DICTRA_WERROR)
    list(APPEND DICTRA_WARNINGS -Werror)
endif()

function(dictra_warnings target)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${DICTRA_WARNINGS}>)
endfunction()
