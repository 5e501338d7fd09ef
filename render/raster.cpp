// The column rasteriser's table and range. The facing test and its three
// loops, the reset, the edge scan and the column fill, are in columns.cpp,
// which the 16-bit build replaces by render/i386/columns.cpp.
#include "render/raster.h"

#include "hw/hw.h"

ColumnTableType ColumnTable;
// Until the next face's reset, the last face's range: the only columns that
// can hold crossings. It starts as the whole (zero-filled) table.
int16_t MinColumn = 0;
int16_t MaxColumn = pc::SCREEN_WIDTH;
