# Writes the site's service worker from web/service-worker.js.in: the list of the site's files
# and a version made from their contents, so that any change to any file is a new worker.
#   cmake -DSITE=<site folder> -DFILES=<name,name,...> -DTEMPLATE=<service-worker.js.in>
#         -DOUTPUT=<site folder>/service-worker.js -P service_worker.cmake
string(REPLACE "," ";" names "${FILES}")
list(SORT names)
set(hashes "")
set(VEXLO_SITE_FILES "\n    './'")
foreach(name IN LISTS names)
    file(SHA256 "${SITE}/${name}" hash)
    string(APPEND hashes "${hash}  ${name}\n")
    string(APPEND VEXLO_SITE_FILES ",\n    '${name}'")
endforeach()
string(APPEND VEXLO_SITE_FILES "\n")
string(SHA256 version "${hashes}")
string(SUBSTRING "${version}" 0 16 VEXLO_SITE_VERSION)
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
