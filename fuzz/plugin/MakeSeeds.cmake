# Writes each shipped plug-in's description to OUT behind the handshake byte
# "0" (0x30 picks an honest plug-in), as seeds of module_description_fuzzer.
file(MAKE_DIRECTORY "${OUT}")
file(GLOB descriptions "${RESOURCES}/*/description.xml")
foreach(description IN LISTS descriptions)
    get_filename_component(folder "${description}" DIRECTORY)
    get_filename_component(product "${folder}" NAME)
    file(READ "${description}" text)
    file(WRITE "${OUT}/${product}.seed" "0${text}")
endforeach()
