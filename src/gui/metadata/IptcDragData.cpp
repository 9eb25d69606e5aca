/*
 * Defines the two drag type strings; the header's extern declarations give them external linkage.
 */
#include "IptcDragData.h"

namespace iptcdrag {

const char *const kFieldMimeType = "application/marlet-iptcdata-list";
const char *const kSetMimeType = "application/marlet-iptcdataset-list";

} // namespace iptcdrag
