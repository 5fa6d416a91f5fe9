# The font configuration the test programs run with: FONTCONFIG_FILE, in
# every CTest test's environment, names a fontconfig file of the build
# folder whose one font folder holds links to exactly the font files that
# `make run` and `make test` install (the Debian packages fonts-liberation2
# and fonts-dejavu-core). Other fonts of the machine (URW, Noto, a
# desktop's) then change no window, chart or printout a test looks at.
# The generic families (sans-serif, serif, monospace) and any family the
# folder lacks fall back to DejaVu, as Debian's own configuration does.
#
# tarvel_test_fonts(<out>): makes the folder and the file, and sets <out>
# to the file's path.

set(TARVEL_TEST_FONT_FILES
  /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
  /usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf
  /usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf
  /usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf
  /usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf
  /usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf
  /usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf
  /usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf
  /usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf
  /usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf
  /usr/share/fonts/truetype/liberation2/LiberationMono-Italic.ttf
  /usr/share/fonts/truetype/liberation2/LiberationMono-BoldItalic.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf
  CACHE STRING "The font files the tests run with (FONTCONFIG_FILE names only these)")

function(tarvel_test_fonts out)
  set(dir "${CMAKE_BINARY_DIR}/fonts")
  file(MAKE_DIRECTORY "${dir}/files" "${dir}/cache")
  set(missing "")
  set(names "")
  foreach(font IN LISTS TARVEL_TEST_FONT_FILES)
    get_filename_component(name "${font}" NAME)
    list(APPEND names "${name}")
    if(NOT EXISTS "${font}")
      list(APPEND missing "${font}")
    elseif(NOT IS_SYMLINK "${dir}/files/${name}")
      file(CREATE_LINK "${font}" "${dir}/files/${name}" SYMBOLIC)
    endif()
  endforeach()
  # Links left from an earlier list go.
  file(GLOB present RELATIVE "${dir}/files" "${dir}/files/*")
  foreach(name IN LISTS present)
    if(NOT name IN_LIST names)
      file(REMOVE "${dir}/files/${name}")
    endif()
  endforeach()
  if(missing)
    message(WARNING "Font files the tests run with are missing (make test installs fonts-liberation2 and "
                    "fonts-dejavu-core): ${missing}")
  endif()
  file(WRITE "${dir}/fonts.conf"
"<?xml version=\"1.0\"?>
<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">
<!-- Made by the build (cmake/TestFonts.cmake): the fonts the tests run with. -->
<fontconfig>
  <dir>${dir}/files</dir>
  <cachedir>${dir}/cache</cachedir>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <match target=\"pattern\">
    <test qual=\"all\" name=\"family\" compare=\"not_eq\"><string>sans-serif</string></test>
    <test qual=\"all\" name=\"family\" compare=\"not_eq\"><string>serif</string></test>
    <test qual=\"all\" name=\"family\" compare=\"not_eq\"><string>monospace</string></test>
    <edit name=\"family\" mode=\"append_last\"><string>sans-serif</string></edit>
  </match>
</fontconfig>
")
  set(${out} "${dir}/fonts.conf" PARENT_SCOPE)
endfunction()
