# The web page's build (emscripten): the program with the web front end and
# nothing that needs the desktop. Included by the top CMakeLists.txt.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

add_subdirectory(formats)
add_subdirectory(pc)
add_subdirectory(art)
add_subdirectory(player)
add_subdirectory(display)
add_subdirectory(app)
# Collections made on the fly where a folder has no catalogue or playlist.
add_subdirectory(collect)

# The screen compiler runs at build time under node, with the real file system.
add_executable(screencc tools/screencc.cpp)
target_link_libraries(screencc PRIVATE velmora_pc)
target_link_options(screencc PRIVATE -sNODERAWFS=1 -sSINGLE_FILE=1)

add_subdirectory(host)
add_subdirectory(host/web)
