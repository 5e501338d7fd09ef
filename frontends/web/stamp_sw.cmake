# Writes the service worker with the site's version: a hash of the files it
# keeps and of the conversion's, so that any change to them is a new cache.
# cmake -DSOURCE=sw.js -DOUTPUT=site/sw.js -DFILES="a;b;..." -P stamp_sw.cmake
set(hashes "")
foreach(file ${FILES})
  file(SHA256 ${file} hash)
  string(APPEND hashes ${hash})
endforeach()
string(SHA256 SITE_VERSION "${hashes}")
string(SUBSTRING ${SITE_VERSION} 0 16 SITE_VERSION)
configure_file(${SOURCE} ${OUTPUT} @ONLY)
