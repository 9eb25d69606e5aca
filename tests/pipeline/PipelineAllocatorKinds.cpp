#include "PipelineAllocatorKinds.h"
