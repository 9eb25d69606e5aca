// The filters use nothing of the library layer yet, so its allocator table is not loaded with
// them: the tests register the pipeline's kinds themselves.
#include "PipelineAllocatorKinds.h"
