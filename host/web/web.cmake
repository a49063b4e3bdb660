# The web page's build (emscripten): the program with the web front end and
# nothing that needs the desktop. Included by the top CMakeLists.txt.
# The program's end (pc::ProgramExit) is an exception that host::RunProgram
# catches; no other code of the page catches one. Only there does emscripten
# build the machinery that catches (its invoke_* around every call that may
# throw): a tenth of velmora.wasm less. The frames the exception leaves run no
# destructors, which costs nothing at the program's end. host/web checks that
# RunProgram still catches.
set(VELMORA_WEB_CATCHER _ZN4host10RunProgramERN2pc4HostERKNSt3__28functionIFvvEEE)
add_compile_options(-fexceptions "SHELL:-s EXCEPTION_CATCHING_ALLOWED=[${VELMORA_WEB_CATCHER}]")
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
