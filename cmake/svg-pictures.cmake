# The pictures, drawn as SVG, in the forms the programs and their packages need: PNG renderings
# made by rsvg-convert at build time, the programs' Qt resources (SVG where Qt SVG draws them,
# PNG on Windows, whose Qt has no SVG module) and a Windows executable's icon.

# parvane_render_png(<svg> <png> [SIZE <pixels>] [ZOOM <factor>]): a build rule that renders the
# SVG to <png>, SIZE pixels square or ZOOM times the SVG's own size (by default its own size).
function(parvane_render_png svg png)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "SIZE;ZOOM" "")
    find_program(RSVG_CONVERT rsvg-convert REQUIRED)
    set(scale)
    if(arg_SIZE)
        set(scale --width=${arg_SIZE} --height=${arg_SIZE})
    elseif(arg_ZOOM)
        set(scale --zoom=${arg_ZOOM})
    endif()
    cmake_path(GET png PARENT_PATH folder)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${RSVG_CONVERT} ${scale} --output=${png} ${svg}
        DEPENDS ${svg} VERBATIM)
endfunction()

# parvane_add_pictures(<target> <resource name> PREFIX <prefix> FILES <svg>...): each picture
# in the target's resources as "<prefix>/<name><suffix>". Where Qt SVG exists the suffix is
# ".svg"; on Windows it is ".png", rendered at the SVG's own size (the size it is shown at) and
# beside it "<name>@2x.png" at twice that, which QIcon takes for screens of high density. The
# code that loads them names the suffix as PARVANE_PICTURE_SUFFIX, defined here.
function(parvane_add_pictures target resource)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "PREFIX" "FILES")
    set(files)
    foreach(svg IN LISTS arg_FILES)
        cmake_path(ABSOLUTE_PATH svg)
        cmake_path(GET svg STEM name)
        if(WIN32)
            set(png ${CMAKE_CURRENT_BINARY_DIR}/${resource}/${name}.png)
            set(png2x ${CMAKE_CURRENT_BINARY_DIR}/${resource}/${name}@2x.png)
            parvane_render_png(${svg} ${png})
            parvane_render_png(${svg} ${png2x} ZOOM 2)
            set_source_files_properties(${png} PROPERTIES QT_RESOURCE_ALIAS ${name}.png)
            set_source_files_properties(${png2x} PROPERTIES QT_RESOURCE_ALIAS ${name}@2x.png)
            list(APPEND files ${png} ${png2x})
        else()
            set_source_files_properties(${svg} PROPERTIES QT_RESOURCE_ALIAS ${name}.svg)
            list(APPEND files ${svg})
        endif()
    endforeach()
    qt_add_resources(${target} ${resource} PREFIX ${arg_PREFIX} FILES ${files})
    if(WIN32)
        target_compile_definitions(${target} PUBLIC PARVANE_PICTURE_SUFFIX=".png")
    else()
        target_compile_definitions(${target} PUBLIC PARVANE_PICTURE_SUFFIX=".svg")
        # The SVG icon engine, which Qt loads as a plugin.
        target_link_libraries(${target} PUBLIC Qt6::Svg)
    endif()
endfunction()

# parvane_add_windows_icon(<target> <svg> <description>): the executable's icon, as Explorer,
# the taskbar and the installers show it: an .ico with the sizes Windows asks for (256 stored as
# PNG) in a resource script compiled into the target, with its version information.
function(parvane_add_windows_icon target svg description)
    find_program(ICOTOOL icotool REQUIRED)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}-icon)
    set(ico ${folder}/${target}.ico)
    set(pngs)
    foreach(size 16 20 24 32 40 48 64)
        parvane_render_png(${svg} ${folder}/${size}.png SIZE ${size})
        list(APPEND pngs ${folder}/${size}.png)
    endforeach()
    parvane_render_png(${svg} ${folder}/256.png SIZE 256)
    add_custom_command(OUTPUT ${ico}
        COMMAND ${ICOTOOL} --create --output=${ico} ${pngs} --raw=${folder}/256.png
        DEPENDS ${pngs} ${folder}/256.png VERBATIM)
    add_custom_target(${target}_icon DEPENDS ${ico})
    add_dependencies(${target} ${target}_icon)

    set(PARVANE_RC_DESCRIPTION ${description})
    set(PARVANE_RC_ICON ${ico})
    set(PARVANE_RC_NAME ${target})
    string(REPLACE "." "," PARVANE_RC_VERSION "${PROJECT_VERSION}.0")
    set(rc ${folder}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/program.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    # The icon is made in this folder, the resource compiled in the target's.
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${ico})
endfunction()
