// How a table compresses its BLOB values, fixed when the table is created and
// stored as this ordinal in the table header.
#pragma once

enum TCompressionLevel {
  clNone,     // stored as they are
  clFastest,  // zlib format, level 1
  clDefault,  // PPMd variant G, order 5
  clMax,      // PPMd variant G, order 16
};
