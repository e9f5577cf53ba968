# cmake -DSOURCE=... -DTARGET=... -P copyifpresent.cmake: copies SOURCE to
# TARGET when SOURCE exists (a licence file of a package that may be absent).
if(EXISTS "${SOURCE}")
  configure_file("${SOURCE}" "${TARGET}" COPYONLY)
endif()
