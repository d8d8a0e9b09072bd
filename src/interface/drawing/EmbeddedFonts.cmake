# Embeds the editor's faces into orv_interface as Qt resources under :/orv/fonts/, straight from
# Debian's fonts-texgyre (no font files in the repository): TeX Gyre Heros Regular stands in for the
# regular face and the system font, TeX Gyre Heros Cn Bold for the condensed bold face. A face that
# is not installed is left out with a warning; the editor then logs it and draws with a fallback.
set(ORV_TEXGYRE_DIR /usr/share/texmf/fonts/opentype/public/tex-gyre CACHE PATH
    "Folder of the TeX Gyre OpenType faces (Debian package fonts-texgyre)")
set(orv_font_entries "")
foreach(face texgyreheros-regular.otf texgyreheroscn-bold.otf)
    if(EXISTS ${ORV_TEXGYRE_DIR}/${face})
        string(APPEND orv_font_entries "    <file alias=\"${face}\">${ORV_TEXGYRE_DIR}/${face}</file>\n")
    else()
        message(WARNING "${ORV_TEXGYRE_DIR}/${face} is missing (install fonts-texgyre); the editor will use a fallback face")
    endif()
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/orv_fonts.qrc
     CONTENT "<RCC>\n  <qresource prefix=\"/orv/fonts\">\n${orv_font_entries}  </qresource>\n</RCC>\n")
target_sources(orv_interface PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/orv_fonts.qrc)
