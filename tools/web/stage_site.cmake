# Stages the page in SITE_DIR: draws the icons, then tools/web/stage.mjs puts the build's files
# (from BUILD_DIR) and the page shell (PAGE_DIR) there under content-hashed names, stamps the
# service worker with this build's version and file list, and packs .br/.gz copies beside
# them, so that a new build replaces the offline copy whole and an unchanged one keeps it.
#   cmake -DPAGE_DIR=web -DBUILD_DIR=build/web/out -DSITE_DIR=build/web/site
#         -DICON_SCRIPT=tools/web/make_icons.mjs -DSTAGE_SCRIPT=tools/web/stage.mjs -P stage_site.cmake
foreach(var PAGE_DIR BUILD_DIR SITE_DIR ICON_SCRIPT STAGE_SCRIPT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "stage_site.cmake needs -D${var}=...")
    endif()
endforeach()

file(MAKE_DIRECTORY ${SITE_DIR}/icons)
foreach(icon 192:icon-192.png 512:icon-512.png svg:icon.svg)
    string(REPLACE ":" ";" icon ${icon})
    list(GET icon 0 what)
    list(GET icon 1 name)
    set(out ${SITE_DIR}/icons/${name})
    if(NOT EXISTS ${out} OR ${ICON_SCRIPT} IS_NEWER_THAN ${out})
        execute_process(COMMAND node ${ICON_SCRIPT} ${what} ${out} RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "could not draw ${out} (node ${ICON_SCRIPT})")
        endif()
    endif()
endforeach()

execute_process(COMMAND node ${STAGE_SCRIPT} --page ${PAGE_DIR} --build ${BUILD_DIR} --site ${SITE_DIR}
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "could not stage the page in ${SITE_DIR} (node ${STAGE_SCRIPT})")
endif()
