# The program's resource archive QuorvelEngine.pk3, built next to the program
# from the toolkit's stylesheet and message-box icons, the launcher's window
# icons and banner (all in the repository), and the Noto Sans fonts of the
# system's font packages.

add_executable(qe_buildarchive ${PROJECT_SOURCE_DIR}/tools/resourcearchive/buildarchive.cpp)
pkg_check_modules(ARCHIVE_MINIZIP REQUIRED IMPORTED_TARGET minizip)
find_package(ZLIB REQUIRED)
target_link_libraries(qe_buildarchive PRIVATE PkgConfig::ARCHIVE_MINIZIP ZLIB::ZLIB)
set_target_properties(qe_buildarchive PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
qe_set_warnings(qe_buildarchive)

set(_qe_font_dirs /usr/share/fonts/truetype/noto /usr/share/fonts/opentype/noto /usr/share/fonts/noto)
set(_qe_archive_entries "theme/Theme.css=${PROJECT_SOURCE_DIR}/src/widgets/theme/Theme.css")
set(_qe_archive_inputs ${PROJECT_SOURCE_DIR}/src/widgets/theme/Theme.css)
# Images are looked up by their bare names.
file(GLOB _qe_archive_images
  ${PROJECT_SOURCE_DIR}/src/widgets/theme/icons/*.png
  ${PROJECT_SOURCE_DIR}/src/engine/launcher/icons/*.png)
foreach(_image IN LISTS _qe_archive_images)
  get_filename_component(_name ${_image} NAME)
  list(APPEND _qe_archive_entries "${_name}=${_image}")
  list(APPEND _qe_archive_inputs ${_image})
endforeach()
# The theme's own pictures, under the paths its stylesheet names them by.
file(GLOB _qe_theme_images ${PROJECT_SOURCE_DIR}/src/widgets/theme/images/*.svg)
foreach(_image IN LISTS _qe_theme_images)
  get_filename_component(_name ${_image} NAME)
  list(APPEND _qe_archive_entries "theme/images/${_name}=${_image}")
  list(APPEND _qe_archive_inputs ${_image})
endforeach()
foreach(_font NotoSans-Regular NotoSansArmenian-Regular NotoSansGeorgian-Regular)
  find_file(QE_FONT_${_font} ${_font}.ttf PATHS ${_qe_font_dirs} NO_DEFAULT_PATH)
  if(NOT QE_FONT_${_font})
    message(FATAL_ERROR "${_font}.ttf not found in ${_qe_font_dirs}: install fonts-noto-core (tools/setup)")
  endif()
  string(TOLOWER ${_font} _entry)
  list(APPEND _qe_archive_entries "noto/${_entry}.ttf=${QE_FONT_${_font}}")
  list(APPEND _qe_archive_inputs ${QE_FONT_${_font}})
endforeach()

set(QE_RESOURCE_ARCHIVE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/QuorvelEngine.pk3)
add_custom_command(
  OUTPUT ${QE_RESOURCE_ARCHIVE}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:qe_buildarchive> ${QE_RESOURCE_ARCHIVE} ${_qe_archive_entries}
  DEPENDS qe_buildarchive ${_qe_archive_inputs}
  COMMENT "Building QuorvelEngine.pk3"
  VERBATIM)
add_custom_target(resource_archive ALL DEPENDS ${QE_RESOURCE_ARCHIVE})
