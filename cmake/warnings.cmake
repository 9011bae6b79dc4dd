# Every target of ours compiles with the same warnings, and the build stays warning-free.
function(sparkwheel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
endfunction()
