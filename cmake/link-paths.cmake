# Linker options that carry a path, passed so that the path reaches the linker whole, from a
# folder of any name: -Wl, splits its argument at every comma, and CMake's LINKER: prefix does
# too, while -Xlinker hands the linker one argument as it stands. SHELL: keeps the two words
# together (CMake would merge a repeated -Xlinker away) and its quotes keep the path in one.
function(qor_link_path target option path)
  target_link_options(${target} PRIVATE "SHELL:-Xlinker \"${option}${path}\"")
endfunction()
