# velmora_windows_resources(TARGET NAME DESCRIPTION): compiles app/velmora.rc.in
# (icon, version information, manifest) for a Windows program with windres.
function(velmora_windows_resources target name description)
    set(VELMORA_RC_DIR ${PROJECT_SOURCE_DIR}/app)
    set(VELMORA_RC_NAME ${name})
    set(VELMORA_RC_DESCRIPTION ${description})
    set(VELMORA_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
    set(VELMORA_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${name}.exe.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/app/velmora.exe.manifest.in ${VELMORA_RC_MANIFEST} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/app/velmora.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc
                   @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
    # windres sees neither file as a dependency of its own.
    set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc APPEND PROPERTY OBJECT_DEPENDS
                 ${VELMORA_RC_MANIFEST} ${PROJECT_SOURCE_DIR}/app/velmora.ico)
endfunction()
