# Run by cpack while it stages the Debian package (CPACK_INSTALL_SCRIPTS), with DESTDIR the
# package's root: adds what only the package holds.
set(root "$ENV{DESTDIR}")
set(prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")
if(root STREQUAL "" OR prefix STREQUAL "")
  message(FATAL_ERROR "stage.cmake runs inside cpack, which sets DESTDIR and the prefix")
endif()
set(doc "${root}${prefix}/share/doc/qor-sync")

# The unit as deploy/ keeps it names the paths of `cmake --install build` (/usr/local); the
# package's programs and README lie under its own prefix. A unit that no longer names those
# paths would be packed pointing at nothing, so that stops the packing.
file(READ "${CPACK_QOR_DEPLOY_DIR}/qorserver.service" unit)
foreach(path "/usr/local/bin/QORServer " "file:///usr/local/share/doc/qor-sync/README.md")
  string(FIND "${unit}" "${path}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "deploy/qorserver.service no longer names ${path}")
  endif()
endforeach()
string(REPLACE "/usr/local/" "${prefix}/" unit "${unit}")
file(WRITE "${root}${CPACK_QOR_SYSTEMD_UNIT_DIR}/qorserver.service" "${unit}")

file(COPY "${CPACK_QOR_DEPLOY_DIR}/debian/copyright" DESTINATION "${doc}")
# Debian keeps a package's changelog compressed, without a name or time in the gzip header so
# that the same sources give the same package.
execute_process(COMMAND gzip -9nc "${CPACK_QOR_DEPLOY_DIR}/debian/changelog"
                OUTPUT_FILE "${doc}/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
