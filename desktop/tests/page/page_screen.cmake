# Cases that read and drive what the real page shows in the real shell, through the accessibility bus of
# the case's own session (AT-SPI), with the web view's script dialogs answered from the keyboard.
# Each step has its own deadline; the case's limit only ends a run that hangs, and is wide for a loaded
# two-core machine.
find_program(LARKSPIN_AT_SPI_BUS at-spi-bus-launcher PATHS /usr/libexec /usr/lib/at-spi2-core NO_DEFAULT_PATH)
if(LARKSPIN_AT_SPI_BUS AND EXISTS /usr/bin/python3)
  set(_page_screen "${CMAKE_CURRENT_SOURCE_DIR}/page_screen.sh")
  foreach(_case channel_delete_dialogs channel_rename_dialog secret_down_notice language_picker_relabels_shell
      task_delete_confirm task_deliverable_upload main_screen_named
      update_check_answers_current)
    add_test(NAME page_screen.${_case}
      COMMAND bash "${_page_screen}" "${_case}" $<TARGET_FILE:larkspin_desktop> "${PROJECT_SOURCE_DIR}"
        $<TARGET_FILE:larkspin_x11_probe>)
    set_tests_properties(page_screen.${_case} PROPERTIES LABELS integration TIMEOUT 420)
  endforeach()
  # The same page in Chromium is the reference for the fonts of the form controls.
  find_program(LARKSPIN_CHROMIUM chromium)
  if(LARKSPIN_CHROMIUM)
    add_test(NAME page_screen.controls_font_matches_chromium
      COMMAND bash "${_page_screen}" controls_font_matches_chromium $<TARGET_FILE:larkspin_desktop> "${PROJECT_SOURCE_DIR}"
        $<TARGET_FILE:larkspin_x11_probe>)
    set_tests_properties(page_screen.controls_font_matches_chromium PROPERTIES LABELS integration TIMEOUT 420
      ENVIRONMENT "TIDEWREN_CHROMIUM=${LARKSPIN_CHROMIUM}")
  else()
    message(STATUS "page_screen.controls_font_matches_chromium skipped: no chromium")
  endif()
else()
  message(STATUS "page_screen tests skipped: no accessibility bus launcher or /usr/bin/python3")
endif()
