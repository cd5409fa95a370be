# The application's icon as PNGs rendered from its SVG at build time, for
# desktops that take no SVG and for the copy compiled into the window.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(BINAURAL_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/../resources/binaural-beats.svg)
set(BINAURAL_ICON_SIZES 48 64 128 256)

# Renders the icon at every size into <dir>/<size>x<size>/binaural-beats.png,
# by rules of the calling directory; the files' paths go into <out_var>.
function(binaural_render_icons out_var dir)
  set(pngs)
  foreach(size ${BINAURAL_ICON_SIZES})
    set(png ${dir}/${size}x${size}/binaural-beats.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/${size}x${size}
      COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --keep-aspect-ratio --output ${png} ${BINAURAL_ICON_SVG}
      DEPENDS ${BINAURAL_ICON_SVG}
      COMMENT "Rendering the ${size} px icon"
      VERBATIM)
    list(APPEND pngs ${png})
  endforeach()
  set(${out_var} ${pngs} PARENT_SCOPE)
endfunction()
