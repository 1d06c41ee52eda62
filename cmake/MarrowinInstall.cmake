# The installed layout (the Debian package's): the program on the PATH, our helper
# programs in the package's private folder, where the program looks for them, and the
# shipped files in its data folder (root's, so read-only to users), from which each
# user's own folder is seeded.
install(TARGETS marrowin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# legacyimport comes with the Jet catalogue import; the rule follows the target.
foreach(helper backupcheck legacyimport)
  if(TARGET ${helper})
    install(TARGETS ${helper} RUNTIME DESTINATION ${MARROWIN_HELPER_DIR})
  endif()
endforeach()

install(FILES
    ${MARROWIN_PACKAGE_FILES}/sys_kw.kwd
    ${MARROWIN_PACKAGE_FILES}/sy.mdb
    ${MARROWIN_PACKAGE_FILES}/dotoexcle.xlt
  DESTINATION ${MARROWIN_SHARE_DIR})
