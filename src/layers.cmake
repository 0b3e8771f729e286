# The layering of src/, bottom up: each folder with the folders its files may include besides
# their own. The build adds the folders in this order, and the layering test
# (cmake/VqCheckLayers.cmake) fails on an `#include "folder/…"` that goes against it. A
# folder may only name folders declared before it, so the order is a layering and has no
# cycle. `Qt` stands for Qt's own headers (`#include <Q…>`); GUI marks a folder built
# only with the user interface. PUBLIC, where given, lists the only headers of the folder
# that other folders may include.
#
# Read by src/CMakeLists.txt and by the test (in script mode), so it defines no targets.

set(VQ_LAYERS "")
set(VQ_LAYER_EXCEPTIONS "")

macro(vq_layer dir)
  cmake_parse_arguments(_vql "GUI" "" "MAY_INCLUDE;PUBLIC" ${ARGN})
  foreach(_dep IN LISTS _vql_MAY_INCLUDE)
    if(NOT _dep STREQUAL "Qt" AND NOT _dep IN_LIST VQ_LAYERS)
      message(FATAL_ERROR "layer ${dir} may include ${_dep}, which is not declared below it")
    endif()
  endforeach()
  list(APPEND VQ_LAYERS ${dir})
  set(VQ_LAYER_${dir}_DEPS ${_vql_MAY_INCLUDE})
  set(VQ_LAYER_${dir}_PUBLIC ${_vql_PUBLIC})
  set(VQ_LAYER_${dir}_GUI ${_vql_GUI})
endmacro()

# An include the layering does not allow, kept until it is mended: the including file
# (below src/) and the included header, as the include spells it.
macro(vq_layer_exception file header)
  list(APPEND VQ_LAYER_EXCEPTIONS "${file}|${header}")
endmacro()

# Stand-ins for the framework basics: strings, arrays, files, the device context, the
# message box, the INI profile, the scanner; Qt-free.
vq_layer(platform)
# Their Qt-backed implementations.
vq_layer(platform/qt GUI MAY_INCLUDE platform Qt)
vq_layer(geometry MAY_INCLUDE platform)
vq_layer(settings MAY_INCLUDE platform)
vq_layer(rastkit MAY_INCLUDE platform)
vq_layer(elements MAY_INCLUDE geometry settings platform)
vq_layer(vectorize MAY_INCLUDE rastkit geometry platform
         PUBLIC run/vrcadr2v.h run/vrmapr2v.h run/vrparam.h run/vrsnapwin.h)
# The raster kit's trainable recogniser: the raster engine's text commands run it.
vq_layer(recognition/icr MAY_INCLUDE rastkit platform)
vq_layer(raster MAY_INCLUDE vectorize recognition/icr rastkit geometry platform)
vq_layer(recognition MAY_INCLUDE raster recognition/icr rastkit settings platform)
vq_layer(exchange MAY_INCLUDE elements geometry settings platform)
vq_layer(document MAY_INCLUDE exchange recognition raster recognition/icr vectorize elements
         rastkit geometry settings platform)
vq_layer(dialogs MAY_INCLUDE document exchange recognition raster recognition/icr vectorize
         elements rastkit geometry settings platform)
vq_layer(view MAY_INCLUDE dialogs document exchange recognition raster recognition/icr
         vectorize elements rastkit geometry settings platform)
vq_layer(tools MAY_INCLUDE view dialogs document exchange recognition raster recognition/icr
         vectorize elements rastkit geometry settings platform)
# The command rows: each row names the frame's, the view's, the document's and the tools'
# handlers of its command, so the rows sit above them all; the layers below read the rows
# through document/cmdrow.h once they are installed.
vq_layer(commands MAY_INCLUDE tools view dialogs document exchange recognition raster
         recognition/icr vectorize elements rastkit geometry settings platform)
vq_layer(ui GUI MAY_INCLUDE tools view dialogs document exchange recognition raster
         recognition/icr vectorize elements rastkit geometry settings platform/qt platform Qt)
vq_layer(app GUI MAY_INCLUDE ui commands tools view dialogs document exchange recognition raster
         recognition/icr vectorize elements rastkit geometry settings platform/qt platform Qt)
